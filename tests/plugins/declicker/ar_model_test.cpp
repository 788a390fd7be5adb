#include "plugins/declicker/core/ar_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace lumisett::declicker {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = 44100.0;

// Three partials at 16-bit scale (peak below 9400) and a little steady noise of +-2, the way a
// recording's floor looks: the model follows the partials, never the noise.
std::vector<double> Partials(std::int32_t length) {
    std::vector<double> x(static_cast<std::size_t>(length));
    std::uint32_t state = 12345;
    for (std::int32_t t = 0; t < length; ++t) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / (1u << 24) * 4.0 - 2.0;
        x[t] = 6000 * std::sin(kTwoPi * 440 * t / kRate) +
               2500 * std::sin(kTwoPi * 1250 * t / kRate + 0.7) +
               800 * std::sin(kTwoPi * 3100 * t / kRate + 2.1) + noise;
    }
    return x;
}

// A model of order kModelOrder fitted to `frame`, as the repair fits it.
std::vector<double> Fitted(const double* frame, std::int32_t length, bool* ok = nullptr) {
    std::vector<double> hann(static_cast<std::size_t>(length));
    std::vector<double> weighted(static_cast<std::size_t>(length));
    std::vector<double> a(kModelOrder, 1.0);
    MakeHann(hann.data(), length);
    const bool fitted = FitModel(frame, length, hann.data(), weighted.data(), a.data());
    if (ok != nullptr) {
        *ok = fitted;
    }
    return a;
}

// Interpolate's working space, sized exactly, so that the sanitizer builds catch any step past it.
struct Scratch {
    explicit Scratch(std::int32_t capacity)
        : matrix(static_cast<std::size_t>(capacity) * capacity), rhs(capacity), kept(capacity),
          residual(static_cast<std::size_t>(capacity) + kModelOrder) {}
    InterpolationScratch view() {
        return {.matrix = matrix.data(), .rhs = rhs.data(), .kept = kept.data(),
                .residual = residual.data(), .capacity = static_cast<std::int32_t>(rhs.size())};
    }
    std::vector<double> matrix;
    std::vector<double> rhs;
    std::vector<double> kept;
    std::vector<double> residual;
};

TEST(Interpolate, RebuildsGapsOfOneTo200SamplesOfPartialsInNoise) {
    constexpr std::int32_t kLength = 2048;
    constexpr std::int32_t kFit = 1024;
    const std::vector<double> clean = Partials(kLength);
    // Fitted to the clean music around the gap, as the repair's second pass has it.
    const std::vector<double> a = Fitted(clean.data() + (kLength - kFit) / 2, kFit);
    // The noise (+-2, rms 1.15) cannot be predicted, and the further a sample lies from the known
    // ones the more of it the error gathers. Measured largest errors: 0.3, 1.5, 4.0, 8.8 and 17.4
    // (0.2 % of the peak at 200); the bounds leave about twice that, while a zeroed gap or a
    // line across it misses by thousands.
    struct Case {
        std::int32_t gap;
        double mostError;
    };
    for (const Case c :
         {Case{1, 1.0}, Case{5, 3.0}, Case{20, 8.0}, Case{88, 18.0}, Case{200, 35.0}}) {
        const std::int32_t gap = c.gap;
        std::vector<double> x = clean;
        std::vector<std::int32_t> missing(static_cast<std::size_t>(gap));
        std::iota(missing.begin(), missing.end(), kLength / 2 - gap / 2);
        for (const std::int32_t t : missing) {
            x[t] = t % 2 == 0 ? 30000.0 : -30000.0; // what was there does not matter
        }
        Scratch scratch(256);
        ASSERT_TRUE(Interpolate(x.data(), missing.data(), gap, a.data(), scratch.view())) << gap;
        double most = 0.0;
        for (std::int32_t t = 0; t < kLength; ++t) {
            if (t < missing.front() || t > missing.back()) {
                ASSERT_EQ(x[t], clean[t]) << "gap " << gap << ": only the missing samples change";
            }
            most = std::max(most, std::abs(x[t] - clean[t]));
        }
        EXPECT_LT(most, c.mostError) << "gap " << gap;
    }
}

TEST(Interpolate, ScatteredMissingSamplesAreRebuiltTogether) {
    // Three short runs within the model's reach of each other, solved as one system.
    constexpr std::int32_t kLength = 2048;
    const std::vector<double> clean = Partials(kLength);
    const std::vector<double> a = Fitted(clean.data() + 512, 1024);
    std::vector<std::int32_t> missing{1000, 1001, 1002, 1030, 1060, 1061};
    std::vector<double> x = clean;
    for (const std::int32_t t : missing) {
        x[t] += 5000.0;
    }
    Scratch scratch(64);
    ASSERT_TRUE(Interpolate(x.data(), missing.data(), static_cast<std::int32_t>(missing.size()),
                            a.data(), scratch.view()));
    for (std::int32_t t = 0; t < kLength; ++t) {
        EXPECT_NEAR(x[t], clean[t], 8.0) << t;
    }
}

