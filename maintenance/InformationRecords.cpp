/*
 * Converts the information header, the update descriptor with its file list, and a block of binary
 * data between structures and an XML document. Everything passes through two buffers of the
 * document, ElementValues and RecordValues: a writer clears one, fills it and has it written as an
 * element, and a reader has it loaded and then picks the values by name. The descriptor and data
 * functions start from the document element, while the header can also be handled at the current
 * position. Readers cut texts to fixed lengths and raise EConvertError for malformed numbers and
 * dates.
 */
#include "maintenance/InformationRecords.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QRegularExpression>

namespace maintenance
{

using library::TLightXMLDocument;

namespace
{

// Takes the value from the buffer, not from the XML tree, so the element must have been loaded
// before.
QString valueText(TLightXMLDocument& document, const QString& name)
{
    return document.ElementValues().GetByName(name)->GetAsString();
}

// The same for RecordValues, which holds one file entry at a time.
QString recordText(TLightXMLDocument& document, const QString& name)
{
    return document.RecordValues().GetByName(name)->GetAsString();
}

// Blank text counts as 0. Anything else must be a whole number that fits 64 bits; "12a" raises an
// error in which Name tells the field.
std::int64_t integerOf(const QString& text, const QString& name)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok) throw platform::EConvertError(QStringLiteral("'%1' is not a valid integer value (%2)").arg(t, name));
    return v;
}

// Moves from the document element into its child Name; false (cursor back on
// the document element) when there is none.
bool enterFromRoot(TLightXMLDocument& document, const QString& name)
{
    // Starting from the document element makes the search independent of where the cursor stood.
    document.GoRoot();
    if (document.EnterChild(name)) return true;
    document.GoRoot();
    return false;
}

} // namespace

// Accepts the plain form of the XML library first, then the month/day/year form. Blank text and
// the null marker give 0, the value of an unset date; whatever fits neither form raises.
platform::TDateTime XmlRecordDateTime(const QString& Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty() || t == library::XmlNullText) return 0;
    double value = 0;
    const QByteArray utf8 = t.toUtf8();
    if (library::XmlPlainDateTime(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), value))
        return value;
    // Month/day/year with an optional time, 24-hour or with AM/PM.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)?$)"));
    const QRegularExpressionMatch m = form.match(t);
    if (m.hasMatch()) {
        double date = 0;
        // The month comes first: "3/5/2024" is the 5th of March. A date that does not exist, such
        // as 2/30/2024, passes the pattern but fails here and ends in the exception.
        if (platform::TryEncodeDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt(), date)) {
            if (m.captured(4).isEmpty()) return date;
            int hour = m.captured(4).toInt();
            const QString half = m.captured(7).toUpper();
            bool valid = true;
            if (!half.isEmpty()) {
                valid = hour >= 1 && hour <= 12;
                // Twelve counts as zero before the half day is added: 12 AM gives 0, 12 PM gives
                // 12 and 1 PM gives 13.
                hour = hour % 12 + (half == u"PM" ? 12 : 0);
            }
            // Missing seconds are an empty capture, which toInt turns into 0. An impossible time,
            // such as 13:00 PM or 25:00, leads to the exception instead of a date without its
            // time.
            double time = 0;
            if (valid && platform::TryEncodeTime(hour, m.captured(5).toInt(), m.captured(6).toInt(), 0, time))
                return date + time;
        }
    }
    throw platform::EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(t));
}

void ClearInformationHeader(TInformationHeader& Header)
{
    Header = TInformationHeader();
}

// Clears every field first, so callers set the type and texts after this call. Names are cut to 50
// characters, the same limit the reader applies.
void InitInformationHeader(TInformationHeader& Header, bool WithUserAndComputer)
{
    ClearInformationHeader(Header);
    Header.Idopont = platform::Now();
    if (WithUserAndComputer) {
        Header.UserName = library::GetUserNameText().left(50);
        Header.ComputerName = library::GetComputerNameText(false).left(50);
    }
}

