/*
 * Plays nothing while keeping the OutputDevice contract: buffers come back to the listener in
 * queue order, paced by the clock, as fast as the thread runs, or one at a time through
 * PlayOnePeriod. One mutex guards the queue, playhead, flags and listener. Run, the device thread,
 * waits or sleeps toward the front buffer's end, then HandBackFront pops it and calls BufferDone
 * with the mutex released. Reset and Close refuse new buffers and wait for a running callback
 * before changing state, and WakeThread interrupts an idle wait or a period sleep so that Pause,
 * Restart, Reset and Close act at once.
 */
#include "platform/audio/null_output_device.h"

namespace lumisett::platform {

NullOutputDevice::NullOutputDevice(NullPacing pacing, Clock& clock) : pacing_(pacing), clock_(clock) {}

NullOutputDevice::~NullOutputDevice() {
    Close();
    if (thread_.joinable()) {
        thread_.join(); // left running by a Close from inside BufferDone
    }
}

bool NullOutputDevice::SupportsRate(int32_t sampleRate) {
    return sampleRate >= kLowestNullRate && sampleRate <= kHighestNullRate;
}

bool NullOutputDevice::Open(const OutputStreamConfig& config, BufferDoneListener* listener) {
    if (listener == nullptr || !SupportsRate(config.sampleRate) || config.periodPairs <= 0 || config.periods <= 0) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // A thread still joinable means a Close ran from inside BufferDone and nothing has joined
        // it yet; assigning a new std::thread over a joinable one would terminate the program.
        if (open_ || thread_.joinable()) {
            return false;
        }
        config_ = config;
        listener_ = listener;
        queue_.Reset(config.periods, config.periodPairs);
        playhead_.Reset(config.sampleRate, 0);
        playhead_.Run(clock_.NowMicroseconds());
        handedBack_ = 0;
        open_ = true;
        paused_ = false;
        closing_ = false;
        refuseQueue_ = false;
        wakeRequested_ = false;
    }
    if (pacing_ != NullPacing::Manual) {
        // Manual pacing starts no thread; PlayOnePeriod does the stepping.
        thread_ = std::thread(&NullOutputDevice::Run, this);
    }
    return true;
}

bool NullOutputDevice::Queue(const int16_t* pairs) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_ || refuseQueue_ || pairs == nullptr) {
            return false;
        }
        if (pacing_ == NullPacing::RealTime) {
            // In real time the playhead is brought up to date with the current time and queue end
            // before the buffer is appended.
            playhead_.Extend(clock_.NowMicroseconds(), queue_.end());
        }
        wasEmpty = queue_.empty();
        if (!queue_.Push(pairs)) {
            return false;
        }
        // The flag stays set if an earlier request has not been consumed by Run yet.
        wakeRequested_ = wasEmpty || wakeRequested_;
    }
    if (wasEmpty) {
        work_.notify_all(); // only an idle thread needs telling: a playing one sleeps towards the oldest buffer
    }
    return true;
}

int64_t NullOutputDevice::PlayedLocked() {
    if (pacing_ == NullPacing::RealTime) {
        return playhead_.Position(clock_.NowMicroseconds(), queue_.end());
    }
    // Without real-time pacing the position counts whole buffers handed back: three 4096-pair
    // buffers give 12288.
    return handedBack_;
}

int64_t NullOutputDevice::PlayedPairs() {
    std::lock_guard lock(mutex_);
    return PlayedLocked();
}

int NullOutputDevice::QueuedBuffers() {
    std::lock_guard lock(mutex_);
    return queue_.count();
}

void NullOutputDevice::Pause() {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || paused_) {
            return;
        }
        paused_ = true;
        // Stopping the playhead at the current time keeps PlayedPairs from advancing while paused.
        playhead_.Stop(clock_.NowMicroseconds(), queue_.end());
    }
    // Cuts short any sleep toward the front buffer's end, so that Run sees paused_ at once.
    WakeThread();
}

void NullOutputDevice::Restart() {
    {
        std::lock_guard lock(mutex_);
        if (!open_ || !paused_) {
            return;
        }
        paused_ = false;
        playhead_.Run(clock_.NowMicroseconds());
    }
    WakeThread();
}

