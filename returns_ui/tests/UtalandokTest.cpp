// The transfer list: formula items of both sides, the payroll program's
// transfer and pension files (read, and the 2006 transfer file written in
// place), the reconciliation and its report, and the printed pages.
#include "output/UsefulTypesUnit.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "returns/PlainDB.h"
#include "returns_ui/Main.h"
#include "returns_ui/PrPreview.h"
#include "returns_ui/Utalandok.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace returns_ui;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{

// A short string of the payroll files: length byte, DOS 852 text, zeros.
QByteArray shortString(const QString& text, int slot)
{
    // One byte of the slot is taken by the length, so at most slot - 1 characters fit: a code slot
    // of 7 holds 6. The cut is made after the conversion to DOS 852, on the bytes that are really
    // stored.
    QByteArray bytes = platform::ToDos852(text).left(slot - 1);
    QByteArray out(slot, '\0');
    // The length counts the converted bytes, not the slot. The zeros after the text are padding,
    // and a reader must stop at this count.
    out[0] = static_cast<char>(bytes.size());
    out.replace(1, bytes.size(), bytes);
    return out;
}

// Builds one record of the transfer and pension files. The slots add up to 3 + 7 + 33 + 25 + 4 +
// 33 = 105 bytes, so month starts at 0, code at 3, name at 10, account at 43, amount at 68 and
// remark at 72. Tests below patch and compare bytes at these offsets, so a changed slot width must
// be carried over to them.
QByteArray transferRecord(const char* month, const QString& code, const QString& name, const QString& account,
                          qint32 amount, const QString& remark = QString())
{
    QByteArray r = shortString(QString::fromLatin1(month), 3) + shortString(code, 7) + shortString(name, 33) +
                   shortString(account, 25);
    QByteArray a(4, '\0');
    // The cast keeps the bit pattern of a negative amount: -5 is stored as FB FF FF FF and reads
    // back as -5 when taken as signed.
    platform::putLE(a.data(), static_cast<quint32>(amount), 4);
    r += a + shortString(remark, 33);
    // Checks the layout against the constant of the program, so that a wrong test record is
    // reported here and not as a puzzling decoding failure.
    EXPECT_EQ(r.size(), TransferRecordSize);
    return r;
}

// A yearly table with the given cells (row from 1, month from 1).
std::vector<returns::TMonthRow> table(int rows, std::initializer_list<std::array<int, 3>> cells)
{
    // Cells that are not named stay zero. Each cell is {row, month, value}, both indexes counted
    // from 1, hence the - 1 below. Nothing checks the range, so a row above the given count or a
    // month of 0 would write outside the table.
    std::vector<returns::TMonthRow> t(static_cast<size_t>(rows), returns::TMonthRow{});
    for (const auto& c : cells)
        t[static_cast<size_t>(c[0] - 1)][static_cast<size_t>(c[1] - 1)] = c[2];
    return t;
}

// Replaces the main sheet by a single one made of "code=value" lines. Values are passed as text so
// that a test can also give something that is not a number.
void setMain(returns::TDokumentumok& docs, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    platform::TStringList sheet;
    for (const auto& [code, value] : fields)
        sheet.Add(QLatin1String(code) + QLatin1Char('=') + QLatin1String(value));
    // Without clearing, a second call in the same test would add a sheet beside the first one, and
    // the old fields could still be found.
    docs.Main()->Clear();
    docs.Main()->Add(sheet);
}

// A page's lines, each ended by a line feed.
QString pageText(const output::TTalvexStringPageList& pages, int page)
{
    // join puts line feeds only between lines, so the last one is added by hand. The expected page
    // texts can then be built from pieces that each end in a line feed.
    return pages.Pages(page)->ToQStringList().join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// An item of March with no account and no remark; tests that need these set them afterwards. The
// code is plain ASCII, while the name is read as UTF-8 so that accented literals survive.
TUtalandoRecord item(const char* code, qint64 amount, const char* name = "")
{
    TUtalandoRecord r;
    r.Month = QStringLiteral("03");
    r.Code = QString::fromLatin1(code);
    r.Name = QString::fromUtf8(name);
    r.Amount = amount;
    return r;
}

} // namespace

