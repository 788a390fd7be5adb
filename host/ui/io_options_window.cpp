/*
 * Builds the modal I/O Options dialog from four group boxes, each control forwarding its change to
 * IoOptionsLogic and then redrawing fields from HostSettings. Redraws cascade: a device choice
 * refills the rates, FillRates calls ShowBuffers, and ShowBuffers calls ShowLive. Counts and sizes
 * are read straight from settings_, while the two delays come as text from the logic. Refresh
 * rescans through the logic and refills both device lists. The priority buttons are the exception:
 * they call the platform directly rather than the logic.
 */
#include "host/ui/io_options_window.h"

#include "platform/message.h"
#include "platform/process_priority.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumisett::host::ui {
namespace {

// Rebuilds the list from scratch, so each list position is the same position in `devices`, and
// `chosen` is an index into that vector.
void FillDeviceList(QComboBox* list, const std::vector<platform::DeviceCapabilities>& devices, int chosen) {
    list->clear();
    for (const auto& device : devices) {
        list->addItem(QString::fromStdString(device.name));
    }
    list->setCurrentIndex(chosen); // -1 (nothing shown) for a device that is not listed now
}

// A read-only field with up and down arrows; `name` (the label when empty) names the field and
// its arrows for tests and accessibility.
QLineEdit* SpinField(QWidget* parent, QGridLayout* grid, int row, const char* label,
                     const std::function<void()>& up, const std::function<void()>& down, QString name = {}) {
    // BuildLive passes "live number" because its "number" row would otherwise share object names
    // with the buffers' "number" field.
    if (name.isEmpty()) {
        name = label;
    }
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setMaximumWidth(70);
    auto* upButton = new QPushButton("\u25B2", parent);
    auto* downButton = new QPushButton("\u25BC", parent);
    upButton->setObjectName(name + " up");
    downButton->setObjectName(name + " down");
    // Without autoDefault, a focused arrow does not take the Enter key, which stays with the
    // dialog's default button.
    for (QPushButton* arrow : {upButton, downButton}) {
        arrow->setAutoDefault(false);
        arrow->setFixedWidth(28);
    }
    field->setObjectName(name);
    // The connection's context is `parent`, the group box, so the handlers are disconnected when
    // that box is destroyed.
    QObject::connect(upButton, &QPushButton::clicked, parent, up);
    QObject::connect(downButton, &QPushButton::clicked, parent, down);
    grid->addWidget(new QLabel(label, parent), row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(upButton, row, 2);
    grid->addWidget(downButton, row, 3);
    return field;
}

} // namespace

// Sections are built top to bottom, then FillDevices fills devices, rates, buffers and live fields
// once. OK only accepts, because each control has already applied its change.
IoOptionsWindow::IoOptionsWindow(IoOptionsLogic& logic, HostSettings& settings, QWidget* owner)
    : QDialog(owner), logic_(logic), settings_(settings) {
    setWindowTitle(kIoOptionsTitle);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildDevices());
    layout->addWidget(BuildBuffers());
    layout->addWidget(BuildLive());
    layout->addWidget(BuildChoices());
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
    FillDevices();
}

QWidget* IoOptionsWindow::BuildDevices() {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    inputs_ = new QComboBox(box);
    outputs_ = new QComboBox(box);
    inputs_->setObjectName("input");
    outputs_->setObjectName("output");
    // activated fires only on a user's choice, not on the setCurrentIndex calls in FillDeviceList
    // or FillRates, so refilling never feeds back into the logic.
    connect(inputs_, &QComboBox::activated, this, [this](int i) { logic_.ChooseInput(i); FillRates(); });
    connect(outputs_, &QComboBox::activated, this, [this](int i) { logic_.ChooseOutput(i); FillRates(); });
    auto* refresh = new QPushButton("Refresh", box);
    // The lists show the devices found at once: a choice from the old lists would name a
    // device by its old place.
    connect(refresh, &QPushButton::clicked, this, [this] {
        logic_.Refresh();
        FillDevices();
    });
    rates_ = new QComboBox(box);
    // The rate is read back from the item text that FillRates wrote from CommonRates; ShowBuffers
    // then redraws the delays, which depend on it.
    connect(rates_, &QComboBox::activated, this, [this](int i) {
        logic_.ChooseRate(rates_->itemText(i).toInt());
        ShowBuffers();
    });
    grid->addWidget(new QLabel("input", box), 0, 0);
    grid->addWidget(inputs_, 0, 1);
    grid->addWidget(new QLabel("output", box), 1, 0);
    grid->addWidget(outputs_, 1, 1);
    grid->addWidget(new QLabel("* = device supports full duplex", box), 2, 1);
    grid->addWidget(refresh, 3, 0);
    grid->addWidget(new QLabel("input frequency", box), 4, 0);
    grid->addWidget(rates_, 4, 1);
    return box;
}

