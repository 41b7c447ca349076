/*
 * Checks input masks, which consist of a pattern and optional fields for saving the literals and
 * for the blank character. A mask turns a stored value into display text and back, and judges
 * single characters and whole texts. TMaskEditState puts an editable text and a cursor on top of a
 * mask, and scripts of keystrokes drive it step by step. Positions count display characters from
 * 0, literals included, and an empty mask lets text through unchanged.
 */
#include "platform/EditMask.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

using namespace platform;

namespace
{

// The first test reads a row from value to display. The second reads it from display to value,
// then sends the value through the display text once more.
struct MaskCase
{
    const char* mask;
    const char* value;
    const char* display;
};

// Masks the programs use, and the other mask characters.
const MaskCase kFormatCases[] = {
    {"99999999-9-99;0;_", "12345678912", "12345678-9-12"},
    {"99999999-9-99;0;_", "12345678", "12345678-_-__"},
    {"99999999-9-99;0;_", "", "________-_-__"},
    {"99999999\\-9\\-99;0;_", "123456789123", "12345678-9-12"}, // extra characters dropped
    {"99999999\\-9\\-99;0;_", "1234  78912", "1234__78-9-12"},
    {"9999999999;0;_", "8123456789", "8123456789"},
    {"9999999999;1;_", "          ", "__________"},
    {"999999999-9999;0;_", "3612345678", "361234567-8___"},
    {"999999999/9999;0;_", "3612345678", "361234567.8___"},
    {"90.09;0;_", "1234", "12.34"},
    {"90.09;0;_", "5", "5_.__"},
    {"99.99.;0;_", "0531", "05.31."},
    {"99.99.", "05.31.", "05.31."},
    {"99.99.", "0531", "05.31."},
    {"####/##/##", "2006.03.01", "2006.03.01"},
    {"####/##/##", "20060301", "2006.03.01"},
    {"####/##/##", "", "____.__.__"},
    {"9999;0;_", "1", "1___"},
    {"9", "", "_"},
    {"A", "b", "b"},
    {"l;0;_", "x", "x"},
    {">LL<ll;0;*", "abCD", "ABcd"},
    {">LL<>ll;0;*", "ab", "AB**"},
    {"99_99;0;*", "1234", "12 34"},
    {"!999;0;_", "12", "_12"},
    {"00:00;1;_", "12:30", "12:30"},
    {"", "anything", "anything"},
};

} // namespace

// With 0 in the second field a value holds only the typed characters, and the literals are put in
// between. With 1, or with no fields, the value may carry them, yet 99.99. shows 0531 and 05.31.
// alike. A space in the value keeps its place and shows as a blank.
TEST(EditMask, FormatMaskTextFillsPositionsAndLiterals)
{
    // Positions fill from the left, so a lone 5 in 90.09 lands on the optional first place and
    // gives 5_.__, while a leading ! fills from the right and turns 12 into _12. Case marks take
    // no position: in >LL<>ll the pair <> ends the upper case. An underscore inside the pattern
    // shows as a space.
    for (const MaskCase& c : kFormatCases)
        EXPECT_EQ(FormatMaskText(QString::fromUtf8(c.mask), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.display))
            << c.mask << " / " << c.value;
}

// Without saved literals the blanks at the open end are dropped, so 12345678-_-__ becomes
// 12345678. With saved literals the length is kept, and 12345_____ becomes 12345 followed by five
// spaces.
TEST(EditMask, MaskTextToValueHonoursTheSaveLiteralsField)
{
    const MaskCase cases[] = {
        {"99999999-9-99;0;_", "12345678912", "12345678-9-12"},
        {"99999999-9-99;0;_", "12345678", "12345678-_-__"},
        {"99999999-9-99;0;_", "1234  78912", "1234__78-9-12"}, // inner gaps stay as blanks
        {"99999999-9-99;0;_", "", "________-_-__"},
        {"9999999999;1;_", "12345     ", "12345_____"},
        {"####/##/##", "2006.03.01", "2006.03.01"},
        {"####/##/##", "2006.  .  ", "2006.__.__"},
        {"99.99.;0;_", "0531", "05.31."},
        {"999999999-9999;0;_", "3612345678", "361234567-8___"},
        {"!999;0;_", "12", "_12"},
        {"99_99;0;*", "1234", "12 34"},
        {"", "as typed", "as typed"},
    };
    for (const MaskCase& c : cases) {
        const QString mask = QString::fromUtf8(c.mask);
        EXPECT_EQ(MaskTextToValue(mask, QString::fromUtf8(c.display)), QString::fromUtf8(c.value))
            << c.mask << " / " << c.display;
        // A stored value shows as the display text and comes back unchanged.
        EXPECT_EQ(MaskTextToValue(mask, FormatMaskText(mask, QString::fromUtf8(c.value))),
                  QString::fromUtf8(c.value))
            << c.mask << " / " << c.value;
    }
}

