// The auto profile's noise tracker: the minimum search finds a noise floor of known power and
// follows it down, music that fills the bins for long does not lift it, and the smoothing
// across bins keeps a floor while dropping a sustained note.

#include "plugins/denoise/core/noise_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lumisett::denoise {
namespace {

double Decibels(double powerRatio) {
    return 10.0 * std::log10(powerRatio);
}

// A tracker in memory of its own, fed with the magnitudes of complex Gaussian noise.
class TrackerTest : public testing::Test {
protected:
    static constexpr int kBins = 128;

    TrackerTest() : memory_(NoiseTracker::FloatsNeeded(kBins)) { tracker_.Attach(memory_.data(), kBins); }

    // One frame of noise of `power` in every bin.
    void Feed(float power) {
        std::normal_distribution<float> normal(0.0f, std::sqrt(0.5f * power));
        for (float& m : frame_) {
            m = std::hypot(normal(random_), normal(random_));
        }
        tracker_.Update(frame_.data());
    }

    // One frame of a steady tone of `power` in every bin, with noise of `noise` under it.
    void FeedSteady(float power, float noise) {
        std::normal_distribution<float> normal(0.0f, std::sqrt(0.5f * noise));
        for (float& m : frame_) {
            m = std::hypot(std::sqrt(power) + normal(random_), normal(random_));
        }
        tracker_.Update(frame_.data());
    }

    // Windows of two seconds, as the de-noiser's.
    static float FramesPerSecond(int window) { return static_cast<float>(window) / 2.0f; }

    // The estimate averaged over the bins.
    double MeanNoisePower() const {
        double sum = 0.0;
        for (int i = 0; i < kBins; ++i) {
            sum += tracker_.NoisePower(i);
        }
        return sum / kBins;
    }

