#pragma once
// The hum and rumble filter's editor: the rumble switch, corner slider, slope list and phase
// buttons; the hum switch, mains buttons, harmonics and width sliders; the response graph; the
// hum found while playing (frequency and level); the status line, Help and About.
//
// It reaches the effect only through the shared settings, the stream's hum reading and the host
// status word. A key set meanwhile (SetEffectParam) shows at the next tick. Thread: window
// thread only.

#include "plugin_common/ui/plugin_editor.h"
#include "plugins/dehum/core/dehum_stream.h"
#include "plugins/dehum/core/settings.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace lumisett::dehum {

class ResponseGraph;

struct EditorLinks {
    Settings* settings = nullptr;
    const DehumStream* stream = nullptr;        // its hum reading, while it is open
    const std::int32_t* statusWord = nullptr;   // read only, may be null
    std::string statusText;
};

class DehumEditor : public plugin::PluginEditor {
public:
    DehumEditor(QWidget* owner, plugin::EditorSetup setup, EditorLinks links);

    // Shows the descriptor's status text again (after each CloseEffect).
    void RefreshStatus() override;

private:
    QLayout* RumbleControls();
    QLayout* HumControls();
    void ConnectControls();
    // One control moved: the settings take the change, the figures and the graph follow.
    void Change(void (*edit)(SettingsValues&, int), int value);
    // Every control, figure and the graph as `values` have them, without writing anything back.
    void ShowValues(const SettingsValues& values);
    void ShowHumReading();
    void Tick();
    void StopOwnTimers() override;

    EditorLinks links_;
    SettingsValues shown_;
    QTimer editorTimer_;
    QCheckBox* rumble_ = nullptr;
    QSlider* corner_ = nullptr;
    QLineEdit* cornerValue_ = nullptr;
    QComboBox* slope_ = nullptr;
    std::array<QPushButton*, 2> phaseButtons_{}; // indexed by Phase
    QCheckBox* hum_ = nullptr;
    std::array<QPushButton*, 3> mainsButtons_{}; // auto, 50 Hz, 60 Hz
    QSlider* harmonics_ = nullptr;
    QLineEdit* harmonicsValue_ = nullptr;
    QSlider* width_ = nullptr;
    QLineEdit* widthValue_ = nullptr;
    ResponseGraph* graph_ = nullptr;
    QLineEdit* humHz_ = nullptr;
    QLineEdit* humLevel_ = nullptr;
};

// The plug-in icon: a falling high-pass edge and a notch.
QIcon DehumIcon();

} // namespace lumisett::dehum