// Does not move to the document element, unlike the writers below, so the caller decides where the
// header goes. Subtype, user and computer are left out when they are 0 or empty.
void WriteInformationHeader(TLightXMLDocument& Document, const TInformationHeader& Header)
{
    auto& values = Document.ElementValues();
    // The buffer is shared by all parts of the document; values left from another part would be
    // written into this element.
    values.Clear();
    values.SetAsInteger(QStringLiteral("Tipus"), Header.Tipus);
    values.SetAsString(QStringLiteral("TipusSzoveg"), Header.TipusSzoveg);
    if (Header.Altipus != 0) values.SetAsInteger(QStringLiteral("Altipus"), Header.Altipus);
    if (!Header.AltipusSzoveg.isEmpty()) values.SetAsString(QStringLiteral("AltipusSzoveg"), Header.AltipusSzoveg);
    values.SetAsDateTime(QStringLiteral("Idopont"), Header.Idopont);
    if (!Header.UserName.isEmpty()) values.SetAsString(QStringLiteral("UserName"), Header.UserName);
    if (!Header.ComputerName.isEmpty()) values.SetAsString(QStringLiteral("ComputerName"), Header.ComputerName);
    values.SetAsInteger(QStringLiteral("ProgramKod"), Header.ProgramKod);
    library::WriteElementValues(Document, QStringLiteral("TalvexInfo"), true, false, false);
}

// With FromRoot the header is looked for under the document element; otherwise the cursor must
// already stand on it. If it is not found, no value is taken from the document.
void ReadInformationHeader(TLightXMLDocument& Document, TInformationHeader& Header, bool FromRoot)
{
    ClearInformationHeader(Header);
    // Without this the fields below could pick up values of a part read earlier.
    Document.ElementValues().Clear();
    bool entered = false;
    if (FromRoot) entered = enterFromRoot(Document, QStringLiteral("TalvexInfo"));
    if (Document.NodeName().toUpper() == u"TALVEXINFO") library::ReadElementValues(Document, false);
    // Steps back only if this call stepped in, so a caller who came with the cursor on the header
    // keeps that position.
    if (entered) Document.GoParent();
    // Only the low byte is kept: 6 stays 6, while 262 also becomes 6.
    Header.Tipus = static_cast<std::uint8_t>(integerOf(valueText(Document, "Tipus"), "Tipus") & 0xFF);
    Header.TipusSzoveg = valueText(Document, "TipusSzoveg").left(100);
    Header.Altipus = static_cast<qint32>(integerOf(valueText(Document, "Altipus"), "Altipus"));
    Header.AltipusSzoveg = valueText(Document, "AltipusSzoveg").left(100);
    Header.Idopont = XmlRecordDateTime(valueText(Document, "Idopont"));
    Header.UserName = valueText(Document, "UserName").left(50);
    Header.ComputerName = valueText(Document, "ComputerName").left(50);
    Header.ProgramKod = static_cast<std::uint8_t>(integerOf(valueText(Document, "ProgramKod"), "ProgramKod") & 0xFF);
}

void ClearUpdateDescriptor(TUpdateDescriptor& Descriptor)
{
    Descriptor = TUpdateDescriptor();
}

