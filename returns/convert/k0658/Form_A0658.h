#pragma once

#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"

#include <QString>

#include <functional>

// The sole trader's 0658 return: the converter of the payroll program's
// export and the routines that keep a 0658 person sheet in shape.
namespace returns
{

class TA0658_Konvert : public TKonvert
{
public:
    static constexpr int PersonRecordSize = 300;
    static constexpr int FRecordSize = 273;

    explicit TA0658_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA0658_Konvert() override;

    // The number of person documents made (0 for an empty person file), -1
    // when "K_szem58.dat" or "K0658_4.dat" is missing.
    int Konvert(const QString& folder, TDokumentumok& docs) override;

    // Page "A" and sheet C from a "K_szem58.dat" record.
    static void FillHeader(const TExportRecord& r, TFieldList& list);
    // Sheet F from a "K0658_4.dat" record from page on: every item after the
    // first that holds anything opens the next page. page ends on the last
    // page used.
    static void FillSheetF(const TExportRecord& r, int& page, TFieldList& list);

    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

private:
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
};

namespace Form_A0658
{

// Sorts the sheet and removes the zero values of the unit's listed code; the
// list ends sorted.
void CleanUpPersonSheet(TStringList& sheet);
// Rewrites the identity header of every page instance of sheet F (the
// employment type stays) and "@11VISSZA"; the list ends sorted.
void SetPageHeaders(TStringList& sheet);
// The same two on the converter's working list, whose sheet is sorted as it
// is made of it.
void CleanUpPersonSheet(TFieldList& list);
void SetPageHeaders(TFieldList& list);
// The value of a 0658 total (rows 19 of sheet C and 40 of sheet D) from its
// components on page instance 0001; 0 for any other code.
int ComputeTotalField(const TStringList& sheet, const QString& code);
// The same over any lookup of field values.
int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code);

} // namespace Form_A0658

} // namespace returns