// Traces how an item is resolved. A field code is looked up in the main sheet and counted in
// thousands, so 120 gives 120000. A "BERKOT:" or "BERKEREK:" item names a table row, and the kind
// and the side decide which table is read and whether its value is multiplied by 1000. Whatever
// cannot be resolved counts as 0.
TEST(TransferList, FormulaItemsOfBothSides)
{
    returns::TDokumentumok docs;
    docs.SetMonth(3);
    setMain(docs, {{"0B0001C0001CA", "120"}, {"0B0001D0016CA", "7"}, {"0C0001C0027CA", "x"}});
    // KEREK with 46 rows, BERKOT with 94.
    docs.KerekRows() = table(46, {{46, 3, 3}, {36, 3, 4}, {46, 4, 99}});
    // Row 46 differs between the tables, 3 in KEREK and 8 in BERKOT, so the result shows which one
    // was read. The 99 of KEREK is in month 4 and would appear only if the month were ignored.
    docs.BerkotRows() = table(94, {{79, 3, 555}, {46, 3, 8}, {94, 3, -2}});
    struct Case
    {
        int Kind;
        TFormulaSide Side;
        const char* Item;
        qint64 Value;
    };
    // For kind 7 the two sides part ways. The return side takes BERKOT:46 straight from BERKOT and
    // gets 8. The payroll side tries KEREK first and gets 3 * 1000; only a row above the 46 of
    // KEREK, such as 79, falls back to BERKOT, and row 95 is outside both tables.
    const Case cases[] = {
        {1, TFormulaSide::Return, "0B0001C0001CA", 120000},
        {1, TFormulaSide::Return, "0B0001C0099CA", 0}, // absent
        {7, TFormulaSide::Return, "0C0001C0027CA", 0}, // not a number
        {1, TFormulaSide::Return, "BERKOT:46", 3000},  // the KEREK table, in thousands
        {1, TFormulaSide::Payroll, "BERKOT:46", 3000},
        {5, TFormulaSide::Return, "BERKOT:46", 3000},
        {1, TFormulaSide::Return, "BERKOT:48", 0}, // beyond the table
        {1, TFormulaSide::Return, "BERKOT:4x", 0},
        {1, TFormulaSide::Return, "BERKOT:", 0},
        {7, TFormulaSide::Return, "BERKOT:79", 555}, // 0708: BERKOT unchanged
        {7, TFormulaSide::Return, "BERKOT:46", 8},
        {7, TFormulaSide::Payroll, "BERKOT:46", 3000}, // KEREK has the row
        {7, TFormulaSide::Payroll, "BERKOT:79", 555},  // it has not: BERKOT unchanged
        {7, TFormulaSide::Payroll, "BERKOT:94", -2},
        {7, TFormulaSide::Payroll, "BERKOT:95", 0},
        {7, TFormulaSide::Return, "BERKEREK:36", 4000},
        {1, TFormulaSide::Payroll, "BERKEREK:47", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " " << c.Item);
        // The item text goes through the same parser as the formulas, so "4x" and an empty row
        // number must give 0 and not a partly read row.
        EXPECT_EQ(FormulaItemValue(c.Kind, c.Side, docs, QString::fromLatin1(c.Item)), c.Value);
    }
    // SZJA of 0608: 120 thousand, the D row's 7 thousand and KEREK row 46.
    EXPECT_EQ(FormulaValue(1, TFormulaSide::Return, docs, ReturnCollectionRules(1).front().Formula), 130000);
    // The new sheet no longer has the D field, so its 7 thousand drop out of the sum: 130000
    // becomes 123000. The table rows are untouched and still give their 3 thousand.
    setMain(docs, {{"0B0001C0001CA", "120"}});
    EXPECT_EQ(FormulaValue(1, TFormulaSide::Return, docs, ReturnCollectionRules(1).front().Formula), 123000);
    // A month outside the tables counts nothing from them.
    docs.SetMonth(0);
    // Months index the row from 1, so month 0 would point before its first cell. The lookup has to
    // return 0 before it gets that far.
    EXPECT_EQ(FormulaItemValue(1, TFormulaSide::Return, docs, QStringLiteral("BERKOT:46")), 0);
}

TEST(TransferList, RulesOfEveryKind)
{
    // Kinds 1 and 5 have one rule fewer than kind 7, whose extra rule stands last. Rules are
    // addressed by position below, so inserting one anywhere but at the end shifts these checks.
    EXPECT_EQ(ReturnCollectionRules(1).size(), 14u); // no SZJAKUL
    EXPECT_EQ(ReturnCollectionRules(5).size(), 14u);
    // The size is asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_EQ(ReturnCollectionRules(7).size(), 15u);
    EXPECT_EQ(ReturnCollectionRules(7).back().Formula, QStringLiteral("0B0001C0002CA"));
    EXPECT_EQ(ReturnCollectionRules(5)[2].Formula,
              QStringLiteral("0B0001C0004CA+0C0001C0031CA+0C0001C0032CA+BERKOT:53"));
    EXPECT_EQ(PayrollCollectionRules(5)[0].Formula, PayrollCollectionRules(1)[0].Formula);
    EXPECT_EQ(PayrollCollectionRules(7)[12].Formula, QStringLiteral("BERKOT:14+BERKOT:17"));
    // An unsupported kind gives an empty rule list and no error, so a caller collects nothing for
    // it.
    EXPECT_TRUE(ReturnCollectionRules(6).empty());
    EXPECT_TRUE(PayrollCollectionRules(2).empty());
    // The funds and their fields.
    ASSERT_EQ(PensionFunds().size(), 20u);
    // Funds are found by number, 261 to 280, and each is given three consecutive fields starting
    // at 168 + 3 * (number - 261). For 271 that is 198, and for 280 the fields are 225 to 227. The
    // prefix is 0F for fund 261 but 0G for 271 and 280, so it cannot be derived from the first
    // fund alone.
    const TMagannyugdijpenztar* first = PensionFund(261);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PensionFundFields(*first),
              (QStringList{QStringLiteral("0F0001C0168CA"), QStringLiteral("0F0001C0169CA"),
                           QStringLiteral("0F0001C0170CA")}));
    EXPECT_EQ(PensionFundFields(*PensionFund(271)).front(), QStringLiteral("0G0001C0198CA"));
    EXPECT_EQ(PensionFundFields(*PensionFund(280)).back(), QStringLiteral("0G0001C0227CA"));
    EXPECT_EQ(PensionFund(270)->Name, QStringLiteral("Évgyűrűk Magánnyugdíjpénztár tagdíj"));
    EXPECT_EQ(PensionFund(280)->Account, QStringLiteral("10032000-06056690"));
    // A number outside the list gives a null pointer, which callers have to test before they use
    // the name or the account.
    EXPECT_EQ(PensionFund(260), nullptr);
}

