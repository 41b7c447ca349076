// INI files: reading sections and values of a file as another program left it.
#include "FuzzSupport.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"

#include <exception>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TMemIniFile ini(fuzzsupport::ScratchFile(data, size, QStringLiteral(".ini")));
        TStringList sections;
        ini.ReadSections(sections);
        // The two limits of 32, with four reads per name, keep one input to at most 4096 value
        // reads.
        for (int s = 0; s < sections.Count() && s < 32; ++s) {
            TStringList values;
            ini.ReadSectionValues(sections.Strings(s), values);
            for (int v = 0; v < values.Count() && v < 32; ++v) {
                // The names come from the file itself, so the lookups below meet whatever odd
                // names it holds.
                const QString name = values.Names(v);
                // The same value is read as four types, so ordinary text also goes through the
                // number and boolean reads.
                ini.ReadString(sections.Strings(s), name, QString());
                ini.ReadInteger(sections.Strings(s), name, 0);
                ini.ReadFloat(sections.Strings(s), name, 0);
                ini.ReadBool(sections.Strings(s), name, false);
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
