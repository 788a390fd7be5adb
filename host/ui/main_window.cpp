/*
 * Provides the program's main dialog: input channel modes, plug-in slots, left and right level
 * meters, a CPU-load readout and the command buttons. A 100 ms timer drives Tick, which polls
 * MainWindowLogic and updates meters, peak holds and load digits. It also notices when file
 * playback or live mode has stopped. The commands open the I/O Options dialog, play a file through
 * a device from the factory with a PlayerWindow, run live mode with input and output devices and a
 * RecordingPanel, or render file to file behind a progress dialog. The window owns the devices in
 * device_ and input_, and the engines must stop before either is reset, which sets the order of
 * steps in the destructor and in reject. The FFT Properties window is opened and closed to follow
 * whether any spectral plug-in is loaded.
 */
#include "host/ui/main_window.h"

#include "host/headless/renderer.h"
#include "host/session/host_messages.h"
#include "host/ui/fft_properties_window.h"
#include "host/ui/io_options_window.h"
#include "host/ui/splash_window.h"
#include "host/ui/player_window.h"
#include "host/ui/recording_panel.h"
#include "platform/qt/help_window.h"
#include "plugin_common/ui/level_bar.h"
#include "platform/message.h"
#include "plugin_common/ui/word_images.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace lumisett::host::ui {
namespace {

// The level bars: segments of pitch 3 across W pixels, h pixels high.
constexpr int kMeterWidth = 150;
constexpr int kMeterHeight = 12;
// Ten polls a second of meters, holds, load and the engines' state.
constexpr int kTickMilliseconds = 100;
// Left-to-right order of the command buttons: commands_[i] holds the button for kCommandOrder[i],
// and commandButton searches this array.
constexpr std::array kCommandOrder = {CommandButton::DeviceIo, CommandButton::FileToOutput,
                                      CommandButton::LiveInput, CommandButton::FileToFile,
                                      CommandButton::Help};

QLabel* Caption(QWidget* parent, const QString& word) {
    auto* label = new QLabel(parent);
    label->setPixmap(plugin::CaptionImage(word));
    label->setAccessibleName(word);
    return label;
}

QFrame* Panel(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    return frame;
}

} // namespace

// Falls back in order: the folder of lastFile if it still exists, then the user's writable music
// folder if it is a directory, then home. A lastFile whose folder was removed falls through to the
// music folder.
QString DialogStartFolder(const std::string& lastFile) {
    if (!lastFile.empty()) {
        const QDir folder = QFileInfo(QString::fromStdString(lastFile)).absoluteDir();
        if (folder.exists()) {
            return folder.absolutePath();
        }
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) {
        return music;
    }
    return QDir::homePath();
}

std::string ChooseInputFile(QWidget* owner, const std::string& previous) {
    const QString previousFile = QString::fromStdString(previous);
    // A previous file that still exists is preselected itself. Otherwise the dialog starts in its
    // folder, or in a fallback.
    const QString start = QFileInfo(previousFile).isFile() ? previousFile : DialogStartFolder(previous);
    // A cancelled dialog gives an empty string, which the callers take as no choice.
    return QFileDialog::getOpenFileName(owner, "Select Input File", start,
                                        "Audio File (*.wav *.cq *.mp3);;"
                                        "All Audio Files (*.wav *.cq *.mp3 *.flac *.aif *.aiff *.aifc "
                                        "*.ogg *.oga *.opus *.rf64 *.w64)")
        .toStdString();
}

namespace {

// The save dialog of "file to file": the render's types, in the input file's folder.
std::string ChooseRenderOutput(QWidget* owner, const std::string& input) {
    QStringList filters;
    for (const RenderFileType& type : kRenderFileTypes) {
        filters << type.filter;
    }
    // Starts at the first type; the dialog overwrites it with the filter the user picked.
    QString chosenFilter = filters.front();
    const QString output = QFileDialog::getSaveFileName(owner, "Select Output File", DialogStartFolder(input),
                                                        filters.join(";;"), &chosenFilter);
    if (output.isEmpty()) {
        return {};
    }
    // A name typed without a type gets the one its filter offers.
    const auto* type = std::find_if(std::begin(kRenderFileTypes), std::end(kRenderFileTypes),
                                    [&](const RenderFileType& t) { return chosenFilter == t.filter; });
    // A filter that matches no type falls back to the first type's extension.
    const char* extension = type != std::end(kRenderFileTypes) ? type->extension : kRenderFileTypes[0].extension;
    return RenderOutputName(output.toStdString(), extension);
}

} // namespace