// Two items are compared by code, and a difference of up to and including 1000 Ft counts as
// agreement. An item without a payroll counterpart is passed over here, although the report shows
// it against 0 Ft.
TEST(TransferList, Reconciliation)
{
    struct Case
    {
        const char* Name;
        std::vector<TUtalandoRecord> Transfer;
        std::vector<TUtalandoRecord> Payroll;
        // Passed as the second argument of TransferListAgrees. It excuses the difference of a
        // pension fund only when the transfer side has a single fund.
        bool Flag;
        bool Agrees;
    };
    // With the flag set, one fund may differ by 10000 and the lists still agree. With two funds
    // the same difference counts again. In the last case the fund is excused, but NYB differs by
    // 8999 and decides the result. The case with two SZJA payroll items shows that the first one
    // is compared: the second, with its 1 Ft, would differ by 49999.
    const Case cases[] = {
        {"within 1000 Ft", {item("SZJA", 50000)}, {item("SZJA", 50900)}, false, true},
        {"exactly 1000 Ft", {item("SZJA", 51000)}, {item("SZJA", 50000)}, false, true},
        {"1001 Ft", {item("SZJA", 50000)}, {item("SZJA", 51001)}, false, false},
        {"no payroll counterpart", {item("SZJA", 50000)}, {item("NYB", 1)}, false, true},
        {"first of two payroll items", {item("SZJA", 50000)}, {item("SZJA", 50000), item("SZJA", 1)}, false, true},
        {"one fund, flag", {item("262", 50000), item("SZJA", 1)}, {item("262", 60000), item("SZJA", 1)}, true,
         true},
        {"one fund, no flag", {item("262", 50000)}, {item("262", 60000)}, false, false},
        {"two funds, flag",
         {item("262", 50000), item("274", 1)},
         {item("262", 60000), item("274", 9000)},
         true,
         false},
        {"a fund and a tax, flag", {item("262", 50000), item("NYB", 1)}, {item("262", 1), item("NYB", 9000)}, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh list for each case, so that no components or warnings carry over.
        TTransferList list;
        list.TransferItems = c.Transfer;
        list.PayrollItems = c.Payroll;
        EXPECT_EQ(TransferListAgrees(list, c.Flag), c.Agrees);
    }
}

// The columns are padded by characters, not by encoded bytes. Accented letters take more than one
// byte in UTF-8, and counting bytes would pull the amounts of such rows to the left.
TEST(TransferList, ReportColumnsStayInPlaceWithAccentedNames)
{
    TTransferList list;
    list.TransferItems = {item("SZJA", 50000, "Személyi jövedelemadó"), item("NYB", 1234567, "Nyugdíjbiztosítás"),
                          item("262", 70, "Őrült hosszú nevű magánnyugdíjpénztár tagdíja <x>")};
    // The fund 262 is left out on purpose, so its row has to show 0 Ft in the payroll column.
    list.PayrollItems = {item("SZJA", 51001), item("NYB", 1234567)};
    const QString text = ReconciliationReport(list);
    // The report marks line ends with the literal text <CR><LF>, not with control characters. Nine
    // pieces are one empty, the title, the headings, the rule, three item rows and two empty ones,
    // as the text ends in two line ends.
    const QStringList lines = text.split(QStringLiteral("<CR><LF>"));
    // Asserted because the lines are indexed up to 8 below.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("Figyelem! A bérszámfejtésből gyűjtött adatok és a bevallás adatai eltérnek!"));
    EXPECT_EQ(lines[2], QStringLiteral("  Számla megnevezése                         Bérből gyűjtött      Bevallásban "
                                       "gyűjtött"));
    EXPECT_EQ(lines[3], QStringLiteral("  ") + QString(84, QLatin1Char('-')));
    // Name and marker in 38 characters, the two amounts right-aligned in 20
    // with six blanks between them.
    const QString six(6, QLatin1Char(' '));
    // The amounts differ by 51001 - 50000 = 1001, just over the limit, so the row gets the star.
    // The payroll amount stands first and the return's second. The name with its marker takes 23
    // characters and 15 blanks fill it to 38; "51 001 Ft" takes 9 and 11 blanks bring it to 20.
    EXPECT_EQ(lines[4], QStringLiteral("* Személyi jövedelemadó") + QString(15, QLatin1Char(' ')) +
                            QString(11, QLatin1Char(' ')) + QStringLiteral("51 001 Ft") + six +
                            QString(11, QLatin1Char(' ')) + QStringLiteral("50 000 Ft"));
    // Equal amounts keep a blank in place of the star, so the names stay aligned: 19 characters
    // and 19 blanks make 38, and 12 with 8 make 20.
    EXPECT_EQ(lines[5], QStringLiteral("  Nyugdíjbiztosítás") + QString(19, QLatin1Char(' ')) +
                            QString(8, QLatin1Char(' ')) + QStringLiteral("1 234 567 Ft") + six +
                            QString(8, QLatin1Char(' ')) + QStringLiteral("1 234 567 Ft"));
    // A name longer than its column pushes the amounts; the markup is escaped.
    EXPECT_EQ(lines[6], QStringLiteral("  Őrült hosszú nevű magánnyugdíjpénztár tagdíja <LT>x>") +
                            QString(16, QLatin1Char(' ')) + QStringLiteral("0 Ft") + six +
                            QString(15, QLatin1Char(' ')) + QStringLiteral("70 Ft"));
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines[8], QString());
}

