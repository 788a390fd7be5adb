#pragma once
// The headless "window thread" of playback and live runs: it sleeps until the next 100 ms tick
// or until the device reports completions (notification by window).

#include "host/engine/audio_engine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumisett::host {

using SteadyClock = std::chrono::steady_clock;

class EventLoop final : public WindowThreadWaker {
public:
    void WakeForCompletions() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        wake_.notify_one();
    }

    void WaitUntil(SteadyClock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_until(lock, deadline, [this] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

} // namespace lumisett::host
