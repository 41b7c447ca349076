// The setup program's packed-file pair: the data file and its index, opened
// read-only, walked, every entry extracted to memory and every group to a folder.
#include "FuzzSupport.h"
#include "installer/MediaStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <exception>

using namespace installer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // The first two bytes (little-endian) give the data file's length; the
    // rest of the input after it is the index.
    const std::size_t rest = size - 2;
    const std::size_t split = std::min<std::size_t>(rest, std::size_t(data[0]) | std::size_t(data[1]) << 8);
    const QString mss = fuzzsupport::ScratchFile(data + 2, split, QStringLiteral(".mss"));
    {
        QFile index(IndexFileNameFor(mss));
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        index.write(reinterpret_cast<const char*>(data + 2 + split), static_cast<qint64>(rest - split));
    }
    const QString target = QFileInfo(mss).absolutePath() + QStringLiteral("/extracted");
    try {
        TMediaStream s;
        s.SetReadOnly(true);
        s.SetFileName(mss);
        s.Open();
        TStreamIndexEntry e;
        for (int i = 0; i < 64 && !s.EndOfIndex(); ++i) {
            const int before = s.EntryIndex();
            s.ReadEntry(false, e);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            try {
                s.ExtractEntry(out, 0, 1 << 20);
            } catch (const std::exception&) {
            }
            if (s.EntryIndex() == before) s.ReadEntry(true, e);
        }
        s.ExtractGroupFiles(target, -1);
        s.Close();
    } catch (const std::exception&) {
    }
    QDir(target).removeRecursively();
    return 0;
}
