#include "returns/convert/k06082/Form_A06082.h"

#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"

namespace returns
{

namespace
{

const QString PersonFile = QStringLiteral("K_Szem82.dat");
const QString AFile = QStringLiteral("K06082_A.dat");
const QString BCDFile = QStringLiteral("K0682_3.dat");

// The 63 amount rows of the A record: sheet, first and last row of each run
// (column C of row group C).
struct TAmountRun
{
    char sheet;
    int from, to;
};
constexpr TAmountRun AmountRuns[] = {{'B', 1, 15},  {'C', 17, 34}, {'D', 41, 44},
                                     {'D', 47, 51}, {'D', 53, 61}, {'E', 67, 78}};

} // namespace

TA06082_Konvert::TA06082_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_periodFrom(platform::EncodeDate(1980, 1, 1)), m_periodTo(m_periodFrom)
{
    setPeriodTexts();
}

void TA06082_Konvert::setPeriodTexts()
{
    m_periodFromText = DateText(m_periodFrom);
    m_periodToText = DateText(m_periodTo);
}

TA06082_Konvert::~TA06082_Konvert() = default;

QString TA06082_Konvert::AmountRowCode(int n)
{
    for (const TAmountRun& run : AmountRuns) {
        const int count = run.to - run.from + 1;
        if (n <= count) return CodeOf(run.sheet, 1, 'C', run.from + n - 1, 'C');
        n -= count;
    }
    return QString();
}

void TA06082_Konvert::FillMainSheet(const TExportRecord& aRecord, TFieldList& list) const
{
    WriteCompanyHeader(m_company, list);
    WriteMonthPeriod(aRecord, list);
    SetInt(list, QStringLiteral("0A0001C034A"), m_personCount);
    for (int n = 1; n <= AmountRows; ++n)
        SetInt(list, AmountRowCode(n), aRecord.Int32(3 + 4 * (n - 1)));
}

int TA06082_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    m_personCount = 0;
    // The company record: zero bytes when the company file is missing. It is
    // not handed to the return.
    m_company = ReadCompanyRecord(folder, CompanyRecordSize);

    const bool payrollExport = ExportFileExists(folder, PersonFile) && ExportFileExists(folder, AFile) &&
                               ExportFileExists(folder, BCDFile);
    if (!payrollExport) {
        if (ExportFileExists(folder, QStringLiteral("T06082A.dat")) &&
            ExportFileExists(folder, QStringLiteral("T06082M.dat")))
            return ConvertAccountingOnly(folder, docs);
        return -1;
    }

    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    m_aRecord = ReadARecord(folder, AFile, ARecordSize, m_periodFrom, m_periodTo);
    setPeriodTexts();
    SetReturnHeader(docs, 5, m_company, m_periodFrom, m_periodTo);

    TExportFile bcdFile(BCDFile, 522);
    TExportFile efFile(QStringLiteral("K0682_6.dat"), 1522);
    TExportFile ghFile(QStringLiteral("K0682_7.dat"), 1522);
    TExportFile iFile(QStringLiteral("K0682_8.dat"), 114);
    TExportFile jFile(QStringLiteral("K0682_9.dat"), 132);
    TExportFile kFile(QStringLiteral("K0682_10.dat"), 160);
    TExportFile lFile(QStringLiteral("K0682_11.dat"), 44);
    bcdFile.Open(folder, TExportFile::Required, warnings());
    for (TExportFile* f : {&efFile, &ghFile, &iFile, &jFile, &kFile, &lFile})
        f->Open(folder, TExportFile::Optional, warnings());

    // The yearly tables and the earlier months take nothing from the persons:
    // they are read first, so that a stored month, which may be a return as
    // large as this one, is gone before the persons' sheets are made. What
    // they warn about is told where the summary phase reads them.
    TConvertWarnings yearlyWarnings;
    Form_A06082::LoadYearlyTables(folder, docs, &yearlyWarnings);

    TInStepWalk bcdWalk(bcdFile), efWalk(efFile), ghWalk(ghFile);
    TKeyedRecords iRecords, jRecords, kRecords, lRecords;
    iRecords.Load(iFile);
    jRecords.Load(jFile);
    kRecords.Load(kFile);
    lRecords.Load(lFile);

    TExportRecord r;
    // Sheets E and G take one instance per record; F and H go on from the
    // instance after the last one the record before used.
    auto pairedWalk = [&r](TInStepWalk& walk, const QByteArray& key, TFieldList& list,
                           void (*fill)(const TExportRecord&, int, TFieldList&, int&)) {
        int first = 1, second = 1;
        while (walk.Next(key, r)) {
            fill(r, first, list, second);
            ++second;
            if (walk.NextBelongsTo(key)) ++first;
        }
    };
    const int result = WalkPersons(
        persons, docs, 5, m_periodFrom, m_periodTo,
        [&](const TExportRecord& person, TFieldList& list) {
            FillPersonHeader(person, list);
            ++m_personCount;
            const QByteArray key = person.PersonKey();
            while (bcdWalk.Next(key, r))
                FillSheetsBCD(r, list);
            pairedWalk(efWalk, key, list, &FillSheetsEF);
            pairedWalk(ghWalk, key, list, &FillSheetsGH);
            FillDetailPages(key, list,
                            {{&iRecords, &FillSheetI},
                             {&jRecords, &FillSheetJ},
                             {&kRecords, &FillSheetK},
                             {&lRecords, &FillSheetL}});
            Form_A06082::FinishPersonFields(list);
        });
    bcdWalk.Finish(warnings());
    efWalk.Finish(warnings());
    ghWalk.Finish(warnings());

    TSummaryProgressScope summary;
    return result + RunSummaryPhase(folder, docs, yearlyWarnings);
}

int TA06082_Konvert::RunSummaryPhase(const QString& folder, TDokumentumok& docs,
                                     const TConvertWarnings& yearlyWarnings)
{
    TFieldList list;
    FillMainSheet(m_aRecord, list);
    WriteEvallTaxId(folder, list, warnings());
    SetMainSheet(docs, list);

    for (const QString& w : yearlyWarnings.Items())
        warn(w);
    Form_A06082::SetYearlyMainRows(docs, false);
    const int added = Form_A06082::MergeAccountingFiles(folder, docs, warnings());
    Form_A06082::ApplySummaryRules(docs);
    Form_A06082::ComputeTaxRows(docs, true, true, nullptr);
    return added;
}

int TA06082_Konvert::ConvertAccountingOnly(const QString& folder, TDokumentumok& docs)
{
    const int added = ConvertAccountingFilesOnly(folder, docs, Form_A06082::AccountingMerge(), warnings());
    if (added >= 0) Form_A06082::ApplySummaryRules(docs);
    return added;
}

} // namespace returns
