// returnstool abev-write INPUT OUTPUT.xml
// returnstool abev-read INPUT.xml
//
// INPUT is the plain-text form of a return (UTF-8), see returns/ReturnText.h.
// Exit status: 0 done, 1 bad input (the message names the line) or a file
// that is not a return, 2 usage or file errors.

#include "platform/Exceptions.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/ReturnText.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace returns;

namespace
{

int usage()
{
    std::fputs("usage: returnstool abev-write INPUT OUTPUT.xml\n"
               "       returnstool abev-read INPUT.xml\n",
               stderr);
    return 2;
}

void printError(const QString& text)
{
    std::fprintf(stderr, "returnstool: %s\n", text.toLocal8Bit().constData());
}

int abevWrite(const QString& input, const QString& output)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("cannot read %1: %2").arg(input, file.errorString()));
        return 2;
    }
    TDokumentumok docs;
    TCegRecord company;
    QString error;
    if (!ParseReturnText(QString::fromUtf8(file.readAll()), docs, company, &error)) {
        printError(QStringLiteral("%1: %2").arg(input, error));
        return 1;
    }
    auto writer = CreateReturnWriter(docs.Kind());
    if (!writer) {
        printError(QStringLiteral("%1: return kind %2 has no ABEV writer").arg(input).arg(docs.Kind()));
        return 1;
    }
    try {
        writer->SaveReturn(company, docs, output);
    } catch (const platform::EConvertError& e) {
        printError(QStringLiteral("%1: %2").arg(input, e.Message()));
        return 1;
    } catch (const platform::Exception& e) {
        printError(e.Message());
        return 2;
    }
    return 0;
}

int abevRead(const QString& input)
{
    TAPEHBevallasXMLReader reader;
    if (!reader.LoadFromFile(input)) {
        printError(QStringLiteral("cannot read %1").arg(input));
        return 2;
    }
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    try {
        if (!reader.ReadReturn(docs, false, false)) {
            printError(QStringLiteral("%1 holds no return").arg(input));
            return 1;
        }
    } catch (const platform::Exception& e) {
        printError(QStringLiteral("%1: %2").arg(input, e.Message()));
        return 1;
    }
    const QByteArray text = FormatReturnText(docs, nullptr, false).toUtf8();
    // A listing lost on a full disk or a closed pipe must not end in success.
    if (std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout) !=
            static_cast<size_t>(text.size()) ||
        std::fflush(stdout) != 0) {
        printError(QStringLiteral("cannot write the output"));
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("abev-write")) return abevWrite(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("abev-read")) return abevRead(args[2]);
    return usage();
}
