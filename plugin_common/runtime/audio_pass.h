#pragma once
// How the window thread changes or withdraws something the audio thread reads, while the
// audio thread never waits for the window thread.
//
// The audio thread does its reading inside a pass: one block through the host's chain, one
// frame through a plug-in. An AudioPassGate counts the passes in progress, and the window
// thread uses it in one of two ways:
//
//   Withdraw, then wait. The audio side enters with a Pass, which always enters. The window
//   thread unpublishes what it withdraws (clears a pointer or a flag), then calls
//   WaitUntilNoPass(); once that returns, no pass can still use what was withdrawn, and it
//   may be closed or freed. The entry and the window's look at the count are sequentially
//   consistent, and so must be the unpublishing store and the pass's read of it: then either
//   the window sees the pass and waits for it to end, or the pass comes late enough in that
//   single order to find the value already gone.
//
//   Hold. State that both sides change (a table and what it is built from) belongs to
//   whoever has the gate. The audio side asks with a TryPass, which enters unless the window
//   holds the gate and otherwise reports that it did not: the audio side then goes on without
//   the state, and tries again on its next pass. The window thread takes a WindowHold for a
//   whole operation: it keeps new TryPasses out and waits for the running pass to leave. Two
//   window holds exclude each other too. A hold does not stop a Pass, which always enters, so
//   state kept under holds is only ever entered with TryPass.
//
// The audio side never waits: entering and leaving are one atomic read-modify-write each
// (a TryPass that finds the gate held takes back its count with a second one), without a
// loop. The window side yields until the count drops to zero; its wait is short because a
// pass lasts one block or one frame, the audio thread leaves between passes, and while a
// hold is up no TryPass stays in. When the audio side runs on the window thread itself (the
// host's chain driven by device notifications on the window thread), no pass is in progress
// when the window looks, and the wait returns at once; the window side is never used from
// inside a pass, which would wait for itself.
//
// Why a hold and a TryPass are never in together: the pass count and the held bit share one
// word, and every change to it is a read-modify-write, so the hold's setting of the bit and a
// TryPass's entry come in one order. If the hold comes first, the entry finds the bit and
// backs out; if the entry comes first, the window reads the count after it and waits.
//
// Memory order: everything a pass did happens before the window's wait or hold returns (the
// leave releases, the window acquires), and everything the window did under a hold happens
// before the next pass that enters (the hold's end releases, the entry acquires). Since every
// change is a read-modify-write, each carries on the release sequences before it, so a value
// left by a refused TryPass or another pass still passes them on.

#include <atomic>
#include <cstdint>
#include <thread>

namespace lumisett::plugin {

class AudioPassGate {
public:
    AudioPassGate() = default;
    AudioPassGate(const AudioPassGate&) = delete;
    AudioPassGate& operator=(const AudioPassGate&) = delete;

    // Audio side: a pass that always enters, for the lifetime of the object.
    class Pass {
    public:
        explicit Pass(AudioPassGate& gate) noexcept : gate_(gate) { gate_.Enter(); }
        ~Pass() { gate_.Leave(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        AudioPassGate& gate_;
    };

    // Audio side: a pass that enters only when the window does not hold the gate. Never waits.
    class TryPass {
    public:
        explicit TryPass(AudioPassGate& gate) noexcept : gate_(gate), entered_(gate.TryEnter()) {}
        ~TryPass() {
            if (entered_) {
                gate_.Leave();
            }
        }
        TryPass(const TryPass&) = delete;
        TryPass& operator=(const TryPass&) = delete;

        // False: the window holds the gate, and this pass must do without what it guards.
        bool entered() const noexcept { return entered_; }

    private:
        AudioPassGate& gate_;
        const bool entered_;
    };

    // Window side: for its lifetime no TryPass enters; returns from the constructor once the
    // pass that was running has left.
    class WindowHold {
    public:
        explicit WindowHold(AudioPassGate& gate) noexcept : gate_(gate) { gate_.Hold(); }
        ~WindowHold() { gate_.Unhold(); }
        WindowHold(const WindowHold&) = delete;
        WindowHold& operator=(const WindowHold&) = delete;

    private:
        AudioPassGate& gate_;
    };

    // Window side, after unpublishing: returns once no pass is running.
    void WaitUntilNoPass() const noexcept {
        while (Count(state_.load(std::memory_order_seq_cst)) != 0) {
            std::this_thread::yield();
        }
    }

private:
    // The word: the passes in progress below, the window's hold in the top bit.
    static constexpr std::uint32_t kHeld = std::uint32_t{1} << 31;
    static std::uint32_t Count(std::uint32_t state) noexcept { return state & ~kHeld; }

    void Enter() noexcept { state_.fetch_add(1, std::memory_order_seq_cst); }
    bool TryEnter() noexcept {
        if ((state_.fetch_add(1, std::memory_order_seq_cst) & kHeld) == 0) {
            return true;
        }
        state_.fetch_sub(1, std::memory_order_release);
        return false;
    }
    void Leave() noexcept { state_.fetch_sub(1, std::memory_order_release); }

    void Hold() noexcept {
        std::uint32_t state = state_.load(std::memory_order_relaxed);
        for (;;) {
            if ((state & kHeld) != 0) {
                std::this_thread::yield(); // another window operation holds it
                state = state_.load(std::memory_order_relaxed);
            } else if (state_.compare_exchange_weak(state, state | kHeld, std::memory_order_acquire,
                                                    std::memory_order_relaxed)) {
                break;
            }
        }
        WaitUntilNoPass();
    }
    void Unhold() noexcept { state_.fetch_and(~kHeld, std::memory_order_release); }

    std::atomic<std::uint32_t> state_{0};
};

} // namespace lumisett::plugin
