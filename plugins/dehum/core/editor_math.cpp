/*
 * Maps settings values to slider positions and back, formats figures through the decimal-text
 * helper, and turns settings into plot coordinates on a logarithmic frequency axis and a clamped
 * decibel axis, from which the response curve and the hum markers are built.
 */
#include "plugins/dehum/core/editor_math.h"

#include "platform/decimal_text.h"
#include "plugins/dehum/core/rumble_design.h"

#include <algorithm>
#include <cmath>

namespace lumisett::dehum {
namespace {

// Rounded to the nearest step and kept on the slider; NaN stands at the low end.
int NearestStep(double exact, int low, int high) {
    // The negated comparison sends NaN, which fails every comparison, to the low end before it
    // reaches lround.
    if (!(exact >= low)) {
        return low;
    }
    if (exact >= high) {
        return high;
    }
    return static_cast<int>(std::lround(exact));
}

// The frequency below which the magnitude lies under the plot's floor is still evaluated:
// ButterworthHighPassGain takes any positive frequency.
double DecibelsOf(double gain) {
    // A zero gain has no logarithm, so it stands at the plot's floor.
    return gain > 0.0 ? 20.0 * std::log10(gain) : kGraphFloorDb;
}

} // namespace

int CornerPosition(double hz) {
    return NearestStep(hz, static_cast<int>(kMinRumbleHz), static_cast<int>(kMaxRumbleHz));
}

double CornerOfPosition(int position) {
    return std::clamp(static_cast<double>(position), kMinRumbleHz, kMaxRumbleHz);
}

int WidthPosition(double hz) {
    // Zero, negative or NaN widths have no logarithm and go to position 0.
    if (!(hz > 0.0)) {
        return 0;
    }
    // The position is the share of the log ratio between the ends: a width at the geometric mean
    // of kMinWidthHz and kMaxWidthHz gives one half, position 50.
    return NearestStep(kWidthSteps * std::log(hz / kMinWidthHz) / std::log(kMaxWidthHz / kMinWidthHz), 0,
                       kWidthSteps);
}

double WidthOfPosition(int position) {
    const double fraction = std::clamp(static_cast<double>(position) / kWidthSteps, 0.0, 1.0);
    // The ends exactly, whatever the rounding of the power.
    if (fraction == 0.0) return kMinWidthHz;
    if (fraction == 1.0) return kMaxWidthHz;
    // The inverse of WidthPosition: each step multiplies the width by the same ratio.
    return kMinWidthHz * std::pow(kMaxWidthHz / kMinWidthHz, fraction);
}

std::string CornerText(double hz) {
    return platform::DecimalText("%.1f Hz", hz);
}

std::string WidthText(double hz) {
    return platform::DecimalText("%.2f Hz", hz);
}

std::string SlopeText(int slope) {
    return platform::DecimalText("%d dB/oct", slope);
}

std::string HarmonicsText(int count) {
    return platform::DecimalText("%d", count);
}

std::array<std::string, 2> HumReadingTexts(const HumReading& reading) {
    // The negated test sends NaN as well as zero and negatives to the dashes.
    if (!(reading.hz > 0.0) || !std::isfinite(reading.hz) || !std::isfinite(reading.levelDb)) {
        return {"-", "-"};
    }
    return {platform::DecimalText("%.2f Hz", reading.hz), platform::DecimalText("%.1f dB", reading.levelDb)};
}

double XOfHz(const PlotArea& area, double hz) {
    const double span = std::log10(kGraphHighHz / kGraphLowHz);
    return area.left + area.width * std::log10(hz / kGraphLowHz) / span;
}

double YOfDecibels(const PlotArea& area, double db) {
    // Clamped so the curve never leaves the plot: +20 dB draws at the top edge, −120 dB at the
    // bottom.
    const double limited = std::clamp(db, kGraphFloorDb, kGraphTopDb);
    return area.top + area.height * (kGraphTopDb - limited) / (kGraphTopDb - kGraphFloorDb);
}

std::vector<PlotPoint> ResponseCurve(const PlotArea& area, const SettingsValues& values, int points) {
    // At least two points, so count − 1 below is never zero.
    const int count = std::max(points, 2);
    const int order = OrderOfSlope(values.rumbleSlope);
    std::vector<PlotPoint> curve;
    curve.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double fraction = static_cast<double>(i) / (count - 1);
        const double hz = kGraphLowHz * std::pow(kGraphHighHz / kGraphLowHz, fraction);
        const double db = values.rumbleOn ? DecibelsOf(ButterworthHighPassGain(hz, values.rumbleHz, order)) : 0.0;
        curve.push_back({area.left + area.width * fraction, YOfDecibels(area, db)});
    }
    return curve;
}

std::vector<double> HumMarkerHz(const SettingsValues& values, double detectedHz) {
    std::vector<double> markers;
    // A fixed mains choice wins; only auto uses the detected frequency.
    const double fundamental = values.mains != kMainsAuto ? values.mains : detectedHz;
    if (!values.humOn || !(fundamental > 0.0) || !std::isfinite(fundamental)) {
        return markers;
    }
    const int count = std::clamp(values.harmonics, 0, kMaxHarmonicCount);
    // Stops at the count or at the first multiple past the right edge: a 200 Hz fundamental with
    // 10 harmonics allowed keeps 5 markers, 200 to 1000 Hz.
    for (int k = 1; k <= count && k * fundamental <= kGraphHighHz; ++k) {
        markers.push_back(k * fundamental);
    }
    return markers;
}

} // namespace lumisett::dehum
