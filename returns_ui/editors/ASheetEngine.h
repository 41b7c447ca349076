#pragma once

// The main "A" sheet in the main-sheet editors' grids, without widgets: the
// page templates become rows of integer cells bound to the main document's
// fields, total rows are read-only and refreshed from the document, and a
// store writes the cells, the header and the header copies of every person
// sheet.

#include "returns_ui/editors/GridPageEngine.h"

namespace returns_ui
{

class TASheetEngine
{
public:
    struct TPage
    {
        int Page = 0;
        QString Template;
        int FirstLine = 0; // template lines before it are edited elsewhere
        bool Correction = false; // stored in correction mode (else in ordinary mode)
        TCellGrid* Grid = nullptr;
    };
    struct TRules
    {
        int Kind = 1;
        // Column 2 of a "k" line is read-only.
        bool ReadOnlyKColumn = false;
        // The cells of this page keep an explicit 0 (0: none).
        int ShowEmptyPage = 0;
        // This field keeps an explicit 0 on any page.
        QString ShowEmptyCode;
        // The cells of the self-revision pages keep an explicit 0 when their
        // field exists.
        bool ShowEmptyCorrection = false;
        // This field is always stored, 0 included.
        QString AlwaysStoredCode;
        // Delete removes the field from the document at once (else the
        // next store does).
        bool DeleteWritesDocument = true;
        // Header copies into every person sheet: person code, main code.
        std::vector<std::pair<QString, QString>> PersonCopies;
        QString PeriodFromCode = QStringLiteral("0A0001C028A");
        QString PeriodToCode = QStringLiteral("0A0001C029A");
        // Cells refreshed from the document after a store; those of the
        // self-revision pages only with RefreshCorrection, in a correction.
        std::function<bool(int page, const TSheetCell& cell)> Refreshed;
        bool RefreshCorrection = false;
        // Cells whose rule reads other cells, after the pages are built and
        // after each refresh.
        std::function<void(TASheetEngine&)> AfterBuild;
        std::function<void(TASheetEngine&)> AfterRefresh;
        // The main sheet after each store of the cells and the header.
        std::function<void(platform::TStringList&)> AfterStore;
        // The self-revision surcharge and whether a kept 0 counts as data;
        // its data are on SurchargePage, or on every self-revision page
        // when that is 0.
        QString SurchargeCode;
        int SurchargePage = 0;
        bool ShowEmptyCountsAsData = true;
        // The full recalculation: summary rules and tax rows.
        std::function<void(returns::TDokumentumok&)> FullRecalculation;
        // Computed cells besides those of the total rows (row number, code).
        std::function<bool(const QString& row, const QString& code)> ComputedCell;
        // Cells holding text; the others hold integers.
        std::function<bool(const QString& code)> TextCell;
        // The value of a computed cell; the document's own when unset.
        std::function<qint64(const TFieldSheet& main, const QString& code)> Formula;
        // Keeps the parts of the main sheet that belong to the return's
        // mode: after every store, and before it when asked.
        std::function<void(platform::TStringList& main, bool correction)> FilterSheet;
    };

    TASheetEngine(returns::TDokumentumok& docs, TRules rules);
    ~TASheetEngine();

    void AddPage(int page, const QString& templateName, int firstLine, bool correction,
                 std::unique_ptr<TCellGrid> grid);
    const std::vector<TPage>& Pages() const { return m_pages; }
    TCellGrid* Grid(int page) const;
    returns::TDokumentumok& Docs() const { return m_docs; }
    platform::TStringList& Sheet() const;
    const TRules& Rules() const { return m_rules; }

    // The window's part of a store: the header into the main sheet, then the
    // name and tax number of the taxpayer from it.
    std::function<void(TFieldSheet& sheet)> OnStoreHeader;
    std::function<void(QString& name, QString& taxNumber)> OnHeaderIdentity;

    void BuildPages();
    void BindCell(TSheetCell& cell, bool readOnly, const QString& code, int page) const;
    bool HasStoreValue(const TSheetCell& cell) const;
    void StoreCell(TFieldSheet& sheet, const TCellGrid& grid, int col, int row) const;
    void StoreAll(bool preFilter = false);
    // The computed cells of one page (every page for 0).
    void RefreshComputedCells(bool noStore, int page = 0, bool preFilter = false);
    // Summary rules, tax rows and the refresh of the computed cells.
    void FullRecalculation();
    // Delete on a cell.
    void DeleteCell(TCellGrid& grid, int col, int row);
    // In correction mode: the self-revision page holds data and its surcharge is 0.
    bool SurchargeMissing() const;

    // What the editor may change, taken after its opening store; a leave
    // without storing puts it back.
    void TakeBackup();
    void RestoreBackup();

private:
    bool alwaysStored(const QString& code) const;

    struct TPersonBackup
    {
        std::vector<QString> values; // PersonCopies values, null when absent
        platform::TDateTime from = 0, to = 0;
    };

    returns::TDokumentumok& m_docs;
    TRules m_rules;
    std::vector<TPage> m_pages;
    std::vector<std::unique_ptr<TCellGrid>> m_grids;
    // Backup
    QString m_mainText;
    QString m_mainName, m_mainTaxId, m_companyName, m_taxNumber;
    platform::TDateTime m_mainFrom = 0, m_mainTo = 0, m_docsFrom = 0, m_docsTo = 0;
    std::vector<TPersonBackup> m_persons;
};

} // namespace returns_ui
