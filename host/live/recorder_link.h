#pragma once
// The audio context's way to a recording that the window thread starts and stops while the
// audio runs: the window thread attaches a writer and detaches it again, and once Detach has
// returned no push into it is running or will run, so it can be stopped and freed.

#include "host/live/recording_writer.h"

#include <atomic>
#include <thread>

namespace lumisett::host {

class RecorderLink {
public:
    // Window thread.
    void Attach(RecordingWriter* writer) { writer_.store(writer); }
    void Detach() {
        writer_.store(nullptr);
        while (users_.load() != 0) {
            std::this_thread::yield(); // a push lasts a copy of one block
        }
    }

    // Audio context: runs `push` with the attached writer, if there is one.
    template <typename Push>
    void Use(Push push) {
        users_.fetch_add(1);
        if (RecordingWriter* writer = writer_.load()) {
            push(*writer);
        }
        users_.fetch_sub(1);
    }

private:
    std::atomic<RecordingWriter*> writer_{nullptr};
    std::atomic<int> users_{0};
};

} // namespace lumisett::host
