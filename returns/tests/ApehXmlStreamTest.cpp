// Large returns written, read and listed a piece at a time: the pieces must
// add up to exactly what the whole text gives.

#include "platform/BinaryIO.h"
#include "platform/Exceptions.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/ReturnText.h"
#include "returns/SheetLines.h"
#include "testsupport/FailDevice.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace returns;

namespace
{

QString dataPath(const QString& name)
{
    return QStringLiteral(TALVEX_TEST_DATA "/") + name;
}

const char* const goldenReturns[] = {"0608",  "0608-correction",  "06081", "06081-correction", "06082",
                                     "06082-correction", "06084", "06084-correction", "0708", "0708-correction"};

// A 0608 return of `persons` persons of 40 fields each, in the text form.
QByteArray largeReturnText(int persons)
{
    QByteArray text = "kind 1\ncompany Mérce Kft.\ntaxnumber 12345678-2-42\nfrom 20060301\nto 20060331\nmain\n";
    for (int r = 1; r <= 30; ++r)
        text += "0B0001C" + QByteArray::number(r).rightJustified(4, '0') + "CA=" + QByteArray::number(r * 7) + "\n";
    for (int p = 0; p < persons; ++p) {
        text += "person Tükörfúrógép " + QByteArray::number(p) + ";8" +
                QByteArray::number(p).rightJustified(9, '0') + "\n";
        for (int f = 0; f < 40; ++f)
            text += "0" + QByteArray(1, char('B' + f / 10)) + "0001C" + QByteArray::number(f + 1).rightJustified(4, '0') +
                    "AA=" + QByteArray::number(p * 37 + f * 1001) + (f == 7 ? " \"ő\" & <x>" : "") + "\n";
    }
    return text;
}

void parse(const QByteArray& text, TDokumentumok& docs, TCegRecord& company)
{
    QString error;
    ASSERT_TRUE(ParseReturnText(QString::fromUtf8(text), docs, company, &error)) << error.toStdString();
}

QString readFile(const QString& file, qsizetype chunk, bool firstOnly = false, QString* left = nullptr)
{
    TAPEHBevallasXMLReader reader;
    if (chunk > 0) reader.SetChunkSize(chunk);
    EXPECT_TRUE(reader.LoadFromFile(file));
    TDokumentumok docs;
    reader.ReadReturn(docs, false, firstOnly);
    if (left) *left = reader.Text();
    return FormatReturnText(docs, nullptr, false);
}

} // namespace

TEST(SheetLines, SharedBlockIsTakenAgainOnlyWhenNoLineIsLeft)
{
    TSheetLinesBuilder builder(64);
    builder.Add(u"a=1");
    std::unique_ptr<TStringList> first = builder.Take();
    const void* start = first->StringRef(0).constData();
    // A line still held keeps the block: the next sheet goes on after it.
    QString held = first->Strings(0);
    first.reset();
    builder.Add(u"b=2");
    std::unique_ptr<TStringList> second = builder.Take();
    EXPECT_NE(static_cast<const void*>(second->StringRef(0).constData()), start);
    EXPECT_EQ(held, "a=1");
    // With every line gone the block is written again from its start.
    held.clear();
    second.reset();
    builder.Add(u"c=3");
    builder.Add(u"d", u"4");
    std::unique_ptr<TStringList> third = builder.Take();
    EXPECT_EQ(static_cast<const void*>(third->StringRef(0).constData()), start);
    EXPECT_EQ(third->ToQStringList(), (QStringList{"c=3", "d=4"}));
}

