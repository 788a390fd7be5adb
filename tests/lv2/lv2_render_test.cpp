// The LV2 plug-ins sound exactly as the suite's render: a test recording of tones, noise,
// clicks and hum goes through each plug-in of the bundle in blocks that never line up with the
// render's, and through `quorvex --render` with the same settings; once the delay the latency
// port reports is dropped, the two agree to the sample. The de-noiser's learn switch matches the
// render's --learn, and its fingerprint survives the host's saved state. What only LV2 hosts do
// (the same buffer in and out, activating again) changes nothing either.

#include "tests/lv2/lv2_plugins.h"
#include "tests/support/headless_render.h"

#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace lumisett::test {
namespace {

constexpr int kRate = 44100;
constexpr std::uint32_t kPairs = 3 * kRate;
// Deliberately no divisor of the render's block, so that the block buffer must gather.
constexpr std::uint32_t kHostBlock = 1000;

// Three seconds of what the plug-ins are for: two tones per channel, a little noise, 50 Hz hum
// with harmonics, a slow DC drift and a few clicks of both signs.
const std::vector<std::int16_t>& TestRecording() {
    static const std::vector<std::int16_t> samples = [] {
        std::vector<std::int16_t> out(2 * kPairs);
        std::uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
        };
        for (std::uint32_t i = 0; i < kPairs; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double w = 2 * std::numbers::pi * t;
            const double hum = 1200 * std::sin(w * 50) + 500 * std::sin(w * 100 + 1) + 250 * std::sin(w * 150 + 2);
            const double left = 5000 * std::sin(w * 440) + 2000 * std::sin(w * 1375) + 300 * noise() + hum + 400 * t;
            const double right = 4000 * std::sin(w * 523) + 2500 * std::sin(w * 2900) + 300 * noise() + 0.8 * hum;
            out[2 * i] = static_cast<std::int16_t>(std::lround(left));
            out[2 * i + 1] = static_cast<std::int16_t>(std::lround(right));
        }
        for (const std::uint32_t at : {20000u, 51000u, 77777u, 101000u, 120500u}) {
            for (std::uint32_t k = 0; k < 4; ++k) {
                const bool up = (at / 1000) % 2 == 0;
                out[2 * (at + k)] = up ? 30000 : -30000;
                out[2 * (at + k) + 1] = static_cast<std::int16_t>(up ? -22000 + 3000 * k : 25000 - 2000 * k);
            }
        }
        return out;
    }();
    return samples;
}

struct Setting {
    const char* symbol;
    float value;
};

struct RenderCase {
    const char* plugin; // the native name of a row of kLv2Plugins
    const char* label;
    std::vector<Setting> settings; // the control ports set away from their defaults
    int rate = 44100;              // of the recording and the LV2 instance alike
};

void PrintTo(const RenderCase& row, std::ostream* out) {
    *out << row.plugin << "_" << row.label;
}

const RenderCase kCases[] = {
    {"zeroline", "defaults", {}},
    {"declicker", "defaults", {}},
    {"declicker", "strong_model", {{"declick", 80}, {"method", 1}}},
    {"declicker", "crackle_mono_no_deplop", {{"decrackle", 60}, {"mono", 1}, {"deplop", 0}, {"declick", 35.5f}}},
    {"dehum", "defaults", {}},
    {"dehum", "slope48_six_harmonics", {{"rumble_slope", 48}, {"harmonics", 6}}},
    {"dehum", "minimum_phase_50hz_wide", {{"phase", 1}, {"mains", 50}, {"width", 0.2f}, {"rumble_freq", 60}}},
    {"dehum", "hum_only_50hz_all_harmonics", {{"rumble", 0}, {"mains", 50}, {"harmonics", 20}}},
    {"dehum", "rumble_only_24db", {{"hum", 0}, {"rumble_slope", 24}, {"rumble_freq", 100}}},
    {"dehum", "defaults_at_48khz", {}, 48000},
    {"hilofilt", "defaults", {}},
    {"hilofilt", "steep_narrow_band", {{"hp_freq", 150}, {"hp_slope", 24}, {"lp_freq", 3000}, {"lp_slope", 18.5f}}},
    {"hilofilt", "small_transform_high_overlap", {{"fft", 512}, {"overlap", 0.8f}, {"lp_freq", 6000}}},
    {"hilofilt", "large_transform_low_overlap", {{"fft", 4096}, {"overlap", 0.3f}, {"hp_slope", 0}}},
    {"denoise", "defaults", {}},
    {"denoise", "adaptive_low_threshold_partial", {{"method", 1}, {"threshold", 12.5f}, {"reduction", 70}}},
    {"denoise", "pink_small_transform", {{"profile", 1}, {"fft", 1024}, {"overlap", 0.6f}, {"threshold", -5}}},
    {"denoise", "auto_profile_large_transform", {{"profile", 3}, {"fft", 4096}, {"threshold", 45}}},
    {"declicker", "defaults_at_48khz", {}, 48000},
};