// Writes the descriptor as "Frissites" and the file entries as File1, File2 and so on under
// "Files", and leaves the cursor on the document element.
void WriteUpdateDescriptor(TLightXMLDocument& Document, const TUpdateDescriptor& Descriptor)
{
    Document.GoRoot();
    auto& values = Document.ElementValues();
    values.Clear();
    values.SetAsString(QStringLiteral("ProgramNev"), Descriptor.ProgramNev);
    values.SetAsString(QStringLiteral("ProgramAzonosito"), Descriptor.ProgramAzonosito);
    values.SetAsString(QStringLiteral("ProgramTeljesNev"), Descriptor.ProgramTeljesNev);
    values.SetAsInteger(QStringLiteral("ProgramKod"), Descriptor.ProgramKod);
    values.SetAsString(QStringLiteral("KiadasiVerzio"), Descriptor.KiadasiVerzio);
    values.SetAsString(QStringLiteral("FrissitoVerzio"), Descriptor.FrissitoVerzio);
    values.SetAsString(QStringLiteral("ProgramFileVerzio"), Descriptor.ProgramFileVerzio);
    values.SetAsDateTime(QStringLiteral("KiadasIdopont"), Descriptor.KiadasIdopont);
    values.SetAsInteger(QStringLiteral("FrissitoTipus"), Descriptor.FrissitoTipus);
    values.SetAsInteger(QStringLiteral("UpdateFileCount"), Descriptor.UpdateFileCount);
    library::WriteElementValues(Document, QStringLiteral("Frissites"), true, false, false);
    Document.AddChild(QStringLiteral("Files"));
    // Keeps the loop within MaxUpdateFiles entries even when the count in the descriptor is
    // larger.
    const int count = std::min<int>(Descriptor.UpdateFileCount, MaxUpdateFiles);
    for (int i = 0; i < count; ++i) {
        const TUpdateFileEntry& e = Descriptor.Files[static_cast<size_t>(i)];
        auto& record = Document.RecordValues();
        // Each entry starts with an empty buffer, so nothing carries over from the previous file.
        record.Clear();
        record.SetAsString(QStringLiteral("FileNev"), e.FileNev);
        record.SetAsString(QStringLiteral("FileDestination"), e.FileDestination);
        record.SetAsInteger(QStringLiteral("FileSize"), e.FileSize);
        record.SetAsString(QStringLiteral("FileVersion"), e.FileVersion);
        record.SetAsDateTime(QStringLiteral("FileDatum"), e.FileDatum);
        // The names count from 1 while the array counts from 0: Files[0] becomes File1. The reader
        // looks entries up by these very names.
        library::WriteRecordValues(Document, QStringLiteral("File") + QString::number(i + 1));
    }
    Document.GoRoot();
}

// Reads what WriteUpdateDescriptor writes. The structure is cleared first and filled step by step,
// so after an exception it can be partly filled.
void ReadUpdateDescriptor(TLightXMLDocument& Document, TUpdateDescriptor& Descriptor)
{
    ClearUpdateDescriptor(Descriptor);
    Document.ElementValues().Clear();
    const bool entered = enterFromRoot(Document, QStringLiteral("Frissites"));
    if (entered && Document.NodeName().toUpper() == u"FRISSITES") library::ReadElementValues(Document, false);
    Descriptor.ProgramNev = valueText(Document, "ProgramNev").left(20);
    Descriptor.ProgramAzonosito = valueText(Document, "ProgramAzonosito").left(20);
    Descriptor.ProgramTeljesNev = valueText(Document, "ProgramTeljesNev").left(50);
    Descriptor.ProgramKod =
        static_cast<std::uint8_t>(integerOf(valueText(Document, "ProgramKod"), "ProgramKod") & 0xFF);
    Descriptor.KiadasiVerzio = valueText(Document, "KiadasiVerzio").left(12);
    Descriptor.FrissitoVerzio = valueText(Document, "FrissitoVerzio").left(20);
    Descriptor.ProgramFileVerzio = valueText(Document, "ProgramFileVerzio").left(20);
    Descriptor.KiadasIdopont = XmlRecordDateTime(valueText(Document, "KiadasIdopont"));
    Descriptor.FrissitoTipus =
        static_cast<std::uint8_t>(integerOf(valueText(Document, "FrissitoTipus"), "FrissitoTipus") & 0xFF);
    const std::int64_t count = integerOf(valueText(Document, "UpdateFileCount"), "UpdateFileCount");
    // Checked before the value is narrowed to 16 bits, where 65536 would turn into 0 and the files
    // would be passed over silently.
    if (count < 0 || count > 65535)
        throw platform::EConvertError(QStringLiteral("UpdateFileCount %1 is out of range").arg(count));
    Descriptor.UpdateFileCount = static_cast<std::uint16_t>(count);

    // A document without a file list is accepted: the count stays as read and the entries stay
    // empty.
    if (!enterFromRoot(Document, QStringLiteral("Files")) || Document.NodeName().toUpper() != u"FILES") {
        Document.GoRoot();
        return;
    }
    for (int n = 1; n <= Descriptor.UpdateFileCount; ++n) {
        // Stops before an index beyond MaxUpdateFiles is used. It is reached only when all earlier
        // entries were found; a gap in the list ends the loop first, without an error.
        if (n > MaxUpdateFiles)
            throw platform::EConvertError(
                QStringLiteral("The package lists %1 files; at most %2 are possible")
                    .arg(Descriptor.UpdateFileCount)
                    .arg(MaxUpdateFiles));
        // A missing entry leaves it and every later one empty.
        if (!Document.EnterChild(QStringLiteral("File") + QString::number(n))) break;
        library::ReadRecordValues(Document);
        TUpdateFileEntry& e = Descriptor.Files[static_cast<size_t>(n - 1)];
        e.FileNev = recordText(Document, "FileNev").left(50);
        e.FileDestination = recordText(Document, "FileDestination").left(50);
        e.FileSize = static_cast<qint32>(integerOf(recordText(Document, "FileSize"), "FileSize"));
        e.FileVersion = recordText(Document, "FileVersion").left(20);
        e.FileDatum = XmlRecordDateTime(recordText(Document, "FileDatum"));
        // Back to "Files", where the next entry is looked up as a child.
        Document.GoParent();
    }
    Document.GoRoot();
}

