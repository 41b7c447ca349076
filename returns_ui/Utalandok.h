#pragma once

#include "returns/LocalTypes.h"

#include <QStringList>

#include <vector>

namespace output
{
class TTalvexStringPageList;
}

// The checks and lists of a return before its export: the tax-identifier check
// and its printed report, the transfer list (what to transfer to which tax
// account for the month) and its reconciliation with the payroll program's
// own figures.
namespace returns_ui
{

using returns::TCegRecord;
using returns::TDokumentumok;

// The tax-identifier field of an employee sheet and of the main sheet, by kind.
QString EmployeeTaxIdField(int kind);
QString MainTaxIdField(int kind);

// The report lines: one per wrong employee identifier, "-", then the main
// sheet's line when its identifier is wrong.
QStringList WrongTaxIdentifierLines(int kind, const returns::TDokumentumok& docs);
// The report's pages (page height in millimetres).
void BuildTaxIdentifierReport(int kind, const returns::TDokumentumok& docs, const QStringList& lines,
                              output::TTalvexStringPageList& pages, int pageHeightMM = 297);
// The footer of a list page: product line, print time and page number.
void AddListFooter(platform::TStringList& page, int pageNumber, int pageWidthMM = 210,
                   int pageHeightMM = 297);

// False when a wrong identifier was found, after previewing the report.
bool CheckTaxIdentifiers(int kind, const returns::TDokumentumok& docs);

// --- Transfer list -----------------------------------------------------------

// One transfer item; on disk a 105-byte record of the payroll program's
// transfer and pension files: month (short string of 2), code (6), name (32,
// code page 852), account number (24), amount (Int32 at 68), remark (32).
struct TUtalandoRecord
{
    QString Month;
    QString Code;
    QString Name;
    QString Account;
    qint64 Amount = 0;
    QString Remark;
};
using TUtalandoRecords = std::vector<TUtalandoRecord>;
constexpr int TransferRecordSize = 105;
constexpr int TransferAmountOffset = 68;
// A record read field by field, every length byte bounded by its field.
TUtalandoRecord DecodeTransferRecord(const QByteArray& record);

// One account of "Konst/Szamlak.ini": the code (key of SZAMLAK), its account
// number, name (NEVEK) and remark (MEGJ), cut to 8, 24, 40 and 32 characters.
struct TTransferAccount
{
    QString Code;
    QString Account;
    QString Name;
    QString Remark;
};

// One component of an amount: the item's code, the formula item, what it is
// and how much it gave.
struct TOsszetevoRecord
{
    QString Code;
    QString Item;
    QString Description;
    qint64 Amount = 0;
};

// A collection rule: the items of the formula joined by "+", each an A-sheet
// field code, "BERKOT:nn" or "BERKEREK:nn".
struct TGyujtesekRecord
{
    QString Code;
    QString Formula;
};
// The rules of the return's side and of the payroll's side (kinds 1, 5, 7).
std::vector<TGyujtesekRecord> ReturnCollectionRules(int kind);
std::vector<TGyujtesekRecord> PayrollCollectionRules(int kind);

// A private pension fund: its number, name, contribution account and the
// first of its three fields on the 0708 A sheet.
struct TMagannyugdijpenztar
{
    int Number;
    QString Name;
    QString Account;
    QString FirstField;
};
const std::vector<TMagannyugdijpenztar>& PensionFunds();
// The fund of number, or nullptr.
const TMagannyugdijpenztar* PensionFund(int number);
// The three A-sheet fields of a fund (0708).
QStringList PensionFundFields(const TMagannyugdijpenztar& fund);

enum class TFormulaSide
{
    Return,
    Payroll,
};
// The value of one formula item in forints for the return's month; an item
// whose row is not a number or lies beyond its yearly table counts 0.
qint64 FormulaItemValue(int kind, TFormulaSide side, const TDokumentumok& docs, const QString& item);
qint64 FormulaValue(int kind, TFormulaSide side, const TDokumentumok& docs, const QString& formula);

// What a transfer list is made of.
struct TTransferList
{
    std::vector<TTransferAccount> TransferAccounts;
    TUtalandoRecords TransferItems;
    TUtalandoRecords PayrollItems;
    std::vector<TOsszetevoRecord> Components;
    // Problems met while writing the payroll program's transfer file.
    QStringList Warnings;
};

// A file below the source program's folder ("Konst/Szamlak.ini"), each part
// of the name found ignoring case; empty when it does not exist.
QString SourceProgramFile(const TCegRecord& company, const QString& relativeName);
// The path named in the missing-file warnings.
QString SourceProgramFileShown(const TCegRecord& company, const QString& relativeName);
std::vector<TTransferAccount> ReadTransferAccounts(const QString& iniFile);

// The accounts, both sides' items and the components; for 0608 and 06082 the
// computed amounts are also written into the payroll program's "06tado.dat"
// (only the amount bytes of the records concerned, under the store's
// exclusive lock; a file in use is left alone with a warning).
void BuildTransferList(const TCegRecord& company, const TDokumentumok& docs, TTransferList& list);
// Appends the records of the return's month of a 105-byte transfer file.
void ReadTransferRecords(const TCegRecord& company, const TDokumentumok& docs, const QString& fileName,
                         TUtalandoRecords& items);
// Appends one item per fund of "nyjpkot.dat" (keys through "Konst/nyjpapeh.ini").
void ReadPensionTotals(const TCegRecord& company, const TDokumentumok& docs, const QString& fileName,
                       TUtalandoRecords& items);
// Writes the items' amounts into the records of the month with the same
// account; false with the reason in warnings when the file could not be
// locked or written.
bool UpdatePayrollTransferFile(const QString& fileName, const QString& month, const TUtalandoRecords& items,
                               QStringList& warnings);

// An account number with its dashes put back (groups of 8 digits).
QString FormatTransferAccount(const QString& account);
// "Utalandók_MM_<company part>.pdf" ("_onrev.pdf" for a correction).
QString TransferListFileName(const TDokumentumok& docs, const TCegRecord& company);
// The printout's pages (page size in millimetres).
void BuildTransferListPages(const TTransferList& list, const TDokumentumok& docs,
                            output::TTalvexStringPageList& pages, int pageWidthMM = 210, int pageHeightMM = 297);

// True when every transfer item's payroll counterpart lies within 1000 Ft;
// a company with flag passes one differing pension fund.
bool TransferListAgrees(const TTransferList& list, bool flag);
// The fixed-font report of the differences (markup).
QString ReconciliationReport(const TTransferList& list);

} // namespace returns_ui