// Enumerated port values whose word on the command line is not the number.
struct EnumWord {
    const char* plugin;
    const char* symbol;
    float value;
    const char* word;
};

const EnumWord kEnumWords[] = {
    {"declicker", "method", 0, "classic"}, {"declicker", "method", 1, "model"},
    {"dehum", "phase", 0, "linear"},       {"dehum", "phase", 1, "minimum"},
    {"dehum", "mains", 0, "auto"},
    {"denoise", "method", 0, "classic"},   {"denoise", "method", 1, "adaptive"},
    {"denoise", "profile", 0, "white"},    {"denoise", "profile", 1, "pink"},
    {"denoise", "profile", 3, "auto"},
};

// The value as the command line writes it: a whole number plainly, any other with the digits
// that give the very double the port's float becomes.
std::string NumberWord(float value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
    return text;
}

// The render's options for a port set to `value`: the transform's size and overlap are options
// of the render, every other port is the plug-in's key of the same name.
std::vector<std::string> RenderWords(const std::string& plugin, const Setting& setting) {
    const std::string symbol = setting.symbol;
    if (symbol == "fft") return {"--fft", NumberWord(setting.value)};
    if (symbol == "overlap") return {"--overlap", NumberWord(setting.value)};
    std::string word = NumberWord(setting.value);
    for (const EnumWord& known : kEnumWords) {
        if (plugin == known.plugin && symbol == known.symbol && setting.value == known.value) word = known.word;
    }
    return {"--set", plugin + "." + symbol + "=" + word};
}

const Lv2Plugin& RowOf(const std::string& native) {
    for (const Lv2Plugin& row : kLv2Plugins) {
        if (native == row.native) return row;
    }
    ADD_FAILURE() << "no plug-in " << native << " in the table";
    return kLv2Plugins[0];
}

// Whether two interleaved stereo recordings have the same length and agree within `tolerance`
// in every sample; when not, where and by how much they differ first.
testing::AssertionResult Agree(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                               int tolerance = 0) {
    if (a.size() != b.size()) {
        return testing::AssertionFailure() << a.size() << " samples against " << b.size();
    }
    std::size_t beyond = 0;
    std::size_t first = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(a[i] - b[i]);
        largest = std::max(largest, difference);
        if (difference > tolerance && beyond++ == 0) first = i;
    }
    if (beyond == 0) return testing::AssertionSuccess() << "they agree within " << tolerance;
    return testing::AssertionFailure() << beyond << " samples differ by more than " << tolerance << ", first in pair "
                                       << first / 2 << " (" << a[first] << " against " << b[first]
                                       << "), the largest by " << largest;
}

// The first `pairs` pairs of the test recording through `instance` in host blocks of
// kHostBlock frames, followed, when `flush`, by silence until the delay is out; the output as
// 16-bit samples, the delay the latency port reports in `latency`.
std::vector<std::int16_t> Play(Lv2Instance& instance, std::uint32_t pairs, bool flush, std::uint32_t& latency) {
    const std::vector<std::int16_t>& source = TestRecording();
    std::vector<std::int16_t> out;
    latency = 0;
    for (std::uint32_t done = 0; done < pairs + (flush ? latency : 0); done += kHostBlock) {
        for (std::uint32_t i = 0; i < kHostBlock; ++i) {
            const std::uint32_t at = done + i;
            instance.inLeft()[i] = at < pairs ? source[2 * at] / 32768.0f : 0.0f;
            instance.inRight()[i] = at < pairs ? source[2 * at + 1] / 32768.0f : 0.0f;
        }
        instance.Run(kHostBlock);
        latency = static_cast<std::uint32_t>(instance.latency());
        for (std::uint32_t i = 0; i < kHostBlock; ++i) {
            out.push_back(lv2::ToSample(instance.outLeft()[i]));
            out.push_back(lv2::ToSample(instance.outRight()[i]));
        }
    }
    return out;
}