// Adapts a factory that takes no name by ignoring the device name. An empty factory stays empty,
// so PlayFile and StartLive then report kEngineDeviceNotOpened.
MainWindow::MainWindow(MainWindowLogic& logic, OutputDeviceFactory makeDevice, DeviceLister listDevices,
                       platform::SystemInfo systemInfo, QWidget* parent)
    : MainWindow(logic,
                 makeDevice ? NamedOutputDeviceFactory([makeDevice](const std::string&) { return makeDevice(); })
                            : NamedOutputDeviceFactory(),
                 std::move(listDevices), std::move(systemInfo), parent) {}

MainWindow::MainWindow(MainWindowLogic& logic, NamedOutputDeviceFactory makeDevice,
                       DeviceLister listDevices, platform::SystemInfo systemInfo, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      makeDevice_(std::move(makeDevice)),
      makeInput_([](const std::string& name) { return platform::CreateInputDevice(name); }),
      // File playback's engine or live mode's: only the one that runs has completions waiting.
      completionWaker_([this] {
          logic_.engine().RunPendingCompletions();
          logic_.liveSession().RunPendingCompletions();
      }),
      spectralSettings_(logic.session().settings(), logic.controls(),
                        [this](int32_t k, float v) { logic_.spectralStage().SetupTransform(k, v); }),
      ioOptions_(logic.session().settings(), listDevices ? listDevices() : platform::DeviceTables{}, [this] {
          const HostSettings& settings = logic_.session().settings();
          logic_.spectralStage().SetupTransform(settings.halfTransform, settings.overlap);
          if (fftWindow_ != nullptr) {
              fftWindow_->ShowCurrentSettings();
          }
      }, listDevices, [this](int32_t periodPairs) { return logic_.LiveChainLatency(periodPairs); }),
      systemInfo_(std::move(systemInfo)) {
    // Only a usable waker is registered; the destructor withdraws it with nullptr.
    if (completionWaker_.usable()) {
        logic_.SetWindowThreadWaker(&completionWaker_);
    }
    // While live mode runs, the transform must fit its period rather than playback's buffer.
    spectralSettings_.SetBlockSource([this] {
        return logic_.live() ? logic_.liveSession().config().periodPairs
                             : static_cast<int32_t>(logic_.session().settings().bufferPairs);
    });
    setWindowTitle(kMainWindowTitle);
    setWindowIcon(ProgramIcon());
    // A fixed-size dialog: no size grip, no maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(BuildInput(), 0, 0);
    layout->addWidget(BuildSlots(), 0, 1);
    layout->addWidget(BuildMeters(), 1, 0);
    layout->addWidget(BuildLoad(), 1, 1);
    layout->addWidget(BuildCommands(), 2, 0, 1, 2);

    // The about box is also on the window's context menu, where a dialog's system menu would be.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(kAboutMenuItem, this, [this] { ShowAboutBox(systemInfo_, this); });
        menu.exec(mapToGlobal(at));
    });
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(kTickMilliseconds);
}

MainWindow::~MainWindow() {
    timer_.stop();
    // The devices playback and live mode run on go with this window: the engines must let go
    // of them first, also when the window goes without being closed.
    logic_.engine().Stop();
    logic_.StopLive();
    // The waker's callback captures this window, so it is withdrawn before the members are
    // destroyed.
    logic_.SetWindowThreadWaker(nullptr);
    device_.reset();
    input_.reset();
}

