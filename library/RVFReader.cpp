/*
 * Shows a document that is either rich text or a native format with no display here. LoadDocument
 * keeps the bytes and sets m_native from their content as well as from the caller's flag. m_native
 * then chooses between the converted view and a notice, and later decides which file extensions
 * saveTo accepts.
 */
#include "library/RVFReader.h"

#include "library/CommonMessages.h"
#include "library/Dialogs.h"

#include <QFileInfo>
#include <QIODevice>
#include <QTextBrowser>

namespace library
{

TRVFReaderForm::TRVFReaderForm(QWidget* Parent) : TDocumentReaderForm(Parent), ReaderRichView(m_viewer)
{
    setObjectName(QStringLiteral("RVFReaderForm"));
    ReaderRichView->setObjectName(QStringLiteral("ReaderRichView"));
    ReaderRichView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SaveDialog1->SetFilter(QStringLiteral(
        "Rich Text fájlok (*.rtf)|*.rtf|Rich View fájlok (*.rvf)|*.rvf|Minden fájl (*.*)|*.*"));
}

TRVFReaderForm::~TRVFReaderForm() = default;

QString TRVFReaderForm::NativeFormatMessage()
{
    return QStringLiteral(
        "A dokumentum Rich View (RVF) formátumú, amelyet ez a program nem tud megjeleníteni. "
        "A dokumentum változatlanul menthető .rvf kiterjesztéssel.");
}

bool TRVFReaderForm::LoadDocument(QIODevice* Stream, const QString& Caption, const QString& PrintTitle,
                                  const QString& SaveFileName, bool IsRVF)
{
    setUp(Caption, PrintTitle, SaveFileName);
    if (!Stream) return false;
    if (!Stream->isOpen() && !Stream->open(QIODevice::ReadOnly)) return false;
    // The stream may already have been read, so reading restarts at its beginning; it is left open
    // for the caller.
    Stream->seek(0);
    m_bytes = Stream->readAll();
    // The content outranks the flag: with IsRVF true, bytes that begin with a line break and then
    // "{\rtf1" still count as rich text. Only the tested copy is trimmed; m_bytes keeps every byte
    // for saving.
    m_native = IsRVF && !m_bytes.trimmed().startsWith("{\\rtf");
    if (m_native) {
        showMessage(NativeFormatMessage());
        NyomtatAction->setEnabled(false);
        return false;
    }
    return showRtf(m_bytes);
}

bool TRVFReaderForm::saveTo(const QString& FileName)
{
    const bool rtfWanted =
        QFileInfo(FileName).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0;
    // Equal values mean a mismatch. Rich text saved as "a.RTF" compares true with false and goes
    // on; as "a.rvf", or without an extension, it compares false with false and is refused.
    if (rtfWanted == m_native) {
        ShowWarningMessage(rtfWanted
                               ? QStringLiteral("A Rich View (RVF) dokumentum nem menthető RTF formátumban; "
                                                "válassza az .rvf kiterjesztést.")
                               : QStringLiteral("Az RTF dokumentum csak RTF formátumban menthető; "
                                                "válassza az .rtf kiterjesztést."));
        return false;
    }
    return TDocumentReaderForm::saveTo(FileName);
}

} // namespace library