// Existing dashes and blanks are dropped first and the digits are then cut into groups of eight.
// This makes the function repeatable, as a formatted number comes back unchanged. A short last
// group is kept as it is (12345678-9), and an empty text stays empty.
TEST(TransferList, AccountNumbersInGroupsOfEight)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1003200006056504", "10032000-06056504"},
        {"10032000-06056504", "10032000-06056504"},
        {"111111112222222233333333", "11111111-22222222-33333333"},
        {"11111111-22222222-33333333", "11111111-22222222-33333333"},
        {" 1111-1111-2222222233333333 ", "11111111-22222222-33333333"},
        {"12345678", "12345678"},
        {"123456789", "12345678-9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FormatTransferAccount(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(TransferList, RecordsAreReadWithinTheirFields)
{
    // A negative amount and accented text in two fields check both conversions at once: the signed
    // little-endian number and DOS 852 back to Unicode.
    QByteArray r = transferRecord("03", QStringLiteral("SZJA"), QStringLiteral("Adó és járulék"),
                                  QStringLiteral("10032000-06055912"), -5, QStringLiteral("megjegyzés"));
    TUtalandoRecord d = DecodeTransferRecord(r);
    EXPECT_EQ(d.Month, QStringLiteral("03"));
    EXPECT_EQ(d.Code, QStringLiteral("SZJA"));
    EXPECT_EQ(d.Name, QStringLiteral("Adó és járulék"));
    EXPECT_EQ(d.Account, QStringLiteral("10032000-06055912"));
    EXPECT_EQ(d.Amount, -5);
    EXPECT_EQ(d.Remark, QStringLiteral("megjegyzés"));
    // Length bytes beyond their fields read only their own field.
    r[0] = static_cast<char>(200);
    // Offsets 0, 10 and 43 are the length bytes of month, name and account. Each is set above what
    // its slot can hold.
    r[10] = static_cast<char>(255);
    r[43] = static_cast<char>(60);
    d = DecodeTransferRecord(r);
    // The length is limited to slot - 1, which gives 2, 32 and 24. Without the limit the month
    // would run on into code and name, and a damaged record near the end of a file would be read
    // past its end.
    EXPECT_EQ(d.Month.size(), 2);
    EXPECT_EQ(d.Name.size(), 32);
    EXPECT_EQ(d.Account.size(), 24);
    EXPECT_EQ(d.Amount, -5);
    // A record cut short reads as far as it goes.
    d = DecodeTransferRecord(r.left(50));
    // Fifty bytes end inside the account, which starts at 43. The amount at 68 is not there at
    // all, so it stays 0.
    EXPECT_EQ(d.Amount, 0);
}

// Sets up a transfer file in which just one record should be changed, with near misses around it,
// and the items to be written into it. Every test gets its own folder and its own copy of the
// items, so it may change both.
class TransferFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slash belongs to the folder text, since file names are appended to it directly.
        m_folder = testsupport::NewTempFolder() + QLatin1Char('/');
        m_file = m_folder + QStringLiteral("06tado.dat");
        const QString a = QStringLiteral("10032000-06055912");
        // Five full records and a tail. The first two are the same match, so the second shows that
        // only the first is updated. The third has another month, and the fourth has "3", which
        // must not pass for "03". The fifth has blanks around its account. The 50 bytes at the end
        // are too short for a record and have to survive the update.
        m_before = transferRecord("03", QStringLiteral("SZJA"), QStringLiteral("Szja számla"), a, 1) +
                   transferRecord("03", QStringLiteral("SZJA"), QStringLiteral("Szja számla"), a, 1) +
                   transferRecord("02", QStringLiteral("SZJA"), QStringLiteral("Szja számla"), a, 1) +
                   transferRecord("3", QStringLiteral("SZJA"), QStringLiteral("Szja számla"), a, 1) +
                   transferRecord("03", QStringLiteral("NYB"), QStringLiteral("Nyb"), QStringLiteral(" 11111111 "), 5) +
                   QByteArray(50, '\x7f'); // a short last record
        WriteFile(m_file, m_before);
        // The stored amount is 1, so this item needs a write.
        TUtalandoRecord szja = item("SZJA", 123000);
        szja.Account = a;
        // The stored amount is already 5, so this item must leave its record as it is.
        TUtalandoRecord nyb = item("NYB", 5);
        nyb.Account = QStringLiteral("11111111");
        m_items = {szja, nyb};
    }

    QString m_folder, m_file;
    // The exact bytes written by SetUp, against which each test compares the file afterwards.
    QByteArray m_before;
    TUtalandoRecords m_items;
};

TEST_F(TransferFileTest, OnlyTheAmountOfTheFirstMatchingRecordChanges)
{
    QStringList warnings;
    ASSERT_TRUE(UpdatePayrollTransferFile(m_file, QStringLiteral("03"), m_items, warnings));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    const QByteArray after = ReadFile(m_file);
    // The update works in place, so the size, including the short tail, must not change. The loop
    // below also relies on equal sizes.
    ASSERT_EQ(after.size(), m_before.size());
    // Collects the offset of each differing byte. The amount goes from 01 00 00 00 to 78 E0 01 00;
    // the fourth byte is zero in both, so offset 71 does not show up in the list.
    QList<int> changed;
    for (int i = 0; i < after.size(); ++i)
        if (after[i] != m_before[i]) changed << i;
    // Bytes 68 to 71 of record 1: 123000 = 0x0001E078, little-endian.
    EXPECT_EQ(changed, (QList<int>{68, 69, 70}));
    EXPECT_EQ(platform::getLE(after.constData() + 68, 4), 123000u);
    // Everything from the second record on: the duplicate, the near misses and the short tail.
    EXPECT_EQ(after.mid(105), m_before.mid(105));

    // Run again: nothing differs, nothing is written.
    ASSERT_TRUE(UpdatePayrollTransferFile(m_file, QStringLiteral("03"), m_items, warnings));
    EXPECT_EQ(ReadFile(m_file), after);
}

// Keeps the file open through TPlainDB while the update runs. The update must then return false,
// add one warning and leave the bytes alone.
TEST_F(TransferFileTest, AFileInUseIsLeftAlone)
{
    returns::TPlainDB holder;
    holder.SetDataManifest(returns::pdbPersistentFile);
    holder.SetDataName(m_file);
    // The open has to succeed, otherwise nothing would hold the file and the update would rightly
    // go through.
    ASSERT_TRUE(holder.Open(TransferRecordSize));
    QStringList warnings;
    EXPECT_FALSE(UpdatePayrollTransferFile(m_file, QStringLiteral("03"), m_items, warnings));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("A bérprogram utalási állománya nem módosítható")));
    // Closed before the file is read back, so that the comparison does not depend on what the open
    // holder lets others do.
    holder.Close();
    EXPECT_EQ(ReadFile(m_file), m_before);
}

TEST_F(TransferFileTest, AnAmountBeyondTheRecordIsNotWritten)
{
    // 2147483648 is one more than a signed four-byte amount can hold. The sum is done in qint64,
    // since adding 1 to INT32_MAX as an int would overflow.
    m_items[0].Amount = qint64(INT32_MAX) + 1;
    QStringList warnings;
    // Unlike a file in use, an amount that does not fit is reported by a warning only and the call
    // still returns true. The other item already equals its record, so the file stays the same as
    // a whole.
    EXPECT_TRUE(UpdatePayrollTransferFile(m_file, QStringLiteral("03"), m_items, warnings));
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(ReadFile(m_file), m_before);
}

