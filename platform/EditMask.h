#pragma once

#include <QChar>
#include <QString>

#include <vector>

namespace platform
{

struct TFormatSettings;

// Edit masks in the syntax of the old class library's masked edit, e.g.
// "99999999\-9\-99;0;_": the mask, then ";" and whether the literals belong to
// the stored value ("0": no; anything else or no field: yes), then ";" and the
// character shown for an empty position ("_" when not given).
//
// Mask characters: "0" digit, "9" optional digit, "L"/"l" letter (required /
// optional), "A"/"a" letter or digit, "C"/"c" any character, "#" optional digit
// or sign, ">" upper case from here, "<" lower case, "<>" case as typed,
// "\" the next character is a literal, "!" optional positions are blank at the
// start instead of the end, "_" a literal blank, "/" and ":" the date and time
// separators, anything else a literal.
//
// Qt's own input masks use "9" and "0" the other way round: a mask of this
// kind must never be handed to QLineEdit; editors use TMaskEditState instead.
// Positions are 0-based indexes of the display text.
class TEditMask
{
public:
    TEditMask() = default;
    // The separators default to those of the Hungarian settings.
    explicit TEditMask(const QString& mask, QChar dateSeparator = QLatin1Char('.'),
                       QChar timeSeparator = QLatin1Char(':'));
    TEditMask(const QString& mask, const TFormatSettings& settings);

    const QString& Mask() const { return m_mask; }
    // No positions at all: texts pass through unchanged.
    bool IsEmpty() const { return m_positions.empty(); }
    bool SaveLiterals() const { return m_saveLiterals; }
    QChar Blank() const { return m_blank; }
    bool ReverseFill() const { return m_reverse; }
    // Length of the display text.
    int Length() const { return static_cast<int>(m_positions.size()); }

    bool IsLiteral(int pos) const;
    bool IsRequired(int pos) const;
    // The literal character at pos ('\0' for an input position or outside).
    QChar LiteralAt(int pos) const;
    // Whether ch may stand at the input position pos (false for literals).
    bool IsValidMaskChar(int pos, QChar ch) const;
    // ch with the case the mask asks for at pos.
    QChar ApplyCase(int pos, QChar ch) const;

    // The display text of a stored value. The characters of the value fill
    // the input positions in order (a value of a mask that keeps its literals
    // may hold them: they are passed over), blanks fill what remains, the
    // literals stand at their places, extra characters are dropped. Characters
    // are not checked, as the old routine did not check them either.
    QString FormatValue(const QString& value) const;
    // The stored value of a display text: without the literals unless the mask
    // keeps them; empty positions at the end (with "!": at the start) dropped
    // when the literals are not kept; other empty positions become blanks " ".
    QString ValueOf(const QString& displayText) const;
    // The display text with every input position empty.
    QString EmptyText() const;
    // Every required position is filled and every filled one holds a valid
    // character.
    bool IsComplete(const QString& displayText) const;

private:
    enum class Kind : unsigned char
    {
        Literal,
        Digit,
        Letter,
        AlphaNum,
        Any,
        DigitOrSign,
    };
    enum class Case : unsigned char
    {
        AsTyped,
        Upper,
        Lower,
    };
    struct Position
    {
        Kind kind;
        bool required;
        Case letterCase;
        QChar literal;
    };

    QString m_mask;
    std::vector<Position> m_positions;
    bool m_saveLiterals = true;
    bool m_reverse = false;
    QChar m_blank = QLatin1Char('_');
};

// The display text of a stored value, empty positions shown with the mask's
// blank character (the tax number "12345678" gives "12345678-_-__").
QString FormatMaskText(const QString& editMask, const QString& value);
// The value a masked edit stores for a display text.
QString MaskTextToValue(const QString& editMask, const QString& text);

// The editing state of a masked single-line edit, without widgets: the display
// text and the cursor. Typing overwrites one position and passes over
// literals; deleting blanks positions and never moves the rest of the text.
class TMaskEditState
{
public:
    explicit TMaskEditState(const TEditMask& mask);

    const TEditMask& EditMask() const { return m_mask; }
    const QString& Text() const { return m_text; }
    // Replaces the text by the display text of a stored value; cursor at 0.
    void SetValue(const QString& value);
    QString Value() const { return m_mask.ValueOf(m_text); }
    bool IsComplete() const { return m_mask.IsComplete(m_text); }

    int CursorPosition() const { return m_cursor; }
    void SetCursorPosition(int pos);
    // Moves left or right by one input position.
    void CursorLeft();
    void CursorRight();

    // A typed character at the cursor: stored (with the mask's case) when
    // valid there, and the cursor moves to the next input position. A
    // character equal to a literal ahead of the cursor jumps past that
    // literal ("-" in a tax number). False, nothing changed, otherwise.
    bool TypeChar(QChar ch);
    // Types each character of a text; the number of characters taken.
    int TypeText(const QString& text);
    // Empties the input position before the cursor and moves there.
    bool Backspace();
    // Empties the input position at (or after) the cursor.
    bool Delete();
    // Empties every input position in [start, start + length).
    void DeleteRange(int start, int length);
    void Clear();

private:
    int nextInput(int pos) const;
    int previousInput(int pos) const;

    TEditMask m_mask;
    QString m_text;
    int m_cursor = 0;
};

} // namespace platform
