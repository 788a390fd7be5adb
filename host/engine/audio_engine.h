#pragma once
// The audio engine: streams the chain's output to an output device through a ring of M
// buffers of B sample pairs. All buffers are queued at the start; each one the device hands
// back is refilled through the processing chain and queued again. Two detectors ask the player
// to pause: a device that ran dry, and completions that come faster than the window thread's
// timer can follow (a processor too slow to keep up).
//
// Threads: Start, Stop, Pause and Resume run on the window thread. The completion handler runs
// on the device's thread (notification by function) or on the window thread (notification by
// window: the device thread only counts the completion and wakes the window thread, which calls
// RunPendingCompletions). After Start the handler allocates nothing and touches no file but the
// source. Everything the two sides share is atomic.
//
// Seeking: the window thread only posts the target. The next completion, wherever it runs,
// drops what the device still holds and refills the whole ring from the target, so that the
// move is heard within one buffer instead of after the queued ring has played out. The device
// is reset from the completion context, where no buffer is being refilled, or at a resume while
// the device is halted (a completion that runs into that reset has its buffer refused, and the
// whole ring is refilled after it).

#include "host/chain/processing_chain.h"
#include "host/plugins/chain_slots.h"
#include "host/settings/message_codes.h"
#include "host/source/playback_source.h"
#include "platform/audio/output_device.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace lumisett::host {

inline constexpr int kEngineStarted = 1;
inline constexpr int kEngineRateRefused = CodeOf(MessageCode::RateRefusedByDevice);
inline constexpr int kEngineDeviceNotOpened = CodeOf(MessageCode::OutputDeviceNotOpened);

struct EngineConfig {
    int32_t blockPairs = 4096;   // S
    int32_t bufferCount = 4;     // M
    bool notifyByWindow = true;
    bool overflowWatch = true;
};

// Wakes the window thread so that it runs the engine's pending completions. Called on the
// device's thread; must not block for long.
class WindowThreadWaker {
public:
    virtual ~WindowThreadWaker() = default;
    virtual void WakeForCompletions() = 0;
};

// Sees every block the engine queues to the device, in the audio context, just before it is
// queued (the live mode records the restored output from here). Must not block or allocate.
class BlockTap {
public:
    virtual ~BlockTap() = default;
    virtual void BlockQueued(const int16_t* samples, int32_t pairs) = 0;
};

class AudioEngine final : public platform::BufferDoneListener {
public:
    AudioEngine(ChainSlots& slots, ProcessingChain& chain, ChainControls& controls,
                PlaybackSource& source, platform::Clock& clock);
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Starts playback of the open source on `device`. `waker` is required with notification by
    // window. The chain's spectral stage, if any, is prepared for the block length beforehand.
    // Returns kEngineStarted or kEngineRateRefused / kEngineDeviceNotOpened.
    int Start(platform::OutputDevice& device, const EngineConfig& config, WindowThreadWaker* waker);
    // Returns every buffer, closes the device and the source, closes the open plug-ins.
    void Stop();
    bool running() const { return device_ != nullptr; }
    // Set while the engine is stopped; null for none.
    void SetBlockTap(BlockTap* tap) { tap_ = tap; }

    // The main window's tick: performs a requested stop. True when it stopped the engine.
    bool CompleteRequestedStop();

    // While paused or at a seek: the handler's time sum and the meters start afresh.
    void ResetLoadAndPeaks() { chain_.load().Reset(); chain_.ResetPeaks(); }

    // Notification by window: runs the completions the device has reported since the last call.
    void RunPendingCompletions();

    // The player's pause and resume: the device halts and restarts; nothing is dropped, unless
    // a seek was posted meanwhile: then the halted device's buffers are dropped and the ring is
    // refilled from the target before the device restarts, so nothing of the old place is heard.
    void PauseDevice();
    void RestartDevice();

    // Window thread, while running: plays from `bytePosition` of the source as soon as the
    // device hands back its next buffer (or at RestartDevice while paused). A later request
    // replaces one not yet carried out.
    void RequestSeek(int64_t bytePosition) { seekTarget_.store(bytePosition); }
    // The target of a seek not yet carried out, or kNoSeek.
    int64_t pendingSeek() const { return seekTarget_.load(); }
    static constexpr int64_t kNoSeek = -1;

    // --- shared with the player ---------------------------------------------------------
    std::atomic<bool>& stopRequest() { return stopRequest_; }
    std::atomic<bool>& bufferOverflow() { return bufferOverflow_; }
    std::atomic<bool>& cpuOverload() { return cpuOverload_; }
    std::atomic<int32_t>& completionsSinceTick() { return completionsSinceTick_; }
    int64_t pairsWritten() const { return pairsWritten_.load(std::memory_order_relaxed); }
    int64_t pairsPlayed() const { return pairsPlayed_.load(std::memory_order_relaxed); }
    int32_t blockPairs() const { return config_.blockPairs; }
    int32_t bufferCount() const { return config_.bufferCount; }

private:
    void BufferDone() override;
    // False when a seek refilled the whole ring.
    bool HandleCompletion();
    // Completion context, or the window thread while nothing can come back from the device.
    void ProcessAndQueueNext(int64_t played);
    void RefillRingFrom(int64_t bytePosition);

    ChainSlots& slots_;
    ProcessingChain& chain_;
    ChainControls& controls_;
    PlaybackSource& source_;
    platform::Clock& clock_;
    BlockTap* tap_ = nullptr;

    platform::OutputDevice* device_ = nullptr;
    WindowThreadWaker* waker_ = nullptr;
    EngineConfig config_;
    std::vector<int16_t> ring_; // (M + 1) blocks; the last is a spare
    int64_t ringIndex_ = 0;     // pair index of the block to refill next

    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> bufferOverflow_{false};
    std::atomic<bool> cpuOverload_{false};
    std::atomic<int32_t> completionsSinceTick_{0};
    std::atomic<int32_t> pendingCompletions_{0};
    std::atomic<int64_t> pairsWritten_{0};
    std::atomic<int64_t> pairsPlayed_{0};
    std::atomic<int64_t> seekTarget_{kNoSeek};
    // Set while RestartDevice resets the device: a completion that runs into the reset has its
    // buffer refused, which then means no failure of the device.
    std::atomic<bool> resettingForSeek_{false};
};

} // namespace lumisett::host