TEST(TransferList, FileName)
{
    returns::TDokumentumok docs;
    docs.SetKind(1);
    docs.SetMonth(3);
    // With -1 the name gets no ending for a correction; the serial 1 set further down adds
    // "_onrev".
    docs.SetCorrectionSerial(-1);
    docs.SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs.Main()->SetPeriodFrom(platform::EncodeDate(2006, 3, 1));
    TCegRecord company;
    company.Name = QStringLiteral("Kovács és Társa Kft.");
    company.TaxNumber = QStringLiteral("12345676241");
    // The setting chooses what follows the month: 0 the company name, 1 the tax number, 2 the tax
    // number and then the name. In the name accents are replaced by plain letters, and blanks and
    // the point are dropped, while the fixed first word keeps its accent.
    Settings().FajlnevKepzes = 0;
    EXPECT_EQ(TransferListFileName(docs, company), QStringLiteral("Utalandók_03_KovacsesTarsaKft.pdf"));
    Settings().FajlnevKepzes = 2;
    EXPECT_EQ(TransferListFileName(docs, company), QStringLiteral("Utalandók_03_12345676241_KovacsesTarsaKft.pdf"));
    Settings().FajlnevKepzes = 1;
    docs.SetCorrectionSerial(1);
    EXPECT_EQ(TransferListFileName(docs, company), QStringLiteral("Utalandók_03_12345676241_onrev.pdf"));
    // Settings() is shared by the tests of this process, so the value is put back to 0 for those
    // that run later.
    Settings().FajlnevKepzes = 0;
}

// Builds a company folder for the data files and a program folder with the two constant files:
// accounts, names and remarks by item code, and the list that turns a payroll fund key into a fund
// number.
class BuildTransferListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString work = testsupport::NewTempFolder();
        // Both folders end in a slash, because file names are appended to them without a
        // separator.
        m_company.Folder = work + QStringLiteral("/Dat0001/");
        m_company.ProgramFolder = work + QStringLiteral("/program/");
        QDir().mkpath(m_company.Folder);
        // Found whatever the case of the folder and the file.
        QDir().mkpath(m_company.ProgramFolder + QStringLiteral("KONST"));
        // The sections share the item code as key, and a code may be missing from some: SZAKP has
        // an account but no name or remark. The NYB account has no dash and the SZAKP one is
        // longer than the field of a record. The text is stored as Windows-1250, so the names also
        // check the decoding.
        WriteFile(m_company.ProgramFolder + QStringLiteral("KONST/szamlak.INI"),
                  platform::ToWin1250(QStringLiteral("[SZAMLAK]\r\nSZJA=10032000-06055912\r\nNYB=1003200006055929\r\n"
                                                     "SZAKP=10032000-06056377-00000000\r\n"
                                                     "[NEVEK]\r\nSZJA=APEH Szja beszedési számla\r\n"
                                                     "NYB=Nyugdíjbiztosítási Alap számla\r\n"
                                                     "[MEGJ]\r\nSZJA=szja\r\n")));
        // The lines have leading, trailing and repeated blanks, which must not matter. The last
        // line has no number after its key and must be skipped without upsetting the other two.
        WriteFile(m_company.ProgramFolder + QStringLiteral("KONST/nyjpapeh.ini"), "ALLI    262\r\n  OTP 274  \r\nROSSZ x\r\n");
    }

    TCegRecord m_company;
};

