#pragma once

// The one-line date entry of the sheet editors: a date shown in a fixed format
// of three segments (year, month, day), typed segment by segment with
// immediate correction (day fitted to the month, date kept within its bounds),
// arrow keys between the segments, and an optional helper menu that puts whole
// periods into a pair of from/to edits.
//
// TDateEditState holds all of it without widgets: the text, the selection and
// the rules. TCustomTalvexDateEdit is the line edit that feeds it keys, mouse
// clicks and focus changes and shows what it says.

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QAction;

namespace output
{

enum TTalvexDateEditOperationalMode : unsigned
{
    tdeomExitAfterEdit = 1u << 0,
    tdeomMoveRoundLeft = 1u << 1,
    tdeomMoveRoundRight = 1u << 2,
    tdeomEmptyWithDelete = 1u << 3,
    tdeomAutomaticRoundRight = 1u << 4,
    tdeomEmptyWithBackSpace = 1u << 5,
    tdeomSuperDateEditMode = 1u << 6,
    tdeomNavigateWithUpDownArrowKeys = 1u << 7,
    tdeomPermanentPosition = 1u << 8,
    tdeomDontUpdateDateHelperYear = 1u << 9,
};
using TTalvexDateEditOperationalModes = unsigned;

enum TTalvexDatePosition
{
    tdpNone,
    tdpYear,
    tdpMonth,
    tdpDay
};

// The date settings all date edits share: the fixed Hungarian record with "."
// and ":" as separators, "yyyy. mm. dd." and "hh:nn:ss". Writing a date edit's
// separator or an accepted format changes them for every date edit.
platform::TFormatSettings& DateEditFormatSettings();

// The editing state and rules of one date edit.
class TDateEditState
{
public:
    TDateEditState();
    virtual ~TDateEditState() = default;

    // --- Properties ------------------------------------------------------
    platform::TDateTime Date() const { return m_date; }
    // Refused (nothing changes) outside a non-zero MinDate or MaxDate.
    void SetDate(platform::TDateTime Value);
    platform::TDateTime AsDate() const { return m_checked ? m_date : 0; }
    void SetAsDate(platform::TDateTime Value);
    bool Checked() const { return m_checked; }
    void SetChecked(bool Value);
    platform::TDateTime MinDate() const { return m_minDate; }
    void SetMinDate(platform::TDateTime Value);
    platform::TDateTime MaxDate() const { return m_maxDate; }
    void SetMaxDate(platform::TDateTime Value);
    platform::TDateTime WarnMinDate() const { return m_warnMinDate; }
    void SetWarnMinDate(platform::TDateTime Value);
    platform::TDateTime WarnMaxDate() const { return m_warnMaxDate; }
    void SetWarnMaxDate(platform::TDateTime Value);
    bool WarnDate = false;
    QString Format() const { return m_format; }
    // Taken only when the test date 2014-11-27 survives formatting and
    // reading back; an unusable format is ignored.
    void SetFormat(const QString& Value);
    QChar DateSeparator() const { return m_separator; }
    void SetDateSeparator(QChar Value);
    TTalvexDatePosition DefaultDatePosition = tdpYear;
    platform::TDateTime DefaultDate;
    TTalvexDateEditOperationalModes OperationalModes = tdeomMoveRoundLeft | tdeomMoveRoundRight | tdeomEmptyWithDelete;
    int DateHelperYear() const { return m_dateHelperYear; }
    virtual void SetDateHelperYear(int Value) { m_dateHelperYear = Value; }
    bool ReadOnly = false;

    // --- Text and selection (0-based positions) ---------------------------
    const QString& Text() const { return m_text; }
    int SelStart() const { return m_selStart; }
    int SelLength() const { return m_selLength; }
    int Cursor() const { return m_selStart + m_selLength; }
    void SetCursor(int Position);
    void SetSelection(int Start, int Length);
    bool CaretShown() const { return m_caretShown; }
    // The text last accepted (shown by the edit itself).
    const QString& LastText() const { return m_lastText; }
    platform::TDateTime RememberedDate() const { return m_remembered; }
    // Takes over what the edit itself did to its text and selection (a paste,
    // a click), without showing anything back.
    void AdoptEditorText(const QString& Text, int SelStart, int SelLength);