QWidget* IoOptionsWindow::BuildBuffers() {
    auto* box = new QGroupBox("buffers", this);
    auto* grid = new QGridLayout(box);
    // Each arrow changes the value in the logic, then the whole buffers group is redrawn from
    // settings_, including the delay derived from count and size.
    number_ = SpinField(box, grid, 0, "number",
                        [this] { logic_.BufferCountUp(); ShowBuffers(); },
                        [this] { logic_.BufferCountDown(); ShowBuffers(); });
    size_ = SpinField(box, grid, 1, "size [samples]",
                      [this] { logic_.BufferSizeUp(); ShowBuffers(); },
                      [this] { logic_.BufferSizeDown(); ShowBuffers(); });
    // The delay has no arrows: it is only shown, as DelayText gives it.
    delay_ = new QLineEdit(box);
    delay_->setObjectName("delay [ms]");
    delay_->setReadOnly(true);
    delay_->setMaximumWidth(70);
    grid->addWidget(new QLabel("delay [ms]", box), 2, 0);
    grid->addWidget(delay_, 2, 1);
    return box;
}

QWidget* IoOptionsWindow::BuildLive() {
    auto* box = new QGroupBox("live", this);
    auto* grid = new QGridLayout(box);
    // The live arrows redraw only the live group, through ShowLive.
    livePeriod_ = SpinField(box, grid, 0, "period [samples]",
                            [this] { logic_.LivePeriodUp(); ShowLive(); },
                            [this] { logic_.LivePeriodDown(); ShowLive(); });
    livePeriods_ = SpinField(box, grid, 1, "number",
                             [this] { logic_.LivePeriodsUp(); ShowLive(); },
                             [this] { logic_.LivePeriodsDown(); ShowLive(); }, "live number");
    liveDelay_ = new QLineEdit(box);
    liveDelay_->setObjectName("in-out delay [ms]");
    liveDelay_->setReadOnly(true);
    liveDelay_->setMaximumWidth(70);
    grid->addWidget(new QLabel("in-out delay [ms]", box), 2, 0);
    grid->addWidget(liveDelay_, 2, 1);
    return box;
}

QWidget* IoOptionsWindow::BuildChoices() {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    auto* byWindow = new QRadioButton("window", box);
    auto* byFunction = new QRadioButton("function", box);
    (settings_.notifyByWindow != 0 ? byWindow : byFunction)->setChecked(true);
    // Only byWindow is connected: toggled fires on uncheck as well, so choosing function sends
    // false.
    connect(byWindow, &QRadioButton::toggled, this, [this](bool on) { logic_.SetNotifyByWindow(on); });
    grid->addWidget(new QLabel("callback by:", box), 0, 0);
    grid->addWidget(byWindow, 0, 1);
    grid->addWidget(byFunction, 0, 2);

    // Button ids 0 to 2 double as priority values: button i is checked when the current priority
    // converts to i, and a click casts the id back.
    auto* priorities = new QButtonGroup(box);
    const char* names[] = {"high", "normal", "low"};
    platform::ProcessPriority current{};
    // When the current priority cannot be read, no button starts checked.
    const bool known = platform::CurrentProcessPriority(current);
    grid->addWidget(new QLabel("priority:", box), 1, 0);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(names[i], box);
        priorities->addButton(button, i);
        button->setChecked(known && static_cast<int>(current) == i);
        grid->addWidget(button, 1, 1 + i);
    }
    // On failure the platform's error text is shown in a message box.
    connect(priorities, &QButtonGroup::idClicked, this, [](int id) {
        std::string error;
        if (!platform::SetProcessPriority(static_cast<platform::ProcessPriority>(id), &error)) {
            platform::ShowMessage(" Priority:", error);
        }
    });

    auto* ignore = new QCheckBox("ignore", box);
    // Shown inverted: the box is checked when overflowWatch is 0.
    ignore->setChecked(settings_.overflowWatch == 0);
    connect(ignore, &QCheckBox::toggled, this, [this](bool on) { logic_.SetIgnoreOverflow(on); });
    grid->addWidget(new QLabel("buffer overflow:", box), 2, 0);
    grid->addWidget(ignore, 2, 1);
    return box;
}

// Refills both device lists, then the rates, which cascade into the buffer and live fields.
void IoOptionsWindow::FillDevices() {
    FillDeviceList(inputs_, logic_.devices().inputs, logic_.shownInput());
    FillDeviceList(outputs_, logic_.devices().outputs, logic_.shownOutput());
    FillRates();
}

void IoOptionsWindow::FillRates() {
    rates_->clear();
    // Only the rates CommonRates offers are listed, and the one equal to settings_.sampleRate is
    // selected. If none is equal, the first item added stays current. An empty result leaves
    // nothing selected.
    for (int32_t rate : logic_.CommonRates()) {
        rates_->addItem(QString::number(rate));
        if (rate == settings_.sampleRate) {
            rates_->setCurrentIndex(rates_->count() - 1);
        }
    }
    // Redrawn after the rates so the delays reflect the rate now listed.
    ShowBuffers();
}

void IoOptionsWindow::ShowBuffers() {
    // Counts and sizes are shown as the logic stored them in settings_; only the delays come as
    // text from the logic.
    number_->setText(QString::number(settings_.bufferCount));
    size_->setText(QString::number(settings_.bufferPairs));
    delay_->setText(QString::fromStdString(logic_.DelayText()));
    ShowLive(); // the input frequency sets the live delay too
}

void IoOptionsWindow::ShowLive() {
    livePeriod_->setText(QString::number(settings_.livePeriodPairs));
    livePeriods_->setText(QString::number(settings_.livePeriods));
    liveDelay_->setText(QString::fromStdString(logic_.LiveDelayText()));
}

} // namespace lumisett::host::ui
