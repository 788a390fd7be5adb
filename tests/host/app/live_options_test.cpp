// Live mode's side of the windows' logic: the live ring's spins and the delay from input to
// output in the I/O Options, the input device remembered by its name, and the recording
// panel's recordings, elapsed time and status line.

#include "formats/wav_file.h"
#include "host/app/io_options_logic.h"
#include "host/app/recording_panel_logic.h"
#include "platform/audio/null_input_device.h"
#include "platform/audio/null_output_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumisett::host {
namespace {

platform::DeviceTables ThreeInputs() {
    platform::DeviceTables tables;
    tables.inputs = {{"card *", 0b110000, true, "hw:0"}, {"usb", 0b010000, false, "hw:1"}, {"line", 0b110000, false, "hw:3"}};
    tables.outputs = {{"card *", 0b111111, true, "hw:0"}};
    return tables;
}

TEST(LiveOptions, TheRingsSpinsStopAtTheirLimits) {
    HostSettings settings;
    IoOptionsLogic logic(settings, ThreeInputs());
    const struct {
        int16_t period, periods;
        void (IoOptionsLogic::*press)();
        int16_t periodAfter, periodsAfter;
    } cases[] = {
        {1024, 3, &IoOptionsLogic::LivePeriodUp, 2048, 3},   {4096, 3, &IoOptionsLogic::LivePeriodUp, 4096, 3},
        {1024, 3, &IoOptionsLogic::LivePeriodDown, 512, 3},  {256, 3, &IoOptionsLogic::LivePeriodDown, 256, 3},
        {1024, 3, &IoOptionsLogic::LivePeriodsUp, 1024, 4},  {1024, 8, &IoOptionsLogic::LivePeriodsUp, 1024, 8},
        {1024, 3, &IoOptionsLogic::LivePeriodsDown, 1024, 2}, {1024, 2, &IoOptionsLogic::LivePeriodsDown, 1024, 2},
    };
    for (const auto& c : cases) {
        settings.livePeriodPairs = c.period;
        settings.livePeriods = c.periods;
        (logic.*c.press)();
        EXPECT_EQ(settings.livePeriodPairs, c.periodAfter) << c.period << " " << c.periods;
        EXPECT_EQ(settings.livePeriods, c.periodsAfter) << c.period << " " << c.periods;
    }
}

// The input's period, the chain's latency for the live period, and the output ring, at the
// input frequency.
TEST(LiveOptions, InOutDelayCountsInputChainAndRing) {
    const struct {
        int16_t period, periods;
        int32_t rate;
        int32_t pluginLatency; // besides one period for a spectral plug-in, when `spectral`
        bool spectral;
        const char* shown;
    } cases[] = {
        {1024, 3, 44100, 0, false, "92.880"},  // 4 periods
        {256, 2, 48000, 100, true, "23.417"},  // 256 + (256 + 100) + 512 pairs
        {4096, 8, 8000, 0, true, "5120.000"},  // 4096 + 4096 + 32768 pairs
    };
    for (const auto& c : cases) {
        HostSettings settings;
        settings.livePeriodPairs = c.period;
        settings.livePeriods = c.periods;
        settings.sampleRate = c.rate;
        int32_t askedFor = 0;
        IoOptionsLogic logic(settings, ThreeInputs(), {}, {}, [&](int32_t periodPairs) {
            askedFor = periodPairs;
            return c.pluginLatency + (c.spectral ? periodPairs : 0);
        });
        EXPECT_EQ(logic.LiveDelayText(), c.shown);
        EXPECT_EQ(askedFor, c.period);
    }
    HostSettings settings; // without a latency function the chain adds nothing
    EXPECT_EQ(IoOptionsLogic(settings, ThreeInputs()).LiveDelayText(), "92.880");
}

// As the output device, the input is found again by its name when the list has changed, and
// one that is gone is shown as nothing rather than as another device.
TEST(LiveOptions, TheInputDeviceIsRememberedByItsName) {
    HostSettings settings;
    IoOptionsLogic logic(settings, ThreeInputs());
    EXPECT_EQ(settings.inputDeviceName, "hw:0"); // an older settings file: the name of its number
    logic.ChooseInput(2);
    EXPECT_EQ(settings.inputDevice, 2);
    EXPECT_EQ(settings.inputDeviceName, "hw:3");
    logic.ChooseInput(7); // not in the list: nothing changes
    EXPECT_EQ(settings.inputDeviceName, "hw:3");

    platform::DeviceTables moved = ThreeInputs();
    moved.inputs.erase(moved.inputs.begin() + 1); // usb unplugged: line moves up
    logic.Refresh(moved);
    EXPECT_EQ(logic.shownInput(), 1);
    EXPECT_EQ(settings.inputDevice, 1);
    EXPECT_EQ(logic.CommonRates(), (std::vector<int32_t>{44100, 48000}));

    moved.inputs.pop_back(); // line gone too
    logic.Refresh(moved);
    EXPECT_EQ(logic.shownInput(), -1);
    EXPECT_EQ(settings.inputDeviceName, "hw:3");
    EXPECT_TRUE(logic.CommonRates().empty());
}

TEST(RecordingPanel, ElapsedTimeInHoursMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {{0, "00:00:00"}, {59.99, "00:00:59"}, {3661.5, "01:01:01"}, {360000, "100:00:00"}, {-3, "00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ElapsedText(c.seconds), c.shown) << c.seconds;
    }
}

// Live mode on devices the test plays by hand: the output's completions pull from an input
// whose ring is always full.
class RecordingPanelLogicTest : public testing::Test {
protected:
    void SetUp() override {
        session.Start();
        session.settings().recordFolder = dir.File("takes");
    }
    bool GoLive() { return logic.StartLive(input, output) == kEngineStarted; }
    void Play(int periods) {
        for (int i = 0; i < periods; ++i) {
            output.PlayOnePeriod();
        }
    }

    test::TempDir dir;
    HostSession session{dir.path(), ""};
    MainWindowLogic logic{session, platform::SystemClock()};
    platform::NullInputDevice input{platform::InputPacing::Unpaced};
    platform::NullOutputDevice output{platform::NullPacing::Manual};
    RecordingPanelLogic panel{logic};
};

TEST_F(RecordingPanelLogicTest, RecordsBothFilesAndStopsWhileLiveGoesOn) {
    std::string error;
    EXPECT_FALSE(panel.canRecord()); // not live yet
    EXPECT_FALSE(panel.Record(dir.File("music"), error));
    ASSERT_TRUE(GoLive());
    EXPECT_EQ(panel.stateText(), "ready");
    ASSERT_TRUE(panel.Record(dir.File("music"), error)) << error;
    EXPECT_FALSE(panel.canRecord());
    EXPECT_TRUE(panel.canStop());
    EXPECT_EQ(panel.stateText(), "recording");
    // The folder was made; the names are those of the second the recording started.
    EXPECT_TRUE(std::filesystem::exists(panel.rawFile())) << panel.rawFile();
    EXPECT_TRUE(std::filesystem::exists(panel.restoredFile())) << panel.restoredFile();
    EXPECT_EQ(std::filesystem::path(panel.rawFile()).parent_path().string(), dir.File("takes"));
    EXPECT_EQ(panel.rawFile().substr(panel.rawFile().size() - 8), "-raw.wav");
    EXPECT_EQ(panel.restoredFile().substr(0, panel.restoredFile().size() - 13),
              panel.rawFile().substr(0, panel.rawFile().size() - 8));

    Play(100); // 100 periods of 1024 pairs: 2.3 s
    EXPECT_TRUE(panel.Stop());
    EXPECT_EQ(panel.stateText(), "stopped");
    EXPECT_TRUE(logic.live());
    EXPECT_TRUE(panel.canRecord());
    EXPECT_EQ(panel.elapsedText(), "00:00:02");
    const formats::WavReadResult raw = formats::ReadWavFile(panel.rawFile());
    const formats::WavReadResult restored = formats::ReadWavFile(panel.restoredFile());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(restored.ok());
    EXPECT_EQ(raw.audio.channels, 2);
    EXPECT_EQ(restored.audio.sampleRate, 44100u);
    EXPECT_GT(restored.audio.samples.size(), 2u * 44100 * 2);
    Play(10);
    EXPECT_EQ(panel.elapsedText(), "00:00:02") << "the stopped recording's length stays shown";
    logic.StopLive();
}

// Record, stop, record again within the same second: the second take gets names of its own and
// the first is kept whole.
TEST(RecordingNames, ATakenNameIsNeverReplaced) {
    test::TempDir dir;
    const std::time_t start = 1700000000;
    const auto first = RecordingNames(dir.path(), start, RecordingFormat::Wav);
    dir.Write(std::filesystem::path(first.first).filename().string(), "the first take");
    const auto second = RecordingNames(dir.path(), start, RecordingFormat::Wav);
    EXPECT_NE(second.first, first.first);
    EXPECT_NE(second.second, first.second);
    EXPECT_EQ(second.first.substr(second.first.size() - 10), "-2-raw.wav") << second.first;
    EXPECT_EQ(second.second.substr(second.second.size() - 15), "-2-restored.wav") << second.second;
    dir.Write(std::filesystem::path(second.second).filename().string(), "only the restored one");
    const auto third = RecordingNames(dir.path(), start, RecordingFormat::Wav);
    EXPECT_EQ(third.first.substr(third.first.size() - 10), "-3-raw.wav") << third.first;
}

TEST_F(RecordingPanelLogicTest, AFolderThatCannotBeMadeRecordsNothing) {
    dir.Write("plain", "a file, not a folder");
    session.settings().recordFolder = dir.File("plain/takes");
    ASSERT_TRUE(GoLive());
    std::string error;
    EXPECT_FALSE(panel.Record(dir.File("music"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(panel.state(), RecordingState::Ready);
    EXPECT_TRUE(panel.canRecord());
    EXPECT_TRUE(panel.rawFile().empty());
    logic.StopLive();
}

// The status line: the delay of the live ring (three periods of 1024 pairs and the input's
// period at 44100 Hz), and what the ticks reported, counted.
TEST_F(RecordingPanelLogicTest, StatusCountsOverflowsOverloadsAndAFailedRecording) {
    ASSERT_TRUE(GoLive());
    std::string error;
    ASSERT_TRUE(panel.Record(dir.File("music"), error)) << error;
    LiveTick overflow;
    overflow.bufferOverflow = true;
    LiveTick both = overflow;
    both.cpuOverload = true;
    panel.Follow(overflow);
    panel.Follow(both);
    panel.Follow(LiveTick{});
    EXPECT_EQ(panel.statusText(),
              "in-out delay 92.9 ms, drift corrections 0, short blocks 0, overflows 2, overloads 1");
    LiveTick diskFull;
    diskFull.recordingStopped = true;
    diskFull.messageCode = CodeOf(MessageCode::WriteError);
    panel.Follow(diskFull);
    EXPECT_EQ(panel.state(), RecordingState::Failed);
    EXPECT_EQ(panel.stateText(), "stopped: write error");
    EXPECT_FALSE(panel.canStop());
    logic.StopLive();
}

} // namespace
} // namespace lumisett::host
