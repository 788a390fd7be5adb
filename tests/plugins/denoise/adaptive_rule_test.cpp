// The adaptive method's gain: the exponential integral, the log-spectral amplitude gain, and
// the rule's fixed points over whole frames.

#include "plugins/denoise/core/adaptive_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lumisett::denoise {
namespace {

TEST(ExponentialIntegral, MatchesKnownValues) {
    struct Case {
        double x;
        double e1;
    };
    for (const Case& c : {Case{0.01, 4.0379295765}, Case{0.1, 1.8229239584}, Case{0.5, 0.5597735948},
                          Case{1.0, 0.2193839344}, Case{2.0, 0.0489005107}, Case{5.0, 0.0011482956},
                          Case{10.0, 4.1569689297e-6}}) {
        EXPECT_NEAR(ExponentialIntegral(c.x) / c.e1, 1.0, 1e-5) << "x = " << c.x;
    }
}

// The gain is an amplitude ratio: over a grid from far below to far above the noise (and a
// silent bin, gamma = 0) it stays within [0, 1], is a number, follows the estimator's formula
// xi/(1+xi)·exp(E1(v)/2) with v = gamma·xi/(1+xi) (held to 1), and never falls as the a-priori
// SNR rises.
TEST(LogSpectralAmplitudeGain, StaysAGainAndRisesWithThePrioriSnr) {
    std::vector<float> gammas{0.0f};
    for (float gamma = 1e-4f; gamma <= 1.0001e4f; gamma *= 3.1622777f) {
        gammas.push_back(gamma);
    }
    for (float gamma : gammas) {
        float previous = 0.0f;
        for (float xi = 1e-4f; xi <= 1.0001e4f; xi *= 1.7782794f) {
            const float g = LogSpectralAmplitudeGain(xi, gamma);
            ASSERT_FALSE(std::isnan(g)) << "xi " << xi << " gamma " << gamma;
            EXPECT_GE(g, 0.0f) << "xi " << xi << " gamma " << gamma;
            EXPECT_LE(g, 1.0f) << "xi " << xi << " gamma " << gamma;
            EXPECT_GE(g, previous * (1.0f - 1e-5f)) << "xi " << xi << " gamma " << gamma;
            previous = g;
            const double ratio = static_cast<double>(xi) / (1.0 + static_cast<double>(xi));
            const double v = ratio * static_cast<double>(gamma);
            if (v > 0.0) {
                const double expected = std::min(ratio * std::exp(0.5 * ExponentialIntegral(v)), 1.0);
                EXPECT_NEAR(g / expected, 1.0, 1e-4) << "xi " << xi << " gamma " << gamma;
            }
        }
    }
}

// The noise assumed for a frame follows the frame's SNR: the quiet overstatement at 0 dB and
// below, the loud one at 20 dB and above, in proportion between; bins whose noise is unknown
// do not count.
TEST(FrameNoiseScale, FollowsTheFramesSnrBetweenItsTwoOverstatements) {
    const AdaptiveSettings settings;
    const auto scaleFor = [](double decibels) { return std::pow(10.0, -decibels / 10.0); };
    struct Case {
        const char* name;
        float meanGamma; // the frame's mean a-posteriori SNR
        double overstatementDb;
    };
    const double middle = 0.5 * (settings.quietOverstatementDb + settings.loudOverstatementDb);
    for (const Case& c : {Case{"silence", 0.0f, settings.quietOverstatementDb},
                          Case{"noise alone", 1.0f, settings.quietOverstatementDb},
                          Case{"10 dB", 11.0f, middle},
                          Case{"20 dB", 101.0f, settings.loudOverstatementDb},
                          Case{"60 dB", 1e6f + 1.0f, settings.loudOverstatementDb}}) {
        SCOPED_TRACE(c.name);
        constexpr int kBins = 64;
        std::vector<float> table(kBins, 1.0f);
        std::vector<float> magnitudes(kBins, std::sqrt(c.meanGamma));
        // An unknown noise and a damaged magnitude are left out of the mean.
        table[5] = 0.0f;
        magnitudes[5] = 1e30f;
        magnitudes[9] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_NEAR(FrameNoiseScale(kBins, table.data(), magnitudes.data(), 1.0f, settings), scaleFor(c.overstatementDb),
                    1e-4);
    }
}

// One channel of `kBins` bins whose noise power is 1 (table 1, threshold 1), and frames run
// through the rule one after the other with the memory it keeps.
class AdaptiveRuleTest : public testing::Test {
protected:
    static constexpr int kBins = 256;

