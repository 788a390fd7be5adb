// Live input to output through the windows under the offscreen platform: the main window's
// command, the recording panel that comes with it, the recordings it makes, and the messages
// of an input that cannot be had or fails while live mode runs. Without a sound card both
// devices are the null devices, which run in real time.

#include "host/session/host_messages.h"
#include "host/ui/io_options_window.h"
#include "host/ui/recording_panel.h"
#include "platform/audio/null_input_device.h"
#include "platform/decimal_text.h"
#include "tests/host/ui/host_windows.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/message_capture.h"
#include "tests/support/private_alsa_config.h"
#include "tests/support/file_size_limit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace lumisett::host::ui {
namespace {

// HOME and the XDG configuration folder point into the test's folder while it lives, so that
// the music folder recordings default to is $HOME/Music there.
class HomeAt {
public:
    explicit HomeAt(const std::string& home) {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            const char* old = std::getenv(kNames[i]);
            saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    ~HomeAt() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            saved_[i] ? ::setenv(kNames[i], saved_[i]->c_str(), 1) : ::unsetenv(kNames[i]);
        }
    }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME"};
    std::optional<std::string> saved_[2];
};

// Runs the event loop, the main window's 100 ms timer included, until `done` or the time is up.
template <class Done>
bool RunUntil(Done done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// An input whose ring is always full until it has been read `goodReads` times; then it fails
// as an unplugged card does.
class FailingInput final : public platform::InputDevice {
public:
    explicit FailingInput(int goodReads) : readsLeft_(goodReads) {}
    std::string name() const override { return "failing"; }
    bool SupportsRate(int32_t rate) override { return inner_.SupportsRate(rate); }
    bool Open(const platform::InputStreamConfig& config) override { return inner_.Open(config); }
    std::string openError() const override { return {}; }
    int32_t Available() override { return readsLeft_.load() > 0 ? inner_.Available() : platform::kInputFailed; }
    int32_t Read(int16_t* samples, int32_t pairs) override {
        return readsLeft_.fetch_sub(1) > 0 ? inner_.Read(samples, pairs) : platform::kInputFailed;
    }
    int64_t overruns() const override { return 0; }
    void Close() override { inner_.Close(); }

private:
    platform::NullInputDevice inner_{platform::InputPacing::Unpaced};
    std::atomic<int> readsLeft_;
};

bool StartsWith(const std::string& path, const std::string& magic) {
    std::ifstream file(path, std::ios::binary);
    std::string head(magic.size(), '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    return file && head == magic;
}

platform::DeviceTables NoSoundCard() {
    platform::DeviceTables tables;
    tables.hasSoundCard = false;
    return tables;
}

class LiveWindowTest : public testing::Test {
protected:
    void ExpectCommandsActive(bool active) {
        for (CommandButton which : {CommandButton::DeviceIo, CommandButton::FileToOutput, CommandButton::LiveInput,
                                    CommandButton::FileToFile}) {
            EXPECT_EQ(window.commandButton(which)->isEnabled(), active) << CommandWord(which).toStdString();
        }
    }
    void ClickLive() { window.commandButton(CommandButton::LiveInput)->click(); }

    test::TempDir dir;
    bool prepared = PrepareProgramDirectory(dir);
    HomeAt home{dir.File("home")};
    HostSession session{dir.path(), ""};
    bool started = StartSession(session);
    MainWindowLogic logic{session, platform::SystemClock()};
    platform::DeviceTables tables = NoSoundCard(); // the window lists the devices when it is made
    std::vector<std::string> outputsAsked;
    MainWindow window{logic,
                      NamedOutputDeviceFactory([this](const std::string& name) {
                          outputsAsked.push_back(name);
                          return platform::CreateOutputDevice(name);
                      }),
                      [this] { return tables; }};
};

TEST_F(LiveWindowTest, RecordsRawAndRestoredWhileLiveRunsAndClosingThePanelEndsIt) {
    window.show();
    ExpectCommandsActive(true);
    ClickLive();
    ASSERT_TRUE(logic.live());
    EXPECT_EQ(outputsAsked, std::vector<std::string>{"null"});
    QPointer<RecordingPanel> panel = window.recordingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), kRecordingPanelTitle);
    EXPECT_EQ(window.player(), nullptr);
    ExpectCommandsActive(false);
    EXPECT_FALSE(panel->stopButton()->isEnabled());

    // Into the music folder, which is made.
    panel->recordButton()->click();
    EXPECT_EQ(panel->stateLabel()->text(), "recording");
    EXPECT_FALSE(panel->recordButton()->isEnabled());
    EXPECT_FALSE(panel->folderButton()->isEnabled());
    EXPECT_TRUE(RunUntil([&] { return panel->elapsedField()->text() == "00:00:01"; }))
        << panel->elapsedField()->text().toStdString();
    EXPECT_TRUE(panel->statusLabel()->text().startsWith("in-out delay 92.9 ms")) << panel->statusLabel()->text().toStdString();
    SaveScreenshot(*panel, "recording_panel");
    panel->stopButton()->click();
    EXPECT_EQ(panel->stateLabel()->text(), "stopped");
    EXPECT_TRUE(logic.live());
    const std::string raw = panel->logic().rawFile();
    const std::string restored = panel->logic().restoredFile();
    EXPECT_EQ(std::filesystem::path(raw).parent_path().string(), dir.File("home/Music"));
    EXPECT_EQ(panel->rawFileLabel()->text().toStdString(), std::filesystem::path(raw).filename().string());
    EXPECT_EQ(panel->restoredFileLabel()->text().toStdString(), std::filesystem::path(restored).filename().string());
    for (const std::string& path : {raw, restored}) {
        const formats::WavReadResult read = formats::ReadWavFile(path);
        ASSERT_TRUE(read.ok()) << path << ": " << read.error;
        EXPECT_EQ(read.audio.channels, 2);
        // A second of the raw input at least when the time showed one; the restored output
        // lags behind it by the in-out delay.
        EXPECT_GE(read.audio.samples.size(), 2u * 44100 / 2) << path;
    }

    // Another folder, starting from the current one, and FLAC.
    std::string offered;
    panel->SetFolderChooser([&](QWidget*, const std::string& current) {
        offered = current;
        return dir.File("chosen");
    });
    panel->folderButton()->click();
    EXPECT_EQ(offered, dir.File("home/Music"));
    EXPECT_EQ(session.settings().recordFolder, dir.File("chosen"));
    panel->formatButton(1)->click();
    EXPECT_EQ(session.settings().recordFormat, 1);
    panel->recordButton()->click();
    RunUntil([] { return false; }, 300);
    panel->stopButton()->click();
    const std::string flac = panel->logic().rawFile();
    EXPECT_EQ(std::filesystem::path(flac).parent_path().string(), dir.File("chosen"));
    EXPECT_TRUE(StartsWith(flac, "fLaC")) << flac;
    EXPECT_TRUE(StartsWith(panel->logic().restoredFile(), "fLaC"));

    panel->close();
    test::ProcessPendingEvents();
    EXPECT_FALSE(logic.live());
    EXPECT_EQ(panel, nullptr);
    ExpectCommandsActive(true);
}

