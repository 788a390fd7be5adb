/*
 * Paints setup's background as horizontal bands kBandHeight pixels high, each coloured by
 * BandColour from its index and the window's height, and draws the suite title in a serif italic
 * over the lower right corner. BandColour is static and public, and the dialogs' title image
 * reuses it for the same gradient.
 */
#include "setup/ui/background_window.h"

#include "setup/core/setup_texts.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace lumisett::setup::ui {
namespace {

constexpr double kTopGreen = 220.0;
constexpr double kGreenFall = 800.0; // over the window's height, per band
constexpr double kBlueShare = 0.8;

constexpr int kTitlePixelSize = 60;
constexpr int kTitleWeight = 450;

QFont TitleFont() {
    QFont font(QStringLiteral("Times")); // Qt falls back to a serif face where Times is missing
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(kTitlePixelSize);
    font.setWeight(static_cast<QFont::Weight>(kTitleWeight));
    font.setItalic(true);
    return font;
}

} // namespace

BackgroundWindow::BackgroundWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backgroundWindow"));
    setWindowTitle(QString::fromUtf8(kSuiteTitle));
    // paintEvent covers every pixel with bands, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor BackgroundWindow::BandColour(int bandIndex, int height) {
    // max(height, 1) avoids a division by zero for a window of height 0.
    const double green = kTopGreen - bandIndex * (kGreenFall / std::max(height, 1));
    const int g = std::clamp(static_cast<int>(green), 0, 255);
    // The casts truncate toward zero. With height 800, band 199 has green 21 and blue 0.8 × 21 =
    // 16.8, which becomes 16.
    const int b = std::clamp(static_cast<int>(kBlueShare * green), 0, 255);
    return QColor(0, g, b);
}

void BackgroundWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int h = height();
    // The last band may be partial: with h = 10, bands 0, 1 and 2 are painted and the third is
    // clipped.
    for (int band = 0; band * kBandHeight < h; ++band) {
        painter.fillRect(0, band * kBandHeight, width(), kBandHeight, BandColour(band, h));
    }
    painter.setFont(TitleFont());
    painter.setPen(kTitleColour);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QRect area = rect().adjusted(0, 0, -kTitleRightMargin, -kTitleBottomMargin);
    painter.drawText(area, Qt::AlignRight | Qt::AlignBottom, QString::fromUtf8(kSuiteTitle));
}

} // namespace lumisett::setup::ui