    // Runs one frame of `magnitudes` (gains 1) and returns the applied factor per bin;
    // `following` are the frames after it as the host lays them out (4·kBins floats each, this
    // channel's magnitudes first).
    std::vector<float> Run(std::vector<float>& magnitudes, float reduction, const std::vector<float>& following = {}) {
        std::vector<float> gains(kBins, 1.0f);
        const FollowingFrames ahead{following.empty() ? nullptr : following.data(),
                                    static_cast<std::int32_t>(following.size() / (4 * kBins))};
        ApplyAdaptiveRule(kBins, table_.data(), magnitudes.data(), gains.data(), cleanPower_.data(), fresh_,
                          1.0f, reduction, {}, ahead, 0);
        fresh_ = false;
        return gains;
    }

    // Frames to hand along as following ones: each the given magnitudes, laid out as the host does.
    static std::vector<float> Following(const std::vector<std::vector<float>>& frames) {
        std::vector<float> laid;
        for (const auto& magnitudes : frames) {
            laid.insert(laid.end(), magnitudes.begin(), magnitudes.end());
            laid.resize(laid.size() + 3 * kBins, 0.0f); // gains, then the other channel
        }
        return laid;
    }

    // Rayleigh magnitudes of unit power: the magnitude of complex Gaussian noise.
    std::vector<float> Noise() {
        std::normal_distribution<float> normal(0.0f, std::sqrt(0.5f));
        std::vector<float> magnitudes(kBins);
        for (float& m : magnitudes) {
            m = std::hypot(normal(random_), normal(random_));
        }
        return magnitudes;
    }

