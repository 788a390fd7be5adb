// The hum and rumble filter's processing, straight on its core: the high-pass's response per
// slope and phase, the delay, the minimum phase's missing pre-ringing, hum removal while the
// mains drift, clean music passing, and changes without clicks.

#include "plugins/dehum/core/dehum_stream.h"
#include "plugins/dehum/core/hum_canceller.h"
#include "plugins/dehum/core/rumble_design.h"
#include "plugins/dehum/core/rumble_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace lumisett::dehum {
namespace {

constexpr double kRate = 44100;
using Stereo = std::vector<float>; // interleaved, full scale ±32768

// Runs `data` through `process` in blocks of 1000 pairs, as a host would hand them in.
template <typename Process>
void InBlocks(Stereo& data, Process process) {
    const auto pairs = static_cast<std::int32_t>(data.size() / 2);
    for (std::int32_t at = 0; at < pairs; at += 1000) {
        process(&data[2 * static_cast<std::size_t>(at)], std::min(1000, pairs - at));
    }
}

Stereo Tone(double hz, double amplitude, double seconds) {
    Stereo out(2 * static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        out[2 * i] = out[2 * i + 1] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
    }
    return out;
}

// Music-like test material above 70 Hz: a bass line of short decaying notes, chords, and noise
// bursts, different in the two channels.
Stereo Music(double seconds) {
    const double bass[] = {73.4, 82.4, 98.0, 110.0, 87.3, 123.5};
    const double chord[] = {220.0, 277.2, 329.6, 392.0, 466.2};
    std::mt19937 random(7);
    std::normal_distribution<double> noise;
    Stereo out(2 * static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = i / kRate;
        const int note = static_cast<int>(t / 0.4);
        const double since = t - note * 0.4;
        const double f = bass[note % 6];
        double b = 0;
        for (int h = 1; h <= 4; ++h) b += std::sin(2 * std::numbers::pi * f * h * t) / (h * h);
        b *= std::exp(-3 * since);
        double c = 0;
        for (int k = 0; k < 3; ++k) c += std::sin(2 * std::numbers::pi * chord[(note / 4 + 2 * k) % 5] * t);
        const double hat = noise(random) * std::exp(-std::fmod(t, 0.2) * 50);
        out[2 * i] = static_cast<float>(3000 * b + 1500 * c + 800 * hat);
        out[2 * i + 1] = static_cast<float>(2500 * b + 1800 * c + 600 * hat);
    }
    return out;
}

// Energy of a − b over pairs [from, to), with `b` read `lag` pairs earlier than `a`.
double ErrorEnergy(const Stereo& a, const Stereo& b, std::size_t from, std::size_t to, std::size_t lag) {
    double energy = 0;
    for (std::size_t i = from; i < to; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double e = a[2 * i + c] - b[2 * (i - lag) + c];
            energy += e * e;
        }
    }
    return energy;
}

double Energy(const Stereo& a, std::size_t from, std::size_t to) {
    double energy = 0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i) energy += static_cast<double>(a[i]) * a[i];
    return energy;
}

double Db(double ratio) {
    return 10 * std::log10(ratio);
}

// The gain of the rumble filter at `hz`, in dB, measured on a tone at its settled end and
// against the input kRumbleLatency pairs earlier (so a misalignment shows as a loss).
double RumbleGainDb(const RumbleChoices& choices, double hz) {
    RumbleFilter filter;
    EXPECT_TRUE(filter.Open());
    const Stereo in = Tone(hz, 1000, 6);
    Stereo out = in;
    InBlocks(out, [&](float* data, std::int32_t pairs) { filter.Process(kRate, choices, 3, data, pairs); });
    const std::size_t from = 3 * static_cast<std::size_t>(kRate);
    const std::size_t to = in.size() / 2;
    double re = 0;
    double im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i - kRumbleLatency) / kRate;
        re += out[2 * i] * std::sin(phase);
        im += out[2 * i] * std::cos(phase);
    }
    return 20 * std::log10(2 * std::hypot(re, im) / static_cast<double>(to - from) / 1000);
}

