#pragma once

#include "library/RTFReader.h"

// The document viewer of change notes that came as either rich text or the
// old rich-text component's own document format. That native format has no
// published description and no reader here: such a document is not shown,
// and the viewer says so; rich text is shown as the rich-text viewer does.
namespace library
{

class TRVFReaderForm : public TDocumentReaderForm
{
    Q_OBJECT
public:
    explicit TRVFReaderForm(QWidget* Parent = nullptr);
    ~TRVFReaderForm() override;

    // IsRVF: the stream holds the native format (unless it is in fact rich
    // text). False when the document cannot be shown.
    bool LoadDocument(QIODevice* Stream, const QString& Caption, const QString& PrintTitle,
                      const QString& SaveFileName, bool IsRVF);
    bool IsNativeDocument() const { return m_native; }

    QTextBrowser* ReaderRichView;

    static QString NativeFormatMessage();

protected:
    // ".rtf" needs a rich-text document, any other extension the native one:
    // no conversion between the two exists.
    bool saveTo(const QString& FileName) override;

private:
    bool m_native = false;
};

} // namespace library