TEST(EditMask, ParsedFieldsAndSeparators)
{
    // A backslash makes the next character a literal and takes no position itself. Eight digits, a
    // hyphen, a digit, a hyphen and two digits make 13, with the hyphens at 8 and 10.
    const TEditMask tax("99999999\\-9\\-99;0;_");
    EXPECT_FALSE(tax.SaveLiterals());
    EXPECT_EQ(tax.Blank(), QLatin1Char('_'));
    EXPECT_EQ(tax.Length(), 13);
    EXPECT_TRUE(tax.IsLiteral(8));
    EXPECT_EQ(tax.LiteralAt(10), QLatin1Char('-'));
    // A 9 stands for a digit that may stay empty, unlike 0.
    EXPECT_FALSE(tax.IsRequired(0));

    const TEditMask barcode("9999999999;1;_");
    EXPECT_TRUE(barcode.SaveLiterals());
    // A mask without fields falls back to saving the literals and to the underscore as blank.
    const TEditMask plain("99.99.");
    EXPECT_TRUE(plain.SaveLiterals());
    EXPECT_EQ(plain.Blank(), QLatin1Char('_'));
    EXPECT_EQ(TEditMask("9;0;#").Blank(), QLatin1Char('#'));

    // "/" and ":" are the separators of the settings in force.
    const TEditMask date("##/##/####", QLatin1Char('-'), QLatin1Char(':'));
    EXPECT_EQ(date.EmptyText(), "__-__-____");
    EXPECT_EQ(TEditMask("00:00", QLatin1Char('.'), QLatin1Char('h')).FormatValue("1230"), "12h30");
    EXPECT_EQ(TEditMask("##/##/##", InvariantFormatSettings()).FormatValue("123456"), "12/34/56");
    EXPECT_EQ(TEditMask("##/##/##", HungarianFormatSettings()).FormatValue("123456"), "12.34.56");
    EXPECT_TRUE(TEditMask().IsEmpty());
}

