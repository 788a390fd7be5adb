#include "setup/music/music_player.h"

#include <algorithm>
#include <cstring>

namespace lumisett::setup {
namespace {

using namespace std::chrono_literals;

constexpr auto kFreeBufferPoll = 100ms;
constexpr auto kPlayedPoll = 10ms;
constexpr int32_t kLowestStreamRate = 8000;
constexpr int32_t kHighestStreamRate = 48000;
// Room for the largest frame any Layer III stream has (1152 samples, two channels), whatever
// the stream announced: a decoder that writes more than announced still stays inside it.
constexpr std::size_t kLargestFrameSamples = 2 * 1152;

} // namespace

MusicPlayer::MusicPlayer(UlxFn decode, const StreamInfo& info, platform::OutputDevice& device)
    : decode_(decode),
      info_(info),
      device_(device),
      frameSamples_(static_cast<std::size_t>(std::max<int>(info.channels, 0)) *
                    static_cast<std::size_t>(std::max<int>(info.samplesPerFrame, 0))),
      framePairs_(static_cast<std::size_t>(std::max<int>(info.samplesPerFrame, 0))) {}

MusicPlayer::~MusicPlayer() {
    Stop();
}

bool MusicPlayer::Playable(const StreamInfo& info) {
    return (info.channels == 1 || info.channels == 2) &&
           (info.samplesPerFrame == 576 || info.samplesPerFrame == 1152) &&
           info.sampleRate >= kLowestStreamRate && info.sampleRate <= kHighestStreamRate;
}

bool MusicPlayer::Start() {
    if (decode_ == nullptr || !Playable(info_) || deviceOpen_ || worker_.joinable()) {
        return false;
    }
    platform::OutputStreamConfig config;
    config.sampleRate = info_.sampleRate;
    config.periodPairs = static_cast<int32_t>(kFramesPerMusicBuffer * framePairs_);
    config.periods = kMusicBuffers;
    // Every buffer exists before the device or the worker can touch one.
    buffers_.assign(kMusicBuffers, std::vector<int16_t>(2 * static_cast<std::size_t>(config.periodPairs), 0));
    frame_.assign(kLargestFrameSamples, 0);
    if (!device_.Open(config, this)) {
        return false;
    }
    deviceOpen_ = true;
    freeBuffers_.store(kMusicBuffers);
    stopRequested_.store(false);
    workerEnded_.store(false);
    worker_ = std::thread(&MusicPlayer::Run, this);
    return true;
}

bool MusicPlayer::Played() const {
    return workerEnded_.load() && freeBuffers_.load() == kMusicBuffers;
}

bool MusicPlayer::WaitUntilPlayed(std::chrono::steady_clock::time_point deadline) const {
    while (!Played()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPlayedPoll);
    }
    return true;
}

void MusicPlayer::Stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_.store(true);
    }
    stopSignal_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    if (deviceOpen_) {
        device_.Reset(); // no buffer comes back after this, so they may go
        device_.Close();
        deviceOpen_ = false;
    }
}

void MusicPlayer::BufferDone() {
    freeBuffers_.fetch_add(1);
}

void MusicPlayer::Run() {
    // The device waits until all buffers are queued, so the music starts without a gap.
    device_.Pause();
    bool more = true;
    int next = 0;
    while (more && next < kMusicBuffers && !StopRequested()) {
        more = Fill(next);
        if (!QueueBuffer(next)) {
            more = false;
        }
        ++next;
    }
    device_.Restart();
    next %= kMusicBuffers;
    // Buffers come back in the order they were queued, so the next free one is always the
    // oldest: the ring index after the last one queued.
    // The buffer the stream ends in is queued too, its rest silent, so the tune is heard to
    // its last frame.
    while (more && WaitForFreeBuffer()) {
        more = Fill(next);
        if (!QueueBuffer(next)) {
            more = false;
        }
        next = (next + 1) % kMusicBuffers;
    }
    workerEnded_.store(true);
}

bool MusicPlayer::Fill(int index) {
    std::vector<int16_t>& buffer = buffers_[static_cast<std::size_t>(index)];
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    for (int frame = 0; frame < kFramesPerMusicBuffer; ++frame) {
        // A frame that only feeds the decoder's reservoir writes nothing: it plays as silence.
        std::fill(frame_.begin(), frame_.end(), int16_t{0});
        const int32_t result = decode_(frame_.data());
        // The call that reports the end has still decoded the stream's last frame.
        int16_t* pairs = buffer.data() + 2 * framePairs_ * static_cast<std::size_t>(frame);
        if (info_.channels == 2) {
            std::memcpy(pairs, frame_.data(), frameSamples_ * sizeof(int16_t));
        } else {
            for (std::size_t i = 0; i < framePairs_; ++i) {
                pairs[2 * i] = frame_[i];
                pairs[2 * i + 1] = frame_[i];
            }
        }
        if (result != ULX3_OK) {
            return false;
        }
    }
    return true;
}

bool MusicPlayer::QueueBuffer(int index) {
    freeBuffers_.fetch_sub(1);
    if (!device_.Queue(buffers_[static_cast<std::size_t>(index)].data())) {
        freeBuffers_.fetch_add(1);
        return false;
    }
    return true;
}

bool MusicPlayer::WaitForFreeBuffer() {
    std::unique_lock lock(stopMutex_);
    while (freeBuffers_.load() == 0) {
        if (stopSignal_.wait_for(lock, kFreeBufferPoll, [this] { return StopRequested(); })) {
            return false;
        }
    }
    return !StopRequested();
}

} // namespace lumisett::setup
