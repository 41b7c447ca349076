// Web archives (.mht) of the help pages: parts, transfer encodings and lookups.
#include "FuzzSupport.h"
#include "library/MhtArchive.h"

#include <exception>

using namespace library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TMhtArchive archive;
        // An archive that is refused ends the input here, before the lookups.
        if (!archive.Load(fuzzsupport::Bytes(data, size))) return 0;
        archive.RootHtml();
        for (const TMimePart& part : archive.Parts()) {
            TMhtArchive::DecodeText(part);
            // Parts are looked up by their own location and id; "cid:" is the URL scheme with
            // which HTML mail refers to a Content-ID.
            if (!part.Location.isEmpty()) archive.Find(part.Location);
            if (!part.ContentId.isEmpty()) archive.Find(QStringLiteral("cid:") + part.ContentId);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