TEST(Interpolate, RefusesAndChangesNothingBeyondTheScratchsCapacity) {
    constexpr std::int32_t kLength = 1024;
    const std::vector<double> clean = Partials(kLength);
    const std::vector<double> a = Fitted(clean.data(), kLength);
    constexpr std::int32_t kCapacity = 16;
    struct Case {
        const char* what;
        std::vector<std::int32_t> missing;
        bool solved;
    };
    std::vector<std::int32_t> full(kCapacity);
    std::iota(full.begin(), full.end(), 500);
    std::vector<std::int32_t> tooMany(kCapacity + 1);
    std::iota(tooMany.begin(), tooMany.end(), 500);
    const Case cases[] = {
        {"as many as the capacity, side by side", full, true},
        {"one more than the capacity", tooMany, false},
        {"two samples spanning the capacity", {500, 500 + kCapacity - 1}, true},
        {"two samples spanning one more", {500, 500 + kCapacity}, false},
    };
    for (const Case& c : cases) {
        std::vector<double> x = clean;
        for (const std::int32_t t : c.missing) {
            x[t] = 20000.0;
        }
        const std::vector<double> damaged = x;
        Scratch scratch(kCapacity);
        const auto count = static_cast<std::int32_t>(c.missing.size());
        EXPECT_EQ(Interpolate(x.data(), c.missing.data(), count, a.data(), scratch.view()), c.solved)
            << c.what;
        if (c.solved) {
            EXPECT_LT(std::abs(x[c.missing.front()] - clean[c.missing.front()]), 8.0) << c.what;
        } else {
            EXPECT_EQ(x, damaged) << c.what;
        }
    }
}

TEST(FitModel, AFrameWithoutSignalGivesZeroCoefficientsAndFalse) {
    constexpr std::int32_t kLength = 1024;
    struct Case {
        const char* what;
        double amplitude;
    };
    for (const Case c : {Case{"silence", 0.0}, Case{"a twentieth of a step", 0.05}}) {
        std::vector<double> frame(kLength);
        for (std::int32_t t = 0; t < kLength; ++t) {
            frame[t] = t % 2 == 0 ? c.amplitude : -c.amplitude;
        }
        bool ok = true;
        const std::vector<double> a = Fitted(frame.data(), kLength, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(a, std::vector<double>(kModelOrder, 0.0)) << c.what;
    }
}

TEST(PredictionErrors, VanishBothWaysOnASignalTheModelGeneratesAndStayInsideTheRange) {
    // x[t] = 2 cos(w) x[t-1] - x[t-2]: an undamped resonator, which the same two coefficients
    // predict backwards as well as forwards.
    constexpr std::int32_t kLength = 1000;
    const double w = kTwoPi * 997 / kRate;
    std::vector<double> a(kModelOrder, 0.0);
    a[0] = 2 * std::cos(w);
    a[1] = -1.0;
    std::vector<double> x(kLength);
    x[0] = 0.0;
    x[1] = 10000 * std::sin(w);
    for (std::int32_t t = 2; t < kLength; ++t) {
        x[t] = a[0] * x[t - 1] + a[1] * x[t - 2];
    }
    constexpr double kUntouched = 12345.0;
    std::vector<double> forward(kLength, kUntouched);
    std::vector<double> backward(kLength, kUntouched);
    constexpr std::int32_t kFrom = kModelOrder + 10;
    constexpr std::int32_t kTo = kLength - kModelOrder - 10;
    PredictionErrors(x.data(), kFrom, kTo, a.data(), forward.data(), backward.data());
    for (std::int32_t t = 0; t < kLength; ++t) {
        if (t < kFrom || t >= kTo) {
            ASSERT_EQ(forward[t], kUntouched) << t;
            ASSERT_EQ(backward[t], kUntouched) << t;
        } else {
            ASSERT_NEAR(forward[t], 0.0, 1e-6) << t;
            ASSERT_NEAR(backward[t], 0.0, 1e-6) << t;
        }
    }

    // A step on one sample shows in the forward error from there on for the model's reach and
    // in the backward error up to there: at the sample itself, it is the step.
    x[500] += 100.0;
    PredictionErrors(x.data(), kFrom, kTo, a.data(), forward.data(), backward.data());
    EXPECT_NEAR(forward[500], 100.0, 1e-6);
    EXPECT_NEAR(backward[500], 100.0, 1e-6);
    EXPECT_NEAR(forward[499], 0.0, 1e-6);
    EXPECT_NEAR(backward[501], 0.0, 1e-6);
}

} // namespace
} // namespace lumisett::declicker
