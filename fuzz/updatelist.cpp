// The update server's answers: its list of packages, the link of a package
// and the kind of a package's change notes.
#include "FuzzSupport.h"
#include "maintenance/TalvexNetwork.h"

#include <exception>

using namespace maintenance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    try {
        for (int kind : {0, 3, 10})
            PackageFileNameFromLink(FindUpdateLink(bytes, kind));
    } catch (const std::exception&) {
    }
    PackageFileNameFromLink(QString::fromUtf8(bytes));
    ChangeNotesKind(bytes);
    return 0;
}