struct SlopeCase {
    int slope;
    Phase phase;
    double cornerLow, cornerHigh; // dB at the corner (40 Hz)
    double octaveBelowAtMost;     // dB at 20 Hz
};

// Minimum phase is the Butterworth filter itself. Linear phase has its magnitude as far as the
// kernel's length allows: at the steep slopes the knee is a little softer.
TEST(RumbleFilter, ResponseAtTheCornerAndAnOctaveBelow) {
    const SlopeCase cases[] = {
        {12, Phase::kMinimum, -3.1, -2.9, -12.1}, {24, Phase::kMinimum, -3.1, -2.9, -23.9},
        {36, Phase::kMinimum, -3.1, -2.9, -35.9}, {48, Phase::kMinimum, -3.1, -2.9, -47.9},
        {72, Phase::kMinimum, -3.1, -2.9, -71.9}, {96, Phase::kMinimum, -3.1, -2.9, -95.5},
        {12, Phase::kLinear, -3.3, -2.8, -12.0},  {24, Phase::kLinear, -3.3, -2.8, -22.0},
        {36, Phase::kLinear, -3.5, -2.8, -32.0},  {48, Phase::kLinear, -3.6, -2.8, -42.0},
        {72, Phase::kLinear, -4.0, -2.8, -60.0},  {96, Phase::kLinear, -4.2, -2.8, -75.0},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " dB/oct, " << (c.phase == Phase::kLinear ? "linear" : "minimum"));
        const RumbleChoices choices{.on = true, .cornerHz = 40, .slope = c.slope, .phase = c.phase};
        const double corner = RumbleGainDb(choices, 40);
        EXPECT_GE(corner, c.cornerLow);
        EXPECT_LE(corner, c.cornerHigh);
        EXPECT_LE(RumbleGainDb(choices, 20), c.octaveBelowAtMost);
        EXPECT_NEAR(RumbleGainDb(choices, 400), 0.0, 0.01) << "the pass band";
    }
}

TEST(RumbleFilter, EveryModeHasTheSameDelayAndTakesOutDc) {
    const RumbleChoices modes[] = {
        {.on = false},
        {.on = true, .cornerHz = 30, .slope = 48, .phase = Phase::kLinear},
        {.on = true, .cornerHz = 30, .slope = 48, .phase = Phase::kMinimum},
    };
    for (const RumbleChoices& mode : modes) {
        // A 5 kHz tone on a DC offset: the tone comes out whole kRumbleLatency pairs later (in
        // minimum phase slightly turned: the high-pass's phase reaches that far).
        Stereo in = Tone(5000, 5000, 4);
        for (float& v : in) v += 3000;
        Stereo out = in;
        RumbleFilter filter;
        ASSERT_TRUE(filter.Open());
        InBlocks(out, [&](float* data, std::int32_t pairs) { filter.Process(kRate, mode, 3, data, pairs); });
        const std::size_t from = 2 * static_cast<std::size_t>(kRate);
        const std::size_t to = in.size() / 2;
        double dc = 0;
        double error = 0;
        for (std::size_t i = from; i < to; ++i) {
            dc += out[2 * i];
            const double e = out[2 * i] - (in[2 * (i - kRumbleLatency)] - (mode.on ? 3000 : 0));
            error += e * e;
        }
        dc /= static_cast<double>(to - from);
        EXPECT_NEAR(dc, mode.on ? 0.0 : 3000.0, 1.0);
        const double errorLimit = mode.on && mode.phase == Phase::kMinimum ? -30 : -60;
        EXPECT_LT(Db(error / Energy(out, from, to)), errorLimit) << "aligned and unchanged above the corner";
    }
}

