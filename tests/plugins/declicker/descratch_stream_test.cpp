#include "plugins/declicker/core/descratch_stream.h"
#include "plugins/declicker/core/parameter_fields.h"

#include "plugin_common/effect_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace lumisett::declicker {
namespace {

using Samples = std::vector<std::int16_t>; // interleaved stereo

// A smooth stereo signal that neither detector takes for damage: raised cosines that start
// and end (at whole periods) with zero value and zero slope, so even the edges are smooth.
Samples Smooth(std::int32_t pairs) {
    constexpr double kTwoPi = 6.283185307179586;
    Samples s(2 * static_cast<std::size_t>(pairs));
    for (std::int32_t i = 0; i < pairs; ++i) {
        s[2 * i] = static_cast<std::int16_t>(std::lround(8000 * (1 - std::cos(kTwoPi * i / 250))));
        s[2 * i + 1] = static_cast<std::int16_t>(std::lround(-6000 * (1 - std::cos(kTwoPi * i / 500))));
    }
    return s;
}

class Stream : public testing::Test {
protected:
    // Runs `input` through an open stream in blocks of `block` frames, then enough silence to
    // flush the delay; returns everything that came out.
    Samples Run(const Samples& input, std::int32_t block, std::int32_t mask) {
        EXPECT_TRUE(stream_.Open(block));
        Samples output;
        Samples padded = input;
        padded.resize(input.size() + 2 * kLatencyFrames + 2 * static_cast<std::size_t>(block), 0);
        const std::size_t blocks = (padded.size() / 2) / static_cast<std::size_t>(block);
        for (std::size_t b = 0; b < blocks; ++b) {
            Samples chunk(padded.begin() + static_cast<std::ptrdiff_t>(2 * b * block),
                          padded.begin() + static_cast<std::ptrdiff_t>(2 * (b + 1) * block));
            stream_.Process(mask, block, chunk.data());
            output.insert(output.end(), chunk.begin(), chunk.end());
        }
        stream_.Close();
        return output;
    }

    static Samples Delayed(const Samples& input, std::size_t length) {
        Samples expected(2 * kLatencyFrames, 0);
        expected.insert(expected.end(), input.begin(), input.end());
        expected.resize(length, 0);
        return expected;
    }

    Settings settings_;
    DescratchStream stream_{settings_};
};

TEST_F(Stream, SmoothMaterialAndSilenceLeave512FramesLateForEveryModeAndBlockSize) {
    for (const std::int32_t block : {256, 512, 4096}) {
        for (const std::int32_t mask : {0, 1, 3}) {
            for (const bool silent : {true, false}) {
                const Samples input = silent ? Samples(2 * 10000, 0) : Smooth(10000);
                // Where the material fades into the silence that flushes the delay, the
                // detectors see rounding noise against a near-silent mean: compare up to there.
                Samples out = Run(input, block, mask);
                out.resize(2 * (kLatencyFrames + 9000));
                ASSERT_EQ(out, Delayed(input, out.size()))
                    << "block " << block << ", mask " << mask << (silent ? ", silence" : "");
            }
        }
    }
}

TEST_F(Stream, ASpikeIsRemovedOnlyFromTheChannelsTheMaskNames) {
    Samples input(2 * 6000, 0);
    input[2 * 3000] = 1000;      // left
    input[2 * 3000 + 1] = -1000; // right
    struct Case {
        std::int32_t mask;
        bool leftRepaired;
        bool rightRepaired;
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{3, true, true}}) {
        const Samples out = Run(input, 1024, c.mask);
        Samples expected = Delayed(input, out.size());
        if (c.leftRepaired) {
            expected[2 * (3000 + kLatencyFrames)] = 0;
        }
        if (c.rightRepaired) {
            expected[2 * (3000 + kLatencyFrames) + 1] = 0;
        }
        EXPECT_EQ(out, expected) << "mask " << c.mask;
    }
}

TEST_F(Stream, MonoOutputIsTheFloorOfTheMeanOnBothChannelsOnlyInStereoMode) {
    settings_.SetMono(true);
    struct Case {
        std::int16_t left;
        std::int16_t right;
        std::int16_t mono;
    };
    for (const Case c : {Case{-3, 0, -2}, Case{3, 0, 1}, Case{-1, 0, -1}, Case{-32768, -32767, -32768},
                         Case{32767, 32767, 32767}, Case{32767, -32768, -1}}) {
        Samples input(2 * 4096);
        for (std::size_t i = 0; i < input.size(); i += 2) {
            input[i] = c.left;
            input[i + 1] = c.right;
        }
        // Past the first block the constant signal holds no damage: check the third block.
        const Samples out = Run(input, 512, 3);
        for (std::size_t i = 2 * 1024; i < 2 * 1536; i += 2) {
            ASSERT_EQ(out[i], c.mono) << c.left << " " << c.right;
            ASSERT_EQ(out[i + 1], c.mono) << c.left << " " << c.right;
        }
        const Samples leftOnly = Run(input, 512, 1);
        EXPECT_EQ(leftOnly[2 * 1024 + 1], c.right) << "mask 1 keeps both channels apart";
    }
}

