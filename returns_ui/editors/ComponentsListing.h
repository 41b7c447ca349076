#pragma once

// The row components listing of a main sheet, as page-description lines:
// for each summed row of a page, every employee whose sheet gives the row a
// value other than 0, with the value, and the row's total.

#include "returns/LocalTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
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
    // The month tables' rows, each by its yearly column: total and detail
    // lines, a row chosen by sheet, group and row whatever its page or
    // month.
    bool YearlyRows = false;
    // Only the person-sheet terms of a rule are looked up.
    bool DetailTermsOnly = false;
    // Where the rows of every page start, and the page's title line (drawn
    // in an underlined 14 point font; none when empty).
    int Top = 40;
    QString Title;
};

// The rows of the templates: field code and label of every line with at
// least four pieces and no marker.
// With yearly, the lines of at least sixteen pieces whose row number holds a
// total or detail letter, by their yearly column's code.
std::vector<std::pair<QString, QString>> ListingRows(int kind, const QStringList& templates, bool yearly = false);
// Whether a row is the chosen one (an empty choice takes every row).
bool ListingRowChosen(const TComponentsListing& listing, const QString& code);
// The pages of the listing; at least one (its footer only when nothing is
// listed).
// anyLine, when given, tells whether some person's value was listed.
std::vector<QStringList> BuildComponentsListing(const TComponentsListing& listing, const returns::TDokumentumok& docs,
                                                bool* anyLine = nullptr);
// Every person's non-zero values of some fields, by the field's code
// without its page digits, gathered in one pass over the persons' lines:
// the listing is then linear in the values it lists.
class TTermValues
{
public:
    struct TEntry
    {
        int Person;
        int List;
        int Value;
    };
    // Told of every line of each person's field list (the first list) in
    // the same pass, for other values taken from the same lines.
    class TFieldVisitor
    {
    public:
        virtual ~TFieldVisitor() = default;
        // line holds "=" at eq.
        virtual void Field(const QString& line, qsizetype eq) = 0;
        // After the person's last field.
        virtual void PersonDone(int person) = 0;
    };
    TTermValues(const returns::TDokumentumok& docs, const QStringList& keys, TFieldVisitor* fields = nullptr);
    // The values of one field in the order of the persons, their lists and
    // lines.
    const std::vector<TEntry>& Of(const QString& key) const;
    // The values of a row's fields in the order the listing takes them: by
    // person, then list, then term, then line; first tells the person's
    // first value.
    void Walk(const std::vector<QString>& keys,
              const std::function<void(int person, int value, bool first)>& visit) const;

private:
    QHash<QString, int> m_ids;
    std::vector<std::vector<TEntry>> m_entries;
};
// The fields a summary rule's terms name, without their page digits.
std::vector<QString> ListingTermKeys(const QString& rule, bool detailTermsOnly = false);

// An amount as the listing prints it ("1 234 567 Ft"), or appended to text.
QString ListingAmount(qint64 value);
void AppendListingAmount(QString& text, qint64 value);

} // namespace returns_ui
