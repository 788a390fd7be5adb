// The editor's arithmetic: slider positions, the figures' texts and the response graph.

#include "plugins/dehum/core/editor_math.h"
#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumisett::dehum {
namespace {

// Corner positions are whole hertz from 10 to 120: halves round up, values above 120 clamp to 120,
// and negatives or NaN fall to 10.
TEST(EditorSliders, PositionsRoundToTheNearestStepAndStayOnTheSlider) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double hz;
        int corner;
    };
    for (const Case c : {Case{10, 10}, Case{30.4, 30}, Case{30.5, 31}, Case{120, 120}, Case{500, 120},
                         Case{-3, 10}, Case{nan, 10}}) {
        EXPECT_EQ(CornerPosition(c.hz), c.corner) << c.hz;
    }
    // Turning a position back into hertz gives the same whole number.
    EXPECT_DOUBLE_EQ(CornerOfPosition(55), 55.0);

    // The width's steps are equal ratios: the geometric middle of its range stands in the middle.
    EXPECT_EQ(WidthPosition(kMinWidthHz), 0);
    EXPECT_EQ(WidthPosition(kMaxWidthHz), kWidthSteps);
    // With an equal ratio per step the slider is logarithmic, so the square root of min · max
    // lands on half the steps.
    EXPECT_EQ(WidthPosition(std::sqrt(kMinWidthHz * kMaxWidthHz)), kWidthSteps / 2);
    // Anything below the minimum width, including zero, negatives and NaN, lands on the first
    // step.
    for (const double outside : {0.0, -1.0, nan, 0.5 * kMinWidthHz}) {
        EXPECT_EQ(WidthPosition(outside), 0) << outside;
    }
    EXPECT_EQ(WidthPosition(1e300), kWidthSteps);
    EXPECT_EQ(WidthOfPosition(0), kMinWidthHz);
    EXPECT_EQ(WidthOfPosition(kWidthSteps), kMaxWidthHz);
    // Positions outside 0..kWidthSteps clamp to the ends of the range.
    EXPECT_EQ(WidthOfPosition(-5), kMinWidthHz);
    EXPECT_EQ(WidthOfPosition(kWidthSteps + 5), kMaxWidthHz);
    // Every step round-trips to itself and gives a strictly wider notch than the step before it.
    for (int p = 0; p <= kWidthSteps; ++p) {
        EXPECT_EQ(WidthPosition(WidthOfPosition(p)), p);
        if (p > 0) {
            EXPECT_GT(WidthOfPosition(p), WidthOfPosition(p - 1));
        }
    }
}

