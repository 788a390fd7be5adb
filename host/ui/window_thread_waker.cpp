#include "host/ui/window_thread_waker.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumisett::host::ui {

EventLoopWaker::EventLoopWaker(std::function<void()> onWake)
    : eventFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), onWake_(std::move(onWake)) {
    if (eventFd_ < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(eventFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Woken(); });
}

EventLoopWaker::~EventLoopWaker() {
    notifier_.reset();
    if (eventFd_ >= 0) {
        ::close(eventFd_);
    }
}

void EventLoopWaker::WakeForCompletions() {
    if (std::this_thread::get_id() == windowThread_) {
        // Already where the completions belong, and nobody else to wait for.
        if (onWake_) {
            onWake_();
        }
        return;
    }
    if (eventFd_ < 0) {
        return;
    }
    // The counter only saturates after 2^64 − 2 wakes nobody read; a failed write cannot lose
    // a wake that is already pending.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventFd_, &one, sizeof one);
}

void EventLoopWaker::Woken() {
    std::uint64_t wakes = 0;
    [[maybe_unused]] const ssize_t read = ::read(eventFd_, &wakes, sizeof wakes);
    if (onWake_) {
        onWake_();
    }
}

} // namespace lumisett::host::ui
