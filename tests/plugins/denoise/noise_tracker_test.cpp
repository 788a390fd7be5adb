// The auto profile's noise tracker: the minimum search follows a noise floor of known power
// up and down, and the smoothing across bins keeps a floor while dropping a sustained note.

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

// Two windows of steady noise: the mean estimate over the bins lies within 1 dB of the power
// (measured on Gaussian noise: within 0.05 dB).
TEST_F(TrackerTest, StationaryNoiseIsFoundAtItsPower) {
    for (int window : {16, 64, 256}) {
        SCOPED_TRACE(window);
        tracker_.Reset(kBins, window);
        constexpr float kPower = 3.0f;
        for (int frame = 0; frame < 2 * window; ++frame) {
            Feed(kPower);
        }
        ASSERT_TRUE(tracker_.ready());
        EXPECT_NEAR(Decibels(MeanNoisePower() / kPower), 0.0, 1.0);
    }
}

// The floor steps 10 dB up and back down. A rise shows in the minimum only once the last
// sub-window that saw the old floor leaves the window, and the presence-weighted estimate,
// which takes a 10 dB rise for something present, follows the minimum up from below: measured
// over four seeds, within 1.5 dB after 87 frames for a window of 64 (half a window on, the
// estimate is still 8 dB low). A fall shows at once in both, but the minimum, which holds the
// estimate from above, is scaled by a whole window's bias while it spans only the few frames
// since the fall: 3.8 dB high after 10 frames, within 1.5 dB after 20 or 21.
TEST_F(TrackerTest, FollowsAStepUpWithinAWindowAndAStepDownSoon) {
    constexpr int kWindow = 64;
    constexpr float kLow = 1.0f;
    constexpr float kHigh = 10.0f;
    tracker_.Reset(kBins, kWindow);
    for (int frame = 0; frame < 3 * kWindow; ++frame) {
        Feed(kLow);
    }
    ASSERT_NEAR(Decibels(MeanNoisePower() / kLow), 0.0, 1.0);

    int upAfter = -1;
    for (int frame = 1; frame <= 3 * kWindow; ++frame) {
        Feed(kHigh);
        if (frame == kWindow / 2) {
            EXPECT_LT(Decibels(MeanNoisePower() / kHigh), -3.0);
        }
        if (upAfter < 0 && std::abs(Decibels(MeanNoisePower() / kHigh)) < 1.5) {
            upAfter = frame;
        }
    }
    EXPECT_GT(upAfter, kWindow / 2);
    EXPECT_LE(upAfter, 2 * kWindow);
    EXPECT_NEAR(Decibels(MeanNoisePower() / kHigh), 0.0, 1.5);

    int downAfter = -1;
    for (int frame = 1; frame <= kWindow; ++frame) {
        Feed(kLow);
        if (frame == 10) {
            EXPECT_LT(Decibels(MeanNoisePower() / kLow), 6.0); // 6 dB of the step already gone
        }
        if (downAfter < 0 && std::abs(Decibels(MeanNoisePower() / kLow)) < 1.5) {
            downAfter = frame;
        }
    }
    EXPECT_GT(downAfter, 0);
    EXPECT_LE(downAfter, kWindow / 2);
    EXPECT_NEAR(Decibels(MeanNoisePower() / kLow), 0.0, 1.5);
}

// One frame of infinite magnitudes (a damaged block) is forgotten within a few windows: the
// estimate is back at the noise. Kept in the smoothed power, it would stay infinite for good
// (inf·0.7 + x is inf), and the auto profile's table would turn to NaN and stop all reduction.
TEST_F(TrackerTest, ForgetsAFrameOfInfiniteMagnitudes) {
    constexpr int kWindow = 64;
    tracker_.Reset(kBins, kWindow);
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
