/*
 * Checks the main window's logic, which sits between a HostSession, the audio engine and an output
 * device. The free functions turn numbers into what the window shows: the load digits, peak texts,
 * meter targets, output device names, output file names and listener lag in frames. The fixtures
 * write one-second WAV files into a temporary folder. A NullOutputDevice with manual pacing plays
 * one period only when the test asks, and MainWindowLogic::Tick then reports what happened. One
 * test reopens a session to show that saved settings come back.
 */
#include "host/app/main_window_logic.h"
#include "host/chain/spectral_settings.h"
#include "formats/wav_file.h"
#include "platform/audio/null_output_device.h"
#include "tests/host/recorder_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace lumisett::host {
namespace {

// The load is shown as three digits of a hundredth each, with -1 for a blank. Leading zeros are
// blanked, but the last digit always shows, so 0.0 gives a lone 0. A load above 9.99 is held at
// 999.
TEST(LoadDisplay, ShowsBlanksForLeadingZeros) {
    EXPECT_EQ(LoadDisplayDigits(0.05), (LoadDigits{{-1, -1, 5}}));
    EXPECT_EQ(LoadDisplayDigits(0.25), (LoadDigits{{-1, 2, 5}}));
    EXPECT_EQ(LoadDisplayDigits(1.00), (LoadDigits{{1, 0, 0}}));
    EXPECT_EQ(LoadDisplayDigits(0.0), (LoadDigits{{-1, -1, 0}}));
    EXPECT_EQ(LoadDisplayDigits(12.0), (LoadDigits{{9, 9, 9}}));
}

// Runs only where the comma locale can be set. The point must survive it.
TEST(PeakReadouts, AreWrittenWithAPointUnderACommaLocale) {
    test::CommaLocale german;
    if (!german.active()) {
        GTEST_SKIP() << "no German locale on this machine";
    }
    // 16384 is half of full scale: 20·log10(0.5) ≈ −6.02 dB, rounded to one place. The leading
    // space takes the sign's width.
    EXPECT_EQ(PeakHoldText(16384), " -6.0");
    EXPECT_EQ(PeakHoldText(32768), " +0.0");
}

TEST(PeakReadouts, TextAndMeterTarget) {
    EXPECT_EQ(PeakHoldText(0), "-inf");
    EXPECT_EQ(PeakHoldText(32768), " +0.0");
    EXPECT_EQ(PeakHoldText(16384), " -6.0");
    // Full scale is 0 dB, 60 dB above the −60 dB floor. Scaled by 1/60, that is about 1.0.
    EXPECT_FLOAT_EQ(MeterTarget(32768), 60.0f * 0.016666666f);
    // 20·log10(10/32768) ≈ −70 dB, under the floor, so the target is 0.
    EXPECT_EQ(MeterTarget(10), 0.0f); // below −60 dB
}

// The settings' output device by its number when the settings name none; without any card the
// null device plays. (The device lists themselves: tests/platform/audio/device_catalog_test.cpp.)
TEST(OutputDevice, TheSettingsDeviceOrTheNullDeviceWithoutACard) {
    // Without a sound card the null device is opened, whatever number or name the settings hold.
    platform::DeviceTables noCard;
    noCard.outputs = {{"default", 0, false, "default"}, {"null *", 0b111111, true, "null"}};
    noCard.hasSoundCard = false;
    platform::DeviceTables cards;
    cards.outputs = {{"default", 0b110000, false, "default"}, {"USB Audio", 0b010000, false, "hw:CARD=USB,DEV=0"}};
    const struct {
        const platform::DeviceTables* devices;
        int number;
        const char* name;
        const char* opened;
    } cases[] = {
        {&noCard, 0, "", "null"}, {&noCard, 1, "", "null"}, {&noCard, 3, "hw:CARD=USB,DEV=0", "null"},
        {&cards, 0, "", "default"}, {&cards, 1, "", "hw:CARD=USB,DEV=0"}, {&cards, 2, "", "default"},
        {&cards, -1, "", "default"},
        // The name wins over the number, listed or not.
        {&cards, 0, "hw:CARD=USB,DEV=0", "hw:CARD=USB,DEV=0"}, {&cards, 1, "hw:CARD=Gone,DEV=0", "hw:CARD=Gone,DEV=0"},
    };
    // With cards, the number indexes the output list. Numbers outside it, such as 2 or −1, give
    // "default".
    for (const auto& c : cases) {
        HostSettings settings;
        settings.outputDevice = static_cast<int16_t>(c.number);
        settings.outputDeviceName = c.name;
        EXPECT_EQ(OutputDeviceName(*c.devices, settings), c.opened) << c.number << " " << c.name;
    }
}

// The filter's extension is added only when the last path part has no type. An existing type is
// kept even when it differs from the filter's or is upper case.
TEST(FileToFile, ANameWithoutATypeGetsTheFiltersOne) {
    const struct {
        const char* chosen;
        const char* extension;
        const char* written;
    } cases[] = {
        {"/music/take", ".wav", "/music/take.wav"},
        {"/music/take", ".flac", "/music/take.flac"},
        {"/music/take.cq", ".wav", "/music/take.cq"},
        {"/music/take.FLAC", ".wav", "/music/take.FLAC"},
        {"/music.d/take", ".wav", "/music.d/take.wav"}, // a dot in a folder is no type
        {"/music/.take", ".cq", "/music/.take.cq"},     // nor the dot of a hidden file
        {"take", ".wav", "take.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderOutputName(c.chosen, c.extension), c.written) << c.chosen;
    }
}

class MainWindowLogicTest : public testing::Test {
protected:
    // One second at 44100 Hz of the constant sample 1000 in every channel.
    void WriteWav(const std::string& name, int channels) {
        std::vector<int16_t> samples(static_cast<std::size_t>(channels) * 44100, 1000);
        ASSERT_TRUE(formats::WriteWavFile(dir.File(name), formats::WavAudio{channels, 44100, samples}));
    }

    test::TempDir dir;
    platform::NullOutputDevice device{platform::NullPacing::Manual};
};

TEST_F(MainWindowLogicTest, AOneChannelSourceKeepsTheModeAtMono) {
    WriteWav("mono.wav", 1);
    HostSession session(dir.path(), "");
    session.Start();
    MainWindowLogic logic(session, platform::SystemClock());
    // ChooseChannelMode returns the mode it actually set.
    EXPECT_EQ(logic.ChooseChannelMode(2), 2); // nothing loaded: any mode
    ASSERT_EQ(logic.StartFilePlayback(dir.File("mono.wav"), device), kEngineStarted);
    // Loading a one-channel source forces mode 1. After that, every request is answered with 1.
    EXPECT_EQ(logic.controls().channelMode.load(), 1);
    for (int mode : {0, 2, 3}) {
        EXPECT_EQ(logic.ChooseChannelMode(mode), 1);
    }
}

TEST_F(MainWindowLogicTest, TheCommandLineFileStartsOnTheFifthTickAndOnlyOnce) {
    WriteWav("in.wav", 2);
    HostSession session(dir.path(), dir.File("in.wav"));
    session.Start();
    MainWindowLogic logic(session, platform::SystemClock());
    // The first four ticks hold the file back.
    for (int tick = 1; tick <= 4; ++tick) {
        EXPECT_FALSE(logic.Tick().startCommandLineFile) << "tick " << tick;
    }
    EXPECT_TRUE(logic.Tick().startCommandLineFile);
    EXPECT_EQ(logic.TakeCommandLineFile(), dir.File("in.wav"));
    // Taking the file empties it, so later ticks and takes start nothing.
    EXPECT_EQ(logic.TakeCommandLineFile(), ""); // a second start asks for a file
    EXPECT_FALSE(logic.Tick().startCommandLineFile);
}

TEST_F(MainWindowLogicTest, PeakHoldFollowsTheMetersUntilReset) {
    WriteWav("in.wav", 2);
    HostSession session(dir.path(), "");
    session.Start();
    MainWindowLogic logic(session, platform::SystemClock());
    ASSERT_EQ(logic.StartFilePlayback(dir.File("in.wav"), device), kEngineStarted);
    // Eight periods are played so that audio at level 1000 has reached the meters before the tick
    // reads them.
    for (int i = 0; i < 8; ++i) device.PlayOnePeriod();
    TickResult result = logic.Tick();
    EXPECT_EQ(result.holdLeft, PeakHoldText(1000));
    logic.ResetPeakHolds();
    // Setting the engine's stop request makes the next Tick report that playback stopped.
    logic.engine().stopRequest() = true;
    result = logic.Tick();
    EXPECT_TRUE(result.playbackStopped);
    EXPECT_FALSE(logic.playing());
}

TEST_F(MainWindowLogicTest, ChoicesMadeInTheWindowsComeBackAtTheNextStart) {
    {
        HostSession session(dir.path(), "");
        session.Start();
        MainWindowLogic logic(session, platform::SystemClock());
        logic.ChooseChannelMode(1);
        SpectralSettingsControl spectral(session.settings(), logic.controls(), [](int32_t, float) {});
        spectral.ChooseTransformSize(4096);
        ASSERT_TRUE(session.SaveSettingsFile());
    }
    HostSession next(dir.path(), "");
    next.Start();
    MainWindowLogic logic(next, platform::SystemClock());
    EXPECT_EQ(logic.controls().channelMode.load(), 1);
    // A transform size of 4096 is stored as its half, 2048.
    EXPECT_EQ(next.settings().halfTransform, 2048);
}

TEST_F(MainWindowLogicTest, AFileThatCannotBePlayedGivesItsMessageCode) {
    HostSession session(dir.path(), "");
    session.Start();
    MainWindowLogic logic(session, platform::SystemClock());
    EXPECT_EQ(logic.StartFilePlayback(dir.File("absent.wav"), device), CodeOf(kSourceCannotOpen));
    EXPECT_FALSE(logic.playing());
}

// The pair count is divided by the hop and rounded to the nearest frame. 767/1536 ≈ 0.499 gives 0,
// 768/1536 = 0.5 gives 1, and 20480/1536 ≈ 13.3 gives 13. A zero hop or a negative count gives 0.
TEST(ListenerLag, PairsBehindMakeFramesToTheNearest) {
    EXPECT_EQ(ListenerLagFrames(0, 1536), 0);
    EXPECT_EQ(ListenerLagFrames(767, 1536), 0);
    EXPECT_EQ(ListenerLagFrames(768, 1536), 1);
    EXPECT_EQ(ListenerLagFrames(20480, 1536), 13);
    EXPECT_EQ(ListenerLagFrames(20480, 0), 0); // no stage, no frames
    EXPECT_EQ(ListenerLagFrames(-5, 1536), 0);
}

// A spectral plug-in that asks is told, at each tick, how many frames the listener is behind
// what it is handed: the device's queue, the stage's block and the delays after it, not those
// before it; and 0 once playback stopped.
class ListenerLagTest : public RecorderFixture {
protected:
    // The lags told since the last time (the blocks played meanwhile log their calls too).
    Calls TakeLags() {
        // Only the SetListenerLag calls are kept. Calls from the blocks played are dropped.
        Calls lags;
        for (const std::string& call : TakeCalls()) {
            if (call.find("SetListenerLag") != std::string::npos) lags.push_back(call);
        }
        return lags;
    }
};

TEST_F(ListenerLagTest, ASpectralPlugInLearnsHowFarTheListenerIsBehind) {
    // Three plug-ins: one before the spectral stage with 3000 pairs of latency, the spectral one,
    // and one after it with 5000.
    Install("before", "kind=0\nlatency=3000\n");
    Install("ahead", "kind=1\nspectral=1\n", "recorder_ahead");
    Install("after", "kind=2\nlatency=5000\n");
    std::vector<int16_t> samples(2 * 44100, 1000);
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, samples}));
    HostSession session(dir.path(), "");
    session.Start();
    const auto load = [&](int slot, const std::string& alias) {
        const auto& entries = session.registry().entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].baseName == alias) return session.slots().LoadIntoSlot(slot, static_cast<int>(i));
        }
        return false;
    };
    ASSERT_TRUE(load(0, "before"));
    ASSERT_TRUE(load(1, "ahead"));
    ASSERT_TRUE(load(2, "after"));
    MainWindowLogic logic(session, platform::SystemClock());
    platform::NullOutputDevice device{platform::NullPacing::Manual};
    ASSERT_EQ(logic.StartFilePlayback(dir.File("in.wav"), device), kEngineStarted);
    device.PlayOnePeriod();
    // Discards the calls logged while starting and playing the first period. The list then holds
    // only what this tick sends.
    TakeCalls();
    logic.Tick();
    const int64_t queued = logic.engine().pairsWritten() - logic.engine().pairsPlayed();
    // The listener lags by the device's queue, the engine's block and the later plug-in's 5000
    // pairs. The earlier plug-in's 3000 pairs are not counted.
    const int64_t behind = queued + logic.engine().blockPairs() + 5000;
    ASSERT_GT(logic.spectralStage().hop(), 0);
    const int32_t expected = ListenerLagFrames(behind, logic.spectralStage().hop());
    EXPECT_GT(expected, 0);
    EXPECT_EQ(TakeLags(), (Calls{"ahead SetListenerLag " + std::to_string(expected)}));

    // After playback stops, the spectral plug-in is told a lag of 0.
    logic.engine().stopRequest() = true;
    ASSERT_TRUE(logic.Tick().playbackStopped);
    EXPECT_EQ(TakeLags(), (Calls{"ahead SetListenerLag 0"}));
}

} // namespace
} // namespace lumisett::host
