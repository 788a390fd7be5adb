#pragma once
// The arithmetic of the hum and rumble filter's editor, free of any toolkit so it can be
// checked without pixels: the sliders' positions, the texts of every figure the editor shows,
// and the response graph (the rumble high-pass's magnitude over a logarithmic frequency axis
// with markers at the hum's harmonics).
//
// Every text is written with a point as its decimal mark, whatever the user's locale.

#include "plugins/dehum/core/hum_canceller.h"
#include "plugins/dehum/core/settings.h"

#include <array>
#include <string>
#include <vector>

namespace lumisett::dehum {

// The sliders: the corner in whole hertz, the harmonics as they are, and the width in
// kWidthSteps equal ratios from kMinWidthHz to kMaxWidthHz (its range spans decades). A value
// between steps (from a key) stands at the nearest step; its text stays exact.
inline constexpr int kWidthSteps = 100;
int CornerPosition(double hz);
double CornerOfPosition(int position);
int WidthPosition(double hz);
double WidthOfPosition(int position);

std::string CornerText(double hz);    // "30.0 Hz"
std::string WidthText(double hz);     // "0.05 Hz"
std::string SlopeText(int slope);     // "48 dB/oct"
std::string HarmonicsText(int count); // "10"
// The hum remover's finding: "50.02 Hz" and "-43.5 dB", or a dash for each while nothing was
// found (hz 0, or a value no measurement gives).
std::array<std::string, 2> HumReadingTexts(const HumReading& reading);

// The graph's axes: 5 Hz .. 1 kHz across, logarithmic; +6 dB at the top, −100 dB at the bottom.
inline constexpr double kGraphLowHz = 5.0;
inline constexpr double kGraphHighHz = 1000.0;
inline constexpr double kGraphTopDb = 6.0;
inline constexpr double kGraphFloorDb = -100.0;

// The plot's rectangle in the control's pixels.
struct PlotArea {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};

struct PlotPoint {
    double x = 0;
    double y = 0;
};

double XOfHz(const PlotArea& area, double hz);
double YOfDecibels(const PlotArea& area, double db);

// The rumble high-pass's magnitude at `points` frequencies spread evenly across the plot (at
// least 2), each limited to the plot: a flat 0 dB line while the rumble filter is off.
std::vector<PlotPoint> ResponseCurve(const PlotArea& area, const SettingsValues& values, int points);

// The hum's harmonics inside the plot, in Hz: none while hum removal is off, or while "auto"
// has found no hum yet (`detectedHz` 0); else the multiples of the chosen mains, or of the
// frequency found, up to the harmonics count.
std::vector<double> HumMarkerHz(const SettingsValues& values, double detectedHz);

// The labelled frequencies and levels of the axes, with their texts ("1k" for 1000).
struct AxisMark {
    double value = 0;
    const char* text = "";
};
inline constexpr std::array<AxisMark, 7> kFrequencyMarks{{{10, "10"}, {20, "20"}, {50, "50"},
                                                         {100, "100"}, {200, "200"}, {500, "500"},
                                                         {1000, "1k"}}};
inline constexpr std::array<AxisMark, 6> kLevelMarks{{{0, "0"}, {-20, "-20"}, {-40, "-40"},
                                                     {-60, "-60"}, {-80, "-80"}, {-100, "-100"}}};

} // namespace lumisett::dehum
