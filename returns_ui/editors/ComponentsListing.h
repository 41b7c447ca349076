#pragma once

// The row components listing of a main sheet, as page-description lines:
// for each summed row of a page, every employee whose sheet gives the row a
// value other than 0, with the value, and the row's total.

#include "returns/LocalTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace returns_ui
{

struct TComponentsListing
{
    int Kind = 1;
    // The page templates whose rows are listed, in order.
    QStringList Templates;
    // The summary-rule list ("LC_0608Sum").
    QString Rules;
    // Rows are listed when their code begins with one of these.
    QStringList CodePrefixes;
    // Only this row; every row when empty.
    QString Chosen;
    // Shade every second value line of a row on a page.
    bool Highlight = false;
    // The row's field code before its label.
    bool ShowCodes = false;
    // Page width and height in millimetres.
    int Width = 210;
    int Height = 297;
    // The footer's product and date lines.
    QString ProductLine;
    QString DateLine;
    // The label's width is the page's less this (tenths of a millimetre), and
    // the label's width beside a shown code.
    int LabelMargin = 80;
    int CodeLabelWidth = 1560;
    // Rows of pages F and G are the pension-fund rows of the 0708 sheet:
    // three rows per fund from row 168, one a fee kind.
    bool FundRows = false;
};

// The rows of the templates: field code and label of every line with at
// least four pieces and no marker.
std::vector<std::pair<QString, QString>> ListingRows(int kind, const QStringList& templates);
// The pages of the listing; at least one (its footer only when nothing is
// listed).
// anyLine, when given, tells whether some person's value was listed.
std::vector<QStringList> BuildComponentsListing(const TComponentsListing& listing, const returns::TDokumentumok& docs,
                                                bool* anyLine = nullptr);
// An amount as the listing prints it ("1 234 567 Ft").
QString ListingAmount(qint64 value);

} // namespace returns_ui
