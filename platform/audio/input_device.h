#pragma once
// The sound-card side of live input: a capture device that records 16-bit stereo pairs into a
// ring of its own, from which the live source takes what has come in. It has no thread of its
// own: the output device's completions pull from it, so input and output run on one clock,
// the output's.
//
// Threads: Open and Close come from the controlling thread while the output runs no
// completion for this input; Available and Read from the audio context, one thread at a time.

#include "platform/audio/output_device.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace lumisett::platform {

struct InputStreamConfig {
    int32_t sampleRate = 44100; // 16-bit stereo PCM at this rate
    int32_t periodPairs = 1024; // pairs in one of the device's periods
    int32_t periods = 3;        // periods in its ring
};

// What Available and Read return, besides a count of pairs.
inline constexpr int32_t kInputEnded = -1;  // a finite input (a file) has been read to its end
inline constexpr int32_t kInputFailed = -2; // the device broke or went away

class InputDevice {
public:
    virtual ~InputDevice() = default;

    virtual std::string name() const = 0;
    // Query only: whether the device records 16-bit stereo PCM at `sampleRate`.
    virtual bool SupportsRate(int32_t sampleRate) = 0;
    // Opens the device and starts recording; false when it cannot be opened (busy, gone, or
    // refusing the format), with the reason in openError().
    virtual bool Open(const InputStreamConfig& config) = 0;
    virtual std::string openError() const = 0;
    // Audio context: pairs recorded and not read yet (a device that does not pace has its whole
    // ring full all the time), or kInputEnded / kInputFailed. A device that had to drop pairs
    // because nobody read them in time (an overrun) goes on from there and counts it.
    virtual int32_t Available() = 0;
    // Audio context: moves up to `pairs` recorded pairs into `samples`, oldest first. Returns
    // the pairs moved (fewer when fewer have come in), or kInputEnded / kInputFailed.
    virtual int32_t Read(int16_t* samples, int32_t pairs) = 0;
    // Overruns since Open.
    virtual int64_t overruns() const = 0;
    virtual void Close() = 0;
    // The file the input plays, for an input that is a file; empty for a device. A recording
    // must never be written over it.
    virtual std::string sourceFile() const { return {}; }
};

// How a null or file input delivers its pairs.
enum class InputPacing {
    RealTime,  // pairs come in at the stream's rate by the given clock, as from a card
    Unpaced,   // the whole ring is always full, as from ALSA's file and null plug-ins
};

// Where a clock-paced input stands: the pairs that have come in since it started, of which the
// ring holds at most `capacity`; older ones were lost (overruns).
class CapturePacer {
public:
    void Start(int64_t now, int32_t rate, int32_t capacity) {
        startedAt_ = now;
        rate_ = rate;
        capacity_ = capacity;
        taken_ = 0;
        overruns_.store(0, std::memory_order_relaxed);
    }
    // The pairs waiting at `now`. A ring that overflowed keeps the newest `capacity` pairs.
    int32_t Waiting(int64_t now) {
        const int64_t arrived = (now - startedAt_) * rate_ / 1'000'000;
        if (arrived - taken_ > capacity_) {
            overruns_.fetch_add(1, std::memory_order_relaxed);
            taken_ = arrived - capacity_;
        }
        return static_cast<int32_t>(std::max<int64_t>(0, arrived - taken_));
    }
    void Take(int32_t pairs) { taken_ += pairs; }
    // Any thread.
    int64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }

private:
    int64_t startedAt_ = 0;
    int32_t rate_ = 44100;
    int32_t capacity_ = 0;
    int64_t taken_ = 0;
    std::atomic<int64_t> overruns_{0};
};

} // namespace lumisett::platform