// A click through the minimum-phase filter: nothing arrives before it. The linear-phase kernel
// rings on both sides, which is what minimum phase is for.
TEST(RumbleFilter, MinimumPhaseDoesNotRingBeforeAClick) {
    for (const Phase phase : {Phase::kMinimum, Phase::kLinear}) {
        Stereo data(2 * 3 * static_cast<std::size_t>(kRate), 0.0f);
        const std::size_t click = static_cast<std::size_t>(kRate);
        data[2 * click] = data[2 * click + 1] = 20000;
        RumbleFilter filter;
        ASSERT_TRUE(filter.Open());
        const RumbleChoices choices{.on = true, .cornerHz = 60, .slope = 96, .phase = phase};
        InBlocks(data, [&](float* d, std::int32_t pairs) { filter.Process(kRate, choices, 3, d, pairs); });
        const std::size_t arrives = click + kRumbleLatency;
        double before = 0;
        for (std::size_t i = arrives - 4000; i < arrives; ++i) before = std::max(before, std::abs(static_cast<double>(data[2 * i])));
        if (phase == Phase::kMinimum) {
            EXPECT_LT(before, 1e-3);
            EXPECT_GT(data[2 * arrives], 19000.0f);
        } else {
            EXPECT_GT(before, 1.0) << "the linear-phase kernel rings ahead of the click";
        }
    }
}

// Hum at -30 dBFS: 50 Hz and seven harmonics, the mains drifting by ±0.3 Hz.
Stereo Hum(double seconds, double baseHz, double driftHz, double driftPeriod) {
    const double amplitudes[] = {1, 0.6, 0.5, 0.35, 0.3, 0.2, 0.15, 0.1};
    double power = 0;
    for (double a : amplitudes) power += a * a / 2;
    const double scale = std::pow(10, -30.0 / 20) * 32768 / std::sqrt(power);
    Stereo out(2 * static_cast<std::size_t>(seconds * kRate));
    double cycles = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = i / kRate;
        cycles += (baseHz + driftHz * std::sin(2 * std::numbers::pi * t / driftPeriod)) / kRate;
        double v = 0;
        for (int k = 0; k < 8; ++k) v += amplitudes[k] * std::sin(2 * std::numbers::pi * (k + 1) * cycles + 0.7 * k);
        out[2 * i] = static_cast<float>(scale * v);
        out[2 * i + 1] = static_cast<float>(0.8 * scale * v);
    }
    return out;
}

Stereo Sum(const Stereo& a, const Stereo& b) {
    Stereo out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
    return out;
}

struct HumRun {
    Stereo out;
    HumReading reading;
};

HumRun RemoveHum(const Stereo& in, const HumChoices& choices) {
    HumCanceller canceller;
    EXPECT_TRUE(canceller.Open());
    HumRun run{in, {}};
    InBlocks(run.out, [&](float* data, std::int32_t pairs) { canceller.Process(kRate, choices, 3, data, pairs); });
    run.reading = canceller.reading();
    return run;
}

struct HumCase {
    const char* name;
    double baseHz;
    int mains;
    double music; // the music's share
    double leftAtMostDb; // the hum left against the hum that went in
};

TEST(HumCanceller, RemovesHumWhileTheMainsDrift) {
    const HumCase cases[] = {
        {"50 Hz alone, found automatically", 50, kMainsAuto, 0, -32},
        {"60 Hz alone, found automatically", 60, kMainsAuto, 0, -32},
        {"50 Hz under music", 50, kMainsAuto, 1, -16},
        {"50 Hz under music, mains given", 50, 50, 1, -16},
    };
    const double seconds = 16;
    const Stereo music = Music(seconds);
    for (const HumCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo hum = Hum(seconds, c.baseHz, 0.3, 8);
        Stereo clean = music;
        for (float& v : clean) v *= static_cast<float>(c.music);
        const HumChoices choices{.on = true, .mains = c.mains, .harmonics = 10, .widthHz = 0.05};
        const HumRun withHum = RemoveHum(Sum(clean, hum), choices);
        const HumRun without = RemoveHum(clean, choices);
        // After four seconds of learning, to the end of what has come out.
        const std::size_t from = 4 * static_cast<std::size_t>(kRate) + kLookahead;
        const std::size_t to = hum.size() / 2;
        const double left = ErrorEnergy(withHum.out, without.out, from, to, 0);
        EXPECT_LT(Db(left / Energy(hum, from - kLookahead, to - kLookahead)), c.leftAtMostDb);
        EXPECT_NEAR(withHum.reading.hz, c.baseHz, 0.35);
        EXPECT_NEAR(withHum.reading.levelDb, -31, 3) << "about the hum's level per channel";
    }
}