QWidget* MainWindow::BuildInput() {
    QFrame* box = Panel(this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(Caption(box, "Input"), 0, 0);
    const char* names[] = {"stereo", "mono", "left", "right"};
    // Mode indices 0 to 3 follow names[], and channelMode indexes modes_ directly, so the logic's
    // modes must stay in 0 to 3.
    for (int mode = 0; mode < 4; ++mode) {
        modes_[static_cast<std::size_t>(mode)] = new QRadioButton(names[mode], box);
        grid->addWidget(modes_[static_cast<std::size_t>(mode)], 1 + mode, 0);
        connect(modes_[static_cast<std::size_t>(mode)], &QRadioButton::clicked, this, [this, mode] {
            // The logic may settle on another mode; the button it reports is checked, so the group
            // shows the mode in force rather than the one clicked.
            const int shown = logic_.ChooseChannelMode(mode);
            modes_[static_cast<std::size_t>(shown)]->setChecked(true);
        });
    }
    // channelMode is read atomically and used unchecked as an index into modes_.
    modes_[static_cast<std::size_t>(logic_.controls().channelMode.load())]->setChecked(true);
    grid->addWidget(Caption(box, "Output"), 0, 1);
    auto* difference = new QCheckBox("difference", box);
    auto* bypass = new QCheckBox("bypass all", box);
    difference->setChecked(logic_.controls().difference.load());
    bypass->setChecked(logic_.controls().bypassAll.load());
    connect(difference, &QCheckBox::toggled, this, [this](bool on) { logic_.SetDifference(on); });
    connect(bypass, &QCheckBox::toggled, this, [this](bool on) { logic_.SetBypassAll(on); });
    grid->addWidget(difference, 1, 1);
    grid->addWidget(bypass, 2, 1);
    grid->setColumnMinimumWidth(0, 110);
    grid->setRowStretch(5, 1);
    return box;
}

QWidget* MainWindow::BuildSlots() {
    QFrame* box = Panel(this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(Caption(box, "Plug-Ins"), 0, 0);
    grid->addWidget(new QLabel("use", box), 0, 1, Qt::AlignHCenter | Qt::AlignBottom);
    grid->addWidget(Caption(box, "open"), 0, 2, Qt::AlignHCenter);
    const PluginRegistry& registry = logic_.session().registry();
    // Each list holds every registry entry in order and then "none", and starts at the index
    // registry.noneIndex() gives.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        slotLists_[index] = new QComboBox(box);
        slotLists_[index]->setMinimumWidth(170);
        for (const RegistryEntry& entry : registry.entries()) {
            slotLists_[index]->addItem(QString::fromStdString(entry.displayName));
        }
        slotLists_[index]->addItem("none");
        slotLists_[index]->setCurrentIndex(registry.noneIndex());
        useBoxes_[index] = new QCheckBox(box);
        auto* open = new QPushButton(QString::number(slot + 1), box);
        open->setAutoDefault(false);
        open->setFixedWidth(40);
        connect(slotLists_[index], &QComboBox::activated, this, [this, slot](int i) { SlotChosen(slot, i); });
        // The box shows what UseClicked returns, so a refused switch snaps back.
        connect(useBoxes_[index], &QCheckBox::clicked, this, [this, slot](bool checked) {
            useBoxes_[static_cast<std::size_t>(slot)]->setChecked(logic_.session().slots().UseClicked(slot, checked));
        });
        connect(open, &QPushButton::clicked, this, [this, slot] { logic_.session().slots().OpenPressed(slot); });
        grid->addWidget(slotLists_[index], 1 + slot, 0);
        grid->addWidget(useBoxes_[index], 1 + slot, 1, Qt::AlignHCenter);
        grid->addWidget(open, 1 + slot, 2);
    }
    logic_.session().slots().SetOwnerWindow(this);
    return box;
}

QWidget* MainWindow::BuildMeters() {
    QFrame* box = Panel(this);
    auto* grid = new QGridLayout(box);
    const char* sides[] = {"left", "right"};
    for (int side = 0; side < 2; ++side) {
        const auto index = static_cast<std::size_t>(side);
        meters_[index] = new plugin::LevelBar(box, QSize(kMeterWidth, kMeterHeight));
        holds_[index] = new QLineEdit("-inf", box);
        holds_[index]->setReadOnly(true);
        holds_[index]->setFocusPolicy(Qt::NoFocus);
        holds_[index]->setAlignment(Qt::AlignRight);
        holds_[index]->setFixedWidth(holds_[index]->fontMetrics().horizontalAdvance("+00.0") + 14);
        grid->addWidget(Caption(box, sides[side]), side, 0);
        grid->addWidget(meters_[index], side, 1);
        grid->addWidget(holds_[index], side, 2);
        grid->addWidget(new QLabel("dB", box), side, 3);
        // Each meter is started here and stopped in reject.
        meters_[index]->Start();
    }
    auto* reset = new QPushButton("reset", box);
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this, [this] { logic_.ResetPeakHolds(); });
    grid->addWidget(reset, 2, 2, 1, 2);
    return box;
}