TEST(EditorTexts, FiguresKeepTheirPointUnderACommaLocale) {
    const test::CommaLocale german;
    // Skips when the comma locale could not be switched on; under it, the texts must still use a
    // point.
    if (!german.active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    EXPECT_EQ(CornerText(42.5), "42.5 Hz");
    EXPECT_EQ(WidthText(0.05), "0.05 Hz");
    // Widths show two decimals, so 1.5 becomes 1.50.
    EXPECT_EQ(WidthText(1.5), "1.50 Hz");
    EXPECT_EQ(SlopeText(96), "96 dB/oct");
    EXPECT_EQ(HarmonicsText(20), "20");
    // A reading shows hertz to two decimals and level to one: 50.0234 gives 50.02 and -43.46 gives
    // -43.5.
    EXPECT_EQ(HumReadingTexts({.hz = 50.0234, .levelDb = -43.46}), (std::array<std::string, 2>{"50.02 Hz", "-43.5 dB"}));
}

TEST(EditorTexts, NoHumFoundShowsDashes) {
    const std::array<std::string, 2> dashes{"-", "-"};
    // A default reading, a zero or NaN frequency, and a level of minus infinity all count as
    // nothing found.
    EXPECT_EQ(HumReadingTexts({}), dashes);
    EXPECT_EQ(HumReadingTexts({.hz = 0, .levelDb = -20}), dashes);
    EXPECT_EQ(HumReadingTexts({.hz = std::numeric_limits<double>::quiet_NaN(), .levelDb = -20}), dashes);
    EXPECT_EQ(HumReadingTexts({.hz = 50, .levelDb = -std::numeric_limits<double>::infinity()}), dashes);
}

TEST(ResponseGraph, TheCurveFollowsTheHighPassAndStaysInsideThePlot) {
    // The plot spans x 30..330 and y 4..154; y grows downwards, so a louder level means a smaller
    // y.
    const PlotArea area{.left = 30, .top = 4, .width = 300, .height = 150};
    EXPECT_DOUBLE_EQ(XOfHz(area, kGraphLowHz), 30.0);
    EXPECT_DOUBLE_EQ(XOfHz(area, kGraphHighHz), 330.0);
    EXPECT_DOUBLE_EQ(YOfDecibels(area, kGraphTopDb), 4.0);
    EXPECT_DOUBLE_EQ(YOfDecibels(area, kGraphFloorDb), 154.0);
    EXPECT_DOUBLE_EQ(YOfDecibels(area, -500), 154.0) << "below the floor lies on it";

    // A 50 Hz corner at 24 dB per octave.
    SettingsValues values{.rumbleHz = 50, .rumbleSlope = 24};
    const auto curve = ResponseCurve(area, values, 101);
    ASSERT_EQ(curve.size(), 101u);
    EXPECT_DOUBLE_EQ(curve.front().x, 30.0);
    EXPECT_DOUBLE_EQ(curve.back().x, 330.0);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        // A smaller y is louder, so y must never grow from one point to the next.
        EXPECT_LE(curve[i].y, curve[i - 1].y) << "a high-pass rises towards high frequencies, at " << i;
        EXPECT_GE(curve[i].y, 4.0);
        EXPECT_LE(curve[i].y, 154.0);
    }
    // At 1 kHz, far above the corner, the pass band: 0 dB; at 5 Hz, a decade below the corner
    // of a fourth-order filter, -80 dB.
    EXPECT_NEAR(curve.back().y, YOfDecibels(area, 0), 1e-6);
    // The tolerance is 0.1 in plot units, not in decibels.
    EXPECT_NEAR(curve.front().y, YOfDecibels(area, -80), 0.1);

    // With the rumble filter off, the curve lies on the 0 dB line.
    values.rumbleOn = false;
    for (const PlotPoint& point : ResponseCurve(area, values, 2)) {
        EXPECT_DOUBLE_EQ(point.y, YOfDecibels(area, 0)) << "off: flat";
    }
    // Asking for zero points still gives the two ends.
    EXPECT_EQ(ResponseCurve(area, values, 0).size(), 2u) << "at least both ends";
}

TEST(ResponseGraph, MarkersStandAtTheHarmonicsOfTheMainsOrOfTheHumFound) {
    struct Case {
        const char* what;
        SettingsValues values;
        double detected;
        std::vector<double> markers;
    };
    // At 60 Hz only sixteen of the twenty harmonics fit: 960 Hz lies inside the graph and 1020 Hz
    // above its top.
    const Case cases[] = {
        {"50 Hz, three harmonics", {.mains = 50, .harmonics = 3}, 0, {50, 100, 150}},
        {"60 Hz ignores the hum found", {.mains = 60, .harmonics = 2}, 50.1, {60, 120}},
        {"auto before anything is found", {.mains = kMainsAuto, .harmonics = 5}, 0, {}},
        {"auto follows the hum found", {.mains = kMainsAuto, .harmonics = 2}, 59.9, {59.9, 119.8}},
        {"hum off", {.humOn = false, .mains = 50, .harmonics = 5}, 50, {}},
        {"only those inside the graph", {.mains = 60, .harmonics = 20}, 0,
         {60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660, 720, 780, 840, 900, 960}},
        {"a reading that is no frequency", {.mains = kMainsAuto, .harmonics = 3},
         std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> markers = HumMarkerHz(c.values, c.detected);
        ASSERT_EQ(markers.size(), c.markers.size()) << c.what;
        for (std::size_t i = 0; i < markers.size(); ++i) {
            // Markers are compared within 1e-9 because multiples such as 2 · 59.9 are computed in
            // floating point.
            EXPECT_NEAR(markers[i], c.markers[i], 1e-9) << c.what;
        }
    }
}

} // namespace
} // namespace lumisett::dehum
