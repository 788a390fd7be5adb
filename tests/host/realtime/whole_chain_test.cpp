// The whole chain in playback as the windowed program runs it, from a file and in live mode:
// every plug-in and the spectral stage on a device thread, while the window thread does what a
// user does at the same time (in live mode also starting and stopping the recordings):
// moves the plug-ins' controls, switches methods and profiles, opens and closes editors, turns
// chainSlots on and off, swaps the plug-in in a slot, changes the transform, the channel mode and
// the switches. The device thread must never allocate (counted per thread), and the whole
// scenario runs under ThreadSanitizer with the tests labelled "threads".
//
// Why the device thread never waits on the window thread: the chain reads every control through
// atomics; the one wait between the two is the slot gate (AudioPassGate), on which only the
// window thread waits, for the audio thread's pass to end, never the other way round.

#include "formats/wav_file.h"
#include "host/app/main_window_logic.h"
#include "host/engine/audio_engine.h"
#include "host/live/file_input_device.h"
#include "platform/audio/null_output_device.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/headless_render.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#undef slots // Qt's keyword; the session's slots() is meant here

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace lumisett::host {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

constexpr int kRate = 44100;
constexpr int kSeconds = 40;

// Music enough for every detector and estimator to be busy: a few tones with a slow swell,
// noise, and a click now and then.
std::vector<int16_t> Music() {
    std::mt19937 random(7);
    std::normal_distribution<double> hiss(0.0, 300.0);
    std::vector<int16_t> samples(2 * static_cast<std::size_t>(kRate) * kSeconds);
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.3 * t);
        double v = swell * (4000 * std::sin(2 * M_PI * 220 * t) + 2500 * std::sin(2 * M_PI * 331 * t) +
                            1500 * std::sin(2 * M_PI * 1760 * t));
        if (i % 4410 == 0) v += 12000;
        samples[2 * i] = static_cast<int16_t>(std::lround(v + hiss(random)));
        samples[2 * i + 1] = static_cast<int16_t>(std::lround(0.8 * v + hiss(random)));
    }
    return samples;
}

int RegistryIndex(ChainSlots& chainSlots, const std::string& baseName) {
    const auto& entries = chainSlots.registry().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].baseName == baseName) return static_cast<int>(i);
    }
    ADD_FAILURE() << baseName << " is not registered";
    return -1;
}

void CloseEditors() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->parentWidget() != nullptr) window->close();
    }
    test::ProcessPendingEvents();
}

// One round of what the user does in the windows; `round` picks which.
void ChangeSomething(MainWindowLogic& logic, ChainSlots& chainSlots, int round, const int lastSlotChoices[3]) {
    const std::string n = std::to_string(round % 100);
    switch (round % 11) {
    case 0: chainSlots.SetEffectParam(1, "threshold", std::to_string(round % 60 - 20).c_str());
            chainSlots.SetEffectParam(1, "reduction", n.c_str()); break;
    case 1: chainSlots.SetEffectParam(1, "method", round % 2 == 0 ? "adaptive" : "classic"); break;
    case 2: chainSlots.SetEffectParam(1, "profile", round % 3 == 0 ? "white" : round % 3 == 1 ? "pink" : "auto"); break;
    case 3: chainSlots.SetEffectParam(0, "declick", n.c_str());
            chainSlots.SetEffectParam(0, "decrackle", std::to_string(99 - round % 100).c_str());
            chainSlots.SetEffectParam(0, "deplop", round % 2 == 0 ? "1" : "0"); break;
    case 4: chainSlots.SetEffectParam(0, "method", round % 2 == 0 ? "model" : "classic");
            chainSlots.SetEffectParam(0, "mono", round % 3 == 0 ? "1" : "0"); break;
    case 5: chainSlots.SetEffectParam(2, "hp_freq", std::to_string(20 + round % 160).c_str());
            chainSlots.SetEffectParam(2, "lp_slope", std::to_string(round % 25).c_str()); break;
    case 6: chainSlots.UseClicked(round / 11 % 4, round % 2 == 0); break;
    case 7:
        if (!kUnderThreadSanitizer) {
            chainSlots.OpenPressed(round / 11 % 4);
            test::ProcessPendingEvents();
            CloseEditors();
        }
        break;
    case 8:
        chainSlots.SelectionChanged(3, lastSlotChoices[round / 11 % 3]);
        // Keys of the hum and rumble filter, refused by the others: a new rumble design while
        // the stream runs.
        chainSlots.SetEffectParam(3, "rumble_slope", round % 2 == 0 ? "96" : "24");
        chainSlots.SetEffectParam(3, "phase", round % 3 == 0 ? "minimum" : "linear");
        break;
    case 9: logic.spectralStage().SetupTransform(128 << (round % 4), 0.25f * static_cast<float>(1 + round % 4)); break;
    case 10: logic.ChooseChannelMode(round % 4); logic.SetBypassAll(round % 5 == 0);
             logic.SetDifference(round % 7 == 0); break;
    }
}

