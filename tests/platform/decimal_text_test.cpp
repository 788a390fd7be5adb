/*
 * Checks that DecimalText writes a point as the decimal separator while a comma locale is active,
 * and that it returns a long result whole. The plain snprintf line first proves the locale really
 * took effect, so a pass cannot come from a locale that silently failed to load.
 */
#include "platform/decimal_text.h"

#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using lumisett::platform::DecimalText;

TEST(DecimalText, WritesAPointUnderACommaLocale) {
    const lumisett::test::CommaLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.1f", 12.5);
    ASSERT_STREQ(plain, "12,5") << "the locale did not take effect, so the test shows nothing";

    struct Case {
        std::string text;
        const char* expected;
    };
    // Every text here is formatted while the comma locale is active.
    const Case cases[] = {
        {DecimalText("%+5.1f", -3.25), " -3.2"},
        {DecimalText("%5.3f", 0.371), "0.371"},
        {DecimalText("%4.2f", 100.0), "100.00"},
        {DecimalText("%g", 1.5e-7), "1.5e-07"},
        {DecimalText("%d Hz, %.1f dB", 44100, 6.0), "44100 Hz, 6.0 dB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(DecimalText, KeepsALongTextWhole) {
    const std::string name(300, 'x');
    const std::string text = DecimalText("%s %.1f", name.c_str(), 2.5);
    EXPECT_EQ(text, name + " 2.5");
}

} // namespace
