// Live input to output end to end, headless, on the null output at real time: a file played as
// the input comes out as the render of the same chain gives it (after the chain's delay), the
// raw recording is the input itself, and an input that cannot be opened or breaks off ends the
// run with the input device's message. ALSA capture is tested through a private configuration
// whose file plug-in reads a file as its input.

#include "host/headless/live_run.h"
#include "host/headless/renderer.h"
#include "host/live/file_input_device.h"
#include "host/settings/message_codes.h"
#include "formats/wav_file.h"
#include "platform/audio/alsa_input_device.h"
#include "platform/audio/null_input_device.h"
#include "platform/audio/null_output_device.h"
#include "tests/support/private_alsa_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

namespace lumisett::host {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPeriod = 2048; // a block the render also takes, for the comparison
constexpr int32_t kSourcePairs = 30000;

// Music-like: two tones, a little noise and a click now and then, for the default chain.
std::vector<int16_t> Source() {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < kSourcePairs; ++i) {
        const double click = i % 9000 == 4500 ? 15000 : 0;
        samples.push_back(static_cast<int16_t>(6000 * std::sin(i * 0.031) + noise(random) + click));
        samples.push_back(static_cast<int16_t>(5000 * std::sin(i * 0.047) + noise(random) - click));
    }
    return samples;
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    const formats::WavReadResult read = formats::ReadWavFile(path);
    EXPECT_TRUE(read.ok()) << path << ": " << read.error;
    return read.audio.samples;
}

class LiveSessionTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* plugin : {"declicker", "denoise"}) {
            for (const char* suffix : {".so", ".eff"}) {
                dir.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + plugin + suffix, std::string(plugin) + suffix);
            }
        }
        ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, kRate, Source()}));
    }

    RunOptions Options(RunCommand command, std::vector<std::string> words) {
        words.insert(words.end(), {"--chain", "declicker,denoise"});
        auto parsed = ParseRunOptions(command, words);
        EXPECT_TRUE(parsed.options) << parsed.error;
        return parsed.options.value_or(RunOptions{});
    }

    HostSettings Settings(const RunOptions& options) {
        HostSettings settings;
        settings.bufferPairs = kPeriod;
        // Under the sanitizers on a busy machine a late tick must not count as an overflow.
        settings.overflowWatch = 0;
        std::string error;
        return *ApplyRunOptions(settings, options, error);
    }

    // The render of the same chain with the same block, and its latency.
    std::vector<int16_t> Rendered(int32_t& latency) {
        HostSession session(dir.path(), "");
        session.Start();
        const RunOptions options =
            Options(RunCommand::Render, {dir.File("in.wav"), dir.File("ref.wav"), "--block", std::to_string(kPeriod)});
        const RenderResult result = RenderFile(session, Settings(options), options);
        EXPECT_TRUE(result.ok) << result.failure.text;
        latency = result.latency;
        session.Shutdown();
        return ReadSamples(dir.File("ref.wav"));
    }

    LiveRunResult Live(platform::InputDevice& input, std::vector<std::string> words) {
        HostSession session(dir.path(), "");
        session.Start();
        words.insert(words.end(), {"--period", std::to_string(kPeriod)});
        const RunOptions options = Options(RunCommand::Live, words);
        const HostSettings settings = Settings(options);
        std::string error;
        const auto config = LiveConfigFor(settings, options, kRate, error);
        EXPECT_TRUE(config) << error;
        platform::NullOutputDevice output(platform::NullPacing::RealTime);
        const LiveRunResult result =
            RunLive(session, settings, options, *config, input, output, platform::SystemClock(), interrupted);
        session.Shutdown();
        return result;
    }

    test::TempDir dir;
    std::atomic<bool> interrupted{false};
};

TEST_F(LiveSessionTest, AFileAsInputComesOutAsItsRenderAndIsRecordedAsItCame) {
    int32_t latency = 0;
    const std::vector<int16_t> rendered = Rendered(latency);
    FileInputDevice input(dir.File("in.wav"), nullptr, platform::InputPacing::Unpaced);
    const LiveRunResult result =
        Live(input, {"--record-raw", dir.File("raw.wav"), "--record", dir.File("restored.flac")});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_TRUE(result.inputEnded);
    EXPECT_EQ(result.droppedPairs + result.repeatedPairs + result.underruns, 0);

    EXPECT_EQ(ReadSamples(dir.File("raw.wav")), Source());
    // The restored recording, read through libsndfile's FLAC reader by the host's own source.
    FileInputDevice restoredFile(dir.File("restored.flac"), nullptr, platform::InputPacing::Unpaced);
    ASSERT_TRUE(restoredFile.Open({kRate, 1 << 20, 2})) << restoredFile.openError();
    std::vector<int16_t> restored(2 << 20);
    restored.resize(2 * static_cast<std::size_t>(std::max(0, restoredFile.Read(restored.data(), 1 << 20))));
    // The chain's delay comes first; then the render, pair for pair.
    ASSERT_GE(restored.size(), 2 * static_cast<std::size_t>(latency) + rendered.size());
    const std::vector<int16_t> heard(restored.begin() + 2 * latency,
                                     restored.begin() + 2 * latency + static_cast<std::ptrdiff_t>(rendered.size()));
    EXPECT_EQ(heard, rendered);
    EXPECT_EQ(result.restoredPairs, static_cast<int64_t>(restored.size() / 2));
}

