#pragma once

// The version window: the versions of the system, the libraries the programs
// rely on and the Firebird components, which support asks for. The list can
// be saved as XML, printed or sent by e-mail.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QPrinter;
class QTextEdit;
class QTreeWidget;

namespace maintenance
{

// One row of the list; a row without a caption is an empty separator.
struct TVersionRow
{
    QString Caption;
    QString Version;
    QString Size;
    QString TimeStamp;
    QString ProductVersion;
    QString FileName;
};

// The system, Qt and zlib rows, an empty row, "Firebird" with the server's
// version, then the server program, gbak and the client library. False (the
// reason as the last error) when an error stopped the filling; the rows read
// until then stay.
bool FillVersionRows(QList<TVersionRow>& Rows);
// A file's row: version, size, time stamp, product and path; only the name
// and the path for a missing file.
TVersionRow FileVersionRow(const QString& Caption, const QString& FileName);
// The XML document: the information header (type 6), then VersionItems with
// one VersionItem per row that has a caption, numbered from 1. Raises on a
// write failure.
void SaveVersionRowsXml(const QList<TVersionRow>& Rows, const QString& FileName);
// The printed report's lines after the title: the header line, then one line
// per row.
QStringList VersionReportLines(const QList<TVersionRow>& Rows);

class TInformaciokForm : public QDialog
{
    Q_OBJECT

public:
    explicit TInformaciokForm(QWidget* Parent = nullptr);

    QTreeWidget* VerzioLV;
    QAction* BezarAction;
    QAction* MentesAction;
    QAction* NyomtatasAction;
    QAction* EMailAction;

    const QList<TVersionRow>& Rows() const { return m_rows; }
    void SetRows(const QList<TVersionRow>& Rows);
    // Prints the report on an already set up printer.
    void PrintReport(QPrinter& Printer);

private:
    void save();
    void print();
    void email();

    QList<TVersionRow> m_rows;
    QTextEdit* m_report;
};

// Fills the window's list; false when an error interrupted it.
bool FillVersionInformation(TInformaciokForm& Form);
void SaveVersionInformationXml(TInformaciokForm& Form, const QString& FileName);
// Saves the list into a temporary folder and hands it to the mail program
// for the support address; false with the reason as the last error.
bool SendVersionInformation(TInformaciokForm& Form);
// Creates, fills and shows the window modally.
void ShowVersionInformation();

} // namespace maintenance