enum class Mode { FilePlayback, Live };

void PlayWholeChainWhileChangingEverything(Mode mode) {
    test::TempDir dir;
    for (const char* plugin : {"declicker", "denoise", "hilofilt", "analyzer", "zeroline", "dehum"}) {
        test::InstallPlugin(dir, plugin);
    }
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, kRate, Music()}));
    HostSession session(dir.path(), "");
    session.Start();
    HostSettings& settings = session.settings();
    settings.bufferPairs = 2048;
    settings.bufferCount = 4;
    settings.halfTransform = 1024;
    settings.notifyByWindow = 0; // the handler runs on the device's thread
    settings.overflowWatch = 0;  // a slow turn under the sanitizers must not pause the chain
    QWidget owner;
    ChainSlots& chainSlots = session.slots();
    // Editors draw with the help of Qt's own pool threads, which ThreadSanitizer cannot follow
    // (Qt is not built for it) and reports as races: under it the plug-ins run without
    // editors; the other builds open them, and watch the device thread's allocations and
    // memory there.
    chainSlots.SetOwnerWindow(kUnderThreadSanitizer ? nullptr : &owner);
    const char* chain[] = {"declicker", "denoise", "hilofilt", "analyzer"};
    for (int slot = 0; slot < 4; ++slot) {
        ASSERT_EQ(chainSlots.SelectionChanged(slot, RegistryIndex(chainSlots, chain[slot])), RegistryIndex(chainSlots, chain[slot]));
        chainSlots.UseClicked(slot, true);
    }
    const int lastSlotChoices[3] = {RegistryIndex(chainSlots, "zeroline"), RegistryIndex(chainSlots, "analyzer"),
                                    RegistryIndex(chainSlots, "dehum")};

    platform::NullOutputDevice device(platform::NullPacing::Manual);
    MainWindowLogic logic(session, platform::SystemClock());
    // Live mode records from the same music, played as the input as fast as it is asked for.
    FileInputDevice input(dir.File("in.wav"), nullptr, platform::InputPacing::Unpaced);
    settings.livePeriodPairs = 2048;
    settings.recordFolder = dir.File("recordings");
    if (mode == Mode::Live) {
        ASSERT_EQ(logic.StartLive(input, device), kEngineStarted);
    } else {
        ASSERT_EQ(logic.StartFilePlayback(dir.File("in.wav"), device), kEngineStarted);
    }

    // Stops short of the end of the source, so that every block is music.
    const int periods = kSeconds * kRate / 2048 - 8;
    std::atomic<bool> audioDone{false};
    std::atomic<int> played{0};
    std::thread deviceThread([&] {
        test::CountAllocationsOfThisThread();
        for (int i = 0; i < periods; ++i) {
            if (device.PlayOnePeriod()) played.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        audioDone.store(true, std::memory_order_release);
    });
    int round = 0;
    while (!audioDone.load(std::memory_order_acquire)) {
        if (mode == Mode::Live && round % 40 == 0) {
            std::string error;
            if (logic.liveSession().recording()) {
                EXPECT_TRUE(logic.liveSession().StopRecording()) << logic.liveSession().recorder().error();
            } else {
                EXPECT_TRUE(logic.StartRecording(dir.path(), error)) << error;
            }
        }
        ChangeSomething(logic, chainSlots, round++, lastSlotChoices);
        logic.Tick();
        test::ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    deviceThread.join();
    if (mode == Mode::Live) {
        EXPECT_EQ(logic.liveSession().input().underruns(), 0);
        logic.StopLive();
    } else {
        logic.engine().stopRequest() = true;
        EXPECT_TRUE(logic.Tick().playbackStopped);
    }
    session.Shutdown();

    EXPECT_GT(played.load(), periods / 2) << "the device was starved";
    EXPECT_GE(round, 22) << "every kind of change ran at least twice";
    if (test::CountingAvailable()) {
        EXPECT_EQ(test::AllocationsOfCountedThreads(), 0) << "the device thread allocated";
    }
}

TEST(WholeChainInPlayback, TheDeviceThreadNeverAllocatesWhileTheWindowsChangeEverything) {
    PlayWholeChainWhileChangingEverything(Mode::FilePlayback);
}

TEST(WholeChainInLiveMode, TheDeviceThreadNeverAllocatesWhileTheWindowsChangeEverythingAndRecord) {
    PlayWholeChainWhileChangingEverything(Mode::Live);
}

} // namespace
} // namespace lumisett::host