QWidget* MainWindow::BuildLoad() {
    QFrame* box = Panel(this);
    auto* column = new QVBoxLayout(box);
    column->addWidget(Caption(box, "cpu-load"), 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    row->addStretch(1);
    // One label per digit place, filled through the reference, followed by the percent sign.
    for (QLabel*& place : loadPlaces_) {
        place = new QLabel(box);
        row->addWidget(place);
    }
    auto* percent = new QLabel(box);
    percent->setPixmap(PercentImage());
    percent->setAccessibleName("%");
    row->addWidget(percent);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // A default LoadDigits draws the readout before the first tick.
    ShowLoad(LoadDigits{});
    return box;
}

QWidget* MainWindow::BuildCommands() {
    QFrame* box = Panel(this);
    auto* row = new QHBoxLayout(box);
    for (std::size_t i = 0; i < kCommandOrder.size(); ++i) {
        commands_[i] = MakeCommandButton(box, kCommandOrder[i]);
        row->addWidget(commands_[i]);
    }
    connect(commandButton(CommandButton::DeviceIo), &QPushButton::clicked, this, [this] { OpenIoOptions(); });
    connect(commandButton(CommandButton::FileToOutput), &QPushButton::clicked, this, [this] { StartFilePlayback(); });
    connect(commandButton(CommandButton::LiveInput), &QPushButton::clicked, this, [this] { StartLive(); });
    connect(commandButton(CommandButton::FileToFile), &QPushButton::clicked, this, [this] { StartFileToFile(); });
    // The Help button and the F1 (HelpContents) shortcut share this handler.
    const auto openHelp = [this] {
        platform::OpenHelpFile(this, logic_.session().pluginDirectory() + "quorvex.hlp");
    };
    connect(commandButton(CommandButton::Help), &QPushButton::clicked, this, openHelp);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, openHelp);
    row->addStretch(1);
    auto* about = new QPushButton(kAboutMenuItem, box);
    about->setObjectName(kAboutMenuItem);
    about->setAutoDefault(false);
    connect(about, &QPushButton::clicked, this, [this] { ShowAboutBox(systemInfo_, this); });
    row->addWidget(about, 0, Qt::AlignBottom);
    // All commands start enabled.
    ShowCommandLooks(false);
    return box;
}

// Linear search over the buttons; returns nullptr when which is not in kCommandOrder.
QPushButton* MainWindow::commandButton(CommandButton which) const {
    for (std::size_t i = 0; i < kCommandOrder.size(); ++i) {
        if (kCommandOrder[i] == which) {
            return commands_[i];
        }
    }
    return nullptr;
}

// While a file plays or live mode runs, Device I/O, file to output and live input (and file to
// file, which renders through the same chain) show their inactive looks.
void MainWindow::ShowCommandLooks(bool busy) {
    commandButton(CommandButton::DeviceIo)->setEnabled(!busy);
    commandButton(CommandButton::FileToOutput)->setEnabled(!busy);
    commandButton(CommandButton::LiveInput)->setEnabled(!busy);
    commandButton(CommandButton::FileToFile)->setEnabled(!busy);
    commandButton(CommandButton::Help)->setEnabled(true);
}

// The list shows the index the slot logic settles on, and the use box is re-read from the slot's
// on flag after the change. Then the FFT window is opened or closed to match.
void MainWindow::SlotChosen(int slot, int listIndex) {
    const int shown = logic_.session().slots().SelectionChanged(slot, listIndex);
    slotLists_[static_cast<std::size_t>(slot)]->setCurrentIndex(shown);
    useBoxes_[static_cast<std::size_t>(slot)]->setChecked(logic_.session().slots().slot(slot).on.load());
    ApplySpectralWindowRule();
}