TEST(EditMask, IsValidMaskCharByMaskCharacter)
{
    // positions: 0 "0", 1 "l", 2 "A", 3 "#", 4 "C", 5 "-", 6 ">L", 7 "<a", 8 "9"
    const TEditMask mask("0lA#C->L<a9;0;_");
    // Accented letters count as letters, but the Arabic-Indic digit is refused for a 9, which
    // takes ASCII digits. Position 5 is a literal and takes no input, not even its own hyphen.
    // Positions 9 and -1 lie outside the mask and must give false rather than read past its ends.
    struct Case
    {
        int pos;
        const char* ch;
        bool valid;
    } cases[] = {
        {0, "5", true}, {0, "a", false}, {0, " ", false},  {1, "ő", true}, {1, "5", false}, {2, "Z", true},
        {2, "7", true}, {2, "-", false}, {3, "-", true},   {3, "+", true}, {3, "3", true},  {3, "x", false},
        {4, "%", true}, {4, "é", true},  {5, "-", false},  {6, "q", true}, {7, "Ű", true},  {8, "٣", false},
        {8, "0", true}, {9, "0", false}, {-1, "0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mask.IsValidMaskChar(c.pos, QString::fromUtf8(c.ch)[0]), c.valid) << c.pos << " " << c.ch;
    // ApplyCase follows the > or < in force at the position and does not judge the character: a q
    // is not valid at position 0, yet it comes back as it is.
    EXPECT_EQ(mask.ApplyCase(6, QLatin1Char('q')), QLatin1Char('Q'));
    EXPECT_EQ(mask.ApplyCase(7, QChar(0x0170)), QChar(0x0171)); // Ű -> ű
    EXPECT_EQ(mask.ApplyCase(0, QLatin1Char('q')), QLatin1Char('q'));
}

// A text is complete when its length fits, the literals stand in place, filled positions suit the
// mask, and blanks stand only where the mask allows them. In 90.09 the required positions are 1
// and 3, so _5.5_ passes and 5_.__ does not.
TEST(EditMask, IsCompleteNeedsRequiredPositionsAndValidCharacters)
{
    const struct
    {
        const char* mask;
        const char* text;
        bool complete;
    } cases[] = {
        {"99999999-9-99;0;_", "12345678-9-12", true},
        {"99999999-9-99;0;_", "12345678-_-__", true}, // "9" positions may stay empty
        {"99999999-9-99;0;_", "12345678-9-1x", false},
        {"99999999-9-99;0;_", "123456789-12", false},  // wrong length
        {"99999999-9-99;0;_", "12345678+9-12", false}, // literal replaced
        {"0000;0;_", "1234", true},
        {"0000;0;_", "12_4", false},
        {"0000;0;_", "12a4", false},
        {"90.09;0;_", "_5.5_", true},
        {"90.09;0;_", "5_.__", false},
        {"L;0;_", "_", false},
        {"", "whatever", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TEditMask(QString::fromUtf8(c.mask)).IsComplete(QString::fromUtf8(c.text)), c.complete)
            << c.mask << " / " << c.text;
}

// Keys of an editing script: a character is typed, "\b" is backspace, "\x7f"
// delete, "\x01" cursor left and "\x02" cursor right.
TEST(EditMask, EditorStateFollowsTypingAndDeleting)
{
    // text and cursor are the state expected after the keys, while rejected counts the refused
    // characters of this step alone.
    struct Step
    {
        // A hex escape in a C++ string swallows all hex digits that follow it, so a key typed
        // right after \x01 must not be 0 to 9 or a to f. The X in the last script is fine.
        const char* keys;
        const char* text;
        int cursor;
        int rejected;
    };
    struct Script
    {
        const char* mask;
        std::vector<Step> steps;
    } scripts[] = {
        {"99999999\\-9\\-99;0;_",
         {
             {"", "________-_-__", 0, 0},
             {"12345678912", "12345678-9-12", 13, 0},
             {"3", "12345678-9-12", 13, 1}, // full
             {"\b\b", "12345678-9-__", 11, 0},
             {"\b", "12345678-_-__", 9, 0}, // back over the literal
             {"\x01\x01\x7f", "123456_8-_-__", 6, 0},
             {"x", "123456_8-_-__", 6, 1},
         }},
        {"99999999-9-99;0;_",
         {
             {"123-", "123_____-_-__", 9, 0},  // "-" jumps to the next part
             {"4-56", "123_____-4-56", 13, 1}, // after "4" the cursor is already past the "-"
             {"\x01\x01\x01\x01", "123_____-4-56", 7, 0},
             {"\x02", "123_____-4-56", 9, 0},
         }},
        {"90.09;0;_",
         {
             {"5.", "5_.__", 3, 0},
             {"25", "5_.25", 5, 0},
             {".", "5_.25", 5, 1},
         }},
        {">l;0;_",
         {
             {"1", "_", 0, 1},
             {"á", "Á", 1, 0},
         }},
        {"",
         {
             {"ab", "ab", 2, 0},
             {"\x01X", "aXb", 2, 0},
             {"\b\x7f", "a", 1, 0},
         }},
    };
    // The last script has no mask, so text is inserted and removed instead of blanked: typing X
    // between a and b gives aXb, backspace takes the X and delete the b.
    for (const Script& s : scripts) {
        // One state serves the whole script, so each step goes on from the one before. In the
        // first script two moves left from 9 skip the literal at 8, passing 7 and reaching 6.
        // Delete then blanks the 7 standing there and leaves the 8 where it is.
        TMaskEditState state{TEditMask(QString::fromUtf8(s.mask))};
        for (const Step& step : s.steps) {
            int rejected = 0;
            // Decoding first makes á one key, although it takes two bytes in the source string.
            for (QChar key : QString::fromUtf8(step.keys)) {
                switch (key.unicode()) {
                case u'\b':
                    state.Backspace();
                    break;
                case 0x7f:
                    state.Delete();
                    break;
                case 0x01:
                    state.CursorLeft();
                    break;
                case 0x02:
                    state.CursorRight();
                    break;
                default:
                    // A literal key counts as accepted when it moves the cursor: the hyphen after
                    // 123 jumps from 3 to 9. After the 4 at position 9 the cursor is already at
                    // 11, so the next hyphen has nothing to jump over and is refused.
                    if (!state.TypeChar(key)) ++rejected;
                }
            }
            EXPECT_EQ(state.Text(), QString::fromUtf8(step.text)) << s.mask << " after " << step.keys;
            EXPECT_EQ(state.CursorPosition(), step.cursor) << s.mask << " after " << step.keys;
            EXPECT_EQ(rejected, step.rejected) << s.mask << " after " << step.keys;
        }
    }
}

TEST(EditMask, EditorValueRangeDeleteAndPaste)
{
    TMaskEditState state{TEditMask("99999999-9-99;0;_")};
    state.SetValue("12345678912");
    EXPECT_EQ(state.Text(), "12345678-9-12");
    EXPECT_EQ(state.CursorPosition(), 0);
    // Five characters from position 6 on are cleared in place. Nothing moves left, so the final 12
    // stays in its part.
    state.DeleteRange(6, 5); // "78-9-" : literals stay
    EXPECT_EQ(state.Text(), "123456__-_-12");
    // The three cleared digits are inner gaps and come back as spaces. Without them the 12 would
    // slide into the wrong places when the value is shown again.
    EXPECT_EQ(state.Value(), "123456   12");
    EXPECT_EQ(state.CursorPosition(), 6);
    // The a is skipped without stopping the paste. 7 and 8 fill positions 6 and 7, 9 crosses the
    // hyphen to position 9, and the result counts the three accepted characters.
    EXPECT_EQ(state.TypeText("7a89"), 3);
    EXPECT_EQ(state.Text(), "12345678-9-12");
    EXPECT_TRUE(state.IsComplete());
    state.Clear();
    EXPECT_EQ(state.Value(), "");

    TMaskEditState kept{TEditMask("9999999999;1;_")};
    // With saved literals the spaces are part of the value, so the length stays ten and typing 42
    // replaces just the first two.
    kept.SetValue("          ");
    EXPECT_EQ(kept.Text(), "__________");
    kept.TypeText("42");
    EXPECT_EQ(kept.Value(), "42        ");
}
