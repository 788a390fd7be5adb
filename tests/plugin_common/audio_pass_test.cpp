// The pass gate between the audio thread and the window thread, with real threads: what a
// window hold and WaitUntilNoPass wait for, what they keep out, and that the audio side
// always returns. Also run under ThreadSanitizer, which sees any access the gate fails to
// order; under AddressSanitizer a withdrawn buffer that a pass still reads shows up as a use
// after free.

#include "plugin_common/runtime/audio_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace lumisett::plugin {
namespace {

// Gives the other threads many chances to run; the tests never depend on how long that takes.
void YieldMany() {
    for (int i = 0; i < 100; ++i) {
        std::this_thread::yield();
    }
}

void WaitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) {
        std::this_thread::yield();
    }
}

// A TryPass on another thread: whether it entered. The thread always comes back.
bool TryPassOnAnotherThread(AudioPassGate& gate) {
    bool entered = false;
    std::thread audio([&] {
        const AudioPassGate::TryPass pass(gate);
        entered = pass.entered();
    });
    audio.join();
    return entered;
}

// An audio pass on its own thread that stays inside until it is let go.
class HeldPass {
public:
    HeldPass(AudioPassGate& gate, bool tryPass)
        : thread_([this, &gate, tryPass] {
              if (tryPass) {
                  const AudioPassGate::TryPass pass(gate);
                  entered_ = pass.entered();
                  StayInside();
              } else {
                  const AudioPassGate::Pass pass(gate);
                  entered_ = true;
                  StayInside();
              }
          }) {
        WaitFor(inside_);
    }
    ~HeldPass() {
        LetGo();
        thread_.join();
    }

    bool entered() const { return entered_.load(); }
    // Set by the pass itself just before it leaves.
    bool leaving() const { return leaving_.load(); }
    void LetGo() { letGo_.store(true); }

private:
    void StayInside() {
        inside_.store(true);
        WaitFor(letGo_);
        YieldMany(); // a waiter that returns early gets its chance to see `leaving_` still false
        leaving_.store(true);
    }

    std::atomic<bool> entered_{false};
    std::atomic<bool> inside_{false};
    std::atomic<bool> letGo_{false};
    std::atomic<bool> leaving_{false};
    std::thread thread_;
};

TEST(AudioPassGate, WaitUntilNoPassReturnsAtOnceWithoutPasses) {
    AudioPassGate gate;
    gate.WaitUntilNoPass();
    { const AudioPassGate::Pass pass(gate); }
    { const AudioPassGate::TryPass pass(gate); }
    gate.WaitUntilNoPass();
}

// Both kinds of pass keep the window's wait going until they leave.
TEST(AudioPassGate, WaitUntilNoPassReturnsOnlyAfterTheRunningPassLeft) {
    for (const bool tryPass : {false, true}) {
        AudioPassGate gate;
        HeldPass pass(gate, tryPass);
        ASSERT_TRUE(pass.entered());
        std::atomic<bool> waiting{false};
        std::atomic<bool> returned{false};
        std::thread window([&] {
            waiting.store(true);
            gate.WaitUntilNoPass();
            returned.store(true);
            EXPECT_TRUE(pass.leaving()) << "try pass: " << tryPass;
        });
        WaitFor(waiting);
        YieldMany();
        EXPECT_FALSE(returned.load()) << "try pass: " << tryPass;
        pass.LetGo();
        window.join();
    }
}

TEST(AudioPassGate, TryPassFailsWhileTheWindowHoldsAndEntersAfterwards) {
    AudioPassGate gate;
    {
        const AudioPassGate::WindowHold hold(gate);
        EXPECT_FALSE(TryPassOnAnotherThread(gate));
        EXPECT_FALSE(TryPassOnAnotherThread(gate)); // a refused pass leaves no count behind
    }
    EXPECT_TRUE(TryPassOnAnotherThread(gate));
    // Neither the refused passes nor the hold left anything: the window neither waits nor holds.
    gate.WaitUntilNoPass();
    const AudioPassGate::WindowHold again(gate);
}

// A hold keeps out try passes only: a Pass enters regardless and never waits.
TEST(AudioPassGate, PassEntersWhileTheWindowHolds) {
    AudioPassGate gate;
    const AudioPassGate::WindowHold hold(gate);
    std::thread audio([&] { const AudioPassGate::Pass pass(gate); });
    audio.join();
    EXPECT_FALSE(TryPassOnAnotherThread(gate));
}

