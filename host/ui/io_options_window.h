#pragma once
// The I/O Options window (modal): devices, input frequency, the number and size of the device
// buffers with the delay they give, live mode's ring with the delay from input to output, the
// notification method, the process priority and whether buffer overflows are ignored. Every choice takes effect at once through IoOptionsLogic.
//
// Thread: window thread only, while nothing plays.

#include "host/app/io_options_logic.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace lumisett::host::ui {

inline constexpr const char* kIoOptionsTitle = "I/O Options";

class IoOptionsWindow final : public QDialog {
public:
    IoOptionsWindow(IoOptionsLogic& logic, HostSettings& settings, QWidget* owner = nullptr);

private:
    QWidget* BuildDevices();
    QWidget* BuildBuffers();
    QWidget* BuildLive();
    QWidget* BuildChoices();
    void FillDevices();
    void FillRates();
    void ShowBuffers();
    void ShowLive();

    IoOptionsLogic& logic_;
    HostSettings& settings_;
    QComboBox* inputs_ = nullptr;
    QComboBox* outputs_ = nullptr;
    QComboBox* rates_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* size_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QLineEdit* livePeriod_ = nullptr;
    QLineEdit* livePeriods_ = nullptr;
    QLineEdit* liveDelay_ = nullptr;
};

} // namespace lumisett::host::ui
