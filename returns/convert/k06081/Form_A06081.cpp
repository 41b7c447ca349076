#include "returns/convert/k06081/Form_A06081.h"

#include "platform/DateTime.h"
#include "returns/convert/IntFieldRun.h"
#include "returns/convert/k0608/Form_A0608.h"

namespace returns
{

namespace
{

const QString CompanyFile = QStringLiteral("06BerCeg.dat");
const QString PersonFile = QStringLiteral("K_Szem81.dat");
const QString BCDFile = QStringLiteral("K0681_3.dat");

// The 06081K rows of sheets E to J stand ten rows after the 0608 ones.
constexpr int RowShift = 10;

} // namespace

TA06081_Konvert::TA06081_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_company(QByteArray(CompanyRecordSize, '\0')),
      m_periodFrom(platform::EncodeDate(1980, 1, 1)), m_periodTo(m_periodFrom)
{
    makeHeaderTexts();
}

void TA06081_Konvert::makeHeaderTexts()
{
    // As SetText writes them, once for every person.
    m_companyTaxNumber = ExportTextValue(m_company.Text(130, 21));
    m_companyName = ExportTextValue(m_company.Text(0, 31));
    m_periodFromText = m_periodFrom != NoDate ? ExportTextValue(DateText(m_periodFrom)) : QString();
    m_periodToText = m_periodTo != NoDate ? ExportTextValue(DateText(m_periodTo)) : QString();
}

TA06081_Konvert::~TA06081_Konvert() = default;

void TA06081_Konvert::FillPersonHeader(const TExportRecord& person, TFieldList& list) const
{
    // The header texts are as SetText writes them: an empty one writes no
    // line.
    const auto setMade = [&list](QStringView code, const QString& text) {
        if (!text.isEmpty()) list.SetValues(code, text);
    };
    setMade(u"0A0001C001A", m_companyTaxNumber);
    setMade(u"0A0001C002A", m_companyName);
    // The record's texts are read in place: no string is made for them.
    SetSlotText(list, u"0A0001C003A", person, 38, 12);
    // Only "f" and "F" are "F" in capitals.
    const QString sex = person.Char(50);
    SetInt(list, u"0A0001C004A", sex == QLatin1String("F") || sex == QLatin1String("f") ? 1 : 2);
    SetSlotText(list, u"0A0001C005A", person, 51, 4);
    SetSlotText(list, u"0A0001C010A", person, 7, 31);
    // The empty date text is the date the date setter leaves out.
    setMade(u"0A0001D001A", m_periodFromText);
    setMade(u"0A0001D002A", m_periodToText);
}

void TA06081_Konvert::FillMainSheet(TFieldList& list, int personCount) const
{
    SetText(list, QStringLiteral("0A0001E002A"), m_company.Text(130, 21));
    SetText(list, QStringLiteral("0A0001E004A"), m_company.Text(0, 31));
    // The mailing address; its building and staircase stay empty.
    static const struct
    {
        int offset, slot;
        const char* field;
    } address[] = {{31, 5, "0A0001E005A"}, {36, 31, "0A0001E006A"},  {67, 31, "0A0001E007A"},
                   {98, 9, "0A0001E008A"}, {107, 11, "0A0001E009A"}, {118, 6, "0A0001E012A"},
                   {124, 6, "0A0001E013A"}};
    for (const auto& a : address)
        SetText(list, QLatin1String(a.field), m_company.Text(a.offset, a.slot));
    SetDate(list, QStringLiteral("0A0001F001A"), m_periodFrom);
    SetDate(list, QStringLiteral("0A0001F002A"), m_periodTo);
    SetInt(list, QStringLiteral("0A0001F006A"), personCount);
}

void TA06081_Konvert::FillSheetsBCD(const TExportRecord& r, int page, TFieldList& list)
{
    // Written mostly in the order the sheet sorts them: the sort of the
    // person's lines finds longer runs in order.
    EmploymentSheets::FillBCDAmounts(r, list, page);
    // Rows 71 to 79, 85 and 87, their codes made once.
    static const TIntFieldRun rows71To79(87, 9, 'B', 'C', 71, 'B');
    static const TIntFieldRun rows85And87({{143, 'B', 'C', 85, 'B'}, {151, 'B', 'C', 87, 'B'}});
    rows71To79.Set(r, list, page);
    rows85And87.Set(r, list, page);
    if (r.Byte(513) != 0) SetText(list, CodeText('B', page, 'C', 67, 'A'), QStringLiteral("X"));
    SetSlotText(list, CodeText('D', page, 'C', 121, 'A'), r, 504, 9);
    SetSlotText(list, CodeText('D', page, 'C', 136, 'A'), r, 514, 8);
    SetText(list, CodeText('D', page, 'D', 137, 'A'), r.Char(503));
    // Every month of row 138 is written, a zero too: the clean-up decides
    // which of them stay.
    for (int m = 0; m < 12; ++m)
        SetInt(list, CodeText('D', page, 'D', 138, static_cast<char>('A' + m)), r.Byte(487 + m), true);
}

void TA06081_Konvert::FillSheetE(const TExportRecord& r, int& page, TFieldList& list)
{
    EmploymentSheets::FillEF(r, list, page, 'E', RowShift, TDatePart::MonthDay, TDatePart::MonthDay, 'A');
}

void TA06081_Konvert::FillSheetF(const TExportRecord& r, int& page, TFieldList& list)
{
    EmploymentSheets::FillEF(r, list, page, 'F', 30 + RowShift, TDatePart::Whole, TDatePart::MonthDay, 'A');
}

void TA06081_Konvert::FillSheetG(const TExportRecord& r, int page, TFieldList& list)
{
    EmploymentSheets::FillG(r, list, page, RowShift);
}

void TA06081_Konvert::FillSheetH(const TExportRecord& r, int page, TFieldList& list)
{
    EmploymentSheets::FillH(r, list, page, RowShift, TDatePart::MonthDay);
}

void TA06081_Konvert::FillSheetI(const TExportRecord& r, int page, TFieldList& list)
{
    EmploymentSheets::FillI(r, list, page, RowShift);
}

void TA06081_Konvert::FillSheetJ(const TExportRecord& r, int page, TFieldList& list)
{
    EmploymentSheets::FillJ(r, list, page, RowShift);
}

int TA06081_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    {
        TExportFile companyFile(CompanyFile, CompanyRecordSize);
        companyFile.Open(folder, TExportFile::Optional, warnings(), true);
        TExportRecord first;
        if (companyFile.ReadFirst(first)) m_company = first;
    }
    makeHeaderTexts();

