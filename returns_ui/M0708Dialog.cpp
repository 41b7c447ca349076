/*
 * Adds to the shared person-sheet dialog the three header fields that only the 0708 sheet has, and
 * narrows typing in two of them to digits. The constructor gives the base class its form spec and
 * field codes, creates the edits through BuildHeader and then has the pages built. LoadExtra and
 * StoreExtra carry the three values between the edits and the sheet under the same codes.
 */
#include "returns_ui/M0708Dialog.h"

#include "output/MaskEdit.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace returns_ui
{

namespace
{

// The tax-type edits take digits only: Backspace, Enter and 0 to 9 pass,
// every other character typed is dropped.
class TNumericFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key, false lets the edit have it: "7" gives false and is typed,
    // "a" gives true and is lost. Only key presses are judged, so text put in by setText gets
    // through, such as the "XXX" set in the constructor.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, must pass, and at(0) below needs at least one
        // character.
        if (text.isEmpty()) return false;
        const QChar c = text.at(0);
        if (c == QLatin1Char('\b') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
        return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    }
};

} // namespace

TM0708Dlg::TM0708Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : TMSheetDialog(owner, Spec0708(),
                    {QStringLiteral("0A0001C016A"), QStringLiteral("0A0001C017A"), QStringLiteral("0A0001C018A"),
                     QStringLiteral("0A0001C019A"), QStringLiteral("X"), 2007},
                    doc, docs, pdfFileName)
{
    m_storesName = true;
    BuildHeader([this](THeaderLayout& h) {
        Edit_M_TBAzon = h.AddMask(QStringLiteral("társadalombiztosítási azonosító jele :"),
                                  QStringLiteral("Edit_M_TBAzon"), QStringLiteral("999\\-999\\-999;0;_"));
        Edit_Adonemkod = h.AddText(QStringLiteral("A magánszemélyhez köthető magánnyugdíjpénztár adónemkódja :"),
                                   QStringLiteral("Edit_Adonemkod"), 3, true);
        Edit_KorabbiHibasAdonemKod =
            h.AddText(QStringLiteral("A korábban benyújtott bevallásban helytelenül feltüntetett magánnyugdíjpénztár "
                                     "adónemkódja :"),
                      QStringLiteral("Edit_KorabbiHibasAdonemKod"), 3, true);
        for (QLineEdit* e : {Edit_Adonemkod, Edit_KorabbiHibasAdonemKod}) {
            e->setText(QStringLiteral("XXX"));
            e->setProperty("OwnKeys", true);
            // The edit is the filter's parent, so Qt deletes the filter together with the edit.
            e->installEventFilter(new TNumericFilter(e));
        }
    });
    // Called from this constructor's body, where virtual calls already reach this class's
    // overrides; from the base constructor they would not.
    BuildPagesAndOpen();
}

// The codes must match those in StoreExtra, or a stored value does not come back when the sheet is
// loaded.
void TM0708Dlg::LoadExtra(const platform::TStringList& sheet)
{
    Edit_M_TBAzon->SetValue(sheet.Values(QStringLiteral("0A0001D001A")));
    Edit_Adonemkod->setText(sheet.Values(QStringLiteral("0A0001C613A")));
    Edit_KorabbiHibasAdonemKod->setText(sheet.Values(QStringLiteral("0A0001C614A")));
}

void TM0708Dlg::StoreExtra(TFieldSheet& sheet)
{
    StoreText(sheet, QStringLiteral("0A0001D001A"), Edit_M_TBAzon->Value());
    // The tax types are stored as typed, blanks included.
    sheet.Set(QStringLiteral("0A0001C613A"), Edit_Adonemkod->text());
    sheet.Set(QStringLiteral("0A0001C614A"), Edit_KorabbiHibasAdonemKod->text());
}

} // namespace returns_ui