// Runs the whole collection for a return of kind 1: the formulas over sheet and table, the pension
// file, the constant files and the writing of the 2006 transfer file.
TEST_F(BuildTransferListTest, A0608Return)
{
    returns::TDokumentumok docs;
    docs.SetKind(1);
    docs.SetMonth(3);
    // Values are in thousands. SZJA comes to 120 from the sheet plus 3 from table row 46, which
    // makes 123000 Ft; 40 and 2 add up to the 42 thousand expected of NYB.
    setMain(docs, {{"0B0001C0001CA", "120"}, {"0B0001C0002CA", "40"}, {"0B0001D0027CA", "2"}});
    docs.KerekRows() = table(59, {{46, 3, 3}, {47, 3, 5}, {2, 3, 100}, {5, 3, 23}, {26, 3, 42}});
    const QString fund = QStringLiteral("10032000-06056511");
    // The second record belongs to month 04 and must be left out. Amounts in this file are already
    // in forints, so 24000 is taken over without multiplying.
    WriteFile(m_company.Folder + QStringLiteral("06NYJPK.DAT"),
              transferRecord("03", QStringLiteral("262"), QStringLiteral("Allianz"), fund, 24000) +
                  transferRecord("04", QStringLiteral("262"), QStringLiteral("Allianz"), fund, 1));
    // The stored amount of 1 differs from the computed one, so building the list has to rewrite
    // it. The bytes are kept to form the expected file at the end.
    const QByteArray tado = transferRecord("03", QStringLiteral("SZJA"), QStringLiteral("Szja"),
                                           QStringLiteral("10032000-06055912"), 1);
    WriteFile(m_company.Folder + QStringLiteral("06tado.dat"), tado);

    TTransferList list;
    // Besides filling the list, this call changes 06tado.dat in the company folder.
    BuildTransferList(m_company, docs, list);
    EXPECT_TRUE(list.Warnings.isEmpty());
    ASSERT_EQ(list.TransferAccounts.size(), 3u);
    // The account in the constant file has 26 characters with its dashes. It is cut to 24, the
    // most a record's account slot can hold.
    EXPECT_EQ(list.TransferAccounts[2].Account, QStringLiteral("10032000-06056377-000000"));

    // SZJA 123 000, NYB 42 000, SZAKP 5 000, then the fund's transfer.
    ASSERT_EQ(list.TransferItems.size(), 4u);
    // Items follow the order of the rules, and rules that come to zero leave no item: of the 14
    // rules of this kind only three appear, followed by the fund's transfer.
    EXPECT_EQ(list.TransferItems[0].Code, QStringLiteral("SZJA"));
    EXPECT_EQ(list.TransferItems[0].Amount, 123000);
    EXPECT_EQ(list.TransferItems[0].Name, QStringLiteral("APEH Szja beszedési számla"));
    EXPECT_EQ(list.TransferItems[0].Account, QStringLiteral("10032000-06055912"));
    EXPECT_EQ(list.TransferItems[0].Remark, QStringLiteral("szja"));
    EXPECT_EQ(list.TransferItems[0].Month, QStringLiteral("03"));
    EXPECT_EQ(list.TransferItems[1].Code, QStringLiteral("NYB"));
    EXPECT_EQ(list.TransferItems[1].Amount, 42000);
    EXPECT_EQ(list.TransferItems[2].Code, QStringLiteral("SZAKP"));
    EXPECT_EQ(list.TransferItems[2].Amount, 5000);
    // SZAKP is missing from the names section, so its name stays empty; the item itself is kept.
    EXPECT_EQ(list.TransferItems[2].Name, QString());
    EXPECT_EQ(list.TransferItems[3].Code, QStringLiteral("262"));
    EXPECT_EQ(list.TransferItems[3].Amount, 24000);

    // The components of SZJA: two fields and two yearly rows, with their labels.
    std::vector<TOsszetevoRecord> szja;
    for (const TOsszetevoRecord& c : list.Components)
        if (c.Code == QLatin1String("SZJA")) szja.push_back(c);
    // Components are kept even when they are zero, unlike the items: field 16 is not in the sheet
    // and still has its entry with the amount 0.
    ASSERT_EQ(szja.size(), 4u);
    EXPECT_EQ(szja[0].Item, QStringLiteral("0B0001C0001CA"));
    EXPECT_EQ(szja[0].Description, QStringLiteral("1. sor"));
    EXPECT_EQ(szja[0].Amount, 120000);
    EXPECT_EQ(szja[1].Description, QStringLiteral("16. sor"));
    EXPECT_EQ(szja[1].Amount, 0);
    EXPECT_EQ(szja[2].Description,
              QStringLiteral("Bér/Vordan/Kelvar programból: munkavállaló szja előző évi különbözet"));
    EXPECT_EQ(szja[2].Amount, 3000);
    EXPECT_EQ(szja[3].Description, QStringLiteral("Bér/Vordan/Kelvar programból: egyéni vállalkozó szja"));

    // The payroll side: SZJA rows 2, 5, 46, 48; NYB 26 and 49; SZAKP 47.
    ASSERT_EQ(list.PayrollItems.size(), 4u);
    // In thousands, 100 + 23 + 3, and nothing from row 48, which is empty.
    EXPECT_EQ(list.PayrollItems[0].Amount, 126000);
    EXPECT_EQ(list.PayrollItems[1].Amount, 42000);
    EXPECT_EQ(list.PayrollItems[2].Amount, 5000);
    // The fund's transfer is put on both sides, so it cannot cause a difference by itself.
    EXPECT_EQ(list.PayrollItems[3].Code, QStringLiteral("262"));

    // The transfer file got the computed SZJA.
    QByteArray expected = tado;
    // Only the four amount bytes at offset 68 may differ from the file written above.
    platform::putLE(expected.data() + 68, 123000u, 4);
    EXPECT_EQ(ReadFile(m_company.Folder + QStringLiteral("06tado.dat")), expected);
    EXPECT_FALSE(TransferListAgrees(list, false)); // 123 000 against 126 000
}