// The hold is up at once, so new try passes are refused, but the constructor returns only
// once the pass that was running has left.
TEST(AudioPassGate, WindowHoldKeepsNewPassesOutAndWaitsForTheRunningOne) {
    AudioPassGate gate;
    HeldPass running(gate, true);
    ASSERT_TRUE(running.entered());
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread window([&] {
        const AudioPassGate::WindowHold hold(gate);
        holding.store(true);
        EXPECT_TRUE(running.leaving());
        WaitFor(released);
    });
    // Each refused try returns; the first refusal shows the hold is up.
    while (TryPassOnAnotherThread(gate)) {
    }
    EXPECT_FALSE(holding.load()); // the running pass is still inside
    running.LetGo();
    WaitFor(holding);
    EXPECT_FALSE(TryPassOnAnotherThread(gate));
    released.store(true);
    window.join();
    EXPECT_TRUE(TryPassOnAnotherThread(gate));
}

// Two window threads and an audio thread change one plain counter, each under the gate: the
// holds exclude each other and the passes, and nothing is lost. The audio thread also checks
// that it never sees a window operation half done.
TEST(AudioPassGate, HoldsAndTryPassesExcludeEachOtherOverManyPasses) {
    constexpr int kHoldsPerWindow = 200;
    AudioPassGate gate;
    long counter = 0;     // under the gate only
    bool halfDone = false; // under the gate only: true inside a window operation
    std::atomic<bool> stop{false};
    std::atomic<int> entered{0};
    std::atomic<int> sawHalfDone{0};
    std::thread audio([&] {
        while (!stop.load()) {
            {
                const AudioPassGate::TryPass pass(gate);
                if (pass.entered()) {
                    if (halfDone) {
                        sawHalfDone.fetch_add(1);
                    }
                    ++counter;
                    entered.fetch_add(1);
                }
            }
            std::this_thread::yield(); // like the audio thread between two frames
        }
    });
    auto window = [&] {
        for (int i = 0; i < kHoldsPerWindow; ++i) {
            const AudioPassGate::WindowHold hold(gate);
            halfDone = true;
            std::this_thread::yield();
            ++counter;
            halfDone = false;
        }
    };
    std::thread first(window);
    std::thread second(window);
    first.join();
    second.join();
    while (entered.load() < 100) {
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(sawHalfDone.load(), 0);
    EXPECT_EQ(counter, 2L * kHoldsPerWindow + entered.load());
}

// One pass reading the published buffer, if any: all its values must be the same.
void ReadPublished(AudioPassGate& gate, const std::atomic<const std::vector<int>*>& published,
                   std::atomic<int>& wrongValues, std::atomic<int>& reads) {
    const AudioPassGate::Pass pass(gate);
    const std::vector<int>* buffer = published.load(std::memory_order_seq_cst);
    if (buffer == nullptr) {
        return;
    }
    const int first = (*buffer)[0];
    for (const int value : *buffer) {
        if (value != first) {
            wrongValues.fetch_add(1);
        }
    }
    reads.fetch_add(1);
}

// Withdraw, then wait: several audio threads read a published buffer in their passes while
// the window thread keeps replacing it, freeing the old one once WaitUntilNoPass returns.
TEST(AudioPassGate, NoPassUsesAWithdrawnBufferAfterTheWait) {
    constexpr int kReplacements = 200;
    constexpr int kAudioThreads = 3;
    constexpr std::size_t kSize = 64;
    AudioPassGate gate;
    std::atomic<const std::vector<int>*> published{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> wrongValues{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> audio;
    for (int t = 0; t < kAudioThreads; ++t) {
        audio.emplace_back([&] {
            while (!stop.load()) {
                ReadPublished(gate, published, wrongValues, reads);
                std::this_thread::yield(); // like the audio thread between two blocks
            }
        });
    }
    for (int i = 0; i < kReplacements; ++i) {
        auto buffer = std::make_unique<std::vector<int>>(kSize, i);
        published.store(buffer.get(), std::memory_order_seq_cst);
        std::this_thread::yield();
        published.store(nullptr, std::memory_order_seq_cst);
        gate.WaitUntilNoPass();
        std::fill(buffer->begin(), buffer->end(), -1); // a late reader would see a mix
        buffer.reset();
    }
    auto last = std::make_unique<std::vector<int>>(kSize, 0);
    published.store(last.get(), std::memory_order_seq_cst);
    while (reads.load() < 100) {
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& thread : audio) {
        thread.join();
    }
    EXPECT_EQ(wrongValues.load(), 0);
}

} // namespace
} // namespace lumisett::plugin
