// The 06084 converter over a company folder of export files, and the
// plausibility check of what it made. The input is a run of files, each a
// two-byte little-endian length and that many bytes, in the order of the
// folder's file names below; missing tail files are absent.
#include "FuzzSupport.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/k06084/Form_A06084.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

using namespace returns;

namespace
{

const char* const FileNames[] = {"06BerCeg.dat", "K_Szem84.dat", "K06084_A.dat", "K6084_3.dat",
                                 "K6084_6.dat",  "K6084_7.dat",  "K6084_8.dat",  "K6084_9.dat",
                                 "K6084_10.dat", "K6084_11.dat", "K06084E.dat",  "T06084A.dat",
                                 "T06084M.dat",  "evall06.dat"};

class TNoReport : public Form_A06084::TDifferenceReportTarget
{
public:
    void Show(const TStringList& page, const output::TTalvexPageInfo&, const QString&) override
    {
        (void)page.Count();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString folder = [] {
        const QString f = QFileInfo(fuzzsupport::ScratchFile(nullptr, 0, QStringLiteral(".none"))).path() +
                          QStringLiteral("/exports06084/");
        QDir().mkpath(f);
        return f;
    }();
    std::size_t at = 0;
    for (const char* name : FileNames) {
        const QString path = folder + QLatin1String(name);
        QFile::remove(path);
        if (at + 2 > size) continue;
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(data + at + 2), qint64(length));
        at += 2 + length;
    }
    static TNoReport report;
    Form_A06084::SetDifferenceReportTarget(&report);
    for (int serial : {-1, 1}) {
        try {
            TDokumentumok docs;
            docs.SetCorrectionSerial(serial);
            TConvertWarnings warnings;
            if (ConvertReturn(folder, docs, 6, &warnings) >= 0)
                Form_A06084::CheckPlausibility(docs, QString());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
