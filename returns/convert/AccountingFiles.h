#pragma once

#include "returns/LocalTypes.h"
#include "returns/convert/ConvertWarnings.h"
#include "returns/convert/ExportRecord.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The accounting program's export that the payroll forms merge into a return:
// an A file with the main sheet's data ("T0608A.dat", "T06084A.dat", one
// layout) and an M file with one record per person (a layout per form).
namespace returns
{

constexpr int AccountingMainRecordSize = 238;

// A 6-byte real amount rounded to a whole number, half to even (the FPU's
// rounding). Raises EConvertError for an amount beyond 64 bits.
qint64 RoundHalfEven(double value);
// A text of an accounting record: decoded from the DOS code page, trimmed and
// cut to width.
QString AccountingText(const TExportRecord& r, int offset, int slot, int width);

// The A file's first record: the converted texts trimmed and at most 40
// characters, the others as stored.
struct TAccountingMain
{
    QString Name, TaxNumber, PostalCode, Town, Street, House, Floor, Door, Contact, Phone, From, To;
    TDateTime PeriodFrom = 0, PeriodTo = 0;
};
// Raises EConvertError for an impossible date.
TAccountingMain ReadAccountingMain(const TExportRecord& r);

// The first 161 bytes of a person record of the M file, the same in every
// form: texts as stored except the name (trimmed, decoded, at most 60
// characters), amounts rounded half to even.
struct TAccountingPerson
{
    QString Name, TaxId, TaxNumber, CardNumber, FarmNumber, RegistrationNumber, From, To;
    TDateTime PeriodFrom = 0, PeriodTo = 0;
    qint64 Amount130 = 0, Amount136 = 0, Amount142 = 0, Amount148 = 0, Amount154 = 0;
    qint64 Sum136And148 = 0; // the two exact amounts added, then rounded
    bool FlagZero = false;   // the flag at 160: no advance withheld
};
// Raises EConvertError for an impossible date or an amount beyond 64 bits.
TAccountingPerson ReadAccountingPerson(const TExportRecord& r);

// The person's own data that the M records of the yearly and the 2007 forms
// add at 161 (converted texts, trimmed and cut to their slots).
struct TAccountingPersonDetails : TAccountingPerson
{
    QString Citizenship, BirthName, BirthPlace, BirthDate, MotherName;
    quint8 Sex = 0;
};
TAccountingPersonDetails ReadAccountingPersonDetails(const TExportRecord& r);

// A line of a sheet built by hand: the code, "=" and the value.
QString SheetLine(const char* code, const QString& value);

// Reads both files whole before the return is touched, so that a bad record
// leaves no half-merged return behind: the A file's first record into main
// (answers whether there was one), every whole M record to person. An
// EConvertError of either (an impossible date, an amount out of range) raises
// EExportFileError naming the file and the record. Missing files hold nothing
// and are never created.
bool ReadAccountingFiles(const QString& folder, const QString& aFileName, const QString& mFileName,
                         int mRecordSize, TAccountingMain& main,
                         const std::function<void(const TExportRecord&)>& person, TConvertWarnings* warnings);
// The same for an A file of another layout: readMain gets its first record
// when it has a whole one (the answer).
bool ReadAccountingFiles(const QString& folder, const QString& aFileName, int aRecordSize,
                         const std::function<void(const TExportRecord&)>& readMain, const QString& mFileName,
                         int mRecordSize, const std::function<void(const TExportRecord&)>& person,
                         TConvertWarnings* warnings);
// Does the A or the M file of the folder hold a whole record?
bool AccountingFilesHoldRecords(const QString& folder, const QString& aFileName, const QString& mFileName,
                                int mRecordSize);

// The first person document whose trimmed TaxId equals taxId trimmed (exactly,
// case counts); nullptr for a blank taxId or no match.
TDokumentum* FindPersonDocument(const TDokumentumok& docs, const QString& taxId);
// The document's field of code becomes its whole number plus amount, or
// amount when it holds no whole number; it is always written.
void AddToField(TDokumentum& doc, const QString& code, qint64 amount);

// The person documents of a return by trimmed tax identifier, the first of
// each, found without a walk over the return per accounting record.
class TPersonsByTaxId
{
public:
    explicit TPersonsByTaxId(const TDokumentumok& docs);
    // nullptr for a blank identifier or no match.
    TDokumentum* Find(const QString& taxId) const;
    // A document added to the return after the index was made.
    void Add(TDokumentum* document);

private:
    QHash<QString, TDokumentum*> m_byTaxId;
};

// Adds a person document made of sheet, with the accounting person's name,
// tax identifier and period.
void AddAccountingPersonDocument(TDokumentumok& docs, const TStringList& sheet, const TAccountingPerson& p,
                                 int kind);

// The person fields an accounting record's amounts are added to (AddToField),
// by the amount of the record that feeds them.
struct TAccountingAmountFields
{
    const char* Sum136And148;
    const char* Amount154;
    const char* Amount130;
    const char* Amount136;
    const char* Amount142;
    const char* Amount148;
};
void AddAccountingAmounts(TDokumentum& doc, const TAccountingPerson& p,
                          const TAccountingAmountFields& fields);
// A person found in the return, as the forms with the licence fields merge
// it: the card, farm and registration numbers (008 to 010) replaced, the
// amounts added and, when no advance was withheld, "2" in "0D0001C006A" and
// in noAdvanceField.
void MergeAccountingPersonData(TDokumentum& doc, const TAccountingPerson& p, const TAccountingAmountFields& fields,
                               const char* noAdvanceField);

// Each accounting person is merged into the first person document of the same
// tax identifier, or added as a new one (which the records after it then
// find). Answers the number of persons added.
template <class TPerson>
int MergeAccountingPersons(TDokumentumok& docs, const std::vector<TPerson>& persons,
                           const std::function<void(const TPerson&)>& add,
                           const std::function<void(TDokumentum&, const TPerson&)>& merge)
{
    // Nothing to merge: the tax identifier index of a large return is not made.
    if (persons.empty()) return 0;
    TPersonsByTaxId byTaxId(docs);
    int added = 0;
    for (const TPerson& p : persons) {
        if (TDokumentum* found = byTaxId.Find(p.TaxId)) {
            merge(*found, p);
            continue;
        }
        add(p);
        ++added;
        byTaxId.Add(docs.Items(docs.Count() - 1));
    }
    return added;
}

// ---- The monthly forms' merge ---------------------------------------------------

// The main sheet from the A file's record (the fields of sheet A, row group
// C), every field written even when empty; the main document takes kind,
// name, tax number and period.
void FillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& main, int kind);

// What a monthly form merges: its two files with 161-byte person records.
struct TAccountingMerge
{
    QString AFileName; // "T0608A.dat"
    QString MFileName; // "T0608M.dat"
    int Kind = 0;
    // The amounts of a record added to the person the payroll export made.
    std::function<void(TDokumentum& person, const TAccountingPerson& record)> AddToPerson;
    // A new person document from a record.
    std::function<void(TDokumentumok& docs, const TAccountingPerson& record)> AddPerson;
};
constexpr int MonthlyPersonRecordSize = 161;

// Adds the accounting files of the folder to docs (ReadAccountingFiles): the
// main sheet from the A record when docs has none, amounts added to the person
// of the same tax identifier, new persons for the others; "0A0001C034A" grows
// by the persons added. Answers the number of persons added.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, const TAccountingMerge& how,
                         TConvertWarnings* warnings);
// A return that only the accounting program exported: -1 when neither file
// holds a record; otherwise the merge, twelve empty earlier months, a yearly
// table of 100 zero rows and the main document's period and kind. Answers the
// persons added.
int ConvertAccountingFilesOnly(const QString& folder, TDokumentumok& docs, const TAccountingMerge& how,
                               TConvertWarnings* warnings);

} // namespace returns
