// The built plug-in in the headless render: the delay it announces is taken out, and a hummy,
// rumbling transfer comes out restored, alone and in the chain with the de-scratcher and the
// de-noiser.

#include "plugins/dehum/core/dehum_stream.h"
#include "tests/support/headless_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lumisett::host {
namespace {

// kPairs is eight seconds of stereo frames: 8 · 44100 = 352800 pairs.
constexpr int kRate = 44100;
constexpr int kPairs = 8 * kRate;

// Tones and chords above 150 Hz in both channels.
std::vector<double> Music() {
    // Interleaved stereo: pair i puts the left sample at index 2i and the right at 2i+1.
    std::vector<double> out(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The envelope swings between 0.2 and 1.0 at 0.7 Hz, so the left peak stays under 4000 ·
        // 1.5 = 6000 and the right under 3500 · 1.4 = 4900.
        const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.7 * t);
        const double a = std::sin(2 * std::numbers::pi * 196 * t) + 0.5 * std::sin(2 * std::numbers::pi * 587 * t);
        const double b = std::sin(2 * std::numbers::pi * 247 * t) + 0.4 * std::sin(2 * std::numbers::pi * 1245 * t);
        out[2 * static_cast<std::size_t>(i)] = 4000 * envelope * a;
        out[2 * static_cast<std::size_t>(i) + 1] = 3500 * envelope * b;
    }
    return out;
}

// The faults of an old transfer: a DC offset, 20 Hz rumble and 50 Hz hum with harmonics.
std::vector<double> Faults() {
    std::vector<double> out(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double hum = 900 * std::sin(2 * std::numbers::pi * 50 * t) + 500 * std::sin(2 * std::numbers::pi * 100 * t + 1) +
                           300 * std::sin(2 * std::numbers::pi * 150 * t + 2);
        // The 800 offset plus sines of 1000, 900, 500 and 300 bound the fault at 3500, so music
        // plus fault stays well inside 16 bits.
        const double fault = 800 + 1000 * std::sin(2 * std::numbers::pi * 20 * t) + hum;
        out[2 * static_cast<std::size_t>(i)] = fault;
        // The right channel carries the same fault, scaled by 0.9.
        out[2 * static_cast<std::size_t>(i) + 1] = 0.9 * fault;
    }
    return out;
}

std::vector<std::int16_t> ToSamples(const std::vector<double>& a, const std::vector<double>& b = {}) {
    std::vector<std::int16_t> out(a.size());
    // Adds `b` sample by sample and rounds to the nearest integer; an empty `b` converts `a`
    // alone, otherwise `b` needs at least `a`'s size.
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(a[i] + (b.empty() ? 0 : b[i])));
    return out;
}

// The output's error against `clean` over the middle of the file, in dB against the music.
double ErrorDb(const std::vector<std::int16_t>& out, const std::vector<std::int16_t>& clean) {
    double error = 0;
    double music = 0;
    // Interleaved indices 264600 to 617400 cover seconds 3 to 7, so the first three seconds and
    // the last one do not count.
    for (std::size_t i = 2 * 3 * kRate; i < 2 * 7 * static_cast<std::size_t>(kRate); ++i) {
        const double e = out[i] - clean[i];
        error += e * e;
        music += static_cast<double>(clean[i]) * clean[i];
    }
    // An error power a hundredth of the music's gives -20 dB; lower means closer to the clean
    // music.
    return 10 * std::log10(error / music);
}

class DehumRender : public test::PluginRenderTest {
protected:
    DehumRender() : PluginRenderTest("dehum", formats::WavAudio{2, kRate, ToSamples(Music(), Faults())}) {}
};

TEST_F(DehumRender, TheDelayIsTakenOutAndNothingIsLost) {
    // With both parts switched off by render keys, only the announced delay separates the output
    // from the input.
    const RenderResult result = Render({"--set", "dehum.hum=0", "--set", "dehum.rumble=0"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    EXPECT_EQ(result.latency, dehum::kLatencyPairs);
    // Exact equality of the whole output shows that the delay was removed without dropping or
    // adding any pairs.
    EXPECT_EQ(Output(), ToSamples(Music(), Faults())) << "both parts off: the input, aligned and whole";
}

TEST_F(DehumRender, AHummyRumblingTransferComesOutRestored) {
    // The unprocessed input's error is the faults alone, measured the same way, and serves as the
    // baseline.
    const double before = ErrorDb(ToSamples(Music(), Faults()), ToSamples(Music()));
    const RenderResult result = Render({});
    ASSERT_TRUE(result.ok) << result.failure.text;
    const std::vector<std::int16_t> out = Output();
    ASSERT_EQ(out.size(), 2u * kPairs);
    const double after = ErrorDb(out, ToSamples(Music()));
    EXPECT_LT(after, before - 25) << "before " << before << " dB, after " << after << " dB";
    EXPECT_FALSE(dir_.Exists("dehum.par")) << "a render writes no parameter file";
}

TEST_F(DehumRender, InTheChainWithTheOtherRestorers) {
    // The other two restorers are installed beside this one, in the fixture's folder.
    test::InstallPlugin(dir_, "declicker");
    test::InstallPlugin(dir_, "denoise");
    const double before = ErrorDb(ToSamples(Music(), Faults()), ToSamples(Music()));
    // Input and output paths are given explicitly, and the chain runs the de-scratcher first and
    // the de-noiser last.
    const RenderResult result = test::RenderInFolder(
        dir_, {dir_.File("in.wav"), dir_.File("out.wav"), "--chain", "declicker,dehum,denoise"});
    ASSERT_TRUE(result.ok) << result.failure.text;
    const std::vector<std::int16_t> out = Output();
    ASSERT_EQ(out.size(), 2u * kPairs);
    // This margin is looser than the lone render's 25 dB.
    EXPECT_LT(ErrorDb(out, ToSamples(Music())), before - 15);
}

} // namespace
} // namespace lumisett::host
