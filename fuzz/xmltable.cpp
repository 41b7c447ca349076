// The XML forms of the table: the table form with its field definitions, the
// record form and the element form.
#include "FuzzSupport.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"

#include <exception>

using namespace library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TLightXMLDocument doc;
        // The document is parsed once and shared by the readers below; without it there is nothing
        // to test.
        if (!doc.LoadFromBytes(fuzzsupport::Bytes(data, size))) return 0;
        TVirtualTable table;
        TTalvexVirtualTableProvider provider("fuzz", &table);
        // This table starts without fields. It is written to a fresh document only if something
        // was read.
        if (ReadDataProvider(doc, provider, "Table", "Record", true) > 0) {
            TLightXMLDocument back;
            WriteDataProvider(back, provider, "Table", "Record", true);
        }
        // The second table gets its integer, string and currency fields here, so the same XML is
        // also read against columns that were set beforehand.
        TVirtualTable fixed;
        fixed.Fields().AddField("KOD", vftInteger);
        fixed.Fields().AddField("NEV", vftString);
        fixed.Fields().AddField("OSSZEG", vftCurrency);
        TTalvexVirtualTableProvider fixedProvider("fixed", &fixed);
        ReadDataProvider(doc, fixedProvider, "Table", "Record", false);
        // The last two readers need just the document, not a table.
        ReadRecordValues(doc);
        ReadElementValues(doc, true);
    } catch (const std::exception&) {
    }
    return 0;
}
