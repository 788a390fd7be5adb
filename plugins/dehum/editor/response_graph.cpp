/*
 * Draws the response graph. Show stores the settings and the detected hum frequency, works out the
 * marker frequencies, and asks for a repaint only when something changed. paintEvent fills the
 * background and draws the grid lines with their labels, then the dashed hum markers, then the
 * response curve from ResponseCurve. XOfHz and YOfDecibels place everything within plotArea.
 */
#include "plugins/dehum/editor/response_graph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lumisett::dehum {
namespace {

const QColor kBackground(0, 0, 0);
const QColor kGrid(70, 70, 70);
const QColor kAxisText(192, 192, 192);
const QColor kResponse(255, 0, 0);
const QColor kHumMarker(255, 200, 0);

// Room for the level labels on the left and the frequency labels below.
constexpr int kLeftMargin = 30;
constexpr int kBottomMargin = 16;
constexpr int kEdge = 4;
// Enough points for a smooth curve at any width the editor gives the graph.
constexpr int kCurvePoints = 200;

} // namespace

ResponseGraph::ResponseGraph(QWidget* parent, QSize size) : QWidget(parent) {
    setFixedSize(size);
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The plot area is the widget minus its margins. For example, a 400 × 180 widget gives left 30,
// top 4, width 366 and height 160.
PlotArea ResponseGraph::plotArea() const {
    return {.left = static_cast<double>(kLeftMargin),
            .top = static_cast<double>(kEdge),
            .width = static_cast<double>(width() - kLeftMargin - kEdge),
            .height = static_cast<double>(height() - kEdge - kBottomMargin)};
}

void ResponseGraph::Show(const SettingsValues& values, double detectedHz) {
    // shown_ makes the first call always store and repaint, even when the values equal the default
    // ones in values_.
    if (shown_ && values == values_ && detectedHz == detectedHz_) {
        return;
    }
    shown_ = true;
    values_ = values;
    detectedHz_ = detectedHz;
    markers_ = HumMarkerHz(values_, detectedHz_);
    update();
}

void ResponseGraph::DrawAxes(QPainter& painter, const PlotArea& area) const {
    const QFontMetrics metrics = painter.fontMetrics();
    const double bottom = area.top + area.height;
    for (const AxisMark& mark : kFrequencyMarks) {
        const double x = XOfHz(area, mark.value);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(x, area.top), QPointF(x, bottom));
        painter.setPen(kAxisText);
        const QString text = QString::fromLatin1(mark.text);
        const double textWidth = metrics.horizontalAdvance(text);
        // Labels are centred on their line, but the rightmost is pushed left so that it ends one
        // pixel inside the widget.
        const double left = std::min(x - textWidth / 2, static_cast<double>(width()) - textWidth - 1);
        painter.drawText(QPointF(left, bottom + metrics.ascent() + 2), text);
    }
    for (const AxisMark& mark : kLevelMarks) {
        const double y = YOfDecibels(area, mark.value);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(area.left, y), QPointF(area.left + area.width, y));
        painter.setPen(kAxisText);
        const QString text = QString::fromLatin1(mark.text);
        // The level label stays between the widget's top and the plot's bottom edge, even for
        // lines at the extremes.
        const double top = std::clamp(y - metrics.height() / 2.0, 0.0, bottom - metrics.height());
        painter.drawText(QRectF(0, top, kLeftMargin - 3, metrics.height()), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void ResponseGraph::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const PlotArea area = plotArea();
    DrawAxes(painter, area);

    painter.setPen(QPen(kHumMarker, 1.0, Qt::DashLine));
    for (const double hz : markers_) {
        const double x = XOfHz(area, hz);
        painter.drawLine(QPointF(x, area.top), QPointF(x, area.top + area.height));
    }

    // Only the curve is antialiased; the grid and the markers are drawn before this is set.
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<PlotPoint> curve = ResponseCurve(area, values_, kCurvePoints);
    QPainterPath path(QPointF(curve.front().x, curve.front().y));
    for (const PlotPoint& point : curve) {
        path.lineTo(point.x, point.y);
    }
    painter.setPen(QPen(kResponse, 2.0));
    painter.drawPath(path);
}

} // namespace lumisett::dehum