    std::vector<float> table_ = std::vector<float>(kBins, 1.0f);
    std::vector<float> cleanPower_ = std::vector<float>(kBins, 0.0f);
    bool fresh_ = true;
    std::mt19937 random_{20261213};
};

TEST_F(AdaptiveRuleTest, ABinFarAboveTheNoisePassesUnchanged) {
    for (int frame = 0; frame < 5; ++frame) {
        std::vector<float> magnitudes(kBins, 1000.0f); // 60 dB above the noise
        const auto factors = Run(magnitudes, 1.0f);
        if (frame >= 2) {
            for (int i = 0; i < kBins; ++i) {
                ASSERT_NEAR(factors[static_cast<std::size_t>(i)], 1.0f, 1e-3f) << "frame " << frame << " bin " << i;
                ASSERT_NEAR(magnitudes[static_cast<std::size_t>(i)], 1000.0f, 1.0f);
            }
        }
    }
}

// Noise alone is held at the gain floor: no bin's factor falls below 1 − R·(1 − floor), and
// averaged over the bins and the last 100 of 200 frames the factor comes close to it. Close,
// not equal: the log-spectral amplitude gain rises again for a bin whose magnitude dips below
// the noise, so the mean gain sits above the floor. Measured over four seeds at R = 1: 0.030
// to 0.032 above a floor of -25 dB (the noise's power 21.0 to 21.4 dB down), 0.016 to 0.018
// above one of -20 dB (18.8 to 18.9 dB down); half that at R = 0.5. The bound leaves room
// for tuned constants.
TEST_F(AdaptiveRuleTest, NoiseAloneIsReducedByTheConfiguredAmount) {
    const float floor = AdaptiveSettings{}.gainFloor;
    for (float reduction : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(reduction);
        std::fill(cleanPower_.begin(), cleanPower_.end(), 0.0f);
        fresh_ = true;
        const double expected = 1.0 - reduction * (1.0 - floor);
        double sum = 0.0;
        int count = 0;
        for (int frame = 0; frame < 200; ++frame) {
            auto magnitudes = Noise();
            const auto factors = Run(magnitudes, reduction);
            for (float f : factors) {
                ASSERT_GE(f, expected * (1.0 - 1e-6)) << "frame " << frame;
            }
            if (frame >= 100) {
                for (float f : factors) {
                    sum += f;
                    ++count;
                }
            }
        }
        const double mean = sum / count;
        EXPECT_LE(mean, expected + 0.045 * reduction + 1e-6);
    }
}

TEST_F(AdaptiveRuleTest, SilenceStaysSilentAndItsGainsFinite) {
    for (int frame = 0; frame < 20; ++frame) {
        // Noise first, so silence meets a memory that holds something.
        auto magnitudes = frame < 10 ? Noise() : std::vector<float>(kBins, 0.0f);
        const auto factors = Run(magnitudes, 1.0f);
        for (int i = 0; i < kBins; ++i) {
            const auto k = static_cast<std::size_t>(i);
            ASSERT_TRUE(std::isfinite(factors[k])) << "frame " << frame << " bin " << i;
            ASSERT_GE(factors[k], 0.0f);
            if (frame >= 10) {
                ASSERT_EQ(magnitudes[k], 0.0f) << "frame " << frame << " bin " << i;
            }
        }
    }
    // And from a fresh start.
    fresh_ = true;
    std::vector<float> silent(kBins, 0.0f);
    for (float f : Run(silent, 1.0f)) {
        ASSERT_TRUE(std::isfinite(f));
    }
    for (float m : silent) {
        ASSERT_EQ(m, 0.0f);
    }
}

// A bin without a usable noise level is left alone; its neighbours are still processed.
TEST_F(AdaptiveRuleTest, ABinWithoutANoiseLevelIsLeftAlone) {
    struct Case {
        const char* name;
        float entry;
    };
    for (const Case& c : {Case{"zero", 0.0f}, Case{"infinity", std::numeric_limits<float>::infinity()},
                          Case{"NaN", std::numeric_limits<float>::quiet_NaN()}}) {
        SCOPED_TRACE(c.name);
        table_.assign(kBins, 1.0f);
        table_[10] = c.entry;
        fresh_ = true;
        std::vector<float> magnitudes(kBins, 0.5f); // below the noise: reduced where processed
        std::vector<float> gains(kBins, 0.25f);
        for (int frame = 0; frame < 3; ++frame) {
            ApplyAdaptiveRule(kBins, table_.data(), magnitudes.data(), gains.data(), cleanPower_.data(), fresh_,
                              1.0f, 1.0f);
            fresh_ = false;
        }
        EXPECT_EQ(magnitudes[10], 0.5f);
        EXPECT_EQ(gains[10], 0.25f);
        EXPECT_LT(magnitudes[9], 0.5f);
        EXPECT_LT(magnitudes[11], 0.5f);
    }
}

TEST_F(AdaptiveRuleTest, MagnitudeAndGainTakeTheSameFactor) {
    std::uniform_real_distribution<float> spread(0.01f, 4.0f);
    for (int frame = 0; frame < 10; ++frame) {
        auto magnitudes = Noise();
        for (float& m : magnitudes) {
            m *= spread(random_) + 0.001f;
        }
        std::vector<float> gains(kBins);
        for (float& g : gains) {
            g = spread(random_);
        }
        const auto magnitudesBefore = magnitudes;
        const auto gainsBefore = gains;
        ApplyAdaptiveRule(kBins, table_.data(), magnitudes.data(), gains.data(), cleanPower_.data(), fresh_, 1.0f,
                          0.7f);
        fresh_ = false;
        for (std::size_t i = 0; i < gains.size(); ++i) {
            const float magnitudeFactor = magnitudes[i] / magnitudesBefore[i];
            const float gainFactor = gains[i] / gainsBefore[i];
            ASSERT_NEAR(magnitudeFactor, gainFactor, 1e-5f * gainFactor) << "frame " << frame << " bin " << i;
            ASSERT_LE(gainFactor, 1.0f + 1e-6f);
        }
    }
}

// A magnitude that is not a number, infinite, or so large its power overflows is one bad
// frame's damage: the frames after it come out finite. Kept in the bin's clean-power memory,
// it would turn every later frame of that bin to NaN until the memory starts over.
TEST_F(AdaptiveRuleTest, ABadMagnitudeSpoilsOnlyItsOwnFrame) {
    struct Case {
        const char* name;
        float bad;
    };
    for (const Case& c : {Case{"NaN", std::numeric_limits<float>::quiet_NaN()},
                          Case{"infinity", std::numeric_limits<float>::infinity()}, Case{"1e20", 1e20f}}) {
        SCOPED_TRACE(c.name);
        fresh_ = true;
        for (int frame = 0; frame < 6; ++frame) {
            auto magnitudes = Noise();
            if (frame == 1) {
                magnitudes[3] = c.bad;
            }
            const auto factors = Run(magnitudes, 1.0f);
            if (frame >= 2) {
                EXPECT_TRUE(std::isfinite(factors[3])) << "frame " << frame;
                EXPECT_TRUE(std::isfinite(magnitudes[3])) << "frame " << frame;
            }
        }
    }
}

// The frames ahead may only refine the estimate: whatever follows, a bin far above the noise
// passes, silence stays silence, noise stays at the floor, and a bad value ahead spoils nothing.
TEST_F(AdaptiveRuleTest, TheFixedPointsHoldWhateverFollows) {
    const float floor = AdaptiveSettings{}.gainFloor;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> loud(kBins, 1000.0f); // 60 dB above the noise
    const std::vector<float> silent(kBins, 0.0f);
    const std::vector<float> bad(kBins, nan);
    enum class Expect { Passes, StaysSilent, AtTheFloor };
    struct Case {
        const char* name;
        bool loudNow; // else noise, or silence when `silentNow`
        bool silentNow;
        std::vector<std::vector<float>> following; // empty vectors: noise
        Expect expect;
    };
    const std::vector<float> noise; // a placeholder, drawn afresh for each frame
    const Case cases[] = {
        {"loud before loud", true, false, {loud, loud}, Expect::Passes},
        {"loud before silence (a note that ends)", true, false, {silent, silent}, Expect::Passes},
        {"loud before a bad frame", true, false, {bad}, Expect::Passes},
        {"silence before a loud onset", false, true, {loud, loud}, Expect::StaysSilent},
        {"silence before silence", false, true, {silent}, Expect::StaysSilent},
        {"noise before noise", false, false, {noise, noise}, Expect::AtTheFloor},
        {"noise before a bad frame", false, false, {bad, noise}, Expect::AtTheFloor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(cleanPower_.begin(), cleanPower_.end(), 0.0f);
        fresh_ = true;
        double sum = 0.0;
        int count = 0;
        for (int frame = 0; frame < 60; ++frame) {
            std::vector<float> magnitudes = c.loudNow ? loud : c.silentNow ? silent : Noise();
            std::vector<std::vector<float>> ahead;
            for (const auto& f : c.following) ahead.push_back(f.empty() ? Noise() : f);
            const auto factors = Run(magnitudes, 1.0f, Following(ahead));
            for (int i = 0; i < kBins; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ASSERT_TRUE(std::isfinite(factors[k])) << "frame " << frame << " bin " << i;
                ASSERT_GE(factors[k], floor * (1.0f - 1e-6f));
                if (c.expect == Expect::StaysSilent) {
                    ASSERT_EQ(magnitudes[k], 0.0f);
                }
                if (c.expect == Expect::Passes && frame >= 2) {
                    ASSERT_NEAR(factors[k], 1.0f, 1e-3f) << "frame " << frame;
                }
            }
            if (frame >= 30) {
                for (float f : factors) {
                    sum += f;
                    ++count;
                }
            }
        }
        if (c.expect == Expect::AtTheFloor) {
            EXPECT_LE(sum / count, floor + 0.045);
        }
    }
}

// The rule works through the bins in pieces; a bin's a-priori SNR is smoothed with both of its
// neighbours wherever the pieces split. A loud bin lifts the two bins beside it alike, at a
// split and away from one, and the frame's last bin, which has no neighbour above, is left
// unsmoothed rather than read past the end.
TEST(AdaptiveRulePieces, NeighboursAcrossASplitAreSmoothedAlike) {
    constexpr int kBins = 600;
    for (const int loud : {100, 254, 255, 256, 257, 511, 512, 596}) {
        SCOPED_TRACE(loud);
        std::vector<float> table(kBins, 1.0f);
        std::vector<float> magnitudes(kBins, 1.0f);
        magnitudes[static_cast<std::size_t>(loud)] = 30.0f;
        std::vector<float> gains(kBins, 1.0f);
        std::vector<float> cleanPower(kBins, 0.0f);
        ApplyAdaptiveRule(kBins, table.data(), magnitudes.data(), gains.data(), cleanPower.data(), true, 1.0f, 1.0f);
        const auto at = [&](int bin) { return gains[static_cast<std::size_t>(bin)]; };
        EXPECT_EQ(at(loud - 1), at(loud + 1));
        EXPECT_GT(at(loud - 1), at(loud - 3)); // the loud neighbour lifted it
        EXPECT_EQ(at(loud - 3), at(loud + 3)); // plain noise on both sides
    }
    // The last bin: one neighbour only, so its own estimate.
    std::vector<float> table(kBins, 1.0f);
    std::vector<float> magnitudes(kBins, 1.0f);
    std::vector<float> gains(kBins, 1.0f);
    std::vector<float> cleanPower(kBins, 0.0f);
    magnitudes[kBins - 2] = 30.0f;
    ApplyAdaptiveRule(kBins, table.data(), magnitudes.data(), gains.data(), cleanPower.data(), true, 1.0f, 1.0f);
    EXPECT_EQ(gains[kBins - 1], gains[kBins - 10]);
}

} // namespace
} // namespace lumisett::denoise