// Stores the bytes as hexadecimal text, two digits for each, so the text is twice as long as the
// data.
void WriteInformationData(TLightXMLDocument& Document, const QByteArray& Data)
{
    Document.GoRoot();
    auto& values = Document.ElementValues();
    values.Clear();
    values.SetAsString(QStringLiteral("FileData"), library::BinToHex(Data));
    library::WriteElementValues(Document, QStringLiteral("Information"), true, false, false);
    Document.GoRoot();
}

// Fills the caller's buffer with the stored bytes, replacing what it held, and leaves it open at
// its start. Without a buffer nothing happens, and the document is not touched.
void ReadInformationData(TLightXMLDocument& Document, QBuffer* Stream)
{
    if (!Stream) return;
    // If the element is missing, text of another part must not be taken for its data.
    Document.ElementValues().Clear();
    if (enterFromRoot(Document, QStringLiteral("Information"))) {
        library::ReadElementValues(Document, false);
        Document.GoRoot();
    }
    const QString text = valueText(Document, "FileData");
    // Even-length text made up of hexadecimal digits is decoded, so "1234" gives the two bytes
    // 0x12 and 0x34; "123" gives three characters in Windows-1250. Empty text matches as well and
    // gives empty data.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    QByteArray data;
    // An odd-length text cannot be hexadecimal bytes: it is taken as text.
    if (text.size() % 2 == 0 && hex.match(text).hasMatch())
        data = library::HexToBin(text.toUpper());
    else
        data = platform::ToWin1250(text);
    // QBuffer ignores setData while it is open, so it has to be closed first.
    if (Stream->isOpen()) Stream->close();
    Stream->setData(data);
    Stream->open(QIODevice::ReadWrite);
    // Readers of the buffer begin at the first byte.
    Stream->seek(0);
}

// The stream is only detached, not deleted or emptied; whoever created it still has to free it.
// Without ClearStream the pointer stays for further use.
void ClearUpdatePackageInfo(TUpdatePackageInfo& Info, bool ClearStream)
{
    ClearInformationHeader(Info.Header);
    ClearUpdateDescriptor(Info.Descriptor);
    if (ClearStream) Info.Stream = nullptr;
}

} // namespace maintenance