TEST_F(LiveWindowTest, AnInputThatCannotBeOpenedShowsTheInputDeviceMessage) {
    test::PrivateAlsaConfig alsa(dir); // ALSA knows "default" and "null" only
    tables.hasSoundCard = true;
    window.ioOptions().Refresh();
    session.settings().inputDeviceName = "nonexistent_pcm";
    test::MessageCapture messages;
    ClickLive();
    EXPECT_FALSE(logic.live());
    EXPECT_EQ(window.recordingPanel(), nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, HostMessageFor(CodeOf(MessageCode::InputDeviceNotOpened))->caption);
    ExpectCommandsActive(true);
}

TEST_F(LiveWindowTest, AnInputThatFailsWhileLiveEndsItWithTheInputDeviceMessage) {
    window.SetInputDeviceFactory([](const std::string&) { return std::make_unique<FailingInput>(20); });
    test::MessageCapture messages;
    ClickLive();
    ASSERT_TRUE(logic.live());
    ASSERT_TRUE(RunUntil([&] { return !logic.live() && window.recordingPanel() == nullptr; }));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, HostMessageFor(CodeOf(MessageCode::InputDeviceNotOpened))->caption);
    ExpectCommandsActive(true);
    ClickLive(); // and live mode starts again
    EXPECT_TRUE(logic.live());
    window.recordingPanel()->close();
    EXPECT_FALSE(logic.live());
}

