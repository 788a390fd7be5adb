// The installer's background music: what the worker hands the device (through a device the test
// steps by hand), and the whole tune through the decoder library and the null device.

#include "decoder/ulx3_api.h"
#include "platform/audio/null_output_device.h"
#include "platform/dynamic_library.h"
#include "setup/music/music_player.h"
#include "setup/music/setup_music.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace lumisett::setup {
namespace {

using namespace std::chrono_literals;

const std::string kProgramDir = LUMISETT_PROGRAM_DIR;
const std::string kSetupTune = kProgramDir + "setup.ulx";
const std::string kConformance = LUMISETT_TEST_DATA_DIR "mp3-conformance/";

// The decoder library of the build, bound as setup binds it.
struct Decoder {
    std::unique_ptr<platform::DynamicLibrary> library = platform::DynamicLibrary::Open(kProgramDir + "ulx3.so");
    InitUlxFn init = library ? library->Function<InitUlxFn>("InitUlx") : nullptr;
    UlxFn decode = library ? library->Function<UlxFn>("Ulx") : nullptr;
    ExitUlxFn exit = library ? library->Function<ExitUlxFn>("ExitUlx") : nullptr;

    // The whole stream as 16-bit stereo pairs (a mono stream on both channels).
    std::vector<int16_t> DecodeAll(const std::string& path) const {
        StreamInfo* info = nullptr;
        EXPECT_EQ(init(path.c_str(), &info), ULX3_OK);
        std::vector<int16_t> pairs;
        std::vector<int16_t> frame(2 * 1152, 0);
        int32_t result = ULX3_OK;
        while (result == ULX3_OK) {
            std::fill(frame.begin(), frame.end(), int16_t{0});
            result = decode(frame.data());
            for (int i = 0; i < info->samplesPerFrame; ++i) {
                const int16_t left = frame[static_cast<std::size_t>(i * info->channels)];
                const int16_t right = frame[static_cast<std::size_t>(i * info->channels + info->channels - 1)];
                pairs.push_back(left);
                pairs.push_back(right);
            }
        }
        exit();
        return pairs;
    }
};

// Steps a manual null device until the player has played everything (bounded), collecting
// what the device played.
void PlayThrough(MusicPlayer& player, platform::NullOutputDevice& device) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!player.Played() && std::chrono::steady_clock::now() < deadline) {
        if (!device.PlayOnePeriod()) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

struct StreamCase {
    const char* name;
    std::string path;
    std::size_t truncateTo; // 0: the whole file
};

class MusicPlayerTest : public testing::TestWithParam<StreamCase> {
protected:
    test::TempDir dir;
    Decoder decoder;

    std::string StreamFile() const {
        const StreamCase& c = GetParam();
        std::ifstream in(c.path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (c.truncateTo != 0 && bytes.size() > c.truncateTo) {
            bytes.resize(c.truncateTo);
        }
        dir.Write("stream.ulx", bytes);
        return dir.File("stream.ulx");
    }
};

// Every frame of the stream reaches the device, in order, on both channels, and the buffer the
// stream ends in is played too with silence after the last frame.
TEST_P(MusicPlayerTest, TheDevicePlaysTheWholeStreamThenSilence) {
    ASSERT_NE(decoder.exit, nullptr);
    const std::string path = StreamFile();
    const std::vector<int16_t> expected = decoder.DecodeAll(path);
    ASSERT_FALSE(expected.empty());

    StreamInfo* info = nullptr;
    ASSERT_EQ(decoder.init(path.c_str(), &info), ULX3_OK);
    std::vector<int16_t> played;
    platform::NullOutputDevice device(platform::NullPacing::Manual);
    device.SetPlayedTap([&](const int16_t* pairs, int32_t count) { played.insert(played.end(), pairs, pairs + 2 * count); });
    {
        MusicPlayer player(decoder.decode, *info, device);
        ASSERT_TRUE(player.Start());
        PlayThrough(player, device);
        EXPECT_TRUE(player.Played());
        EXPECT_EQ(player.freeBuffers(), kMusicBuffers);
    }
    decoder.exit();

    const std::size_t bufferSamples = 2u * kFramesPerMusicBuffer * static_cast<std::size_t>(info->samplesPerFrame);
    ASSERT_EQ(played.size() % bufferSamples, 0u);
    ASSERT_GE(played.size(), expected.size());
    EXPECT_LT(played.size() - expected.size(), bufferSamples);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(expected.size()), played.end(),
                            [](int16_t sample) { return sample == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MusicPlayerTest,
    testing::Values(StreamCase{"SetupTune", kSetupTune, 0},
                    // Shorter than the 10 buffers the worker fills before the device starts.
                    StreamCase{"ShorterThanThePrefill", kSetupTune, 9000},
                    StreamCase{"MonoMpeg1", kConformance + "l3-si.bit", 0},
                    StreamCase{"MonoMpeg2HalfFrames", kConformance + "M2L3_compl24.bit", 0}),
    [](const testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.name); });

// Stopping while the worker waits for a free buffer ends it without the device playing on.
TEST(MusicPlayer, StopEndsAWorkerThatWaitsForTheDevice) {
    Decoder decoder;
    ASSERT_NE(decoder.exit, nullptr);
    StreamInfo* info = nullptr;
    ASSERT_EQ(decoder.init(kSetupTune.c_str(), &info), ULX3_OK);
    platform::NullOutputDevice device(platform::NullPacing::Manual);
    MusicPlayer player(decoder.decode, *info, device);
    ASSERT_TRUE(player.Start());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (device.QueuedBuffers() < kMusicBuffers && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(device.QueuedBuffers(), kMusicBuffers); // the worker fills all ten first
    EXPECT_EQ(player.freeBuffers(), 0);
    // A device that hands nothing back never lets the wait for the end succeed; it gives up.
    EXPECT_FALSE(player.WaitUntilPlayed(std::chrono::steady_clock::now() + 50ms));
    player.Stop();
    EXPECT_FALSE(player.Played());
    EXPECT_FALSE(device.PlayOnePeriod()); // closed
    decoder.exit();
}

TEST(MusicPlayer, RefusesStreamsItCannotPlay) {
    const StreamInfo good{1, 3, 2, 0, 128, 44100, 16, 1152, 44100};
    EXPECT_TRUE(MusicPlayer::Playable(good));
    const std::function<void(StreamInfo&)> spoil[] = {
        [](StreamInfo& i) { i.channels = 3; },      [](StreamInfo& i) { i.channels = 0; },
        [](StreamInfo& i) { i.samplesPerFrame = 0; }, [](StreamInfo& i) { i.samplesPerFrame = 4096; },
        [](StreamInfo& i) { i.sampleRate = 0; },    [](StreamInfo& i) { i.sampleRate = 1'000'000; },
    };
    platform::NullOutputDevice device(platform::NullPacing::Manual);
    for (const auto& change : spoil) {
        StreamInfo bad = good;
        change(bad);
        EXPECT_FALSE(MusicPlayer::Playable(bad));
        MusicPlayer player([](int16_t*) -> int32_t { return ULX3_END; }, bad, device);
        EXPECT_FALSE(player.Start());
    }
}

// The tune plays to its end through the library in the setup folder and the null device, which
// plays in real time; Finish returns once it has been heard.
TEST(SetupMusic, PlaysTheSetupTuneToItsEnd) {
    SetupMusic music;
    ASSERT_TRUE(music.Start(kProgramDir, "null"));
    EXPECT_TRUE(music.playing());
    SetupMusic second; // the decoder holds one stream: a second player stays silent
    EXPECT_FALSE(second.Start(kProgramDir, "null"));
    music.Finish();
    EXPECT_FALSE(music.playing());
}

// Finished, the stream is free for the next player; the destructor finishes a player that was
// not finished (here a tune of a few frames).
TEST(SetupMusic, AFinishedPlayerLeavesTheStreamToTheNext) {
    test::TempDir setupFolder;
    setupFolder.CopyIn(kProgramDir + "ulx3.so", "ulx3.so");
    std::ifstream in(kSetupTune, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    bytes.resize(std::min<std::size_t>(bytes.size(), 9000));
    setupFolder.Write("setup.ulx", bytes);
    for (int round = 0; round < 2; ++round) {
        SetupMusic music;
        EXPECT_TRUE(music.Start(setupFolder.path(), "null"));
    }
}

// Any missing piece means no music, and no message.
TEST(SetupMusic, AMissingPieceMeansNoMusic) {
    enum class Tune { None, Setup, Text };
    struct Case {
        const char* what;
        bool library;
        Tune tune;
        const char* device;
    };
    const std::string tuneBytes = [] {
        std::ifstream in(kSetupTune, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    }();
    const Case cases[] = {
        {"no library", false, Tune::Setup, "null"},
        {"no music file", true, Tune::None, "null"},
        {"not a Layer III file", true, Tune::Text, "null"},
        {"no such device", true, Tune::Setup, "lumisett-no-such-pcm"},
        {"no device name", true, Tune::Setup, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir setupFolder;
        if (c.library) {
            setupFolder.CopyIn(kProgramDir + "ulx3.so", "ulx3.so");
        }
        if (c.tune != Tune::None) {
            setupFolder.Write("setup.ulx", c.tune == Tune::Setup ? tuneBytes : "plain text, no frames at all");
        }
        SetupMusic music;
        EXPECT_FALSE(music.Start(setupFolder.path(), c.device));
        EXPECT_FALSE(music.playing());
        music.Finish();
    }
}

TEST(SetupMusic, TheDeviceComesFromTheEnvironment) {
    const char* saved = std::getenv("LUMISETT_SETUP_DEVICE");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("LUMISETT_SETUP_DEVICE", "null", 1);
    EXPECT_EQ(SetupMusicDevice(), "null");
    unsetenv("LUMISETT_SETUP_DEVICE");
    EXPECT_EQ(SetupMusicDevice(), "default");
    if (saved != nullptr) {
        setenv("LUMISETT_SETUP_DEVICE", restore.c_str(), 1);
    }
}

} // namespace
} // namespace lumisett::setup
