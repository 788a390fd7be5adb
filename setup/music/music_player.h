#pragma once
// Plays a decoder stream that is already open through an output device: 10 buffers of 6
// frames, filled by a worker thread and refilled as the device hands each one back.
//
// Threads: Start, WaitUntilPlayed and Stop come from the controlling thread; the worker is
// the only caller of `decode`; BufferDone comes on the device's thread.

#include "decoder/ulx3_api.h"
#include "platform/audio/output_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace lumisett::setup {

inline constexpr int kMusicBuffers = 10;
inline constexpr int kFramesPerMusicBuffer = 6;

class MusicPlayer final : public platform::BufferDoneListener {
public:
    // `decode` is the stream's Ulx entry point; `info` the stream's properties. The device is
    // opened by Start and closed by Stop; it must outlive the player.
    MusicPlayer(UlxFn decode, const StreamInfo& info, platform::OutputDevice& device);
    ~MusicPlayer() override; // Stop()s
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Whether a stream with these properties can be played: one or two channels, a frame of
    // 576 or 1152 samples, a rate the devices know.
    static bool Playable(const StreamInfo& info);

    // Opens the device for 16-bit stereo at the stream's rate, allocates the buffers and
    // starts the worker. False when the stream cannot be played or the device does not open.
    bool Start();

    // True once the worker has decoded the whole stream and the device has handed every
    // buffer back: the music has been played to its end.
    bool Played() const;

    // Waits (looking every 10 ms) until Played() or `deadline`. True when played.
    bool WaitUntilPlayed(std::chrono::steady_clock::time_point deadline) const;

    // Ends the worker after the buffer it is filling, drops what the device still holds and
    // closes it. Idempotent.
    void Stop();

    // Device thread.
    void BufferDone() override;

    int freeBuffers() const { return freeBuffers_.load(); }

private:
    void Run();
    // Decodes up to kFramesPerMusicBuffer frames into buffer `index`, silence after the last
    // one. False when the stream ended while filling it.
    bool Fill(int index);
    bool QueueBuffer(int index);
    // Waits, looking every 100 ms, until a buffer is free. False when asked to stop.
    bool WaitForFreeBuffer();
    bool StopRequested() const { return stopRequested_.load(); }

    const UlxFn decode_;
    const StreamInfo info_;
    platform::OutputDevice& device_;
    const std::size_t frameSamples_; // samples Ulx writes for one frame (all channels)
    const std::size_t framePairs_;   // stereo pairs one frame fills

    std::vector<std::vector<int16_t>> buffers_;
    std::vector<int16_t> frame_; // one decoded frame in the stream's own layout
    std::atomic<int> freeBuffers_{kMusicBuffers};
    std::atomic<bool> workerEnded_{true};
    std::atomic<bool> stopRequested_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    std::thread worker_;
    bool deviceOpen_ = false;
};

} // namespace lumisett::setup