// For kind 7 the pension funds come from fields of the return, and the payroll side takes them
// from the totals file. Transfers of other funds are still read from the pension file.
TEST_F(BuildTransferListTest, A0708ReturnWithItsPensionFunds)
{
    returns::TDokumentumok docs;
    docs.SetKind(7);
    docs.SetMonth(3);
    // Fund 261 has the fields 168 to 170, so it gets 100 + 20 = 120. Field 225 is the first of
    // fund 280, which gets 7. These are in forints, while the 9 of SZJAKUL is in thousands.
    setMain(docs, {{"0B0001C0002CA", "9"}, {"0F0001C0168CA", "100"}, {"0F0001C0170CA", "20"},
                   {"0G0001C0225CA", "7"}});
    docs.KerekRows() = table(35, {{2, 3, 9}});
    // The same row with another value in BERKOT. The payroll side must prefer KEREK, so 5555 may
    // not turn up in the result.
    docs.BerkotRows() = table(92, {{2, 3, 5555}});
    const QString allianz = QStringLiteral("10032000-06056511");
    // The record of the known fund 262 must not be taken over, as known funds are collected from
    // the return and the totals. The second record has a code outside the fund list and goes to
    // both sides, and the third is of another month.
    WriteFile(m_company.Folder + QStringLiteral("07nyjpk.dat"),
              transferRecord("03", QStringLiteral("262"), QStringLiteral("Allianz"), QStringLiteral("1003200006056511"), 5) +
                  transferRecord("03", QStringLiteral("X"), QStringLiteral("Más pénztár"), QStringLiteral("12345678"), 6) +
                  transferRecord("04", QStringLiteral("X"), QStringLiteral("Más pénztár"), QStringLiteral("12345678"), 7));
    // nyjpkot.dat: key, then four arrays of twelve months.
    auto totals = [](const char* key, int first, int second, int third, int fourth) {
        QByteArray r = shortString(QString::fromLatin1(key), 5);
        for (int v : {first, second, third, fourth})
            for (int m = 1; m <= 12; ++m) {
                QByteArray a(4, '\0');
                // Months other than March get a million, so reading the wrong column would show at
                // once. The record is 5 bytes of key and 4 * 12 * 4 bytes of amounts, 197 in all.
                platform::putLE(a.data(), static_cast<quint32>(m == 3 ? v : 1000000), 4);
                r += a;
            }
        EXPECT_EQ(r.size(), 197);
        return r;
    };
    // ALLI should give 10 + 20 + 30 = 60, leaving out the 500 of the second array, and OTP 1 + 1 +
    // 1 = 3. NONE has no line in the list of keys, so it has to be dropped.
    WriteFile(m_company.Folder + QStringLiteral("nyjpkot.dat"),
              totals("ALLI", 10, 500, 20, 30) + totals("OTP", 1, 1, 1, 1) + totals("NONE", 5, 5, 5, 5));
    // One record of zeros in the 2006 transfer file, there to prove that a return of kind 7 leaves
    // that file alone.
    WriteFile(m_company.Folder + QStringLiteral("06tado.dat"), QByteArray(105, '\0'));

    TTransferList list;
    BuildTransferList(m_company, docs, list);
    // SZJAKUL 9000, the funds 261 (120) and 280 (7), the other fund's transfer.
    ASSERT_EQ(list.TransferItems.size(), 4u);
    EXPECT_EQ(list.TransferItems[0].Code, QStringLiteral("SZJAKUL"));
    EXPECT_EQ(list.TransferItems[0].Amount, 9000);
    EXPECT_EQ(list.TransferItems[1].Code, QStringLiteral("261"));
    EXPECT_EQ(list.TransferItems[1].Amount, 120);
    // Name and account of a fund come from the built-in fund list; the constant files written by
    // the fixture have no entry for 261.
    EXPECT_EQ(list.TransferItems[1].Name, PensionFund(261)->Name);
    EXPECT_EQ(list.TransferItems[1].Account, QStringLiteral("10032000-06056504"));
    EXPECT_EQ(list.TransferItems[2].Code, QStringLiteral("280"));
    EXPECT_EQ(list.TransferItems[3].Name, QStringLiteral("Más pénztár"));
    // One component per fund field, described by its row.
    int fundComponents = 0;
    for (const TOsszetevoRecord& c : list.Components)
        if (c.Code == QLatin1String("261")) {
            ++fundComponents;
            // The row number is taken from the item: in 0F0001C0168CA the four characters from
            // position 7 are 0168, which gives "168. sor".
            EXPECT_EQ(c.Description, QStringLiteral("%1. sor").arg(c.Item.mid(7, 4).toInt()));
        }
    // Field 169 is not in the sheet, yet it still has its component, so the count is three and not
    // two.
    EXPECT_EQ(fundComponents, 3);
    // Payroll: SZJAKUL row 2 of KEREK, in thousands, the other fund, then
    // the totals of ALLI and OTP (first, third and fourth arrays).
    ASSERT_EQ(list.PayrollItems.size(), 4u);
    EXPECT_EQ(list.PayrollItems[0].Amount, 9000);
    EXPECT_EQ(list.PayrollItems[1].Amount, 6);
    EXPECT_EQ(list.PayrollItems[2].Code, QStringLiteral("262"));
    EXPECT_EQ(list.PayrollItems[2].Amount, 60);
    EXPECT_EQ(list.PayrollItems[2].Account, allianz);
    // On the payroll side the full fund name is put in the remark.
    EXPECT_EQ(list.PayrollItems[2].Remark, PensionFund(262)->Name);
    EXPECT_EQ(list.PayrollItems[3].Code, QStringLiteral("274"));
    EXPECT_EQ(list.PayrollItems[3].Amount, 3);
    // The 2006 transfer file is not a 0708 one.
    EXPECT_EQ(ReadFile(m_company.Folder + QStringLiteral("06tado.dat")), QByteArray(105, '\0'));
}

