// The de-noiser in headless playback on the null device, its profile switched and a
// fingerprint taken from another thread while the engine plays: every switch reaches the
// frames whole (the core's own test checks the frames; here the real engine, the real
// plug-in and ThreadSanitizer do), and the music comes through.

#include "tests/support/play_while_changing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace lumisett::host {
namespace {

constexpr int32_t kSourcePairs = 44100; // one second

TEST(DenoiserThreadsPlaying, ProfilesSwitchWhileTheEnginePlays) {
    std::vector<int16_t> samples;
    unsigned seed = 5;
    for (int32_t i = 0; i < kSourcePairs; ++i) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 600.0;
            samples.push_back(static_cast<int16_t>(8000 * std::sin(i * (0.05 + 0.01 * c)) + hiss));
        }
    }

    // Every round switches the profile; now and then a fingerprint is taken as well. Those
    // fingerprints are of the tone itself, and whether one is taken while the measured part
    // plays, and how long it stays in use until the next switch, is up to the scheduler. At the
    // lowest threshold even such a fingerprint lets the tone through (a render with a
    // fingerprint of a tone keeps all of its energy there, and almost none of it at 14 dB),
    // so the energy below does not depend on the threads' timing.
    const test::SettingsChange switchProfile = [](ChainSlots& slots, int round) {
        if (round == 0 && !slots.SetEffectParam(0, "threshold", "-20")) {
            return false;
        }
        const bool accepted = slots.SetEffectParam(0, "profile", round % 2 == 0 ? "pink" : "white");
        if (round % 10 == 5) {
            slots.SetEffectParam(0, "learn", "start");
            std::this_thread::yield();
            slots.SetEffectParam(0, "learn", "stop");
        }
        return accepted;
    };
    test::PlayedWhileChanging run;
    ASSERT_NO_FATAL_FAILURE(test::PlayWhileChanging("denoise", samples, 60, switchProfile, run));
    EXPECT_EQ(run.accepted, 60);

    // The tone comes through: the played audio after the device's silent queue and the
    // chain's delay carries most of the source's energy, and no sample went wild.
    EXPECT_GT(run.playedEnergy, 0.5 * run.sourceEnergy);
    EXPECT_LT(run.playedEnergy, 1.5 * run.sourceEnergy);
}

// The method switches between classic and adaptive every round, and now and then the profile
// goes to auto and back, while the engine plays: the adaptive memory and the noise trackers
// start over on the audio thread while the window thread changes what they serve, and the
// music still comes through.
TEST(DenoiserThreadsPlaying, MethodsSwitchWhileTheEnginePlays) {
    std::vector<int16_t> samples;
    unsigned seed = 11;
    for (int32_t i = 0; i < kSourcePairs; ++i) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 600.0;
            samples.push_back(static_cast<int16_t>(8000 * std::sin(i * (0.05 + 0.01 * c)) + hiss));
        }
    }

    const test::SettingsChange switchMethod = [](ChainSlots& slots, int round) {
        if (round == 0 && !slots.SetEffectParam(0, "threshold", "-20")) {
            return false;
        }
        const bool accepted = slots.SetEffectParam(0, "method", round % 2 == 0 ? "adaptive" : "classic");
        if (round % 6 == 3) {
            slots.SetEffectParam(0, "profile", "auto");
        } else if (round % 6 == 0) {
            slots.SetEffectParam(0, "profile", round % 12 == 0 ? "white" : "pink");
        }
        return accepted;
    };
    test::PlayedWhileChanging run;
    ASSERT_NO_FATAL_FAILURE(test::PlayWhileChanging("denoise", samples, 60, switchMethod, run));
    EXPECT_EQ(run.accepted, 60);

    // The tone comes through under both methods and every profile.
    EXPECT_GT(run.playedEnergy, 0.5 * run.sourceEnergy);
    EXPECT_LT(run.playedEnergy, 1.5 * run.sourceEnergy);
}

} // namespace
} // namespace lumisett::host
