#pragma once
// The editor's response graph: the rumble high-pass's magnitude from 5 Hz to 1 kHz on a
// logarithmic axis, from +6 dB down to -100 dB, with a marker at each hum harmonic the hum
// remover takes out. The arithmetic lives in the core (editor_math.h); this control draws it.
//
// Thread: window thread only.

#include "plugins/dehum/core/editor_math.h"
#include "plugins/dehum/core/settings.h"

#include <QWidget>

#include <vector>

class QPainter;

namespace lumisett::dehum {

class ResponseGraph : public QWidget {
public:
    ResponseGraph(QWidget* parent, QSize size);

    // Redraws for new settings, or for a new fundamental found by "auto" (0: none yet); does
    // nothing when neither changed.
    void Show(const SettingsValues& values, double detectedHz);

    // What is drawn, for tests.
    const std::vector<double>& markerHz() const { return markers_; }
    PlotArea plotArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawAxes(QPainter& painter, const PlotArea& area) const;

    SettingsValues values_;
    double detectedHz_ = 0;
    bool shown_ = false;
    std::vector<double> markers_;
};

} // namespace lumisett::dehum
