// Headless playback end to end, at real time on short files: what reaches the device is the
// silent queue followed by exactly what the render of the same chain writes.

#include "host/headless/player.h"
#include "host/headless/renderer.h"
#include "host/settings/message_codes.h"
#include "formats/wav_file.h"
#include "platform/audio/alsa_output_device.h"
#include "platform/audio/null_output_device.h"
#include "tests/support/private_alsa_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace lumisett::host {
namespace {

constexpr int32_t kBlock = 2048;
// kBuffers also goes into the settings, so the player's silent queue is exactly kBuffers blocks
// long.
constexpr int32_t kBuffers = 4;
constexpr int32_t kSourcePairs = 11025; // a quarter of a second

class HeadlessPlayTest : public testing::Test {
protected:
    void SetUp() override {
        // The zeroline plug-in and its descriptor go into the session folder so that --chain
        // zeroline resolves to them.
        for (const char* file : {"zeroline.so", "zeroline.eff"}) {
            dir.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + file, file);
        }
        std::vector<int16_t> samples;
        for (int32_t i = 0; i < kSourcePairs; ++i) {
            // Sines with constant offsets of +3000 and -2000, peaking at 11000 and -8000, well
            // inside the int16 range.
            samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05) + 3000));
            samples.push_back(static_cast<int16_t>(6000 * std::sin(i * 0.031) - 2000));
        }
        ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, samples}));
    }

    // The words are parsed as on a command line: the input, then out.wav for Render only, then the
    // chain and block size, then the test's extra options.
    RunOptions Options(RunCommand command, std::vector<std::string> extra) {
        std::vector<std::string> words{dir.File("in.wav")};
        if (command == RunCommand::Render) words.push_back(dir.File("out.wav"));
        words.insert(words.end(), {"--chain", "zeroline", "--block", std::to_string(kBlock)});
        words.insert(words.end(), extra.begin(), extra.end());
        auto parsed = ParseRunOptions(command, words);
        EXPECT_TRUE(parsed.options) << parsed.error;
        return *parsed.options;
    }

    // overflowWatch is set to 0 for the reason given below, and the command-line options are
    // applied over these settings.
    HostSettings Settings(const RunOptions& options) {
        HostSettings settings;
        settings.bufferCount = kBuffers;
        // Under the sanitizers on a busy machine a late tick must not pause the plug-ins.
        settings.overflowWatch = 0;
        std::string error;
        return *ApplyRunOptions(settings, options, error);
    }

    // The render of the same chain, preceded by the device's silent queue.
    std::vector<int16_t> ExpectedDeviceOutput() {
        // A session of its own, so the render shares nothing with the later play except the files
        // in dir.
        HostSession session(dir.path(), "");
        session.Start();
        const RunOptions options = Options(RunCommand::Render, {});
        EXPECT_TRUE(RenderFile(session, Settings(options), options).ok);
        // kBuffers buffers of kBlock pairs with two samples each: 4 × 2048 × 2 = 16384 zero
        // samples, which the device plays before the first rendered block.
        std::vector<int16_t> expected(2 * kBuffers * kBlock, 0);
        const auto rendered = formats::ReadWavFile(dir.File("out.wav")).audio.samples;
        expected.insert(expected.end(), rendered.begin(), rendered.end());
        return expected;
    }

    PlayResult Play(platform::OutputDevice& device, std::vector<std::string> extra) {
        HostSession session(dir.path(), "");
        session.Start();
        const RunOptions options = Options(RunCommand::Play, extra);
        // Plays against the real system clock, so these tests take about as long as the audio.
        return PlayFile(session, Settings(options), options, device, platform::SystemClock());
    }

    test::TempDir dir;
};

TEST_F(HeadlessPlayTest, ThroughAlsaTheDeviceGetsTheChainsOutput) {
    const auto expected = ExpectedDeviceOutput();
    // Sets up a private ALSA configuration in dir so that what the device named default plays can
    // be read back with PlayedSamples.
    test::PrivateAlsaConfig alsa(dir);
    auto device = std::make_unique<platform::AlsaOutputDevice>("default");
    // The two tests cover both notification modes: by function here, by window on the null device.
    const PlayResult result = Play(*device, {"--notify", "function"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    // The device is destroyed before the read-back, so the read happens after the stream has been
    // closed.
    device.reset();
    auto played = alsa.PlayedSamples();
    ASSERT_GE(played.size(), expected.size());
    // The device may have played more after the last rendered block, so only the leading part is
    // compared.
    played.resize(expected.size());
    EXPECT_EQ(played, expected);
}

TEST_F(HeadlessPlayTest, OnTheNullDeviceItPlaysToTheEnd) {
    const auto expected = ExpectedDeviceOutput();
    platform::NullOutputDevice device(platform::NullPacing::RealTime);
    std::mutex mutex;
    std::vector<int16_t> played;
    // The tap runs on the device's own thread. The mutex orders its writes against the reads at
    // the end of the test.
    device.SetPlayedTap([&](const int16_t* pairs, int32_t count) {
        std::lock_guard<std::mutex> lock(mutex);
        played.insert(played.end(), pairs, pairs + 2 * count);
    });
    const PlayResult result = Play(device, {"--notify", "window"});
    // At least 4 × 2048 + 11025 = 19217 pairs: the silent queue plus the whole file.
    ASSERT_TRUE(result.ok) << result.failure.text;
    // The last audio was heard before playback ended.
    EXPECT_GE(result.pairsPlayed, kBuffers * kBlock + kSourcePairs);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(played.size(), expected.size());
    played.resize(expected.size());
    EXPECT_EQ(played, expected);
}

TEST_F(HeadlessPlayTest, AMissingFileIsReportedBeforeAnythingPlays) {
    platform::NullOutputDevice device(platform::NullPacing::Manual);
    // The input written by SetUp is deleted, and the manually paced device plays nothing by
    // itself, so the failure must come from opening the file.
    std::remove(dir.File("in.wav").c_str());
    const PlayResult result = Play(device, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, CodeOf(MessageCode::InputFileNotOpened));
}

} // namespace
} // namespace lumisett::host
