/*
 * Maps filter parameters to pixel positions on the editor's graph and back. Corner frequencies sit
 * on logarithmic frequency scales and slopes on a vertical 0..24 dB/oct scale. Dragging a handle
 * inverts the same mappings and limits the result to the parameter ranges. ResponseSketch builds a
 * six-point outline of the response, and FigureTexts formats the four values for display.
 */
#include "plugins/hilofilt/core/graph_geometry.h"

#include "platform/decimal_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumisett::hilofilt {
namespace {

// The logarithms of 20 and 2000 as the editor has always used them.
constexpr double kLog20 = 1.301;
constexpr double kLog2000 = 3.301;
constexpr double kLeftScaleFrom = 1.28;
constexpr double kLeftScaleDecadeShare = 0.98;
constexpr double kRightScaleFrom = 3.3;
// The depth in dB drawn at the plot bottom. It is shared by DepthY and the sketch's end points.
constexpr double kMaxDepth = 50.0;

// Parameters from a file may be far outside every range: positions are held to a span that
// still converts to int and still paints, wherever it lands.
int Position(double value) {
    constexpr double kLimit = 1.0e6;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

int SlopeY(const GraphGeometry& g, float slope) {
    // A slope of 12 lands at slopeTop plus half of slopeScale, and 24 lands at the full scale.
    return Position(g.slopeTop() + static_cast<double>(g.slopeScale()) * slope / 24.0);
}

float SlopeFromPointer(const GraphGeometry& g, int y) {
    // This is the inverse of SlopeY, limited to 0..24, so a pointer above slopeTop gives 0.
    return kSlopeRange.Limit(static_cast<double>(y - g.slopeTop()) * 24.0 / g.slopeScale());
}

// Strictly inside (low, high), when there is room.
int Inside(int value, int low, int high) {
    // Inside(0, 0, 10) gives 1 and Inside(5, 0, 10) stays 5. With a span under 2 there is no
    // interior, so low is returned.
    return high - low >= 2 ? std::clamp(value, low + 1, high - 1) : low;
}

GraphPoint Follow(const GraphGeometry& g, int x, int y, int start, int end) {
    return {Inside(x, start, end), Inside(y, g.slopeTop(), g.slopeBottom())};
}

} // namespace

GraphGeometry::GraphGeometry(int width, int height)
    : width_(std::max(width, kMinWidth)), height_(std::max(height, kMinHeight)) {}

double GraphGeometry::DepthY(double decibelsDown) const {
    const double span = plotBottom() - zeroDecibelY();
    // 25 dB down lands halfway between the 0 dB line and the plot bottom. Depths past 50 stay at
    // the bottom, and negative ones stay on the 0 dB line.
    return zeroDecibelY() + span * std::clamp(decibelsDown, 0.0, kMaxDepth) / kMaxDepth;
}

double GraphGeometry::LeftScaleX(double hz) const {
    const double decade = kLeftScaleDecadeShare * (leftScaleEnd() - leftScaleStart());
    return leftScaleStart() + (std::log10(hz) - kLeftScaleFrom) * decade;
}

double GraphGeometry::RightScaleX(double hz) const {
    const double decade = rightScaleEnd() - rightScaleStart();
    return rightScaleStart() + (std::log10(hz) - kRightScaleFrom) * decade;
}

GraphPoint HighPassHandle(const GraphGeometry& g, const FilterParameters& p) {
    // 20 Hz sits at highPassStart, and each decade adds half() pixels. For 200 Hz, log10 200 −
    // 1.301 ≈ 1, so the handle lands one half() to the right.
    const double x = (std::log10(static_cast<double>(p.highPassHz)) - kLog20) * g.half() + g.highPassStart();
    return {Position(x), SlopeY(g, p.highPassSlope)};
}

GraphPoint LowPassHandle(const GraphGeometry& g, const FilterParameters& p) {
    const double x = g.lowPassStart() + (std::log10(static_cast<double>(p.lowPassHz)) - kLog2000) * g.lowPassDecade();
    // 2000 Hz sits at lowPassStart. 20000 Hz is one decade further, at lowPassStart plus
    // lowPassDecade, and nothing is placed beyond lowPassEnd.
    return {std::min(Position(x), g.lowPassEnd()), SlopeY(g, p.lowPassSlope)};
}

bool GrabsHandle(GraphPoint handle, int x, int y) {
    // A press grabs a handle only within 2 pixels of it on both axes.
    return std::abs(x - handle.x) < 3 && std::abs(y - handle.y) < 3;
}

DragStep DragHighPass(const GraphGeometry& g, int x, int y) {
    // The handle follows the pointer strictly inside its span, while the frequency derived from
    // the raw pointer is limited to 20..180 Hz.
    const double decades = static_cast<double>(x - g.highPassStart()) / g.half();
    return {Follow(g, x, y, g.highPassStart(), g.highPassEnd()),
            kHighPassRange.Limit(std::pow(10.0, decades + kLog20)), SlopeFromPointer(g, y)};
}

DragStep DragLowPass(const GraphGeometry& g, int x, int y) {
    const double decades = static_cast<double>(x - g.lowPassStart()) / g.lowPassDecade();
    return {Follow(g, x, y, g.lowPassStart(), g.lowPassEnd()),
            kLowPassRange.Limit(std::pow(10.0, decades + kLog2000)), SlopeFromPointer(g, y)};
}

std::array<SketchPoint, 6> ResponseSketch(const GraphGeometry& g, const FilterParameters& p,
                                          GraphPoint highPass, GraphPoint lowPass) {
    const double bottom = g.plotBottom();
    const double zero = g.zeroDecibelY();
    // The depth reached at the graph's ends, or where the slope meets the bottom (−50 dB).
    SketchPoint start;
    // The depth at 20 Hz grows linearly with the frequency ratio: 30 Hz at 12 dB/oct gives (1.5 −
    // 1) × 12 = 6 dB. At 180 Hz and 24 dB/oct it gives 192, so the line meets the bottom at 180 /
    // (1 + 50/24) ≈ 58 Hz instead. A slope of 0 gives depth 0 and never reaches the division.
    const double startDepth = (static_cast<double>(p.highPassHz) / 20.0 - 1.0) * p.highPassSlope;
    if (startDepth < kMaxDepth) {
        start = {static_cast<double>(g.plotLeft()), g.DepthY(startDepth)};
    } else {
        start = {g.LeftScaleX(p.highPassHz / (1.0 + kMaxDepth / p.highPassSlope)), bottom};
    }
    SketchPoint end;
    // The defaults give (20000/13000 − 1) × 12 ≈ 6.5 dB down at the right edge.
    const double endDepth = (20000.0 / p.lowPassHz - 1.0) * p.lowPassSlope;
    if (endDepth < kMaxDepth) {
        end = {static_cast<double>(g.plotRight()), g.DepthY(endDepth)};
    } else {
        end = {g.RightScaleX(p.lowPassHz * (1.0 + kMaxDepth / p.lowPassSlope)), bottom};
    }
    const auto inside = [&](double x) { return std::clamp(x, double(g.plotLeft()), double(g.plotRight())); };
    // Either end may be computed off the plot, and both are held to its horizontal extent.
    start.x = inside(start.x);
    end.x = inside(end.x);
    // The order runs bottom-left, slope start, the high-pass corner on the 0 dB line, the low-pass
    // corner, slope end, bottom-right.
    return {SketchPoint{start.x, bottom}, start,
            SketchPoint{inside(highPass.x), zero}, SketchPoint{inside(lowPass.x), zero},
            end, SketchPoint{end.x, bottom}};
}

std::array<std::string, 4> FigureTexts(const FilterParameters& p) {
    using platform::DecimalText;
    // The low-pass corner is shown in kHz, so 13000 Hz reads "13.0 kHz ".
    return {DecimalText("%5.1f Hz ", p.highPassHz), DecimalText("%4.1f dB/oct ", p.highPassSlope),
            DecimalText("%4.1f kHz ", p.lowPassHz / 1000.0), DecimalText("%4.1f dB/oct ", p.lowPassSlope)};
}

} // namespace lumisett::hilofilt