TEST(TransferList, PagesOfATinyReturn)
{
    // The footer prints the current time. A fixed clock makes it predictable, and it has to stay
    // alive until the pages are built.
    const platform::FixedClock clock(QDateTime(QDate(2006, 4, 5), QTime(10, 11, 12)));
    returns::TDokumentumok docs;
    docs.SetKind(1);
    docs.SetMonth(3);
    docs.SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs.SetTaxNumber(QStringLiteral("12345676241"));
    docs.SetPeriodFrom(platform::EncodeDate(2006, 3, 1));
    TTransferList list;
    TUtalandoRecord szja = item("SZJA", 123000, "APEH Szja beszedési számla");
    szja.Account = QStringLiteral("1003200006055912");
    // The name and the account differ from those of fund 262 in the fund list. The expected pages
    // show the list's values, so a fund is printed by its code and not by what the item carries.
    TUtalandoRecord fund = item("262", 24000, "Allianz");
    fund.Account = QStringLiteral("111111112222222233333333");
    list.TransferItems = {szja, fund};
    // Only one payroll item, so the two halves of the third page have different totals: 123 000
    // and 147 000 Ft.
    list.PayrollItems = {szja};
    list.Components = {{QStringLiteral("SZJA"), QStringLiteral("0B0001C0001CA"), QStringLiteral("1. sor"), 120000},
                       {QStringLiteral("SZJA"), QStringLiteral("BERKOT:46"), QStringLiteral("Bér: x"), 3000}};
    output::TTalvexStringPageList pages;
    BuildTransferListPages(list, docs, pages);
    ASSERT_EQ(pages.Count(), 3);
    // The footer is the same on the three pages except for the page number, which is appended to
    // each expectation as the last line.
    const QString footer = QStringLiteral("setfont=Times New Roman;10;normal\n"
                                          "text=40;2850;left;") +
                           PrintCreditLine() +
                           QStringLiteral("\ntext=40;2890;left;Készült: 2006. 04. 05. 10:11:12\n");
    // The common top of a page, with %1 for the title. Headings stand at 260, the rule at 305 and
    // the first row at 315; the table in the lower half of page three keeps the same distances.
    const QString head = QStringLiteral("setfont=Times New Roman;14;bold\n"
                                        "text=1050;40;center;%1\n"
                                        "setfont=Times New Roman;12;bold\n"
                                        "text=1050;100;center;Kovács és Társa Kft.(12345676241)\n"
                                        "text=1050;150;center;2006. március (03. hónap)\n"
                                        "setfont=Times New Roman;13;normal\n"
                                        "text=40;260;left;Kedvezményezett neve\n"
                                        "text=1080;260;left;Számlaszám\n"
                                        "text=2060;260;right;Összeg\n"
                                        "line=40;305;2060;305;1\n");
    // The plain list. Rows are 55 apart, so two rows from 315 put the closing rule at 425 and the
    // total 10 below it. The total is 123 000 + 24 000 = 147 000 Ft.
    EXPECT_EQ(pageText(pages, 0),
              head.arg(QStringLiteral("Utalandók listája")) +
                  QStringLiteral("mtext=40;315;1000;left;APEH Szja beszedési számla\n"
                                 "text=1080;315;left;10032000-06055912\n"
                                 "text=2060;315;right;123 000 Ft\n"
                                 "mtext=40;370;1000;left;Allianz Hungária Nyugdíjpénztár tagdíj\n"
                                 "text=1080;370;left;10032000-06056511\n"
                                 "text=2060;370;right;24 000 Ft\n"
                                 "line=40;425;2060;425;1\n"
                                 "text=40;435;left;Összesen:\n"
                                 "text=2060;435;right;147 000 Ft\n") +
                  footer + QStringLiteral("text=2060;2890;right;1. oldal\n"));
    // Each item is followed by its components. An item takes 50, a component 45, and 20 are left
    // after each group: 315 + 50 + 45 + 45 + 20 = 475 for the fund. The fund has no components, so
    // the rule comes at 475 + 50 + 20 = 545.
    EXPECT_EQ(pageText(pages, 1),
              head.arg(QStringLiteral("Utalandók listája (összetevőkkel)")) +
                  QStringLiteral("setfont=Times New Roman;12;bold\n"
                                 "mtext=40;315;1000;left;APEH Szja beszedési számla\n"
                                 "text=1080;315;left;10032000-06055912\n"
                                 "text=2060;315;right;123 000 Ft\n"
                                 "setfont=Times New Roman;12;normal\n"
                                 "mtext=100;365;1500;left;1. sor\n"
                                 "text=2060;365;right;120 000 Ft\n"
                                 "mtext=100;410;1500;left;Bér: x\n"
                                 "text=2060;410;right;3 000 Ft\n"
                                 "setfont=Times New Roman;12;bold\n"
                                 "mtext=40;475;1000;left;Allianz Hungária Nyugdíjpénztár tagdíj\n"
                                 "text=1080;475;left;10032000-06056511\n"
                                 "text=2060;475;right;24 000 Ft\n"
                                 "setfont=Times New Roman;12;normal\n"
                                 "line=40;545;2060;545;1\n"
                                 "text=40;555;left;Összesen:\n"
                                 "text=2060;555;right;147 000 Ft\n") +
                  footer + QStringLiteral("text=2060;2890;right;2. oldal\n"));
    // Payroll above, return below. The second title stands 200 below the first total, at 580, and
    // its headings another 100 lower, at 680.
    EXPECT_EQ(pageText(pages, 2),
              head.arg(QStringLiteral("Bérben számított adatok")) +
                  QStringLiteral("mtext=40;315;1000;left;APEH Szja beszedési számla\n"
                                 "text=1080;315;left;10032000-06055912\n"
                                 "text=2060;315;right;123 000 Ft\n"
                                 "line=40;370;2060;370;1\n"
                                 "text=40;380;left;Összesen:\n"
                                 "text=2060;380;right;123 000 Ft\n"
                                 "setfont=Times New Roman;12;bold\n"
                                 "text=1050;580;center;Bevallásokban számított adatok\n"
                                 "setfont=Times New Roman;13;normal\n"
                                 "text=40;680;left;Kedvezményezett neve\n"
                                 "text=1080;680;left;Számlaszám\n"
                                 "text=2060;680;right;Összeg\n"
                                 "line=40;725;2060;725;1\n"
                                 "mtext=40;735;1000;left;APEH Szja beszedési számla\n"
                                 "text=1080;735;left;10032000-06055912\n"
                                 "text=2060;735;right;123 000 Ft\n"
                                 "mtext=40;790;1000;left;Allianz Hungária Nyugdíjpénztár tagdíj\n"
                                 "text=1080;790;left;10032000-06056511\n"
                                 "text=2060;790;right;24 000 Ft\n"
                                 "line=40;845;2060;845;1\n"
                                 "text=40;855;left;Összesen:\n"
                                 "text=2060;855;right;147 000 Ft\n") +
                  footer + QStringLiteral("text=2060;2890;right;3. oldal\n"));
}

TEST(TransferList, LongListsBreakPagesAboveTheFooter)
{
    returns::TDokumentumok docs;
    docs.SetMonth(3);
    docs.SetPeriodFrom(platform::EncodeDate(2006, 3, 1));
    TTransferList list;
    // Sixty rows at 55 each do not fit on one page: from 315 on, the 44th row starts at 2680 and
    // the next one would pass the limit. Each section therefore has to continue on a further page.
    for (int i = 0; i < 60; ++i)
        list.TransferItems.push_back(item("SZJA", i));
    output::TTalvexStringPageList pages;
    BuildTransferListPages(list, docs, pages);
    ASSERT_GT(pages.Count(), 3);
    // No row below 10 * H - 200 = 2770, page numbers in order.
    for (int p = 0; p < pages.Count(); ++p) {
        const QStringList lines = pages.Pages(p)->ToQStringList();
        // The page number is the last line of a page and counts through the whole document, not
        // within a section.
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(";right;%1. oldal").arg(p + 1)));
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("mtext=40;"))) {
                // The second field of the command is the top of the row. A row takes 55, so it may
                // start at 2715 at the latest to end by 2770. Only rows at the left margin of 40
                // are checked; component rows start at 100.
                EXPECT_LE(line.section(QLatin1Char(';'), 1, 1).toInt(), 2770 - 55) << line.toStdString();
            }
        }
    }
    // A continued page starts with the normal font at the top.
    EXPECT_EQ(pages.Pages(1)->Strings(0), QStringLiteral("setfont=Times New Roman;13;normal"));
    // The headings are not repeated on a continued page, so its first row stands at 40 and not at
    // 315.
    EXPECT_TRUE(pages.Pages(1)->Strings(1).startsWith(QStringLiteral("mtext=40;40;")));
}
