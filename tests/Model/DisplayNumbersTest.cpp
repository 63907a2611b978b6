/*
 * Checks that numbers are formatted with a decimal comma while the default locale is US English.
 */
#include "Zervikon/Model/DisplayNumbers.h"
#include "tests/support/DefaultLocale.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(DisplayNumbers, DutchWhateverTheSystemLocale)
{
    const test::DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // Zeros are kept up to the minimum and dropped beyond it: 1 with 1 to 2 decimals gives "1,0",
    // and 1.005 with 0 to 1 rounds to 1.0 and shows "1".
    const struct {
        double value;
        int minimum;
        int maximum;
        const char* shown;
    } decimals[] = {
        {1, 1, 2, "1,0"},   {1.25, 1, 2, "1,25"}, {0.5, 1, 2, "0,5"}, {1.5, 0, 2, "1,5"},
        {2, 0, 2, "2"},     {-0.5, 0, 1, "-0,5"}, {57.5, 0, 1, "57,5"}, {60, 0, 1, "60"},
        {1.005, 0, 1, "1"}, {0, 2, 2, "0,00"},
    };
    for (const auto& c : decimals)
        EXPECT_EQ(DisplayNumbers::decimal(c.value, c.minimum, c.maximum), QString::fromUtf8(c.shown)) << c.value;
    EXPECT_EQ(DisplayNumbers::fixed(15.126, 2), "15,13");
    EXPECT_EQ(DisplayNumbers::fixed(6.8, 1), "6,8");
    EXPECT_EQ(DisplayNumbers::fixed(7, 1), "7,0");
    EXPECT_EQ(DisplayNumbers::locale().decimalPoint(), ",");
}
