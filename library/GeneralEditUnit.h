#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

// A digits-only edit with an integer value and key-handling modes (company
// code, version number). TKeyMaskedEditLogic holds the decisions without
// widgets; TTalvexKeyMaskedEdit only feeds it the events.
namespace library
{

enum TTalvexKeyMaskedEditOperationalMode
{
    tkmeomSelectAllMouseFocus,
    tkmeomJumpEndMouseFocus,
    tkmeomEmptyWithDelete,
    tkmeomEmptyWithBackSpace,
    tkmeomNavigateWithUpDownArrowKeys,
};

// A set of the modes above.
class TTalvexKeyMaskedEditOperationalModes
{
public:
    TTalvexKeyMaskedEditOperationalModes() = default;
    TTalvexKeyMaskedEditOperationalModes(std::initializer_list<TTalvexKeyMaskedEditOperationalMode> Modes)
    {
        for (auto m : Modes)
            Include(m);
    }
    bool Contains(TTalvexKeyMaskedEditOperationalMode M) const { return m_bits & (1u << M); }
    void Include(TTalvexKeyMaskedEditOperationalMode M) { m_bits |= 1u << M; }
    void Exclude(TTalvexKeyMaskedEditOperationalMode M) { m_bits &= ~(1u << M); }
    bool operator==(const TTalvexKeyMaskedEditOperationalModes&) const = default;

private:
    unsigned m_bits = 0;
};

enum class TTalvexAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter,
};

class TKeyMaskedEditLogic
{
public:
    enum class TKeyAction
    {
        PassOn,
        EmptyText,
        FocusPrevious,
        FocusNext,
    };
    enum class TClickAction
    {
        None,
        SelectAll,
        JumpEnd,
    };

    // Backspace, Esc, "." and the digits pass; any other character becomes 0.
    static QChar DefaultKeyFilter(QChar Key);
    // The text as a decimal integer; Default when it is not one.
    static int TextToInteger(const QString& Text, int Default);
    // Default gives an empty text.
    static QString IntegerToText(int Value, int Default);
    // What a key press (a Qt key code) does before the edit sees it.
    static TKeyAction KeyDownAction(int Key, const TTalvexKeyMaskedEditOperationalModes& Modes);
    static TClickAction FirstClickAction(bool HasSelection,
                                         const TTalvexKeyMaskedEditOperationalModes& Modes);
};

class TTalvexKeyMaskedEdit : public QLineEdit
{
    Q_OBJECT
public:
    using TKeyFilterEvent =
        std::function<void(TTalvexKeyMaskedEdit* Sender, QChar& Key, Qt::KeyboardModifiers Shift)>;
    using TSetEditPositionEvent = std::function<void(TTalvexKeyMaskedEdit* Sender, int CursorPosition)>;
    using TKeyDownFilterEvent = std::function<void(TTalvexKeyMaskedEdit* Sender, int& Key)>;
    using TNotifyEvent = std::function<void(TTalvexKeyMaskedEdit* Sender)>;

    explicit TTalvexKeyMaskedEdit(QWidget* Parent = nullptr);
    ~TTalvexKeyMaskedEdit() override;

    TTalvexKeyMaskedEditOperationalModes OperationalModes() const { return m_modes; }
    void SetOperationalModes(const TTalvexKeyMaskedEditOperationalModes& Value) { m_modes = Value; }
    int DefaultInteger() const { return m_defaultInteger; }
    void SetDefaultInteger(int Value) { m_defaultInteger = Value; }
    TTalvexAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TTalvexAlignment Value);

    int AsInteger() const;
    void SetAsInteger(int Value);

    // Lets Backspace, Esc, "." and digits through; sets Key to 0 otherwise.
    virtual void KeyFilter(QChar& Key, Qt::KeyboardModifiers Shift);
    virtual void EmptyText();

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TKeyFilterEvent OnKeyFilter;
    TSetEditPositionEvent OnSetEditPosition;
    TKeyDownFilterEvent OnFilterKeyDown;
    TKeyDownFilterEvent OnFilterKeyUp;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void setEditPosition();
    bool filterCharacter(QChar& Key, Qt::KeyboardModifiers Shift);

    TTalvexKeyMaskedEditOperationalModes m_modes;
    int m_defaultInteger = -1;
    TTalvexAlignment m_alignment = TTalvexAlignment::taLeftJustify;
    bool m_firstClickHandled = false;
};

} // namespace library
