// The de-noiser's processing state: frames, profile kinds, fingerprints and saved profiles.

#include "plugins/denoise/core/adaptive_rule.h"
#include "plugins/denoise/core/denoiser.h"
#include "plugins/denoise/core/profile_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace lumisett::denoise {
namespace {

constexpr int kN = 4096;

// A spectrum frame of `bins` per channel: every magnitude `level`, every gain 1/bins.
std::vector<float> Frame(int bins, float left, float right) {
    std::vector<float> frame(4 * static_cast<std::size_t>(bins));
    const auto b = static_cast<std::size_t>(bins);
    std::fill_n(frame.begin(), b, left);
    std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(b), b, 1.0f / static_cast<float>(bins));
    std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(2 * b), b, right);
    std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(3 * b), b, 1.0f / static_cast<float>(bins));
    return frame;
}

class DenoiserTest : public testing::Test {
protected:
    // T = 1, R = 0: a white-profile bin of magnitude 16.384 has v = 0.25 and keeps half.
    DenoiserTest() { EXPECT_TRUE(d_.Init(kN, 1.0, 0.0f)); }

    std::vector<float> Run(int bins, float left, float right, int mode = 3) {
        auto frame = Frame(bins, left, right);
        d_.Process(44100, mode, bins, frame.data());
        return frame;
    }

    Denoiser d_;
};

TEST_F(DenoiserTest, ModesChooseTheChannelsAndModeZeroMarksLevelsStale) {
    struct Case {
        int mode;
        bool left;
        bool right;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{3, true, true}}) {
        const auto frame = Run(1024, 16.384f, 16.384f, c.mode);
        EXPECT_FLOAT_EQ(frame[10], c.left ? 8.192f : 16.384f) << c.mode;
        EXPECT_FLOAT_EQ(frame[2048 + 10], c.right ? 8.192f : 16.384f) << c.mode;
        EXPECT_EQ(d_.levelsValid(), c.mode != 0);
        EXPECT_TRUE(d_.running());
    }
}

TEST_F(DenoiserTest, MoreBinsThanTheProfileLengthLeaveTheFrameAlone) {
    Denoiser small;
    ASSERT_TRUE(small.Init(256, 1.0, 0.0f));
    auto frame = Frame(512, 1.0f, 1.0f);
    const auto before = frame;
    small.Process(44100, 3, 512, frame.data());
    EXPECT_EQ(frame, before);
    EXPECT_FALSE(small.levelsValid());
}

TEST_F(DenoiserTest, AnFftSizeChangeRebuildsBothTablesBeforeItsFirstFrame) {
    ASSERT_TRUE(d_.SelectProfile(kPink));
    Run(1024, 1000.0f, 1000.0f);
    const float* table = d_.noiseTable();
    const float firstAt1024 = table[1];
    const auto frame = Run(256, 1000.0f, 1000.0f);
    EXPECT_EQ(d_.noiseTable(), table);
    std::array<std::int32_t, kBandCount> edges{};
    BuildBandEdges(44100, 256, edges);
    EXPECT_TRUE(std::equal(edges.begin(), edges.end(), d_.bandEdges().begin()));
    // Bin 1 of 256 averages profile entries 16..31: a lower noise level than entries 2..3.
    std::vector<float> profile(2 * kN);
    LoadPinkProfile(profile);
    std::vector<float> expected(2 * 256);
    BuildNoiseTable(profile, 256, expected);
    EXPECT_FLOAT_EQ(table[1], expected[1]);
    EXPECT_FLOAT_EQ(table[256 + 255], expected[256 + 255]);
    EXPECT_NE(table[1], firstAt1024);
}

TEST_F(DenoiserTest, GetNoiseTabAddressesStayAcrossBinCountsAndProfiles) {
    float* table = d_.noiseTable();
    double* t = d_.thresholdAddress();
    Run(1024, 1.0f, 1.0f);
    d_.SelectProfile(kPink);
    Run(128, 1.0f, 1.0f);
    d_.SetThreshold(0.5);
    EXPECT_EQ(d_.noiseTable(), table);
    EXPECT_EQ(d_.thresholdAddress(), t);
    EXPECT_EQ(*t, 0.5);
}

