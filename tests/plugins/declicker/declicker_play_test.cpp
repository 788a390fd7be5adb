// The de-scratcher in headless playback on the null device, its method switched from another
// thread while the engine plays: each block is processed whole with one method or the other
// (ThreadSanitizer watches the settings shared with the audio thread), and the music comes
// through.

#include "tests/support/play_while_changing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumisett::host {
namespace {

constexpr int32_t kSourcePairs = 44100; // one second

// Every round switches the method; now and then de-plop and the declick strength move too, as
// a user would while listening. Two tones with a click every 1000 frames in both channels.
TEST(DeclickerThreadsPlaying, MethodsSwitchWhileTheEnginePlays) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < kSourcePairs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double tone = 6000 * std::sin(i * (0.013 + 0.004 * c)) + 2000 * std::sin(i * 0.041);
            const double click = i % 1000 == 500 ? (c == 0 ? 9000 : -9000) : 0;
            samples.push_back(static_cast<int16_t>(std::lround(tone + click)));
        }
    }

    const test::SettingsChange switchMethod = [](ChainSlots& slots, int round) {
        const bool accepted = slots.SetEffectParam(0, "method", round % 2 == 0 ? "model" : "classic");
        if (round % 5 == 2) {
            slots.SetEffectParam(0, "deplop", round % 10 == 2 ? "0" : "1");
            slots.SetEffectParam(0, "declick", round % 10 == 2 ? "60" : "25");
        }
        return accepted;
    };
    test::PlayedWhileChanging run;
    ASSERT_NO_FATAL_FAILURE(test::PlayWhileChanging("declicker", samples, 60, switchMethod, run));
    EXPECT_EQ(run.accepted, 60);

    // The tones come through under either method: the repairs take out only a few samples
    // around each click.
    EXPECT_GT(run.playedEnergy, 0.5 * run.sourceEnergy);
    EXPECT_LT(run.playedEnergy, 1.5 * run.sourceEnergy);
}

} // namespace
} // namespace lumisett::host
