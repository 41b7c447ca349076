#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QAction;
class QIODevice;
class QPushButton;
class QTextBrowser;

// The rich-text viewer of change notes and documentation, with print and
// save. Rich text is shown by converting it to HTML with the unrtf program;
// its "\'xx" escapes are read as Windows-1250 whatever the file declares, as
// the programs' texts are. Saving writes the bytes that were loaded.
namespace library
{

class TSaveDialog;
class TPrintDialog;

// The RTF with its code page set to 1250 and every font charset but the
// symbol one (2) set to Central European (238), so that the converter reads
// "\'xx" escapes as Windows-1250. Binary data ("\binN") is copied untouched.
QByteArray PrepareRtfForWin1250(const QByteArray& Rtf);

// Converts RTF to HTML through unrtf. False with Error filled when unrtf is
// missing, fails or takes too long.
bool ConvertRtfToHtml(const QByteArray& Rtf, QString& Html, QString& Error);

// The window layout and actions shared by the rich-text and document viewers.
class TDocumentReaderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDocumentReaderForm(QWidget* Parent = nullptr);
    ~TDocumentReaderForm() override;

    QString PrintTitle() const { return m_printTitle; }
    // The bytes the save action writes.
    QByteArray DocumentBytes() const { return m_bytes; }
    // The shown text without formatting.
    QString PlainText() const;

    void MentActionExecute();
    void NyomtatActionExecute();

    QTextBrowser* Viewer() const { return m_viewer; }
    QPushButton* MentButton;
    QPushButton* NyomtatButton;
    QPushButton* BezarButton;
    QAction* BezarAction;
    QAction* NyomtatAction;
    QAction* MentAction;
    TSaveDialog* SaveDialog1;
    TPrintDialog* PrintDialog1;

protected:
    // Caption, print title, save name, and the print and save actions shown
    // only when their text is given.
    void setUp(const QString& Caption, const QString& PrintTitle, const QString& SaveFileName);
    // Shows RTF; false (a message in the viewer) when it cannot be shown.
    bool showRtf(const QByteArray& Rtf);
    void showMessage(const QString& Text);
    // Writes the document to FileName; false after an error box.
    virtual bool saveTo(const QString& FileName);

    QByteArray m_bytes;
    QTextBrowser* m_viewer;

private:
    QString m_printTitle;
};

class TRTFReaderForm : public TDocumentReaderForm
{
    Q_OBJECT
public:
    explicit TRTFReaderForm(QWidget* Parent = nullptr);
    ~TRTFReaderForm() override;

    // Reads Stream from its start as rich text. The caller then shows the
    // form modally.
    bool LoadDocument(QIODevice* Stream, const QString& Caption, const QString& PrintTitle,
                      const QString& SaveFileName);
    // With a file name, loads only an existing file and tells whether it
    // exists; with an empty one loads nothing and gives true.
    bool LoadDocumentFromFile(const QString& FileName, const QString& Caption, const QString& PrintTitle,
                              const QString& SaveFileName);

    QTextBrowser* ReaderRichEdit;
};

} // namespace library