TEST(SheetLines, LinesSharingOneBlockBehaveAsTheirOwnStrings)
{
    TSheetLinesBuilder builder;
    builder.Add(u"0A0001C001A=Kovács Béla");
    builder.Add(u"");
    builder.Add(u"0B0001C0001CA", u"12");
    char16_t* out = builder.Begin(10);
    *out++ = u'x';
    *out++ = u'=';
    builder.Commit(out);
    EXPECT_EQ(builder.Count(), 4);
    std::unique_ptr<TStringList> list = builder.Take();
    EXPECT_TRUE(builder.IsEmpty());
    ASSERT_EQ(list->ToQStringList(), (QStringList{"0A0001C001A=Kovács Béla", "", "0B0001C0001CA=12", "x="}));
    for (int i = 0; i < list->Count(); ++i) {
        const QString line = list->Strings(i);
        EXPECT_EQ(line.utf16()[line.size()], 0) << "line " << i << " is not ended by a zero";
    }
    EXPECT_EQ(list->Values("0B0001C0001CA"), "12");

    // Changing one line, a copy of it or the list leaves the others alone.
    QString kept = list->Strings(0);
    list->SetStrings(2, list->Strings(2) + "345");
    kept += " ifj.";
    QString last = list->Strings(3);
    last.append("appended past the line's end");
    EXPECT_EQ(list->ToQStringList(), (QStringList{"0A0001C001A=Kovács Béla", "", "0B0001C0001CA=12345", "x="}));
    EXPECT_EQ(kept, "0A0001C001A=Kovács Béla ifj.");

    // A line outlives its list (the block goes with its last line).
    QString survivor = list->Strings(3);
    list.reset();
    EXPECT_EQ(survivor, "x=");
    survivor += "y";
    EXPECT_EQ(survivor, "x=y");

    // Into a list that has lines or is sorted: added as ordinary lines, its
    // own settings kept.
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.Add("b=2");
    builder.Add(u"c=3");
    builder.Add(u"a=1");
    builder.TakeInto(sorted);
    EXPECT_EQ(sorted.ToQStringList(), (QStringList{"a=1", "b=2", "c=3"}));
    TStringList fresh;
    fresh.SetCaseSensitive(true);
    builder.Add(u"A=1");
    builder.TakeInto(fresh);
    EXPECT_TRUE(fresh.CaseSensitive());
    EXPECT_EQ(fresh.IndexOf("a=1"), -1);
    EXPECT_EQ(fresh.IndexOf("A=1"), 0);
}