void MainWindow::ApplySpectralWindowRule() {
    // Opens the FFT window when a spectral plug-in is loaded and none is open, and closes it when
    // none remains. WA_DeleteOnClose makes Qt delete the window when it closes.
    const bool wanted = logic_.session().slots().AnySpectralLoaded();
    if (wanted && fftWindow_ == nullptr) {
        fftWindow_ = new FftPropertiesWindow(spectralSettings_, this);
        fftWindow_->setAttribute(Qt::WA_DeleteOnClose);
        fftWindow_->show();
    } else if (!wanted && fftWindow_ != nullptr) {
        fftWindow_->close();
    }
}

void MainWindow::StartFileToFile() {
    if (busy()) {
        return;
    }
    const std::string input = chooseInput_(this, logic_.session().settings().sourcePath);
    if (input.empty()) {
        return;
    }
    // Cancelling either file dialog ends quietly, with no message.
    const std::string output = ChooseRenderOutput(this, input);
    if (output.empty()) {
        return;
    }
    RenderFileToFile(input, output);
}

bool MainWindow::RenderFileToFile(const std::string& input, const std::string& output) {
    // CheckRenderFiles returns a refusal text, empty when the pair may be rendered; on a refusal
    // the text is shown and nothing is opened.
    if (const std::string refusal = CheckRenderFiles(input, output); !refusal.empty()) {
        platform::ShowMessage(" Error:", refusal);
        return false;
    }
    AudioSource source;
    const SourceOpenResult opened = source.Open(input, &logic_.session().decoder());
    if (opened != kSourceOpened) {
        ShowHostMessage(CodeOf(opened));
        return false;
    }
    // Progress runs from 0 to 1000, so a done value of 0.37 sets 370. The dialog only appears
    // after 300 ms, so short renders show none.
    QProgressDialog progress("Rendering " + QString::fromStdString(input), "Cancel", 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const RenderResult result = RenderThroughChain(
        logic_.session().slots(), logic_.session().settings(), source, output, [&progress](double done) {
            progress.setValue(static_cast<int>(done * 1000));
            // Events are pumped from inside the render so Cancel can be clicked; the return value
            // tells the render whether to go on.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.reset();
    // A cancelled render shows no error. A failure with a code goes through the host's message
    // table; otherwise its text is shown.
    if (!result.ok && !progress.wasCanceled()) {
        if (result.failure.code != 0) {
            ShowHostMessage(result.failure.code);
        } else {
            platform::ShowMessage(" Error:", result.failure.text);
        }
    }
    return result.ok;
}

void MainWindow::OpenIoOptions() {
    if (busy()) {
        return;
    }
    // The dialog is modal and lives on the stack. It works directly on ioOptions_ and the session
    // settings, so nothing is copied back after exec.
    IoOptionsWindow window(ioOptions_, logic_.session().settings(), this);
    window.exec();
}

void MainWindow::StartFilePlayback() {
    if (busy()) {
        return;
    }
    // A path from the logic's command-line file is used first; only an empty one makes the user
    // choose.
    std::string path = logic_.TakeCommandLineFile();
    if (path.empty()) {
        path = chooseInput_(this, logic_.session().settings().sourcePath);
        if (path.empty()) {
            return;
        }
    }
    PlayFile(path);
}

void MainWindow::PlayFile(const std::string& path) {
    // The lists found at start-up or by Refresh: no new scan delays the start.
    const std::string deviceName = OutputDeviceName(ioOptions_.devices(), logic_.session().settings());
    // A missing factory or a device that fails to open gives kEngineDeviceNotOpened without
    // calling the engine.
    device_ = makeDevice_ ? makeDevice_(deviceName) : nullptr;
    const int result = device_ ? logic_.StartFilePlayback(path, *device_) : kEngineDeviceNotOpened;
    // The mode button is re-checked from the controls after the start, whether or not it
    // succeeded.
    modes_[static_cast<std::size_t>(logic_.controls().channelMode.load())]->setChecked(true);
    if (result != kEngineStarted) {
        ShowHostMessage(result);
        return;
    }
    ShowCommandLooks(true);
    player_ = new PlayerWindow(logic_.transport(), logic_.engine(), logic_.source(), path, this, nullptr);
    player_->show();
}

void MainWindow::StartLive() {
    if (busy()) {
        return;
    }
    // The lists found at start-up or by Refresh, as for file playback.
    const HostSettings& settings = logic_.session().settings();
    // A failed input is reported as InputDeviceNotOpened before the output is checked. On any
    // failure both devices are released, so input_ stays null, which EndLive and Tick read as live
    // mode not running.
    input_ = makeInput_(InputDeviceName(ioOptions_.devices(), settings));
    const std::string outputName = OutputDeviceName(ioOptions_.devices(), settings);
    device_ = makeDevice_ ? makeDevice_(outputName) : nullptr;
    int result = kEngineDeviceNotOpened;
    if (input_ == nullptr) {
        result = CodeOf(MessageCode::InputDeviceNotOpened);
    } else if (device_ != nullptr) {
        result = logic_.StartLive(*input_, *device_);
    }
    if (result != kEngineStarted) {
        input_.reset();
        device_.reset();
        ShowHostMessage(result);
        return;
    }
    ShowCommandLooks(true);
    ShowTransformInForce();
    // The panel is given EndLive as its closing action.
    panel_ = new RecordingPanel(logic_, this, [this] { EndLive(); });
    panel_->show();
}

// The FFT Properties window, when open, shows the size in force: live mode's period limits it.
void MainWindow::ShowTransformInForce() {
    if (fftWindow_ != nullptr) {
        fftWindow_->ShowCurrentSettings();
    }
}

void MainWindow::EndLive() {
    if (input_ == nullptr) {
        return; // live mode has ended already (or never ran): the devices may be playback's
    }
    logic_.StopLive();
    input_.reset();
    device_.reset();
    ShowCommandLooks(false);
    ShowTransformInForce();
}

// Live mode never pauses: overflows and overloads are only counted in the panel. A failed
// input ends it; a failed recording ends only the recording. Everything is brought up to date
// before a message box, whose own event loop goes on ticking.
void MainWindow::FollowLive(const TickResult& result) {
    const LiveTick& live = result.live;
    if (panel_ != nullptr) {
        panel_->Tick(live);
    }
    // With input_ set, a stopped engine means live mode has ended. Closing the panel afterwards
    // calls EndLive again, which returns at once because input_ is already null.
    if (result.playbackStopped && input_ != nullptr) {
        EndLive();
        if (panel_ != nullptr) {
            panel_->close();
        }
    }
    if (live.messageCode != 0) {
        ShowHostMessage(live.messageCode);
    }
}

void MainWindow::Tick() {
    const TickResult result = logic_.Tick();
    // Without input_, a stopped engine is file playback's: the commands come back and the output
    // device is released.
    if (result.playbackStopped && input_ == nullptr) {
        ShowCommandLooks(false);
        device_.reset();
    }
    FollowLive(result);
    ShowLoad(result.load);
    holds_[0]->setText(QString::fromStdString(result.holdLeft));
    holds_[1]->setText(QString::fromStdString(result.holdRight));
    meters_[0]->SetTarget(result.meterLeft);
    meters_[1]->SetTarget(result.meterRight);
    // The command-line file is started from a tick, once the window's event loop is running.
    if (result.startCommandLineFile) {
        StartFilePlayback();
    }
}

// A negative place is drawn as kBlankDigit and named "blank", so a load of 42 can show a blank
// leading place before 4 and 2.
void MainWindow::ShowLoad(const LoadDigits& digits) {
    for (std::size_t i = 0; i < loadPlaces_.size(); ++i) {
        const int digit = digits.places[i];
        loadPlaces_[i]->setPixmap(DigitImage(digit < 0 ? kBlankDigit : digit));
        loadPlaces_[i]->setAccessibleName(digit < 0 ? QString("blank") : QString::number(digit));
    }
}

void MainWindow::reject() {
    // Playback stops before any plug-in is told to exit; the editors go down with this window.
    timer_.stop();
    // Closing the panel ends live mode through its EndLive callback; the later EndLive call then
    // returns at once.
    if (player_ != nullptr) {
        player_->close();
    }
    if (panel_ != nullptr) {
        panel_->close(); // ends live mode, its recordings complete
    }
    logic_.engine().Stop();
    EndLive();
    device_.reset();
    logic_.session().slots().ExitAll();
    // Stops the meters started in BuildMeters.
    meters_[0]->Stop();
    meters_[1]->Stop();
    QDialog::reject();
}

} // namespace lumisett::host::ui
