// The .ams backup archive: header, directory and entries of one volume, and
// the header read from a prefix in memory (update packages).
#include "FuzzSupport.h"
#include "maintenance/AdvancedMediaStream.h"

#include <QBuffer>

#include <exception>

using namespace maintenance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exception derived from std::exception counts as a proper refusal of the input; it also
    // skips whatever is left of both passes.
    try {
        TAdvancedMediaStream ams;
        ams.SetOpenMode(QIODevice::ReadOnly);
        ams.SetCreateIfMissing(false);
        ams.SetCopyFilesToTemp(false);
        ams.SetFileName(fuzzsupport::ScratchFile(data, size, QStringLiteral(".ams")));
        ams.Open();
        if (ams.Active()) {
            // The limit of 64 bounds the work when an input claims a huge number of entries.
            for (int i = 0; i < ams.EntryCount() && i < 64; ++i) {
                QByteArray out;
                QBuffer buffer(&out);
                buffer.open(QIODevice::WriteOnly);
                ams.ExtractToStream(&buffer, i);
                TAMSEntry e;
                ams.GetEntry(i, e);
                // Looks the entry up by the values just read from it.
                ams.FindEntry(e.Kind, e.Name(), e.Tag, e.FolderId);
            }
            ams.Close();
        }
        // Second pass over the same bytes, now from memory instead of the scratch file.
        QBuffer prefix;
        prefix.setData(fuzzsupport::Bytes(data, size));
        ams.SetSourceStream(&prefix);
        ams.OpenFirstVolume(false);
        ams.Close();
        // prefix is declared after ams and so destroyed before it; the pointer is taken back
        // first.
        ams.SetSourceStream(nullptr);
    } catch (const std::exception&) {
    }
    return 0;
}
