#pragma once
// setup's background window: shown maximised behind the dialogs, a green-blue gradient in
// bands of 4 pixels with the suite's name in the lower right corner.

#include <QColor>
#include <QWidget>

namespace lumisett::setup::ui {

class BackgroundWindow final : public QWidget {
public:
    explicit BackgroundWindow(QWidget* parent = nullptr);

    // The colour of the band that starts at `bandIndex` × 4 pixels in a window `height` high:
    // green starts at 220 and falls by 800 / height per band, blue is 0.8 × green.
    static QColor BandColour(int bandIndex, int height);

    static constexpr int kBandHeight = 4;
    static inline const QColor kTitleColour{255, 208, 96};
    static constexpr int kTitleRightMargin = 40;
    static constexpr int kTitleBottomMargin = 50;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumisett::setup::ui
