#pragma once
// The recording panel's rules, without the window: recording and stopping while live mode
// runs, the two files a recording makes, the elapsed time, and the status line with what live
// mode counts (drift corrections, short blocks, overflows and overloads). The Qt panel draws
// what this keeps; tests drive it directly.
//
// Thread: the window thread.

#include "host/app/main_window_logic.h"

#include <cstdint>
#include <string>

namespace lumisett::host {

// "hh:mm:ss" of the whole seconds (a hundred hours and more take more digits); 0 below zero.
std::string ElapsedText(double seconds);

enum class RecordingState {
    Ready,     // live mode runs, nothing recorded yet
    Recording, // both files are being written
    Stopped,   // the user stopped the recording; the files are complete
    Failed,    // a write failed (a full disk): the files are complete up to the failure
};

class RecordingPanelLogic {
public:
    explicit RecordingPanelLogic(MainWindowLogic& logic) : logic_(logic) {}

    // Starts both recordings in the settings' folder, or in `defaultFolder` when they name
    // none. False with the reason in `error` (nothing is recorded then).
    bool Record(const std::string& defaultFolder, std::string& error);
    // Completes both files; live mode goes on. False when a file was not written whole.
    bool Stop();
    // The main window's tick: counts the overflows and overloads it reports, and notes a
    // recording the tick ended.
    void Follow(const LiveTick& tick);

    RecordingState state() const { return state_; }
    bool canRecord() const { return state_ != RecordingState::Recording && logic_.live(); }
    bool canStop() const { return state_ == RecordingState::Recording; }
    // The two files of the last recording (full paths); empty before the first.
    const std::string& rawFile() const { return rawFile_; }
    const std::string& restoredFile() const { return restoredFile_; }
    // The recording's length so far, or the last recording's length, as ElapsedText.
    std::string elapsedText() const;
    // "ready", "recording", "stopped" or "stopped: write error".
    std::string stateText() const;
    // "in-out delay D ms, drift corrections C, short blocks U, overflows O, overloads L".
    std::string statusText() const;
    int64_t overflows() const { return overflows_; }
    int64_t overloads() const { return overloads_; }

private:
    double SecondsNow() const;

    MainWindowLogic& logic_;
    RecordingState state_ = RecordingState::Ready;
    std::string rawFile_;
    std::string restoredFile_;
    double lastSeconds_ = 0; // of a recording that has ended
    int64_t overflows_ = 0;
    int64_t overloads_ = 0;
};

} // namespace lumisett::host
