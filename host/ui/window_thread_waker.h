#pragma once
// Notification by window: the device's thread wakes the window thread, whose event loop then
// runs the engine's pending completions. The wake is a write to an eventfd that the event loop
// watches, so the device's thread neither allocates nor waits on anything the window holds.
//
// Threads: WakeForCompletions on any thread; everything else on the window thread.

#include "host/engine/audio_engine.h"

#include <QObject>

#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;

namespace lumisett::host::ui {

class EventLoopWaker final : public WindowThreadWaker {
public:
    // Made on the window thread. `onWake` runs on it after one or more wakes; a wake that comes
    // on the window thread itself (a device stepped by hand there) runs it at once.
    explicit EventLoopWaker(std::function<void()> onWake);
    ~EventLoopWaker() override;
    EventLoopWaker(const EventLoopWaker&) = delete;
    EventLoopWaker& operator=(const EventLoopWaker&) = delete;

    // False when the system gave no eventfd: the waker then cannot wake anything.
    bool usable() const { return eventFd_ >= 0; }
    void WakeForCompletions() override;

private:
    void Woken();

    std::thread::id windowThread_ = std::this_thread::get_id();
    int eventFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onWake_;
};

} // namespace lumisett::host::ui