// A folder that cannot be made: the file message with the reason; live mode goes on.
TEST_F(LiveWindowTest, ARecordingThatCannotBeCreatedShowsTheFileMessage) {
    dir.Write("plain", "a file, not a folder");
    session.settings().recordFolder = dir.File("plain/takes");
    ClickLive();
    ASSERT_NE(window.recordingPanel(), nullptr);
    test::MessageCapture messages;
    window.recordingPanel()->recordButton()->click();
    ASSERT_EQ(messages.messages().size(), 1u);
    const auto fileMessage = HostMessageFor(CodeOf(MessageCode::OutputFileNotCreated));
    EXPECT_EQ(messages.messages()[0].caption, fileMessage->caption);
    EXPECT_EQ(messages.messages()[0].text.substr(0, fileMessage->text.size()), fileMessage->text);
    EXPECT_GT(messages.messages()[0].text.size(), fileMessage->text.size() + 1) << "the reason follows";
    EXPECT_TRUE(logic.live());
    EXPECT_EQ(window.recordingPanel()->stateLabel()->text(), "ready");
    EXPECT_TRUE(window.recordingPanel()->recordButton()->isEnabled());
    window.recordingPanel()->close();
    EXPECT_FALSE(logic.live());
}

// The write message; the recording stops with both files valid up to there, live mode goes on
// and can record again.
TEST_F(LiveWindowTest, AFullDiskEndsTheRecordingWithTheWriteMessageAndLiveGoesOn) {
    session.settings().recordFolder = dir.File("takes");
    ClickLive();
    QPointer<RecordingPanel> panel = window.recordingPanel();
    ASSERT_NE(panel, nullptr);
    test::MessageCapture messages;
    {
        test::FileSizeLimit limit(64 * 1024); // about 0.37 s of the live input
        panel->recordButton()->click();
        ASSERT_EQ(panel->stateLabel()->text(), "recording");
        ASSERT_TRUE(RunUntil([&] { return !messages.messages().empty(); })) << "the full disk went unnoticed";
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    const auto writeMessage = HostMessageFor(CodeOf(MessageCode::WriteError));
    EXPECT_EQ(messages.messages()[0].caption, writeMessage->caption);
    EXPECT_EQ(messages.messages()[0].text, writeMessage->text);
    EXPECT_TRUE(logic.live());
    EXPECT_EQ(panel->stateLabel()->text(), "stopped: write error");
    EXPECT_TRUE(panel->recordButton()->isEnabled());
    EXPECT_FALSE(panel->stopButton()->isEnabled());
    for (const std::string& path : {panel->logic().rawFile(), panel->logic().restoredFile()}) {
        const formats::WavReadResult read = formats::ReadWavFile(path);
        EXPECT_TRUE(read.ok()) << path << ": " << read.error;
    }
    panel->close();
    EXPECT_FALSE(logic.live());
    ExpectCommandsActive(true);
}

// The I/O Options' in-out delay: the input's period, the chain's latency (a spectral plug-in
// holds back one live period besides its own delay) and the output ring.
TEST(LiveOptionsWindow, TheInOutDelayCountsTheSpectralPlugInsPeriod) {
    test::TempDir dir;
    ASSERT_TRUE(PrepareProgramDirectory(dir));
    for (const char* suffix : {".so", ".eff", ".hlp"}) {
        dir.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + "hilofilt" + suffix, std::string("hilofilt") + suffix);
    }
    HostWindows host(dir, "");
    const auto shownDelay = [&] {
        IoOptionsWindow options(host.window.ioOptions(), host.session.settings(), &host.window);
        return options.findChild<QLineEdit*>("in-out delay [ms]")->text().toStdString();
    };
    const auto delayOf = [](int32_t pairs) { return platform::DecimalText("%5.3f", 1000.0 * pairs / 44100); };
    EXPECT_EQ(shownDelay(), delayOf(4 * 1024));

    QComboBox* list = host.window.slotList(0);
    const int filter = list->findText("Zi-Di", Qt::MatchStartsWith);
    ASSERT_GE(filter, 0);
    Q_EMIT list->activated(filter);
    ASSERT_TRUE(host.session.slots().AnySpectralLoaded());
    const int32_t own = host.session.slots().slot(0).latency.load();
    EXPECT_EQ(shownDelay(), delayOf(5 * 1024 + own));

    IoOptionsWindow options(host.window.ioOptions(), host.session.settings(), &host.window);
    options.findChild<QPushButton*>("period [samples] down")->click();
    options.findChild<QPushButton*>("live number up")->click();
    EXPECT_EQ(options.findChild<QLineEdit*>("period [samples]")->text(), "512");
    EXPECT_EQ(options.findChild<QLineEdit*>("live number")->text(), "4");
    EXPECT_EQ(options.findChild<QLineEdit*>("in-out delay [ms]")->text().toStdString(), delayOf(6 * 512 + own));
    Q_EMIT list->activated(list->count() - 1); // none
}

} // namespace
} // namespace lumisett::host::ui