// The whole test recording through the LV2 plug-in with the settings of `row`.
std::vector<std::int16_t> RenderThroughLv2(const RenderCase& row, std::uint32_t& latency) {
    Lv2World world;
    Lv2Instance instance(world, *RowOf(row.plugin).spec, kHostBlock, AudioBuffers::kSeparate, row.rate);
    if (!instance.ok()) return {};
    for (const Setting& setting : row.settings) instance.Set(setting.symbol, setting.value);
    return Play(instance, kPairs, true, latency);
}

class RenderEquality : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderEquality, TheLv2OutputIsTheRendersAfterTheReportedDelay) {
    const RenderCase& row = GetParam();
    TempDir dir;
    InstallPlugin(dir, row.plugin);
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, static_cast<std::uint32_t>(row.rate), TestRecording()}));
    std::vector<std::string> words{dir.File("in.wav"), dir.File("out.wav"), "--chain", row.plugin};
    for (const Setting& setting : row.settings) {
        for (const std::string& word : RenderWords(row.plugin, setting)) words.push_back(word);
    }
    const host::RenderResult rendered = RenderInFolder(dir, words);
    ASSERT_TRUE(rendered.ok) << rendered.failure.text;
    const std::vector<std::int16_t> reference = ReadRendered(dir.File("out.wav")).samples;
    ASSERT_EQ(reference.size(), 2 * static_cast<std::size_t>(kPairs));

    std::uint32_t latency = 0;
    const std::vector<std::int16_t> lv2 = RenderThroughLv2(row, latency);
    EXPECT_EQ(latency, static_cast<std::uint32_t>(lv2::kRenderBlockPairs + rendered.latency));
    ASSERT_GE(lv2.size(), 2 * (static_cast<std::size_t>(latency) + kPairs));

    const std::vector<std::int16_t> aligned(lv2.begin() + 2 * static_cast<std::ptrdiff_t>(latency),
                                            lv2.begin() + 2 * static_cast<std::ptrdiff_t>(latency + kPairs));
    EXPECT_TRUE(Agree(aligned, reference, 1));
    // Every case changes this recording: equal outputs are not two copies of the input.
    EXPECT_FALSE(Agree(reference, TestRecording())) << "the render left the recording as it was";
}

std::string NameOfCase(const testing::TestParamInfo<RenderCase>& row) {
    return std::string(row.param.plugin) + "_" + row.param.label;
}

INSTANTIATE_TEST_SUITE_P(EverySetting, RenderEquality, testing::ValuesIn(kCases), NameOfCase);

// What LV2 hosts may do that the render never does, with every case's settings.
class HostHabits : public testing::TestWithParam<RenderCase> {
protected:
    // An instance with the case's settings, activated.
    std::unique_ptr<Lv2Instance> Instance(AudioBuffers buffers = AudioBuffers::kSeparate) {
        const RenderCase& row = GetParam();
        auto instance = std::make_unique<Lv2Instance>(world_, *RowOf(row.plugin).spec, kHostBlock, buffers, row.rate);
        for (const Setting& setting : row.settings) instance->Set(setting.symbol, setting.value);
        return instance;
    }
    std::vector<std::int16_t> PlayFresh(AudioBuffers buffers) {
        const auto instance = Instance(buffers);
        EXPECT_TRUE(instance->ok());
        std::uint32_t latency = 0;
        return instance->ok() ? Play(*instance, kPairs, true, latency) : std::vector<std::int16_t>{};
    }

    Lv2World world_;
};

TEST_P(HostHabits, TheSameBufferInAndOutGivesTheSameSound) {
    EXPECT_TRUE(Agree(PlayFresh(AudioBuffers::kInPlace), PlayFresh(AudioBuffers::kSeparate)));
}

// Activating again (after a seek, a stop) starts a new stream: nothing of the old one, not in
// the block buffer, the core or anything the core has learned from the sound, reaches the
// output.
TEST_P(HostHabits, ActivatingAgainForgetsTheStreamBefore) {
    const auto instance = Instance();
    ASSERT_TRUE(instance->ok());
    std::uint32_t latency = 0;
    Play(*instance, kPairs / 2 + 777, false, latency);
    instance->Reactivate();
    EXPECT_TRUE(Agree(Play(*instance, kPairs, true, latency), PlayFresh(AudioBuffers::kSeparate)));
}

