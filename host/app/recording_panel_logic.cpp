/*
 * Keeps the recording panel's state, Ready, Recording, Stopped or Failed, which Record, Stop and
 * Follow move between; Follow is fed each main-window tick. The overflow and overload counts add
 * up for the panel's whole life, across recordings.
 */
#include "host/app/recording_panel_logic.h"

#include "platform/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace lumisett::host {

std::string ElapsedText(double seconds) {
    // The clamp comes before floor: 3725.7 s becomes 3725, shown as "01:02:05".
    const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    return platform::DecimalText("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

bool RecordingPanelLogic::Record(const std::string& defaultFolder, std::string& error) {
    if (!canRecord()) {
        // The reason depends on whether live mode runs; canRecord is false for either of these two
        // cases.
        error = logic_.live() ? "already recording" : "live input is not running";
        return false;
    }
    if (!logic_.StartRecording(defaultFolder, error)) {
        return false;
    }
    // The paths change only after StartRecording succeeds, so a failed start keeps the last
    // recording's names.
    rawFile_ = logic_.liveSession().rawPath();
    restoredFile_ = logic_.liveSession().restoredPath();
    state_ = RecordingState::Recording;
    lastSeconds_ = 0;
    return true;
}

bool RecordingPanelLogic::Stop() {
    if (state_ != RecordingState::Recording) {
        // Stopping when nothing records is not an error and changes no state.
        return true;
    }
    const bool whole = logic_.liveSession().StopRecording();
    // Read after StopRecording, so the kept length is that of the completed files.
    lastSeconds_ = logic_.liveSession().recordedSeconds();
    state_ = whole ? RecordingState::Stopped : RecordingState::Failed;
    return whole;
}

void RecordingPanelLogic::Follow(const LiveTick& tick) {
    overflows_ += tick.bufferOverflow ? 1 : 0;
    overloads_ += tick.cpuOverload ? 1 : 0;
    // A stop the tick reports is a write failure; a session that stopped recording by other means
    // counts as a normal stop.
    if (state_ == RecordingState::Recording && (tick.recordingStopped || !logic_.liveSession().recording())) {
        lastSeconds_ = logic_.liveSession().recordedSeconds();
        state_ = tick.recordingStopped ? RecordingState::Failed : RecordingState::Stopped;
    }
}

double RecordingPanelLogic::SecondsNow() const {
    return state_ == RecordingState::Recording ? logic_.liveSession().recordedSeconds() : lastSeconds_;
}

std::string RecordingPanelLogic::elapsedText() const {
    return ElapsedText(SecondsNow());
}

std::string RecordingPanelLogic::stateText() const {
    switch (state_) {
    case RecordingState::Ready: return "ready";
    case RecordingState::Recording: return "recording";
    case RecordingState::Stopped: return "stopped";
    case RecordingState::Failed: return "stopped: write error";
    }
    return {};
}

std::string RecordingPanelLogic::statusText() const {
    LiveSession& live = logic_.liveSession();
    // DelayPairs over the rate in ms: 4410 pairs at 44100 Hz give 100.0 ms; the max of 1 guards a
    // rate of 0.
    const double delay = 1000.0 * live.DelayPairs() / std::max(1, live.config().sampleRate);
    const long long corrections = live.input().droppedPairs() + live.input().repeatedPairs();
    return platform::DecimalText("in-out delay %.1f ms, drift corrections %lld, short blocks %lld, "
                                 "overflows %lld, overloads %lld",
                                 delay, corrections, static_cast<long long>(live.input().underruns()),
                                 static_cast<long long>(overflows_), static_cast<long long>(overloads_));
}

} // namespace lumisett::host