// Music without hum comes through nearly as it went in, in both mains modes.
TEST(HumCanceller, CleanMusicPassesNearlyUntouched) {
    const Stereo music = Music(12);
    for (const int mains : {kMainsAuto, 50, 60}) {
        SCOPED_TRACE(mains);
        const HumRun run = RemoveHum(music, {.on = true, .mains = mains, .harmonics = 20, .widthHz = 0.05});
        const std::size_t from = static_cast<std::size_t>(kRate) + kLookahead;
        const std::size_t to = music.size() / 2;
        const double error = ErrorEnergy(run.out, music, from, to, kLookahead);
        EXPECT_LT(Db(error / Energy(music, from - kLookahead, to - kLookahead)), -28);
    }
}

TEST(HumCanceller, SwitchedOffItOnlyDelays) {
    const Stereo in = Sum(Music(3), Hum(3, 50, 0, 8));
    const HumRun run = RemoveHum(in, {.on = false});
    const std::size_t to = in.size() / 2;
    EXPECT_EQ(ErrorEnergy(run.out, in, kLookahead, to, kLookahead), 0.0);
}

// The whole stream on 16-bit blocks: every setting changed while music plays leaves no click.
// A click is a jump between neighbouring pairs far beyond what the music itself has.
TEST(DehumStream, ChangesWhilePlayingMakeNoClicks) {
    Settings settings;
    DehumStream stream(settings);
    ASSERT_TRUE(stream.Open(2048));
    const Stereo music = Sum(Music(20), Hum(20, 50, 0.2, 10));
    std::vector<std::int16_t> block(2 * 2048);
    SettingsValues values;
    double largestJump = 0;
    double musicJump = 0;
    for (std::size_t i = 1; i < music.size() / 2; ++i) musicJump = std::max(musicJump, std::abs(static_cast<double>(music[2 * i] - music[2 * i - 2])));
    std::int16_t last = 0;
    const auto pairs = music.size() / 2;
    for (std::size_t at = 0, round = 0; at + 2048 <= pairs; at += 2048, ++round) {
        // Every half second another setting moves.
        if (round % 11 == 10) {
            switch ((round / 11) % 6) {
            case 0: values.rumbleHz = values.rumbleHz == 30 ? 80 : 30; break;
            case 1: values.rumbleSlope = values.rumbleSlope == 48 ? 12 : 48; break;
            case 2: values.phase = values.phase == Phase::kLinear ? Phase::kMinimum : Phase::kLinear; break;
            case 3: values.humOn = !values.humOn; break;
            case 4: values.rumbleOn = !values.rumbleOn; break;
            case 5: values.harmonics = values.harmonics == 10 ? 3 : 10; break;
            }
            settings.Store(values);
        }
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(std::lrint(music[2 * at + i]));
        stream.Process(44100, 3, 2048, block.data());
        for (std::size_t i = 0; i < 2048; ++i) {
            if (at + i > static_cast<std::size_t>(kLatencyPairs) + 1) largestJump = std::max(largestJump, std::abs(static_cast<double>(block[2 * i] - last)));
            last = block[2 * i];
        }
    }
    EXPECT_LT(largestJump, 1.2 * musicJump + 200);
}

TEST(DehumStream, RefusesWhatItCannotTake) {
    Settings settings;
    DehumStream stream(settings);
    EXPECT_FALSE(stream.Open(0));
    EXPECT_FALSE(stream.Open(DehumStream::kMaxBlockPairs + 1));
    std::vector<std::int16_t> block(2 * 64, 1234);
    stream.Process(44100, 3, 64, block.data()); // closed: untouched
    EXPECT_EQ(block[0], 1234);
    ASSERT_TRUE(stream.Open(32));
    stream.Process(44100, 3, 64, block.data()); // longer than announced: untouched
    EXPECT_EQ(block[0], 1234);
    stream.Process(44100, 3, 32, nullptr);
    stream.Process(0, 3, 32, block.data());
    EXPECT_EQ(block[0], 1234);
}

} // namespace
} // namespace lumisett::dehum
