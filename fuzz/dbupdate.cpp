// Database update files: every kind's reader, the page's list, the keys and
// the script cutting of the SQL scripts.
#include "FuzzSupport.h"
#include "maintenance/TalvexUpdates.h"

#include <QBuffer>

#include <exception>

using namespace maintenance;

namespace
{

// Reads the bytes as one kind of update and uses what was loaded. Results are thrown away, as the
// calls matter only for whether they fail.
template <class T> void readAs(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    T update(1);
    try {
        update.LoadFromStream(buffer);
    } catch (const std::exception&) {
        // Ends this kind alone; the caller goes on to the next one with the same bytes.
        return;
    }
    for (int destination : {1, 2})
        ListDatabaseUpdates(update, destination);
    for (int i = 0; i < update.Count(); ++i) {
        const TTalvexUpdateItem& item = *update.Items(i);
        item.KeyValue();
        for (int d = 0; d < item.DataCount(); ++d) {
            // Caught per value, so one unreadable value does not hide the remaining ones.
            try {
                item.DataBytes(item.GetDataName(d));
            } catch (const std::exception&) {
            }
        }
        SplitUpdateScript(item.StringValue(QStringLiteral("QueryData")));
    }
    try {
        update.SaveToBytes();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    readAs<TCommonTalvexUpdate>(bytes);
    readAs<TListaUpdate>(bytes);
    readAs<TVFSUpdate>(bytes);
    readAs<TQueryUpdate>(bytes);
    readAs<TStoredProcUpdate>(bytes);
    // The raw input also goes straight to the script functions, so a plain SQL text in the corpus
    // reaches them without an update file around it.
    FirstBeginEndBlock(QString::fromUtf8(bytes));
    SplitUpdateScript(QString::fromUtf8(bytes));
    return 0;
}