    if (!ExportFileExists(folder, PersonFile) || !ExportFileExists(folder, BCDFile)) {
        if (ExportFileExists(folder, QStringLiteral("T06081A.dat")) &&
            ExportFileExists(folder, QStringLiteral("T06081M.dat")))
            return ConvertAccountingOnly(folder, docs);
        return -1;
    }

    // The data provision covers the first quarter of 2006, whatever the
    // export holds.
    m_periodFrom = platform::EncodeDate(2006, 1, 1);
    m_periodTo = platform::EncodeDate(2006, 3, 31);
    makeHeaderTexts();
    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    SetReturnHeader(docs, 2, m_company, m_periodFrom, m_periodTo);

    TExportFile bcdFile(BCDFile, BCDRecordSize);
    bcdFile.Open(folder, TExportFile::Required, warnings());
    TInStepWalk bcdWalk(bcdFile);
    EmploymentSheets::TDetailWalk details(
        {"K0681_6.dat", "K0681_7.dat", "K0681_8.dat", "K0681_9.dat", "K0681_10.dat", "K0681_11.dat"},
        {EFRecordSize, EFRecordSize, GRecordSize, HRecordSize, IRecordSize, JRecordSize});
    details.Open(folder, warnings());
    auto rescan = [](void (*fill)(const TExportRecord&, int, TFieldList&)) {
        return [fill](const TExportRecord& r, TFieldList& list, int page) { fill(r, page, list); };
    };
    const EmploymentSheets::TFillers fillers{
        [](const TExportRecord& r, TFieldList& list, int& page) { FillSheetE(r, page, list); },
        [](const TExportRecord& r, TFieldList& list, int& page) { FillSheetF(r, page, list); },
        {rescan(&FillSheetG), rescan(&FillSheetH), rescan(&FillSheetI), rescan(&FillSheetJ)}};

    const auto fill = [&](const TExportRecord& person, TFieldList& list) {
        FillPersonHeader(person, list);
        const QByteArray key = person.PersonKey();
        TExportRecord r;
        while (bcdWalk.Next(key, r))
            FillSheetsBCD(r, 1, list);
        const int pageCount = details.Fill(key, list, 1, fillers);
        // The person is finished on the working list: its lines go into the
        // document once, sorted.
        Form_A06081::FinishPerson(list, pageCount);
        SetInt(list, QStringLiteral("@11VISSZA"), pageCount);
    };
    const int personCount = WalkPersons(persons, docs, 2, m_periodFrom, m_periodTo, fill);
    bcdWalk.Finish(warnings());
    details.Finish(warnings());

    TFieldList list;
    FillMainSheet(list, personCount);
    TStringList sheet;
    list.AssignTo(sheet);
    if (TStringList* main = docs.Main()->Items(0))
        *main = sheet;
    else
        docs.Main()->Add(sheet);

    return personCount + Form_A06081::MergeAccountingFiles(folder, docs, warnings());
}

int TA06081_Konvert::ConvertAccountingOnly(const QString& folder, TDokumentumok& docs)
{
    // Files without a record make no return, not an empty one.
    if (!Form_A06081::AccountingFilesHoldRecords(folder)) return -1;
    const int added = Form_A06081::MergeAccountingFiles(folder, docs, warnings());
    docs.Months()->Clear();
    for (int k = 0; k < 12; ++k)
        docs.Months()->Add(TStringList());
    docs.BerkotRows().assign(100, TMonthRow{});
    docs.SetPeriodFrom(docs.Main()->PeriodFrom());
    docs.SetPeriodTo(docs.Main()->PeriodTo());
    docs.SetKind(2);
    return added;
}

} // namespace returns