void NullOutputDevice::Reset() {
    {
        std::unique_lock lock(mutex_);
        if (!open_) {
            return;
        }
        // Nothing more is handed back, and a BufferDone that is running may still queue its
        // buffer: refuse it, so that every buffer is the caller's again when Reset returns.
        refuseQueue_ = true;
        queue_.Clear(queue_.end());
        WaitForCallbackLocked(lock);
        refuseQueue_ = false;
        const int64_t now = clock_.NowMicroseconds();
        // The position is read after the wait, so a buffer handed back meanwhile is counted; queue
        // and playhead both restart there, and buffers queued afterwards play from it.
        const int64_t played = PlayedLocked();
        queue_.Clear(played);
        playhead_.Reset(config_.sampleRate, played);
        if (!paused_) {
            playhead_.Run(now);
        }
    }
    WakeThread();
}

void NullOutputDevice::Close() {
    {
        std::unique_lock lock(mutex_);
        if (!open_) {
            return;
        }
        refuseQueue_ = true;
        queue_.Clear(queue_.end());
        WaitForCallbackLocked(lock);
        open_ = false;
        // closing_ ends Run's loop; listener_ is cleared, so no listener is called after Close.
        closing_ = true;
        listener_ = nullptr;
    }
    WakeThread();
    // Called from inside BufferDone, Close runs on the device thread, which cannot join itself;
    // the destructor joins it later.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

bool NullOutputDevice::PlayOnePeriod() {
    std::unique_lock lock(mutex_);
    // Refused while a callback runs, so that stepping from inside BufferDone never nests one
    // hand-back in another.
    if (pacing_ != NullPacing::Manual || !open_ || paused_ || inCallback_ || queue_.empty()) {
        return false;
    }
    HandBackFront(lock);
    return true;
}

void NullOutputDevice::HandBackFront(std::unique_lock<std::mutex>& lock) {
    const int16_t* pairs = queue_.front().pairs;
    queue_.PopFront();
    // Counted before the callback, so that PlayedPairs already includes this buffer when
    // BufferDone runs.
    handedBack_ += config_.periodPairs;
    BufferDoneListener* listener = listener_;
    inCallback_ = true;
    callbackThread_ = std::this_thread::get_id();
    // The mutex is released during the tap and BufferDone because the listener may call Queue,
    // Reset or Close, which take it; inCallback_ and callbackThread_ tell those calls that a
    // callback runs and on which thread.
    lock.unlock();
    if (tap_) {
        tap_(pairs, config_.periodPairs);
    }
    listener->BufferDone();
    lock.lock();
    inCallback_ = false;
    // Wakes a Reset or Close waiting in WaitForCallbackLocked.
    callbackDone_.notify_all();
}

void NullOutputDevice::WaitForCallbackLocked(std::unique_lock<std::mutex>& lock) {
    // From inside BufferDone the callback is our caller: waiting for it would never end.
    callbackDone_.wait(lock, [&] { return !inCallback_ || callbackThread_ == std::this_thread::get_id(); });
}

void NullOutputDevice::WakeThread() {
    {
        std::lock_guard lock(mutex_);
        wakeRequested_ = true;
    }
    work_.notify_all();
    // The flag is set before Wake, since SleepUntilOrCancelled gives up only on a Wake that
    // follows the flag.
    cancelSleep_.store(true);
    clock_.Wake();
}

void NullOutputDevice::Run() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (paused_ || queue_.empty()) {
            // Idle until a Queue onto an empty queue, or WakeThread, sets wakeRequested_; clearing
            // it lets the next request be seen.
            work_.wait(lock, [&] { return wakeRequested_; });
            wakeRequested_ = false;
            continue;
        }
        if (pacing_ == NullPacing::AsFastAsPossible) {
            HandBackFront(lock);
            continue;
        }
        const int64_t now = clock_.NowMicroseconds();
        // The front buffer goes back once the playhead has passed it; otherwise the thread sleeps
        // until the pair just after it is due.
        if (queue_.FrontPlayed(playhead_.Position(now, queue_.end()))) {
            HandBackFront(lock);
            continue;
        }
        const int64_t due = playhead_.TimeOf(queue_.front().start + config_.periodPairs);
        // The flag is cleared under the mutex before sleeping, so that a cancellation meant for an
        // earlier sleep does not end this one.
        cancelSleep_.store(false);
        lock.unlock();
        clock_.SleepUntilOrCancelled(due, cancelSleep_);
        lock.lock();
    }
}

} // namespace lumisett::platform