TEST_F(DenoiserTest, ARecordingWithoutFramesKeepsTheKindAndReloadsItsProfile) {
    d_.SelectProfile(kPink);
    Run(1024, 1.0f, 1.0f);
    const std::vector<float> before(d_.noiseTable(), d_.noiseTable() + 2048);
    d_.StartRecording();
    EXPECT_FALSE(d_.StopRecording());
    EXPECT_EQ(d_.profileKind(), kPink);
    EXPECT_FALSE(d_.userProfileAvailable());
    EXPECT_FALSE(d_.SelectProfile(kUser));
    Run(1024, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<float>(d_.noiseTable(), d_.noiseTable() + 2048), before);
}

TEST_F(DenoiserTest, AFingerprintLeavesTheAudioAloneThenBecomesTheUserProfile) {
    Run(1024, 1.0f, 1.0f);
    d_.StartRecording();
    for (float level : {100.0f, 300.0f}) {
        const auto frame = Run(1024, level, 2 * level);
        EXPECT_EQ(frame[5], level); // recording changes nothing
    }
    EXPECT_EQ(d_.recordedFrames(), 2);
    EXPECT_FLOAT_EQ(d_.noiseTable()[0], 1.0f / 200.0f); // the table follows the fingerprint
    EXPECT_TRUE(d_.StopRecording());
    EXPECT_EQ(d_.profileKind(), kUser);
    EXPECT_FALSE(d_.recording());
    // Mean noise 200 left, 400 right; T = 1 and R = 0: a bin at 50 keeps half.
    const auto frame = Run(1024, 50.0f, 100.0f);
    EXPECT_FLOAT_EQ(frame[7], 25.0f);
    EXPECT_FLOAT_EQ(frame[2048 + 7], 50.0f);
}