    // --- The rules ---------------------------------------------------------
    // First and last 1-based character of each segment in a text shown with
    // Format.
    void UpdateSegments();
    int SegmentStart(int Segment) const;
    int SegmentEnd(int Segment) const;
    // 1, 2 or 3 for the segment holding the caret (just after it counts), else 0.
    int SegmentAtCaret() const;
    void SelectSegment(int Segment);
    void NextSegment();
    void PriorSegment();
    // The text as the date and Checked give it; the caret is hidden.
    void UpdateText();
    // FormatName "default" is Format; 0 for an empty or unreadable text.
    platform::TDateTime ParseDate(const QString& Text, const QString& FormatName, int Mode);
    QString FormatDate(const QString& FormatName, platform::TDateTime Value) const;
    // ParseDate of the text, then brought inside the hard bounds.
    platform::TDateTime ReadDate(int Mode);
    // A typed text corrected for segment Mode (1 year, 2 month, 3 day); empty
    // when it cannot be. Changed says whether the bounds moved the date.
    QString CorrectText(const QString& Text, int Mode, bool& Changed);
    // A digit, '\b' (Backspace) or 0x7F (Delete).
    void KeyInput(QChar Key);

    // --- Events --------------------------------------------------------------
    std::function<void()> OnChange;
    std::function<void()> OnDateBoundsWarning;
    // Focus requests of the keys (next control: true).
    std::function<void(bool Next)> OnMoveFocus;

    // The counted switch of change notification.
    void LockChange();
    void UnlockChange();
    bool ChangeNotification() const { return m_changeLock == 0; }
    void SetChangeNotificationOn() { m_changeLock = 0; }
    // Called when the edit gains or loses the focus.
    void FocusGained();
    void FocusLost();
    // After a left click placed the caret.
    void MouseClicked();

    // Reports a change (only while notification is on).
    void Change();

protected:
    // The edit's text changed by the rules (the widget shows it).
    virtual void TextChanged() {}

private:
    int fieldLength(int Segment) const;
    void putText(const QString& Text);
    platform::TFormatSettings settingsFor(const QString& Format) const;
    QString formatFor(const QString& FormatName) const;
    void storeDate(platform::TDateTime Value);

    platform::TDateTime m_date = 0;
    bool m_checked = true;
    platform::TDateTime m_minDate = 0;
    platform::TDateTime m_maxDate = 0;
    platform::TDateTime m_warnMinDate = 0;
    platform::TDateTime m_warnMaxDate = 0;
    QString m_format = QStringLiteral("yyyy. mm. dd.");
    QChar m_separator = QLatin1Char('.');
    int m_dateHelperYear = 0;
    // 1-based first and last positions of year, month and day.
    int m_segStart[4] = {0, 0, 0, 0};
    int m_segEnd[4] = {0, 0, 0, 0};
    // The segment the user is typing into (0 when none).
    int m_segment = 0;
    QString m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    bool m_caretShown = true;
    QString m_lastText;
    platform::TDateTime m_remembered = 0;
    int m_changeLock = 0;
};

class TCustomTalvexDateEdit : public QLineEdit, public TDateEditState
{
    Q_OBJECT
public:
    explicit TCustomTalvexDateEdit(QWidget* parent = nullptr);
    ~TCustomTalvexDateEdit() override;

    bool UseDateHelper() const { return m_helperMenu != nullptr; }
    void SetUseDateHelper(bool Value);
    void SetDateHelperYear(int Value) override;
    QMenu* PopupMenu() const;
    // A menu of the caller's switches the helper off.
    void SetPopupMenu(QMenu* Value);
    QMenu* DateHelperMenu() const { return m_helperMenu; }
    // The helper's item of that caption (nullptr when none).
    QAction* DateHelperAction(const QString& Caption) const;
    void DateHelperClick(QAction* Item);

    TCustomTalvexDateEdit* DateEdit1Component() const { return m_edit1; }
    void SetDateEdit1Component(TCustomTalvexDateEdit* Value) { m_edit1 = Value; }
    TCustomTalvexDateEdit* DateEdit2Component() const { return m_edit2; }
    void SetDateEdit2Component(TCustomTalvexDateEdit* Value) { m_edit2 = Value; }

    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

protected:
    void TextChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildHelperMenu();
    void setHelperRange(platform::TDateTime Start, platform::TDateTime End);
    void showState();
    void takeSelection();

    QMenu* m_helperMenu = nullptr;
    QPointer<QMenu> m_popupMenu;
    QPointer<TCustomTalvexDateEdit> m_edit1;
    QPointer<TCustomTalvexDateEdit> m_edit2;
    bool m_showing = false;
};

class TTalvexDateEdit : public TCustomTalvexDateEdit
{
    Q_OBJECT
public:
    using TCustomTalvexDateEdit::TCustomTalvexDateEdit;
};

// The window that holds the control (the topmost parent when none is one).
QWidget* FindParentForm(QWidget* Control);

} // namespace output
