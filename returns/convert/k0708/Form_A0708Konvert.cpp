/*
 * Converts a payroll export for 2007 into a return: company data first, then one sheet per person,
 * then the main sheet and its summaries. Konvert settles the month before any person is built,
 * gathers each person's records from the detail files into a working list, and ends in
 * RunSummaryPhase. Without the person file or the main detail file it goes to
 * ConvertAccountingOnly, which builds the return from the accounting program's files alone. The
 * company fields, the period and the person count are members that the header writers read, so
 * Konvert must set them before those run.
 */
#include "returns/convert/k0708/Form_A0708Konvert.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"
#include "returns/SummaryRules.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace returns
{

namespace
{

const QString CompanyFile = QStringLiteral("07BerCeg.dat");
const QString PersonFile = QStringLiteral("K_Szem07.dat");
const QString BCDFile = QStringLiteral("K0708_4.dat");
const QString MonthFile = QStringLiteral("ido0708.dat");
const QString AccountingMainFile = QStringLiteral("T0708A.dat");
const QString AccountingPersonFile = QStringLiteral("T0708M.dat");
constexpr qint64 AccountingMainSize = 281;

// Accepts the characters 0 to 9 alone, where QChar::isDigit would also take digits of other
// scripts. Empty text is no number.
bool isDigits(const QString& text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// A text file of the folder, decoded from Windows-1250 and trimmed, into
// text; false when the folder has no such file.
bool readTextFile(const QString& folder, const QString& fileName, QString& text)
{
    const QString path = FindExportFile(folder, fileName);
    // A missing file is an ordinary answer and leaves text untouched; a file that exists but
    // cannot be opened throws, so the two cases are not confused.
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EExportFileError(QStringLiteral("%1 cannot be read: %2").arg(fileName, file.errorString()));
    text = library::trimBlanks(platform::Decode(file.readAll(), platform::CodePage::Windows1250));
    return true;
}

// A month text as a number; EExportFileError naming where it stands when it
// is not one.
int monthNumber(const QString& text, const QString& where)
{
    // The whole text must be a number, so empty text throws as well. The range is left to the
    // callers, which treat 0 and out-of-range months differently.
    bool isNumber = false;
    const int month = text.toInt(&isNumber);
    if (!isNumber)
        throw EExportFileError(QStringLiteral("%1: the month \"%2\" is not a number").arg(where, text));
    return month;
}

} // namespace

TA0708_Konvert::TA0708_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_periodFrom(platform::EncodeDate(2007, 1, 1)), m_periodTo(m_periodFrom)
{
}

TA0708_Konvert::~TA0708_Konvert() = default;

int TA0708_Konvert::FirstPersonMonth(TExportFile& persons)
{
    TExportRecord person;
    for (int index = 0; index < persons.Count(); ++index) {
        // Unreadable records and blank months are passed over; the first month text found decides,
        // and later records are not compared with it.
        if (!persons.Read(index, person)) continue;
        const QString text = TrimExportText(person.Text(7, 3));
        if (text.isEmpty()) continue;
        const QString where = QStringLiteral("%1: record %2").arg(PersonFile).arg(index + 1);
        int month = monthNumber(text, where);
        // A written 0 counts as January, which leaves 0 free as the answer for "no record holds a
        // month".
        if (month == 0) month = 1;
        if (month < 1 || month > 12)
            throw EExportFileError(QStringLiteral("%1: the month \"%2\" is not 1 to 12").arg(where, text));
        return month;
    }
    return 0;
}

void TA0708_Konvert::SetPeriod(TDokumentumok& docs, int month)
{
    m_periodFrom = platform::EncodeDate(2007, month, 1);
    // The last day is the first of the next month less one day, which needs no table of month
    // lengths: month 2 gives 1 March 2007 - 1 = 28 February 2007.
    m_periodTo = platform::IncMonth(m_periodFrom, 1) - 1;
    docs.SetMonth(month);
    docs.SetPeriodFrom(m_periodFrom);
    docs.SetPeriodTo(m_periodTo);
    docs.Main()->SetPeriodFrom(m_periodFrom);
    docs.Main()->SetPeriodTo(m_periodTo);
}

int TA0708_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    m_personCount = 0;
    // Read ahead of the choice of path below, so the accounting-only conversion has the company
    // fields too.
    m_company = ReadCompanyRecord(folder, CompanyRecordSize, CompanyFile);
    m_companyTaxNumber = m_company.Text(130, 577 - 130);
    m_companyName = m_company.Text(0, 31);
    docs.SetCompanyRecord(m_company.Bytes());
    const QString identifier = TrimExportText(m_company.Text(752, 21));
    // An identifier with anything but digits is dropped as a whole, which lets "evall07.dat"
    // supply one further down.
    m_taxIdentifier = isDigits(identifier) ? identifier : QString();

    if (!ExportFileExists(folder, PersonFile) || !ExportFileExists(folder, BCDFile))
        return ConvertAccountingOnly(folder, docs);

    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    if (m_taxIdentifier.isEmpty()) readTextFile(folder, QStringLiteral("evall07.dat"), m_taxIdentifier);

    // The tax number's slot ends where the contact's begins.
    SetReturnHeader(docs, 7, m_company, 0, 0, 577 - 130);
    docs.SetMonth(0);

    // The return's month: that of the first person record holding one, else
    // the month file's. Both are known before any sheet is built, so every
    // person carries the same period.
    QString monthText;
    int aMonth = 0;
    if (readTextFile(folder, MonthFile, monthText)) {
        // Two characters are enough for a month: "03" gives 3, while a file that begins with a
        // year, "2007", gives 20 and ends in the warning. Text that is no number at all throws
        // instead.
        monthText = monthText.left(2);
        aMonth = monthNumber(monthText, MonthFile);
        if (aMonth < 1 || aMonth > 12) {
            warn(QStringLiteral("%1: the month \"%2\" is not 1 to 12; the main sheet gets no period")
                     .arg(MonthFile, monthText));
            aMonth = 0;
        }
    }
    // The month file is only the fallback for the persons but stays in aMonth for the main sheet.
    // With 3 in the person records and 4 in the file, the persons get March and the main sheet
    // April.
    int month = FirstPersonMonth(persons);
    if (month == 0) month = aMonth;
    if (month == 0)
        throw EExportFileError(QStringLiteral("%1: no month: no person record holds one and %2 gives none")
                                   .arg(PersonFile, MonthFile));
    SetPeriod(docs, month);

    TExportFile bcdFile(BCDFile, 546);
    TExportFile fgFile(QStringLiteral("K0708_8.dat"), 726);
    TExportFile hijFile(QStringLiteral("K0708_9.dat"), 726);
    TExportFile klFile(QStringLiteral("K0708_10.dat"), 111);
    TExportFile mFile(QStringLiteral("K0708_11.dat"), 172);
    TExportFile noFile(QStringLiteral("K0708_12.dat"), 184);
    TExportFile pFile(QStringLiteral("K0708_13.dat"), 206);
    bcdFile.Open(folder, TExportFile::Required, warnings());
    for (TExportFile* f : {&fgFile, &hijFile, &klFile, &mFile, &noFile, &pFile})
        f->Open(folder, TExportFile::Optional, warnings());
    // Three detail files are read forward in step with the persons; the other four are loaded
    // whole and looked up by person key.
    TInStepWalk bcdWalk(bcdFile), fgWalk(fgFile), hijWalk(hijFile);
    TKeyedRecords klRecords, mRecords, noRecords, pRecords;
    klRecords.Load(klFile);
    mRecords.Load(mFile);
    noRecords.Load(noFile);
    pRecords.Load(pFile);

    // The summary rules take what they read of the person sheets from the
    // working lists at the hand-over, while the lines are at hand.
    const std::unique_ptr<TSummaryFeed> feed = Form_A0708::MakeSummaryFeed();
    // MakeSummaryFeed may return nothing, so each use of feed is guarded. It is started before the
    // first person and reads each list only once FinishPersonSheet is done with it.
    if (feed) feed->Start(docs);
    TExportRecord r;
    WalkPersons(
        persons, docs, 7, m_periodFrom, m_periodTo,
        [&](const TExportRecord& person, TFieldList& list) {
            TPerson context;
            // The byte is a plain flag: whatever is not zero becomes 1.
            context.Pensioner = person.Byte(64) != 0 ? 1 : 0;
            context.Fund = FundCode(person);
            RelationNumber(0, true);
            FillPersonHeader(person, list, context);
            ++m_personCount;

            const QByteArray key = person.PersonKey();
            // first is true for the person's first record only, and starts afresh with each
            // person.
            for (bool first = true; bcdWalk.Next(key, r); first = false)
                FillSheetsBCD(r, list, first);
            int pageF = 1, pageG = 1;
            while (fgWalk.Next(key, r)) {
                FillSheetsFG(r, list, pageF, pageG, context);
                // The counters step only when another record of the same person follows: with
                // three records, after the first and the second. They therefore do not run on past
                // the last record.
                if (fgWalk.NextBelongsTo(key)) ++pageF, ++pageG;
            }
            int pageH = 1, pageJ = 1;
            while (hijWalk.Next(key, r)) {
                FillSheetsHIJ(r, list, pageH, pageJ, context);
                if (hijWalk.NextBelongsTo(key)) ++pageH, ++pageJ;
            }
            // Each of these sheet groups numbers its pages from 1 again, one step per record, for
            // every person.
            int page = 1;
            for (const TExportRecord& detail : klRecords.Of(key))
                FillSheetKL(detail, list, page++, context);
            page = 1;
            for (const TExportRecord& detail : mRecords.Of(key))
                FillSheetM(detail, list, page++, context);
            page = 1;
            for (const TExportRecord& detail : noRecords.Of(key))
                FillSheetsNO(detail, list, page++, context);
            page = 1;
            for (const TExportRecord& detail : pRecords.Of(key)) {
                FillSheetP(detail, list, page, context);
                ++page;
            }
            // Finished on the working list: its lines go into the document
            // once, sorted.
            Form_A0708::FinishPersonSheet(list);
            if (feed) feed->Read(list);
        },
        TPersonIndexLayout{10, 31, 41, 12});
    // The walks are finished only after the last person, when no further call of Next can take a
    // record from them.
    bcdWalk.Finish(warnings());
    fgWalk.Finish(warnings());
    hijWalk.Finish(warnings());

    TSummaryProgressScope summary;
    // The main sheet's month is the month file's; without one the return
    // keeps the persons' period and the main sheet shows none.
    if (aMonth != 0) {
        // SetPeriod overwrites the two members along with the document, so the persons' period is
        // saved and put back: afterwards docs carries the month file's period and this object the
        // persons'.
        const TDateTime from = m_periodFrom, to = m_periodTo;
        SetPeriod(docs, aMonth);
        m_periodFrom = from;
        m_periodTo = to;
    }
    return m_personCount + RunSummaryPhase(folder, docs, aMonth, feed.get());
}

QString TA0708_Konvert::FundCode(const TExportRecord& person)
{
    // The slot's text trimmed, three characters at least by leading zeros:
    // one string made, none for an empty slot.
    TExportRecord::TTextRoom room;
    const QStringView fund = ExportTrimmedView(person, 191, 4, room);
    QString code;
    if (fund.isEmpty()) return code;
    code.reserve(std::max<qsizetype>(fund.size(), 3));
    // Pads to three and never cuts: "7" becomes "007", "12" becomes "012", and "1234" stays as it
    // is.
    for (qsizetype k = fund.size(); k < 3; ++k) code.append(QLatin1Char('0'));
    code.append(fund);
    return code;
}

void TA0708_Konvert::FillPersonHeader(const TExportRecord& person, TFieldList& list, const TPerson& context) const
{
    // In the order of the codes: the lines are sorted when they go into the
    // document, and lines in order cost that sort nothing.
    SetText(list, QStringLiteral("0A0001C001A"), m_companyTaxNumber);
    SetText(list, QStringLiteral("0A0001C002A"), m_taxIdentifier);
    SetText(list, QStringLiteral("0A0001C003A"), m_companyName);
    SetSlotText(list, u"0A0001C004A", person, 41, 12);
    // Either case of F gives "1"; every other character, a blank included, gives "2".
    SetText(list, QStringLiteral("0A0001C005A"),
            person.Char(63).toUpper() == QLatin1String("F") ? QStringLiteral("1") : QStringLiteral("2"),
            true);
    TExportRecord::TTextRoom room;
    const QStringView citizenship = ExportTextView(person, 65, 4, room);
    // An empty slot is filled with "HUN", so the field is always written. The view is used while
    // room is still in scope.
    list.SetValues(u"0A0001C006A", citizenship.isEmpty() ? QStringView(u"HUN") : citizenship);
    SetSlotText(list, u"0A0001C011A", person, 10, 31);
    SetSlotText(list, u"0A0001C012A", person, 69, 41);
    SetSlotText(list, u"0A0001C013A", person, 110, 41);
    SetSlotText(list, u"0A0001C014A", person, 151, 31);
    SetSlotText(list, u"0A0001C015A", person, 182, 9);
    // The persons share one period, so its text is made once and reused. Start and end have a
    // cache each; a single one would be rebuilt at every call as the two dates alternate.
    SetText(list, QStringLiteral("0A0001C016A"), m_fromText.Of(m_periodFrom));
    SetText(list, QStringLiteral("0A0001C017A"), m_toText.Of(m_periodTo));
    if (!context.Fund.isEmpty()) SetText(list, QStringLiteral("0A0001C613A"), context.Fund);
    SetSlotText(list, u"0A0001D001A", person, 53, 10);
}

const QString& TA0708_Konvert::TDateTextCache::Of(TDateTime d)
{
    // made marks the first call, when date holds nothing to compare with. The returned reference
    // shows new text after a call with another date, so a caller that keeps the text must copy it.
    if (!made || d != date) {
        made = true;
        date = d;
        text = DateText(d);
    }
    return text;
}

void TA0708_Konvert::FillMainHeader(TFieldList& list, int month) const
{
    SetText(list, QStringLiteral("0A0001C002A"), m_companyTaxNumber);
    SetText(list, QStringLiteral("0A0001C007A"), m_companyName);
    WriteCompanySeat(m_company, list);
    SetText(list, QStringLiteral("0A0001C027A"), m_company.Text(577, 608 - 577));
    QString phone = m_company.Text(608, 752 - 608);
    // Only the digits of the phone slot remain: "12/345-67" becomes "1234567".
    phone.removeIf([](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
    SetText(list, QStringLiteral("0A0001C026A"), phone);
    SetText(list, QStringLiteral("0A0001C004A"), m_taxIdentifier);
    // Month 0 means the month file gave none, and the period fields are left out. The dates are
    // worked out from the parameter because the period members hold the persons' month at this
    // point.
    if (month >= 1 && month <= 12) {
        const TDateTime from = platform::EncodeDate(2007, month, 1);
        SetDate(list, QStringLiteral("0A0001C028A"), from);
        SetDate(list, QStringLiteral("0A0001C029A"), platform::IncMonth(from, 1) - 1);
    }
    // The count is that of the persons walked, as this header is filled before the accounting
    // files are merged.
    SetInt(list, QStringLiteral("0A0001C037A"), m_personCount);
}

namespace
{

// Is the accounting program's main file one whole record? Warns when it holds
// another number of bytes; an empty file is passed over silently.
bool accountingMainUsable(const QString& folder, const std::function<void(const QString&)>& warn)
{
    // Only a file of exactly one record passes: 281 bytes. One of 562 bytes, two whole records, is
    // refused with the warning just like a broken one.
    const qint64 size = QFileInfo(FindExportFile(folder, AccountingMainFile)).size();
    if (size == AccountingMainSize) return true;
    if (size > 0)
        warn(QStringLiteral("Kérjük készítse el újra a Vordan (vagy TalvexKettős) programban a Mezőgazdasági "
                            "kompenzációs listát!"));
    return false;
}

bool accountingFilesExist(const QString& folder)
{
    return ExportFileExists(folder, AccountingMainFile) && ExportFileExists(folder, AccountingPersonFile);
}

} // namespace

int TA0708_Konvert::RunSummaryPhase(const QString& folder, TDokumentumok& docs, int aMonth, TSummaryFeed* feed)
{
    // Cleared first, so a step that throws does not leave the previous run's answer standing.
    m_summaryFed = false;
    TFieldList list;
    FillMainHeader(list, aMonth);
    TStringList sheet;
    list.AssignTo(sheet);
    Form_A0708::AddRequiredZeroFields(sheet);
    // The main sheet sits at index 0: one already there is replaced in place, so a second main
    // sheet is not added.
    if (TStringList* existing = docs.Main()->Items(0))
        *existing = sheet;
    else
        docs.Main()->Add(sheet);

    Form_A0708::LoadYearlyData(folder, docs, false, warnings());
    int added = 0;
    if (accountingFilesExist(folder) && accountingMainUsable(folder, [this](const QString& t) { warn(t); })) {
        // The merge adds persons and changes their sheets: the rules read them.
        if (feed) feed->Drop();
        added = Form_A0708::MergeAccountingFiles(folder, docs, warnings());
    }
    Form_A0708::ApplySummaryRules(docs, feed);
    // Asked after the rules have run: it is true only when there was a feed and it reports that it
    // served them.
    m_summaryFed = feed && feed->Served();
    Form_A0708::ComputeTaxRows(docs, true, true, nullptr);
    return added;
}

int TA0708_Konvert::ConvertAccountingOnly(const QString& folder, TDokumentumok& docs)
{
    // Without a whole record of the main file there is no A sheet, and a
    // return without one is no return.
    if (!accountingFilesExist(folder) || !accountingMainUsable(folder, [this](const QString& t) { warn(t); }))
        return -1;
    const int added = Form_A0708::MergeAccountingFiles(folder, docs, warnings());
    // The month lists are cleared before twelve empty ones are added, so a repeated conversion
    // does not pile them up. Add and AddExtra are called in pairs, which gives every month both of
    // its lists.
    docs.Months()->Clear();
    for (int k = 0; k < 12; ++k) {
        docs.Months()->Add(TStringList());
        docs.Months()->AddExtra(TStringList());
    }
    docs.BerkotRows().assign(100, TMonthRow{});
    docs.KerekRows().assign(100, TMonthRow{});
    // No month is determined on this path; the return takes over the main document's period, so
    // this has to follow the merge.
    docs.SetPeriodFrom(docs.Main()->PeriodFrom());
    docs.SetPeriodTo(docs.Main()->PeriodTo());
    docs.SetKind(7);
    m_summaryFed = false;
    // No person sheets were fed here, so the rules run without a feed and m_summaryFed stays
    // false.
    Form_A0708::ApplySummaryRules(docs);
    return added;
}

} // namespace returns