// While playing, the listener hears the frames the de-noiser had some frames ago: Record and
// Stop take the frames heard between the presses, never one from before the run.
TEST(HeardFingerprint, TakesTheFramesTheListenerHearsBetweenThePresses) {
    const struct {
        const char* what;
        int bins;
        int lag;        // the host's reckoning at Record
        int before;     // frames handed before Record (frame i has level i + 1)
        bool reopened;  // a new run starts before the last two of them
        int during;     // frames handed between Record and Stop
        int frames;     // frames the fingerprint holds
        float mean;     // their mean level
    } cases[] = {
        {"no lag: the frames in hand", 1024, 0, 6, false, 3, 3, 8.0f},
        {"the frames heard", 1024, 4, 6, false, 3, 3, 4.0f},
        {"none from before the first frame", 1024, 8, 6, false, 3, 1, 1.0f},
        {"none from the run before", 1024, 4, 6, true, 3, 1, 5.0f},
        {"beyond the memory: the oldest kept", 4096, 1000, 130, false, 1, 1, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Denoiser d;
        ASSERT_TRUE(d.Init(kN, 1.0, 0.0f));
        d.SetListenerLag(c.lag);
        int index = 0;
        const auto hand = [&](int count) {
            for (int i = 0; i < count; ++i, ++index) {
                const float level = static_cast<float>(index + 1);
                auto frame = Frame(c.bins, level, 2 * level);
                d.Process(44100, 3, c.bins, frame.data());
            }
        };
        hand(c.reopened ? c.before - 2 : c.before);
        if (c.reopened) {
            d.Open();
            hand(2);
        }
        d.StartRecording();
        d.SetListenerLag(0); // a later reckoning leaves the running recording alone
        hand(c.during);
        EXPECT_EQ(d.recordedFrames(), c.frames);
        ASSERT_TRUE(d.StopRecording());
        const auto profile = d.UserProfile();
        EXPECT_FLOAT_EQ(profile[0], c.mean);
        EXPECT_FLOAT_EQ(profile[kN], 2 * c.mean);
    }
}

TEST_F(DenoiserTest, ASavedProfileLoadsBackAtAnotherProfileLength) {
    Run(1024, 1.0f, 1.0f);
    d_.StartRecording();
    std::vector<float> frame = Frame(1024, 0.0f, 0.0f);
    for (int i = 0; i < 1024; ++i) {
        frame[static_cast<std::size_t>(i)] = static_cast<float>(i + 1); // a sloped noise
        frame[2048 + static_cast<std::size_t>(i)] = 10.0f;
    }
    d_.Process(44100, 3, 1024, frame.data());
    ASSERT_TRUE(d_.StopRecording());
    ProfileOrigin origin;
    SavedProfile saved{.origin = {}, .values = d_.UserProfile(&origin)};
    saved.origin = origin;
    EXPECT_EQ(origin.rate, 44100);
    EXPECT_EQ(origin.bins, 1024);
    test::TempDir dir;
    ASSERT_TRUE(SaveProfileFile(dir.File("hiss.lnp"), saved));

    Denoiser other;
    ASSERT_TRUE(other.Init(2048, 1.0, 0.0f));
    const auto loaded = LoadProfileFile(dir.File("hiss.lnp"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->origin.bins, 1024);
    ASSERT_TRUE(other.LoadUserProfile(loaded->values, loaded->origin));
    EXPECT_EQ(other.profileKind(), kUser);
    // Both state now hold the same noise per bin of 1024: the same frame comes out the same.
    const auto noisy = Frame(1024, 300.0f, 4.0f);
    auto a = noisy;
    auto b = noisy;
    d_.Process(44100, 3, 1024, a.data());
    other.Process(44100, 3, 1024, b.data());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_FLOAT_EQ(a[i], b[i]) << i;
    }
}

TEST(ProfileFile, RefusesDamagedAndForeignFilesAsAWhole) {
    SavedProfile good{.origin = {48000, 512}, .values = std::vector<float>(8, 2.0f)};
    const auto bytes = EncodeProfile(good);
    ASSERT_TRUE(DecodeProfile(bytes));
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    auto magic = bytes;
    magic[0] = 'X';
    auto version = bytes;
    version[4] = 2;
    auto negative = bytes;
    negative[kProfileHeaderSize + 3] = 0xC0; // -2.0f
    auto length = bytes;
    length[8] = 5;
    for (const auto& bad : {cut, magic, version, negative, length, std::vector<std::uint8_t>{}}) {
        EXPECT_FALSE(DecodeProfile(bad));
    }
}

// Profiles switch, recordings start and stop while another thread processes frames: every
// frame comes out exactly as under one whole table (white, pink, or untouched while a
// recording runs), and ThreadSanitizer sees no race.
TEST(DenoiserThreads, ProfileSwitchesAppearWholeToTheFrames) {
    std::vector<std::vector<float>> whole;
    for (int kind : {kWhite, kPink}) {
        Denoiser reference;
        ASSERT_TRUE(reference.Init(kN, 1.0, 0.0f));
        reference.SelectProfile(kind);
        auto frame = Frame(1024, 16.0f, 16.0f);
        reference.Process(44100, 1, 1024, frame.data());
        whole.push_back(frame);
    }
    whole.push_back(Frame(1024, 16.0f, 16.0f)); // recording, or the flat user profile

    Denoiser d;
    ASSERT_TRUE(d.Init(kN, 1.0, 0.0f));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> frames{0};
    std::thread audio([&] {
        while (!stop.load()) {
            auto frame = Frame(1024, 16.0f, 16.0f);
            d.Process(44100, 1, 1024, frame.data());
            if (std::find(whole.begin(), whole.end(), frame) == whole.end()) {
                torn.fetch_add(1);
            }
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200; ++round) {
        d.SelectProfile(round % 2 == 0 ? kPink : kWhite);
        if (round % 40 == 0) {
            d.StartRecording();
            std::this_thread::yield();
            d.StopRecording();
        }
        std::this_thread::yield();
    }
    while (frames.load() < 50) {
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(torn.load(), 0);
}

// A frame of Rayleigh magnitudes (the magnitudes of complex Gaussian noise) of mean `left` and
// `right` in every bin, gains 1/bins.
std::vector<float> NoiseFrame(int bins, float left, float right, std::mt19937& random) {
    auto frame = Frame(bins, left, right);
    const auto b = static_cast<std::size_t>(bins);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // A Rayleigh magnitude of mean m has components of deviation m·sqrt(2/pi).
    constexpr float kDeviationPerMean = 0.79788456f;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < b; ++i) {
            float& m = frame[c * 2 * b + i];
            m *= kDeviationPerMean * std::hypot(normal(random), normal(random));
        }
    }
    return frame;
}

// The auto profile finds the noise in the frames themselves: after a few windows of noise the
// table holds its reciprocal mean magnitude, as a fingerprint of it would; the adaptive method
// then reads the same table in its own scale. The tracked floor scatters a little from bin to
// bin and moves a little from frame to frame, so both are read as the mean in dB over 32 bins:
// measured over four seeds, the table lies within 0.72 dB of the noise (single bins 0.75 dB)
// and the scale within 0.25 dB (single bins 0.31 dB); the kinds' scales lie 2 dB and more apart.
TEST_F(DenoiserTest, TheAutoProfileFindsTheNoiseAndTheAdaptiveMethodReadsItScaled) {
    constexpr int kBins = 1024;
    constexpr float kLeft = 2.0f;
    constexpr float kRight = 0.25f;
    std::mt19937 random(8128);
    ASSERT_TRUE(d_.SelectProfile(kAuto));
    for (int frame = 0; frame < 200; ++frame) {
        auto noisy = NoiseFrame(kBins, kLeft, kRight, random);
        d_.Process(44100, 3, kBins, noisy.data());
    }
    const float* table = d_.noiseTable();
    // The mean of 20·log10(values[first + k]·scale) over 32 entries.
    const auto meanDecibels = [](const float* values, std::size_t first, double scale) {
        double sum = 0.0;
        for (std::size_t k = first; k < first + 32; ++k) {
            sum += 20.0 * std::log10(values[k] * scale);
        }
        return sum / 32.0;
    };
    const std::array<std::size_t, 4> probes{2, 100, 500, 990};
    for (std::size_t first : probes) {
        EXPECT_NEAR(meanDecibels(table, first, kLeft), 0.0, 1.0) << "left from bin " << first;
        EXPECT_NEAR(meanDecibels(table, kBins + first, kRight), 0.0, 1.0) << "right from bin " << first;
    }
    std::vector<float> classic(table, table + 2 * kBins);

    ASSERT_TRUE(d_.SetMethod(kAdaptive));
    auto noisy = NoiseFrame(kBins, kLeft, kRight, random);
    d_.Process(44100, 3, kBins, noisy.data());
    EXPECT_EQ(d_.noiseTable(), table);
    const double scale = AdaptiveTableScale(kAuto) * AdaptiveThresholdFactor(d_.threshold());
    std::vector<float> ratio(2 * kBins);
    for (std::size_t k = 0; k < ratio.size(); ++k) {
        ratio[k] = table[k] / classic[k];
    }
    for (std::size_t first : probes) {
        for (std::size_t start : {first, kBins + first}) {
            EXPECT_NEAR(meanDecibels(ratio.data(), start, 1.0 / scale), 0.0, 0.5) << "from entry " << start;
        }
    }
}

// Methods and profiles (the auto one among them) switch, the threshold following each one's
// default, and a fingerprint is taken now and then, while another thread processes frames of
// noise at two bin counts: every magnitude and gain that comes out is a finite, non-negative
// number, and ThreadSanitizer sees no race.
TEST(DenoiserThreads, MethodSwitchesKeepEveryFrameSound) {
    Denoiser d;
    ASSERT_TRUE(d.Init(kN, 1.0, 0.8f));
    d.SetThresholdFollowsDefault(true);
    std::atomic<bool> stop{false};
    std::atomic<int> unsound{0};
    std::atomic<int> frames{0};
    std::thread audio([&] {
        std::mt19937 random(99);
        for (int n = 0; !stop.load(); ++n) {
            const int bins = (n / 37) % 2 == 0 ? 1024 : 512;
            auto frame = NoiseFrame(bins, 3.0f, 0.5f, random);
            d.Process(44100, 3, bins, frame.data());
            for (float value : frame) {
                if (!std::isfinite(value) || value < 0.0f) {
                    unsound.fetch_add(1);
                    break;
                }
            }
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    });
    constexpr std::array<std::int32_t, 3> kinds{kWhite, kPink, kAuto};
    for (int round = 0; round < 300; ++round) {
        EXPECT_TRUE(d.SetMethod(round % 2 == 0 ? kAdaptive : kClassic));
        EXPECT_TRUE(d.SelectProfile(kinds[static_cast<std::size_t>(round / 2) % kinds.size()]));
        if (round % 50 == 25) {
            d.StartRecording();
            std::this_thread::yield();
            d.StopRecording();
        }
        // At least one frame between rounds, so every setting meets frames.
        const int seen = frames.load();
        while (frames.load() == seen) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(unsound.load(), 0);
}

} // namespace
} // namespace lumisett::denoise