INSTANTIATE_TEST_SUITE_P(EverySetting, HostHabits, testing::ValuesIn(kCases), NameOfCase);

// The de-noiser's learn switch and its fingerprint in the host's saved state.
class LearnedNoise : public testing::Test {
protected:
    // The render learns from the whole blocks inside --learn 0-1: ten of them.
    static constexpr std::uint32_t kLearnedPairs = 10 * lv2::kRenderBlockPairs;

    // Learns from the recording's first ten blocks: the switch on for as many host blocks as
    // fill them, off before the next block fills.
    static void LearnFromTheStart(Lv2Instance& instance) {
        std::uint32_t latency = 0;
        instance.Set("learn", 1);
        Play(instance, kLearnedPairs + kHostBlock - kLearnedPairs % kHostBlock, false, latency);
        instance.Set("learn", 0);
        instance.Run(0); // the switch is read at the start of a run
    }

    std::vector<std::int16_t> PlayAll(Lv2Instance& instance) {
        std::uint32_t latency = 0;
        std::vector<std::int16_t> out = Play(instance, kPairs, true, latency);
        out.erase(out.begin(), out.begin() + 2 * static_cast<std::ptrdiff_t>(latency));
        out.resize(2 * static_cast<std::size_t>(kPairs));
        return out;
    }

    Lv2World world_;
};

// Learning during a stream, then playing from the start, is the render's --learn. The render
// is given the port's threshold: a threshold left to its default there would follow the
// fingerprint's default, which a port, always set by its host, does not.
TEST_F(LearnedNoise, LearningAsTheRenderLearnsGivesTheRendersSound) {
    TempDir dir;
    InstallPlugin(dir, "denoise");
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, kRate, TestRecording()}));
    const host::RenderResult rendered = RenderInFolder(
        dir, {dir.File("in.wav"), dir.File("out.wav"), "--chain", "denoise", "--set", "denoise.threshold=30", "--learn",
              "0-1"});
    ASSERT_TRUE(rendered.ok) << rendered.failure.text;
    const std::vector<std::int16_t> reference = ReadRendered(dir.File("out.wav")).samples;

    Lv2Instance instance(world_, lv2::kDenoiseSpec, kHostBlock);
    ASSERT_TRUE(instance.ok());
    LearnFromTheStart(instance);
    instance.Set("profile", 2); // learned: as the render keeps what it learned in force
    instance.Reactivate();      // the render plays from the start in a chain opened anew
    EXPECT_TRUE(Agree(PlayAll(instance), reference));
}

// A host saves the instance's state with its project; a new instance restored from it denoises
// with the learned fingerprint.
TEST_F(LearnedNoise, TheStateKeepsTheFingerprint) {
    const LilvPlugin* plugin = world_.Plugin(lv2::kDenoiseSpec.uri);
    ASSERT_NE(plugin, nullptr);
    Lv2Instance learned(world_, lv2::kDenoiseSpec, kHostBlock);
    ASSERT_TRUE(learned.ok());
    LearnFromTheStart(learned);
    const auto noPortValues = [](const char*, void*, std::uint32_t*, std::uint32_t*) -> const void* { return nullptr; };
    LilvState* state = lilv_state_new_from_instance(plugin, learned.get(), world_.map(), nullptr, nullptr, nullptr,
                                                    nullptr, noPortValues, nullptr,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, world_.features());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(lilv_state_get_num_properties(state), 1u) << "the fingerprint";

    Lv2Instance restored(world_, lv2::kDenoiseSpec, kHostBlock);
    ASSERT_TRUE(restored.ok());
    lilv_state_restore(state, restored.get(), nullptr, nullptr, 0, world_.features());
    lilv_state_free(state);
    Lv2Instance unlearned(world_, lv2::kDenoiseSpec, kHostBlock);
    ASSERT_TRUE(unlearned.ok());

    learned.Reactivate();
    for (Lv2Instance* instance : {&learned, &restored, &unlearned}) instance->Set("profile", 2); // learned
    const std::vector<std::int16_t> withFingerprint = PlayAll(learned);
    EXPECT_TRUE(Agree(PlayAll(restored), withFingerprint));
    EXPECT_FALSE(Agree(PlayAll(unlearned), withFingerprint)) << "without a fingerprint the learned profile is not there";
}

} // namespace
} // namespace lumisett::test