// Lines written in one go by a writer that uses the slack past each line
// (as one copying whole groups of characters does): every line is exactly
// its text and ended by a zero, in shared blocks of several sizes, sheets one
// after another and across the end of a block, and the lines of the sheets
// before are untouched by the scribbles of those after.
TEST(SheetLines, LinesWrittenInOneGoWithScribblesPastTheirEnds)
{
    const struct
    {
        const char* what;
        qsizetype blockChars;
        std::vector<int> lengths; // of the lines of a sheet
    } cases[] = {
        {"own blocks", 0, {1, 7, 8, 9, 15, 16, 17, 0, 3}},
        {"small shared blocks", 24, {5, 2, 11, 1}},
        {"lines that fill a block to its slack", 40, {6, 6, 6, 6}},
        {"a sheet larger than the block", 16, {30, 1, 12}},
        {"many short lines", 4096, std::vector<int>(200, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSheetLinesBuilder builder(c.blockChars);
        std::vector<std::unique_ptr<TStringList>> sheets;
        std::vector<QStringList> expected;
        for (int sheet = 0; sheet < 6; ++sheet) {
            QStringList lines;
            qsizetype chars = 0;
            for (size_t i = 0; i < c.lengths.size(); ++i) {
                QString line;
                for (int k = 0; k < c.lengths[i]; ++k) line += QChar(u'a' + (sheet * 7 + int(i) + k) % 26);
                lines << line;
                chars += line.size() + 1;
            }
            builder.AddLines(int(lines.size()), chars, [&lines](int i, char16_t* at) {
                const QString& line = lines[i];
                std::copy(line.utf16(), line.utf16() + line.size(), at);
                std::fill(at + line.size(), at + line.size() + TSheetLinesBuilder::Slack, u'#');
                return at + line.size();
            });
            // A sheet may mix lines written one by one and in one go.
            if (sheet % 2 == 1) {
                builder.Add(u"x", u"y");
                lines << "x=y";
            }
            sheets.push_back(builder.Take());
            expected.push_back(lines);
        }
        for (size_t sheet = 0; sheet < sheets.size(); ++sheet) {
            ASSERT_EQ(sheets[sheet]->ToQStringList(), expected[sheet]) << "sheet " << sheet;
            for (int i = 0; i < sheets[sheet]->Count(); ++i) {
                const QString& line = sheets[sheet]->StringRef(i);
                EXPECT_EQ(line.utf16()[line.size()], 0) << "sheet " << sheet << " line " << i;
            }
        }
        // A line edited after the hand-over is a copy of its own.
        QString edited = sheets[0]->Strings(0);
        edited += "!";
        sheets[0]->SetStrings(0, edited);
        EXPECT_EQ(sheets[0]->Strings(0), expected[0][0] + "!");
        EXPECT_EQ(sheets[1]->ToQStringList(), expected[1]);
    }
}

// Texts written between sheets (a person's name after the person's lines)
// lie in the shared block right after the sheet's lines, the next sheet's
// lines after them; each is an ordinary string that outlives the lines and
// is copied when changed. Without shared blocks, and for an empty text,
// they are strings of their own.
TEST(SheetLines, TextsBetweenSheetsShareTheBlock)
{
    const struct
    {
        const char* what;
        qsizetype blockChars;
        QString text;
        bool inBlock;
        bool afterLines; // in the block of the lines before it
    } cases[] = {
        {"a name in a shared block", 256, QStringLiteral("Kovács 'Béla'"), true, true},
        {"a text longer than the block", 8, QStringLiteral("Tükörfúrógép Kft."), true, false},
        {"an empty text", 256, QString(""), false, false},
        {"own blocks", 0, QStringLiteral("8123456789"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSheetLinesBuilder builder(c.blockChars);
        builder.Add(u"a=1");
        builder.Add(u"b", u"2");
        std::unique_ptr<TStringList> first = builder.Take();
        QString text = builder.Text(c.text);
        builder.Add(u"c=3");
        std::unique_ptr<TStringList> second = builder.Take();
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(text.isNull());
        EXPECT_EQ(text.utf16()[text.size()], 0);
        const QString& last = first->StringRef(1);
        if (c.inBlock) {
            EXPECT_EQ(text.constData() == last.constData() + last.size() + 1, c.afterLines);
            EXPECT_EQ(second->StringRef(0).constData(), text.constData() + text.size() + 1);
        }
        EXPECT_EQ(first->ToQStringList(), (QStringList{"a=1", "b=2"}));
        EXPECT_EQ(second->ToQStringList(), (QStringList{"c=3"}));
        first.reset();
        second.reset();
        EXPECT_EQ(text, c.text);
        QString copy = text;
        text += "!";
        EXPECT_EQ(copy, c.text);
        EXPECT_EQ(text, c.text + "!");
    }
}

TEST(ApehXmlReader, AFileReadInSmallPiecesReadsAsWhenReadInOne)
{
    // Every seam of the pieces falls inside some tag of these files.
    for (const char* name : goldenReturns) {
        const QString file = dataPath(QString::fromLatin1(name) + ".xml");
        const QString whole = readFile(file, 0);
        ASSERT_TRUE(whole.contains("\nmain\n")) << name;
        for (qsizetype chunk : {1, 7, 24, 25, 26, 31, 64, 333}) {
            SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(chunk));
            EXPECT_EQ(readFile(file, chunk), whole);
        }
        QString leftWhole, leftPieces;
        const QString first = readFile(file, 0, true, &leftWhole);
        EXPECT_EQ(readFile(file, 29, true, &leftPieces), first) << name;
        EXPECT_EQ(leftPieces, leftWhole) << name;
    }

    // The scanner on a file in pieces of three bytes, the field tag (found by
    // reading rather than through the index) included.
    const QString file = testsupport::NewTempFolder() + "/scanner.xml";
    testsupport::WriteFile(file, "<Root><A x=\"1\">one</a><b>two</B><mezo eazon=\"K1\">v</mezo><c>open</d>"
                                 "<MEZO>whole</mezo><mezo a='2'>w</Mezo > tail");
    TAPEHBevallasXMLReader reader;
    reader.SetChunkSize(3);
    ASSERT_TRUE(reader.LoadFromFile(file));
    TAPEHBevallasXMLReader::TTextRange all = reader.Lines(), block;
    ASSERT_TRUE(reader.ExtractBlock(all, block, "a"));
    EXPECT_EQ(reader.TextOf(block), "<A x=\"1\">one</a>");
    EXPECT_EQ(reader.ExtractValue(all, "B"), "two");
    QString attr, content;
    ASSERT_TRUE(reader.ExtractAttrElement(all, "MEZO", attr, content));
    EXPECT_EQ(attr, "K1");
    EXPECT_EQ(content, "v");
    EXPECT_FALSE(reader.ExtractBlock(all, block, "c"));
    EXPECT_EQ(reader.ExtractValue(all, "mezo"), "whole");
    // "<mezo " comes first; the first end is "</Mezo " (with a blank).
    ASSERT_TRUE(reader.ExtractBlock(all, block, "Mezo"));
    EXPECT_EQ(reader.TextOf(block), "<mezo a='2'>w</Mezo ");
    EXPECT_EQ(reader.TextOf(all), "> tail");
}

TEST(ApehXmlReader, AFileCutShortAfterLoadingRaisesAReadError)
{
    const QString file = testsupport::NewTempFolder() + "/cut.xml";
    QFile::copy(dataPath("0608.xml"), file);
    TAPEHBevallasXMLReader reader;
    ASSERT_TRUE(reader.LoadFromFile(file));
    ASSERT_TRUE(QFile::resize(file, QFileInfo(file).size() / 2));
    TDokumentumok docs;
    EXPECT_THROW(reader.ReadReturn(docs, false, false), platform::EReadError);
}

TEST(ApehXmlWriter, ALargeReturnSavedInChunksIsTheTextWrittenWhole)
{
    TDokumentumok docs;
    TCegRecord company;
    parse(largeReturnText(1200), docs, company); // about 3 MB: saved in two chunks and a rest
    TAPEH0608Writer whole;
    whole.WriteReturn(company, docs);
    ASSERT_GT(whole.Bytes().size(), 2 << 20);
    const QString file = testsupport::NewTempFolder() + "/large.xml";
    TAPEH0608Writer saving;
    saving.SaveReturn(company, docs, file);
    EXPECT_TRUE(testsupport::ReadFile(file) == whole.Bytes());
    EXPECT_TRUE(saving.Bytes().isEmpty()) << "the saved text stays in memory";

    // And it reads back as it was.
    TAPEHBevallasXMLReader reader;
    ASSERT_TRUE(reader.LoadFromFile(file));
    TDokumentumok back;
    ASSERT_TRUE(reader.ReadReturn(back, false, false));
    ASSERT_EQ(back.Count(), 1200);
    EXPECT_EQ(back.Items(1199)->Items(0)->ToQStringList(), docs.Items(1199)->Items(0)->ToQStringList().replaceInStrings("\"", "'"));
}

TEST(ReturnText, ReadAndWrittenInPiecesAsTheWholeText)
{
    QByteArray text = largeReturnText(500); // more than the 1 MB piece read at a time
    text.replace("\nperson Tükörfúrógép 7;", "\r\nperson Tükörfúrógép 7;");
    text += "person Long;8999999999\n0B0001C0001AA=" + QByteArray(1536 * 1024, 'x') + "\n0B0001C0002AA=end";
    TDokumentumok fromText, fromDevice;
    TCegRecord companyText, companyDevice;
    parse(text, fromText, companyText);
    QBuffer in(&text);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QString error;
    ASSERT_TRUE(ParseReturnText(in, fromDevice, companyDevice, &error)) << error.toStdString();
    const QString listing = FormatReturnText(fromText, &companyText, true);
    EXPECT_EQ(FormatReturnText(fromDevice, &companyDevice, true), listing);
    EXPECT_TRUE(listing.endsWith("0B0001C0002AA=end\n"));

    QByteArray written;
    QBuffer out(&written);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    WriteReturnText(out, fromDevice, &companyDevice, true);
    EXPECT_TRUE(written == listing.toUtf8());

    // An error past the first piece names the same line either way.
    QByteArray bad = text;
    bad.insert(bad.indexOf("person Tükörfúrógép 400;"), "what is this\n");
    QString textError, deviceError;
    EXPECT_FALSE(ParseReturnText(QString::fromUtf8(bad), fromText, companyText, &textError));
    QBuffer badIn(&bad);
    ASSERT_TRUE(badIn.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ParseReturnText(badIn, fromDevice, companyDevice, &deviceError));
    EXPECT_TRUE(textError.startsWith("line ")) << textError.toStdString();
    EXPECT_EQ(deviceError, textError);

    // A device that fails half way.
    testsupport::FailDevice failingIn(text, 300000);
    ASSERT_TRUE(failingIn.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ParseReturnText(failingIn, fromDevice, companyDevice, &deviceError));
    EXPECT_TRUE(deviceError.startsWith("cannot read")) << deviceError.toStdString();
    testsupport::FailDevice failingOut(300000);
    ASSERT_TRUE(failingOut.open(QIODevice::WriteOnly));
    EXPECT_THROW(WriteReturnText(failingOut, fromText, &companyText, true), platform::EWriteError);
}

TEST(ReturnsTool, AWriteFailingHalfWayLeavesTheEarlierReturn)
{
    const QString tool = testsupport::ProgramPath("returnstool");
    ASSERT_TRUE(QFileInfo::exists(tool)) << "returnstool is not built";
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/large.txt", largeReturnText(1000)); // about 2.5 MB of XML
    const QByteArray earlier = testsupport::ReadFile(dataPath("0608.xml"));
    testsupport::WriteFile(dir + "/080301.xml", earlier);

    // Files beyond 1.5 MB fail as on a full disk (the signal ignored, the
    // write answers EFBIG): past the first chunk handed to the file.
    QProcess p;
    p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1536; exec \"$0\" abev-write \"$1\" \"$2\"", tool,
                        dir + "/large.txt", dir + "/080301.xml"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(testsupport::ReadFile(dir + "/080301.xml") == earlier);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"080301.xml", "large.txt"}))
        << "no temporary file is left";

    // Without the limit the same return is written whole.
    p.start(tool, {"abev-write", dir + "/large.txt", dir + "/080301.xml"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_GT(QFileInfo(dir + "/080301.xml").size(), 2 << 20);
}

namespace
{

// All a reading gives: the return as listed, the marks, the counts, the text
// left and the error raised.
QString readingOf(const QByteArray& bytes, const QString& file, bool singlePass, qsizetype chunk, int mode)
{
    testsupport::WriteFile(file, bytes);
    TAPEHBevallasXMLReader reader;
    reader.SetSinglePass(singlePass);
    if (chunk > 0) reader.SetChunkSize(chunk);
    if (!reader.LoadFromFile(file)) return "not loaded";
    // Merging lays the file over a return that already has persons.
    TDokumentumok docs;
    if (mode & 1) {
        auto person = std::make_unique<TDokumentum>();
        person->SetName("Kovács Béla");
        person->SetTaxId("8398765432");
        docs.AddOwned(std::move(person));
    }
    QString result;
    try {
        const bool read = reader.ReadReturn(docs, (mode & 1) != 0, (mode & 2) != 0);
        result = QString("read %1 ").arg(read);
    } catch (const platform::EConvertError&) {
        result = "conversion error ";
    }
    result += QString("blocks %1/%2 main %3 marked %4\n")
                  .arg(reader.BlocksRead())
                  .arg(reader.BlocksSkipped())
                  .arg(reader.MainSheetRead())
                  .arg(docs.MarkedCount());
    return result + FormatReturnText(docs, nullptr, false) + "\nleft: " + reader.Text();
}

} // namespace

TEST(ApehXmlReader, OnePassReadsDamagedFilesAsTheScannerDoes)
{
    // Damage that moves the scanner's blocks: form tags with and without a
    // blank (a blank one anywhere changes which block is first), stray and
    // nested ends, cut or doubled parts, impossible dates, references.
    const QByteArray pieces[] = {"<nyomtatvany>", "</nyomtatvany>", "<NYOMTATVANY a=\"1\">", "</Nyomtatvany >",
                                 "<nyomtatvanyinformacio>", "</nyomtatvanyinformacio >", "<mezo eazon=\"X\">",
                                 "</mezo>", "<MEZO ", "<mezok>", "</mezok>", "<tol>20060230</tol>", "<nev>&amp;",
                                 "<adozo x>", "</ig>", "<", ">"};
    const QString file = testsupport::NewTempFolder() + "/damaged.xml";
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int differentFromWhole = 0;
    for (const char* name : {"0608-correction", "06081", "0708", "06084-correction"}) {
        const QByteArray whole = testsupport::ReadFile(dataPath(QString::fromLatin1(name) + ".xml"));
        ASSERT_FALSE(whole.isEmpty()) << name;
        const QString wholeReading = readingOf(whole, file, false, 0, 0);
        for (int round = 0; round < 40; ++round) {
            QByteArray bytes = whole;
            for (int change = 1 + int(next(3)); change > 0; --change) {
                const qsizetype at = next(quint32(bytes.size()) + 1);
                switch (next(3)) {
                case 0:
                    bytes.insert(at, pieces[next(std::size(pieces))]);
                    break;
                case 1:
                    bytes.remove(at, next(200));
                    break;
                default:
                    bytes.insert(at, bytes.mid(next(quint32(bytes.size())), next(300)));
                }
            }
            const int mode = int(next(4));
            const qsizetype chunk = next(2) ? 0 : 1 + next(64);
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            const QString scanner = readingOf(bytes, file, false, 0, mode);
            EXPECT_EQ(readingOf(bytes, file, true, chunk, mode), scanner) << bytes.toStdString();
            differentFromWhole += scanner != wholeReading;
        }
    }
    EXPECT_GT(differentFromWhole, 60) << "the damage must matter to the reading";
}