// A recording is never written over the file played as the input, under any name: the session
// itself refuses it (the windows start recordings through it), and the input stays whole.
TEST_F(LiveSessionTest, ARecordingOverTheInputFileIsRefusedUnderAnyName) {
    const std::string before = dir.Read("in.wav");
    std::filesystem::create_hard_link(dir.File("in.wav"), dir.File("hard.wav"));
    std::filesystem::create_symlink("in.wav", dir.File("soft.wav"));
    for (const char* option : {"--record-raw", "--record"}) {
        for (const char* name : {"in.wav", "hard.wav", "soft.wav"}) {
            FileInputDevice input(dir.File("in.wav"), nullptr, platform::InputPacing::Unpaced);
            const LiveRunResult result = Live(input, {option, dir.File(name)});
            EXPECT_FALSE(result.ok) << option << " " << name;
            EXPECT_EQ(result.failure.code, CodeOf(MessageCode::OutputFileNotCreated));
            EXPECT_NE(result.failure.text.find(dir.File(name) + ": is the input file; the recording would destroy it"),
                      std::string::npos)
                << result.failure.text;
            EXPECT_EQ(dir.Read("in.wav"), before) << option << " " << name;
        }
    }
}

// Delivers a second of silence at real time, then breaks.
class BreakingInput final : public platform::InputDevice {
public:
    std::string name() const override { return "breaking"; }
    bool SupportsRate(int32_t rate) override { return inner_.SupportsRate(rate); }
    bool Open(const platform::InputStreamConfig& config) override { return inner_.Open(config); }
    std::string openError() const override { return {}; }
    int32_t Available() override { return read_ >= kRate ? platform::kInputFailed : inner_.Available(); }
    int32_t Read(int16_t* samples, int32_t pairs) override {
        if (read_ >= kRate) return platform::kInputFailed;
        const int32_t got = inner_.Read(samples, pairs);
        read_ += std::max(got, 0);
        return got;
    }
    int64_t overruns() const override { return 0; }
    void Close() override { inner_.Close(); }

private:
    platform::NullInputDevice inner_{platform::InputPacing::RealTime};
    int64_t read_ = 0;
};

TEST_F(LiveSessionTest, AnInputThatBreaksOffStopsWithTheInputMessageAndKeepsTheRecording) {
    BreakingInput input;
    const LiveRunResult result = Live(input, {"--record-raw", dir.File("raw.wav"), "--seconds", "30"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, CodeOf(MessageCode::InputDeviceNotOpened));
    EXPECT_NE(result.failure.text.find("breaking: the input device failed"), std::string::npos) << result.failure.text;
    EXPECT_LT(result.pairsPlayed, 10 * kRate);
    const std::vector<int16_t> raw = ReadSamples(dir.File("raw.wav"));
    EXPECT_GE(raw.size(), 2u * kRate - 2 * kPeriod);
    EXPECT_EQ(static_cast<int64_t>(raw.size() / 2), result.rawPairs);
}

TEST_F(LiveSessionTest, AnInputThatCannotBeOpenedGivesTheInputMessageAndNoRecording) {
    test::PrivateAlsaConfig alsa(dir);
    platform::AlsaInputDevice input("no_such_capture_device");
    const LiveRunResult result = Live(input, {"--record", dir.File("out.wav")});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.code, CodeOf(MessageCode::InputDeviceNotOpened));
    EXPECT_NE(result.failure.text.find("no_such_capture_device"), std::string::npos) << result.failure.text;
    EXPECT_FALSE(dir.Exists("out.wav"));
}

// ALSA's file plug-in reads its "infile" as what it records: a known input through the real
// capture path. It does not pace, so the output's clock alone sets the speed.
TEST_F(LiveSessionTest, AlsaCaptureGivesBothRecordings) {
    std::string raw;
    for (int16_t sample : Source()) {
        raw.push_back(static_cast<char>(sample & 0xff));
        raw.push_back(static_cast<char>((sample >> 8) & 0xff));
    }
    for (int copy = 0; copy < 3; ++copy) { // more than a second is read
        dir.Write("capture.raw", dir.Read("capture.raw") + raw);
    }
    test::PrivateAlsaConfig alsa(dir, "pcm.livein { type file slave.pcm \"null\" file \"/dev/null\" infile \"" +
                                          dir.File("capture.raw") + "\" format \"raw\" }\n");
    platform::AlsaInputDevice input("livein");
    const LiveRunResult result = Live(input, {"--record-raw", dir.File("raw.wav"), "--record", dir.File("out.wav"),
                                              "--seconds", "1"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    const std::vector<int16_t> recorded = ReadSamples(dir.File("raw.wav"));
    ASSERT_GE(recorded.size(), 2u * kRate / 2);
    const std::vector<int16_t> source = Source();
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_EQ(recorded[i], source[i % source.size()]) << "at sample " << i;
    }
    EXPECT_GE(ReadSamples(dir.File("out.wav")).size(), 2u * kRate / 2);
}

} // namespace
} // namespace lumisett::host