    std::vector<float> memory_;
    NoiseTracker tracker_;
    std::vector<float> frame_ = std::vector<float>(kBins);
    std::mt19937 random_{4711};
};

// Four windows of steady noise: the mean estimate over the bins lies within 1 dB of the power
// (measured on Gaussian noise: within 0.5 dB; the ceiling from quieter passages holds the
// estimate's highest moments down a little).
TEST_F(TrackerTest, StationaryNoiseIsFoundAtItsPower) {
    for (int window : {16, 64, 256}) {
        SCOPED_TRACE(window);
        tracker_.Reset(kBins, window, FramesPerSecond(window));
        constexpr float kPower = 3.0f;
        for (int frame = 0; frame < 4 * window; ++frame) {
            Feed(kPower);
        }
        ASSERT_TRUE(tracker_.ready());
        EXPECT_NEAR(Decibels(MeanNoisePower() / kPower), 0.0, 1.0);
    }
}

// A fall of the floor shows at once in the minimum, but the minimum is scaled by a whole
// window's bias while it spans only the few frames since the fall: measured, 3.8 dB high after
// 10 frames and within 1.5 dB after about 20. A rise is what sustained music looks like, so
// it is followed only at the ceiling's pace: 10 dB up, three windows (six seconds) on, the
// estimate has risen by that pace and the ceiling's margin at most.
TEST_F(TrackerTest, FollowsAFallSoonAndARiseOnlyAtTheCeilingsPace) {
    constexpr int kWindow = 64;
    constexpr float kLow = 3.0f;
    constexpr float kHigh = 30.0f;
    tracker_.Reset(kBins, kWindow, FramesPerSecond(kWindow));
    for (int frame = 0; frame < 3 * kWindow; ++frame) {
        Feed(kHigh);
    }
    ASSERT_NEAR(Decibels(MeanNoisePower() / kHigh), 0.0, 1.5);

    int downAfter = -1;
    for (int frame = 1; frame <= kWindow; ++frame) {
        Feed(kLow);
        if (frame == 10) {
            EXPECT_LT(Decibels(MeanNoisePower() / kLow), 6.0); // 4 dB of the fall already gone
        }
        if (downAfter < 0 && std::abs(Decibels(MeanNoisePower() / kLow)) < 1.5) {
            downAfter = frame;
        }
    }
    EXPECT_GT(downAfter, 0);
    EXPECT_LE(downAfter, kWindow / 2);

    const double seconds = 3.0 * kWindow / FramesPerSecond(kWindow);
    const double allowed = NoiseTracker::kCeilingRiseDbPerSecond * seconds + 2.0;
    for (int frame = 0; frame < 3 * kWindow; ++frame) {
        Feed(kHigh);
    }
    EXPECT_LT(Decibels(MeanNoisePower() / kLow), allowed + 0.5);
}

// Music that fills every bin for five windows after a window of noise alone leaves the
// estimate at the noise: a steady wash 20 dB up (a held chord with reverb, whose minimum is
// its own level), and a dense part 20 dB up that varies as noise does and swells by 6 dB
// (a band). Without the ceiling from the quiet passage the estimate climbed onto both.
TEST_F(TrackerTest, MusicAfterAQuietPassageLeavesTheEstimateAtTheNoise) {
    constexpr int kWindow = 64;
    constexpr float kNoise = 3.0f;
    struct Music {
        const char* name;
        bool steady;
    };
    for (const Music music : {Music{"steady wash", true}, Music{"dense band", false}}) {
        SCOPED_TRACE(music.name);
        tracker_.Reset(kBins, kWindow, FramesPerSecond(kWindow));
        for (int frame = 0; frame < kWindow; ++frame) {
            Feed(kNoise);
        }
        for (int frame = 0; frame < 5 * kWindow; ++frame) {
            const float swell = 1.0f + 3.0f * static_cast<float>(frame % kWindow) / kWindow;
            const float level = 100.0f * kNoise * swell;
            if (music.steady) {
                FeedSteady(level, kNoise);
            } else {
                Feed(level + kNoise);
            }
        }
        EXPECT_LT(Decibels(MeanNoisePower() / kNoise), 3.0);
    }
}

// A lead-in of digital silence (zeros, then dither at -100 dBFS) is no quiet passage of the
// recording: the hiss that comes after it is found as after any start (within 1.8 dB five
// windows on: the presence-weighted estimate climbs slowly from 10 dB under the minimum). Had
// the silence counted, the ceiling would hold the estimate near nothing for minutes.
TEST_F(TrackerTest, ADigitalSilenceLeadInIsNoQuietPassage) {
    constexpr int kWindow = 64;
    constexpr float kNoise = 3.0f;
    tracker_.Reset(kBins, kWindow, FramesPerSecond(kWindow));
    for (int frame = 0; frame < kWindow; ++frame) {
        std::fill(frame_.begin(), frame_.end(), 0.0f);
        tracker_.Update(frame_.data());
    }
    for (int frame = 0; frame < kWindow; ++frame) {
        Feed(0.1f);
    }
    for (int frame = 0; frame < 5 * kWindow; ++frame) {
        Feed(kNoise);
    }
    EXPECT_NEAR(Decibels(MeanNoisePower() / kNoise), 0.0, 2.5);
}

// One frame of infinite magnitudes (a damaged block) is forgotten within a few windows: the
// estimate is back at the noise. Kept in the smoothed power, it would stay infinite for good
// (inf·0.7 + x is inf), and the auto profile's table would turn to NaN and stop all reduction.
TEST_F(TrackerTest, ForgetsAFrameOfInfiniteMagnitudes) {
    constexpr int kWindow = 64;
    tracker_.Reset(kBins, kWindow, FramesPerSecond(kWindow));
    for (int frame = 0; frame < kWindow; ++frame) {
        Feed(1.0f);
    }
    std::vector<float> damaged(kBins, std::numeric_limits<float>::infinity());
    tracker_.Update(damaged.data());
    for (int frame = 0; frame < 3 * kWindow; ++frame) {
        Feed(1.0f);
    }
    const double mean = MeanNoisePower();
    ASSERT_TRUE(std::isfinite(mean));
    EXPECT_NEAR(Decibels(mean), 0.0, 1.0);
}

// A floor of `bins` bins as it comes out of the smoothing across bins.
std::vector<float> Smoothed(const std::vector<float>& power) {
    std::vector<float> out(power.size());
    SmoothAcrossBins(static_cast<std::int32_t>(power.size()), power.data(), out.data());
    return out;
}

TEST(SmoothAcrossBins, KeepsAFlatFloorAndDropsANarrowPeak) {
    for (int bins : {512, 1024, 4096}) {
        SCOPED_TRACE(bins);
        const std::vector<float> flat(static_cast<std::size_t>(bins), 2.5f);
        for (float value : Smoothed(flat)) {
            ASSERT_NEAR(value, 2.5f, 2.5e-6f);
        }
        // A note's partial, 3 bins 20 dB up, wherever it falls between the sampled bins.
        for (int first : {bins / 3, bins / 3 + 1, bins / 2 + 3, bins - bins / 5}) {
            auto peaked = flat;
            for (int k = 0; k < 3; ++k) {
                peaked[static_cast<std::size_t>(first + k)] = 250.0f;
            }
            const auto out = Smoothed(peaked);
            for (int i = first - 4; i < first + 7; ++i) {
                ASSERT_NEAR(out[static_cast<std::size_t>(i)], 2.5f, 2.5e-6f) << "peak at " << first << " bin " << i;
            }
        }
    }
}

// A pink floor (power falling as 1/f) keeps its shape within 1 dB, down to the lowest bins,
// where the band's edge cuts the median's neighbourhood short (one that lay all above the bin
// brought bin 1 of 4096 out 9.4 dB low).
TEST(SmoothAcrossBins, KeepsASmoothlySlopingFloor) {
    for (int bins : {512, 1024, 4096}) {
        SCOPED_TRACE(bins);
        std::vector<float> pink(static_cast<std::size_t>(bins));
        for (int i = 0; i < bins; ++i) {
            pink[static_cast<std::size_t>(i)] = 100.0f / static_cast<float>(i + 1);
        }
        const auto out = Smoothed(pink);
        for (int i = 1; i < bins; ++i) {
            const auto k = static_cast<std::size_t>(i);
            ASSERT_NEAR(Decibels(out[k] / pink[k]), 0.0, 1.0) << "bin " << i;
        }
    }
}

} // namespace
} // namespace lumisett::denoise