TEST_F(Stream, CountsEventsOfBothChannelsAndTheRepairedSamples) {
    ASSERT_TRUE(stream_.Open(2048));
    Samples block(2 * 2048, 0);
    block[2 * 100] = 1000;
    block[2 * 900] = 1000;
    block[2 * 500 + 1] = -1000;
    stream_.Process(3, 2048, block.data());
    ScratchCounters& counters = stream_.counters();
    EXPECT_TRUE(counters.running.load());
    EXPECT_TRUE(counters.levelsValid.load());
    EXPECT_EQ(counters.clicks.load(), 3);
    EXPECT_EQ(counters.crackles.load(), 0);
    EXPECT_EQ(counters.repairedTotal.load(), 3 * 3) << "three events of length 4";
    EXPECT_EQ(counters.channelPasses.load(), 2);
    EXPECT_EQ(counters.blockLength.load(), 2048);

    block.assign(block.size(), 0);
    stream_.Process(0, 2048, block.data());
    EXPECT_EQ(counters.clicks.load(), 0);
    EXPECT_EQ(counters.repairedTotal.load(), 0) << "bypass clears the total";

    stream_.Close();
    EXPECT_FALSE(counters.running.load());
}

TEST_F(Stream, BlocksItCannotTakeAreLeftAlone) {
    Samples block = Smooth(600);
    const Samples original = block;
    stream_.Process(3, 512, block.data());
    EXPECT_EQ(block, original) << "not open";
    ASSERT_TRUE(stream_.Open(512));
    stream_.Process(3, 513, block.data());
    stream_.Process(3, 0, block.data());
    stream_.Process(3, 512, nullptr);
    EXPECT_EQ(block, original);
    EXPECT_FALSE(stream_.counters().running.load());
    EXPECT_FALSE(stream_.Open(0));
    EXPECT_FALSE(stream_.isOpen());
}

// The model method's material: 440 Hz with a partial at 1100 Hz, peak 7800 (-12.4 dBFS), the
// right channel a little later in phase; faded in and out over 2048 frames so that neither end
// is an onset.
Samples Tone(std::int32_t pairs) {
    constexpr double kTwoPi = 6.283185307179586;
    constexpr std::int32_t kFade = 2048;
    Samples s(2 * static_cast<std::size_t>(pairs));
    for (std::int32_t i = 0; i < pairs; ++i) {
        const std::int32_t edge = std::min(i, pairs - 1 - i);
        const double fade = edge >= kFade ? 1.0 : 0.5 - 0.5 * std::cos(kTwoPi / 2 * edge / kFade);
        for (int c = 0; c < 2; ++c) {
            const double t = i + 7.0 * c;
            const double v = 5800 * std::sin(kTwoPi * 440 * t / 44100) +
                             2000 * std::sin(kTwoPi * 1100 * t / 44100 + 0.4);
            s[2 * i + c] = static_cast<std::int16_t>(std::lround(fade * v));
        }
    }
    return s;
}

// Damage to both channels of the tone, `length` frames from `at`.
enum class Harm { kSpike, kBurst, kDropout, kCrackle };

Samples Damaged(const Samples& clean, Harm harm, std::int32_t at, std::int32_t length) {
    Samples s = clean;
    for (std::int32_t i = at; i < at + length; ++i) {
        for (int c = 0; c < 2; ++c) {
            std::int16_t& v = s[2 * static_cast<std::size_t>(i) + c];
            // Opposite on the two channels; crackle alternates from sample to sample.
            const bool alternate = harm == Harm::kCrackle && (i - at) % 2 == 1;
            const int sign = (c == 0) != alternate ? 1 : -1;
            switch (harm) {
            case Harm::kSpike: v = static_cast<std::int16_t>(v + sign * 12000); break;
            case Harm::kBurst: v = static_cast<std::int16_t>(v + sign * 5000); break;
            case Harm::kDropout: v = 0; break;
            case Harm::kCrackle: v = static_cast<std::int16_t>(v + sign * 2500); break;
            }
        }
    }
    return s;
}

// The largest difference between `out` and `expected` (interleaved) over frames [from, to) of
// the input, and whether everything outside them is equal.
struct Comparison {
    int mostInside = 0;
    bool equalOutside = true;
};

