#pragma once
// The live input as the chain's source: every block the output device asks for is taken from
// the input device, so that input and output run on the output's clock.
//
// Start-up: the input first gathers one period of its own beyond a block (the output asks for
// nothing before its first buffer has played), so that the jitter of the two devices never
// leaves a block short; that period is the input's share of the delay.
//
// Drift: two cards never run at exactly the same rate. How much stays waiting in the input
// after each block is averaged over about a second and compared with where it settled at the
// start; when it has moved by a quarter of an input period, one pair is dropped (the input runs
// fast) or repeated (it runs slow), at most one every two seconds: that holds cards up to about
// 10 ppm apart. A level that has moved by half a period (cards further apart, or a hiccup) is
// corrected at every block, by a pair per 1024 of the block, spread evenly over it; that holds
// cards up to about 0.1 % apart. Every pair dropped or repeated is counted. A block the input cannot fill is completed with silence, counted as
// an underrun, and the input gathers its period again.
//
// The raw recording receives every pair exactly as the device delivered it, before any drop or
// repeat, so that it equals the input.
//
// Threads: SetDevice and the recorder link's Attach/Detach on the window thread; ReadBlock in
// the audio context, allocation-free; the counters and the state are atomic for the windows.

#include "host/live/recorder_link.h"
#include "host/source/playback_source.h"
#include "platform/audio/input_device.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace lumisett::host {

enum class LiveInputState { Gathering, Running, Ended, Failed };

class LiveInput final : public PlaybackSource {
public:
    // While stopped: the device the blocks come from (open already), its rate and its period.
    void SetDevice(platform::InputDevice* device, int32_t sampleRate, int32_t devicePeriodPairs);

    void Start(int32_t blockPairs) override;
    // Closes the device.
    void Close() override;
    void ReadBlock(int16_t* block, int32_t pairs, int channelMode) override;
    int channels() const override { return 2; }
    int32_t sampleRate() const override { return sampleRate_; }

    RecorderLink& rawRecorder() { return rawRecorder_; }

    LiveInputState state() const { return state_.load(std::memory_order_relaxed); }
    int64_t droppedPairs() const { return dropped_.load(std::memory_order_relaxed); }
    int64_t repeatedPairs() const { return repeated_.load(std::memory_order_relaxed); }
    int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    int64_t pairsCaptured() const { return captured_.load(std::memory_order_relaxed); }
    // The pairs the input holds back once settled: its share of the delay.
    int32_t heldPairs() const { return devicePeriod_; }
    // The input device's ring for a live ring of `periods`: two periods more, so that what the
    // input holds back, a block and the drift's margin fit in it with room to spare (a larger
    // ring adds no delay: only what is held back does).
    static int32_t DevicePeriods(int32_t periods) { return periods + 2; }

    // The drift rule's constants, for tests.
    static constexpr double kCorrectionSpacingSeconds = 2.0;
    static constexpr double kAveragingSeconds = 1.0;

private:
    // The pairs to take for this block: more to drop, fewer to repeat.
    int32_t PairsToTake(int32_t pairs) const;
    static int32_t MostPairsPerBlock(int32_t pairs);
    static void SpreadOver(const int16_t* input, int32_t got, int16_t* block, int32_t pairs);
    void TakeFromDevice(int16_t* block, int32_t pairs, int32_t waiting);
    void FollowLevel(int32_t level, int32_t pairs);
    void Silence(int16_t* block, int32_t pairs);
    void Stop(LiveInputState state);

    platform::InputDevice* device_ = nullptr;
    int32_t sampleRate_ = 44100;
    int32_t devicePeriod_ = 1024;
    std::vector<int16_t> scratch_; // one block and its largest drop, as the device delivered it
    RecorderLink rawRecorder_;

    // Audio context only.
    int correction_ = 0;          // pairs to drop (> 0) or repeat (< 0) at the next block
    int64_t pairsSinceCorrection_ = 0;
    int settleBlocks_ = 0;        // blocks still measured for the reference level
    double referenceSum_ = 0;
    int referenceCount_ = 0;
    double reference_ = 0;
    double averageLevel_ = 0;

    std::atomic<LiveInputState> state_{LiveInputState::Gathering};
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> repeated_{0};
    std::atomic<int64_t> underruns_{0};
    std::atomic<int64_t> captured_{0};
};

} // namespace lumisett::host
