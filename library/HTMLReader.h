#pragma once

#include "library/MhtArchive.h"

#include <QDialog>
#include <QTextBrowser>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

// The documentation viewer: local HTML pages and MIME web archives (.mht)
// with back, forward and print.
namespace library
{

// A browser that also reads pages and pictures out of a web archive.
class THTMLDocumentBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THTMLDocumentBrowser(QWidget* Parent = nullptr);
    ~THTMLDocumentBrowser() override;

    // Opens a file: a web archive by its extension (".mht", ".mhtml") or
    // content, anything else as HTML. False when it cannot be read.
    bool OpenFile(const QString& FileName);
    QVariant loadResource(int Type, const QUrl& Name) override;

private:
    const TMimePart* archivePart(const QUrl& Name) const;

    std::unique_ptr<TMhtArchive> m_archive;
    QUrl m_archiveUrl;
};

class THTMLReaderForm : public QDialog
{
    Q_OBJECT
public:
    explicit THTMLReaderForm(QWidget* Parent = nullptr);
    ~THTMLReaderForm() override;

    // Shows the file, or warns "A dokumentáció nem található (...)".
    // True when the file exists.
    bool LoadHTMLDocument(const QString& FileName, int HelpContext);
    int HelpContext() const { return m_helpContext; }

    void VisszaActionExecute();
    void EloreActionExecute();
    void NyomtatActionExecute();

    THTMLDocumentBrowser* HTMLDocumentBrowser;
    QLabel* ProgressPanel;
    QToolButton* VisszaToolButton;
    QToolButton* EloreToolButton;
    QToolButton* PrintToolButton;
    QPushButton* BezarButton;
    QAction* BezarAction;
    QAction* VisszaAction;
    QAction* EloreAction;
    QAction* NyomtatAction;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void navigateComplete();

    int m_helpContext = 0;
};

// The viewer while it is shown (nullptr otherwise).
extern THTMLReaderForm* HTMLReaderForm;

// Shows the file modally; the form is freed afterwards in every case.
// Caption is accepted and not used. True when the file exists.
bool ShowHTMLDocument(const QString& FileName, int HelpContext, const QString& Caption = QString());

} // namespace library
