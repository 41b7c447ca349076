// The ABEV XML reader of tax returns (Windows-1250 or UTF-8 files).
#include "FuzzSupport.h"
#include "returns/APEHBevallasXMLReader.h"

#include <exception>

using namespace returns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The last byte chooses the reading mode, so one corpus covers all of them.
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    try {
        TAPEHBevallasXMLReader reader;
        if (!reader.LoadFromFile(fuzzsupport::ScratchFile(data, size, QStringLiteral(".xml")))) return 0;
        TDokumentumok docs;
        reader.ReadReturn(docs, (mode & 1) != 0, (mode & 2) != 0);
        if (mode & 4) reader.ReadReturn(docs, true, false);
    } catch (const std::exception&) {
    }
    return 0;
}
