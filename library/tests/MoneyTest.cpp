/*
 * Checks the money helpers with tables of cases: the text layouts of FormatMoney, the rounding of
 * RoundCurrencyToInt and the index checks of TCurrencyList. Amounts stand in the tables as text
 * and are parsed by amount, so no floating-point literal comes between a case and its Currency
 * value. Each table row is independent, and a failure prints the value concerned.
 */
#include "library/CommonTypesMoney.h"
#include "library/ListsUnitCurrency.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace library;
using platform::Currency;

namespace
{

Currency amount(const char* text)
{
    // Invariant settings make the point the decimal separator whatever the locale of the machine.
    return platform::StrToCurr(QString::fromLatin1(text), platform::InvariantFormatSettings());
}

} // namespace

TEST(FormatMoney, LayoutsSeparatorsAndRounding)
{
    const struct
    {
        // With system settings, -1 leaves the number of decimals to them: -1234.5 is shown with
        // two.
        int decimals;
        const char* currency;
        // Position of the currency: 0 gives Ft5, 1 gives 5Ft, 2 gives Ft 5 and 3 gives 5 Ft. The
        // other values used here, -1 and 7, leave it out.
        int format;
        const char* value;
        const char* decimalSep;
        const char* thousandSep;
        // When true, the layout and separators passed in are overruled: format 0 with "x" between
        // thousands still gives "1 234,50 Ft".
        bool system;
        const char* expected;
    } cases[] = {
        {0, "Ft", 3, "1234567", ".", " ", false, "1 234 567 Ft"},
        {0, "Ft", 3, "-1234567", ".", " ", false, "-1 234 567 Ft"},
        {0, "Ft", 3, "0", ".", " ", false, "0 Ft"},
        {2, "Ft", 3, "1234.5", ",", " ", false, "1 234,50 Ft"},
        {0, "Ft", 0, "-1234", ".", " ", false, "-Ft1 234"},
        {0, "Ft", 0, "1234", ".", " ", false, "Ft1 234"},
        {0, "Ft", 1, "-5", ".", " ", false, "-5Ft"},
        {0, "Ft", 1, "5", ".", " ", false, "5Ft"},
        {0, "Ft", 2, "-5", ".", " ", false, "- Ft 5"},
        {0, "Ft", 2, "5", ".", " ", false, "Ft 5"},
        {0, "Ft", -1, "-1234", ".", " ", false, "-1 234"},
        {0, "Ft", -1, "1234", ".", " ", false, "1 234"},
        {0, "Ft", 7, "-12", ".", " ", false, "-12"},
        // Half away from zero, also for the smallest fraction that rounds up.
        {0, "Ft", 3, "2.5", ".", " ", false, "3 Ft"},
        {0, "Ft", 3, "-2.5", ".", " ", false, "-3 Ft"},
        {2, "EUR", 3, "0.005", ".", ",", false, "0.01 EUR"},
        // Only the first character of a separator counts; empty ones keep the settings'.
        {2, "Ft", 3, "1234567.891", "::", "", false, "1 234 567:89 Ft"},
        // The smallest amount has no positive counterpart.
        {0, "", -1, "-922337203685477.5808", ".", " ", false, "-922 337 203 685 478"},
        // System settings: Hungarian layout "1 Ft"/"-1 Ft", comma decimals.
        {2, "Ft", 0, "1234.5", ".", "x", true, "1 234,50 Ft"},
        {-1, "Ft", 0, "-1234.5", ".", "x", true, "-1 234,50 Ft"},
    };
    for (const auto& c : cases) {
        const QString result =
            FormatMoney(c.decimals, QString::fromLatin1(c.currency), c.format, amount(c.value),
                        QString::fromLatin1(c.decimalSep), QString::fromLatin1(c.thousandSep), c.system);
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.value << " format " << c.format;
    }
}

TEST(FormatMoney, RightAlignedListOfTheWorkspace)
{
    const QString line = FormatMoney(0, QStringLiteral("Ft"), 3, Currency::fromInt(1234567),
                                     QStringLiteral("."), QStringLiteral(" "), false)
                             .rightJustified(20);
    // The amount takes 12 characters, so 8 blanks fill the line up to 20.
    EXPECT_EQ(line, QStringLiteral("        1 234 567 Ft"));
}

TEST(RoundCurrencyToInt, HalvesAwayFromZeroAndBelowOne)
{
    const struct
    {
        // When true, amounts between -1 and 1 become 0 instead of being rounded, so 0.6 gives 0.
        // From 1 upwards the usual rounding applies, and -1.5 gives -2.
        bool zeroBelowOne;
        const char* value;
        qint64 expected;
    } cases[] = {
        {false, "0.5", 1},
        {true, "0.5", 0},
        {true, "-1.5", -2},
        {false, "-0.4999", 0},
        {false, "2.5", 3},
        {false, "-2.5", -3},
        {true, "0.6", 0},
        {true, "1", 1},
        {true, "-0.9999", 0},
        {false, "-0.5", -1},
        {false, "7.4999", 7},
        {true, "-1", -1},
        {false, "922337203685477.5807", 922337203685478},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundCurrencyToInt(c.zeroBelowOne, amount(c.value)), c.expected) << c.value;
}

TEST(CurrencyList, AddKeepsDuplicatesAndIndexesAreChecked)
{
    TCurrencyList list;
    EXPECT_EQ(list.Add(amount("12.5")), 0);
    // An equal amount is stored again under the next index, not merged with the first.
    EXPECT_EQ(list.Add(amount("12.5")), 1);
    EXPECT_EQ(list.Count(), 2);
    list.SetItem(1, amount("-3"));
    EXPECT_EQ(list.GetItem(0), amount("12.5"));
    EXPECT_EQ(list[1], amount("-3"));
    // With two items, these are the nearest indexes outside the valid range 0 to 1.
    for (int bad : {-1, 2}) {
        // Caught by hand because the message text is checked as well as the type.
        try {
            list.GetItem(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Érvénytelen index"));
        }
        EXPECT_THROW(list.SetItem(bad, Currency()), platform::Exception);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.GetItem(0), platform::Exception);
}