Comparison Compare(const Samples& out, const Samples& expected, std::int32_t from,
                   std::int32_t to) {
    Comparison c;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto frame = static_cast<std::int32_t>(i / 2) - kLatencyFrames;
        if (frame >= from && frame < to) {
            c.mostInside = std::max(c.mostInside, std::abs(out[i] - expected[i]));
        } else {
            c.equalOutside = c.equalOutside && out[i] == expected[i];
        }
    }
    return c;
}

// A click's trace in the prediction errors reaches one model order past it, and a run found there
// is padded and may merge with its neighbours: frames further than two model orders from the
// damage must come out exactly as they went in.
constexpr std::int32_t kAround = 2 * kModelOrder;

TEST_F(Stream, TheModelMethodRestoresADamagedToneAndLeavesTheCleanToneAsItWas) {
    settings_.SetMethod(Method::kModel);
    const Samples clean = Tone(24000);
    // 1 % of the tone's peak of 7800. Measured on the repaired runs: at most 5 (the spike and
    // the burst, the rest 1 or 2), the rounding of a rebuilt run that follows the tone closely,
    // where a run left unrepaired or bridged by a line misses by thousands.
    constexpr int kMostError = 78;
    // The burst straddles a boundary of the 256-frame blocks (47 * 256 = 12032), so it arrives
    // in two calls and its start is first seen near the end of a window.
    struct Case {
        const char* what;
        Harm harm;
        std::int32_t at;
        std::int32_t length;
    };
    const Case cases[] = {
        {"the clean tone", Harm::kSpike, 12000, 0},
        {"a single-sample spike", Harm::kSpike, 12000, 1},
        {"a 20-frame burst", Harm::kBurst, 12022, 20},
        {"a 2 ms dropout", Harm::kDropout, 12000, 88},
        {"a 3-frame crackle burst", Harm::kCrackle, 12100, 3},
    };
    for (const std::int32_t block : {4096, 256}) {
        for (const Case& c : cases) {
            const Samples out = Run(Damaged(clean, c.harm, c.at, c.length), block, 3);
            const Samples expected = Delayed(clean, out.size());
            if (c.length == 0) {
                EXPECT_EQ(out, expected) << c.what << ", block " << block;
                continue;
            }
            const Comparison found =
                Compare(out, expected, c.at - kAround, c.at + c.length + kAround);
            EXPECT_TRUE(found.equalOutside) << c.what << ", block " << block;
            EXPECT_LT(found.mostInside, kMostError) << c.what << ", block " << block;
        }
    }
}

TEST_F(Stream, TheModelMethodWithSettingsFromACorruptFileNeverHarmsCleanAudio) {
    struct Case {
        const char* what;
        std::size_t offset;
        double declickOrDecrackle; // at a double's offset
        std::int16_t value;        // at an int16's offset
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"declick NaN", kDeclickOffset, nan, 0},
        {"declick below its range", kDeclickOffset, -1e300, 0},
        {"decrackle NaN", kDecrackleOffset, nan, 0},
        {"decrackle infinite", kDecrackleOffset, std::numeric_limits<double>::infinity(), 0},
        {"huge merge gap", kMergeGapOffset, 0, 32767},
        {"negative merge gap", kMergeGapOffset, 0, -32768},
        {"maximum event 0", kMaxEventOffset, 0, 0},
        {"negative maximum event", kMaxEventOffset, 0, -7},
    };
    const plugin::ParameterLayout layout{.fileName = "declicker.par", .size = kRecordSize,
                                         .magic = kRecordMagic, .rectangleOffset = kRectangleOffset};
    const Samples clean = Tone(12000);
    const Samples damaged =
        Damaged(Damaged(clean, Harm::kBurst, 6000, 20), Harm::kCrackle, 6500, 3);
    for (const Case& c : cases) {
        plugin::ParameterRecord record(layout);
        ApplyRecordDefaults(record);
        WriteValuesToRecord({.method = Method::kModel}, record);
        if (c.offset == kDeclickOffset || c.offset == kDecrackleOffset) {
            record.SetF64(c.offset, c.declickOrDecrackle);
        } else {
            record.SetI16(c.offset, c.value);
        }
        settings_.Store(ValuesFromRecord(record));
        ASSERT_EQ(settings_.Snapshot().method, Method::kModel) << c.what;
        for (const std::int32_t block : {4096, 256}) {
            const Samples out = Run(clean, block, 3);
            EXPECT_EQ(out, Delayed(clean, out.size())) << c.what << ", block " << block;
            // Damage may be repaired or not; nothing away from it changes.
            const Samples repaired = Run(damaged, block, 3);
            EXPECT_TRUE(Compare(repaired, Delayed(damaged, repaired.size()), 6000 - kAround,
                                6503 + kAround)
                            .equalOutside)
                << c.what << ", block " << block;
        }
    }
}

} // namespace
} // namespace lumisett::declicker
