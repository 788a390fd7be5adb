/*
 * Runs the live mode. Start opens the input with two more periods than the live ring and hands it
 * to the LiveInput that feeds the engine, then starts the engine on the output. One recorder
 * serves two taps: the raw one inside LiveInput and the restored one fed by BlockQueued, which the
 * engine calls as this object's block tap. Tick runs pending completions, reports overflow,
 * overload and recording failure, and stops the session when the output refuses a buffer, the
 * input fails, or the input has ended and its last pairs have played.
 */
#include "host/live/live_session.h"

#include "platform/output_file.h"

#include <algorithm>

namespace lumisett::host {

namespace {

// Room in each recording queue: seconds of audio the writer may fall behind the audio thread.
constexpr int32_t kRecordingQueueSeconds = 8;

} // namespace

std::string RecordingOverInput(const std::string& inputFile, const std::string& rawPath,
                               const std::string& restoredPath) {
    // With no input file there is nothing to overwrite, so there is no clash.
    if (inputFile.empty()) {
        return {};
    }
    // An empty path is a recording not made, so it is skipped.
    for (const std::string& path : {rawPath, restoredPath}) {
        // Any name, hard link or symbolic link that leads to the input file itself.
        if (!path.empty() && platform::IsSameFile(path, inputFile)) {
            return path + ": is the input file; the recording would destroy it";
        }
    }
    return {};
}

LiveSession::LiveSession(ChainSlots& slots, ProcessingChain& chain, ChainControls& controls,
                         platform::Clock& clock)
    : chain_(chain), controls_(controls), engine_(slots, chain, controls, input_, clock) {
    engine_.SetBlockTap(this);
}

LiveSession::~LiveSession() {
    Stop();
}

int LiveSession::Start(platform::InputDevice& input, platform::OutputDevice& output, const LiveConfig& config,
                       WindowThreadWaker* waker) {
    // A second Start first ends whatever the previous one left running.
    Stop();
    config_ = config;
    inputError_.clear();
    // DevicePeriods adds two periods: a live ring of 3 periods opens the device with 5.
    const platform::InputStreamConfig inputConfig{config.sampleRate, config.periodPairs,
                                                 LiveInput::DevicePeriods(config.periods)};
    if (!input.Open(inputConfig)) {
        // A generic reason stands in when the device gives none.
        inputError_ = input.name() + ": " + (input.openError().empty() ? "cannot be opened" : input.openError());
        return CodeOf(MessageCode::InputDeviceNotOpened);
    }
    inputDevice_ = &input;
    // -1 marks that the input has not ended yet; Tick sets the real mark once.
    endMark_ = -1;
    input_.SetDevice(&input, config.sampleRate, config.periodPairs);
    controls_.pauseRequest = false;
    const int started =
        engine_.Start(output, {config.periodPairs, config.periods, config.notifyByWindow, config.overflowWatch}, waker);
    if (started != kEngineStarted) {
        // The engine never took the input, so it is closed here.
        input.Close();
        inputDevice_ = nullptr;
        return started;
    }
    return kEngineStarted;
}

void LiveSession::Stop() {
    // Recording stops first, so neither tap pushes into the recorder while the engine shuts down.
    StopRecording();
    engine_.Stop(); // closes the input through LiveInput::Close
    inputDevice_ = nullptr;
}

bool LiveSession::StartRecording(const std::string& rawPath, const std::string& restoredPath, std::string& error) {
    if (!running() || recording_) {
        error = running() ? "already recording" : "live input is not running";
        return false;
    }
    const std::string inputFile = inputDevice_ != nullptr ? inputDevice_->sourceFile() : std::string();
    // The check uses whatever file the input device reports as its source.
    if (std::string clash = RecordingOverInput(inputFile, rawPath, restoredPath); !clash.empty()) {
        error = clash;
        return false;
    }
    // The queue holds 8 seconds of pairs: 384000 at 48000 Hz.
    if (!recorder_.Start(rawPath, restoredPath, config_.sampleRate, kRecordingQueueSeconds * config_.sampleRate)) {
        error = recorder_.error();
        return false;
    }
    // The taps are attached only after the recorder has started, so the audio thread never pushes
    // into an unstarted recorder.
    input_.rawRecorder().Attach(&recorder_);
    restoredRecorder_.Attach(&recorder_);
    rawPath_ = rawPath;
    restoredPath_ = restoredPath;
    recording_ = true;
    return true;
}

bool LiveSession::StopRecording() {
    if (!recording_) {
        return true;
    }
    input_.rawRecorder().Detach();
    restoredRecorder_.Detach();
    recording_ = false;
    // The taps are detached before the recorder stops; the result is that of the recorder's Stop.
    return recorder_.Stop();
}

double LiveSession::recordedSeconds() const {
    // The restored recording's length is preferred, and the raw one is used only when there is no
    // restored path: 96000 pairs at 48000 Hz is 2.0 s. The max guards a zero rate.
    const int64_t pairs = restoredPath_.empty() ? recorder_.rawPairsWritten() : recorder_.restoredPairsWritten();
    return static_cast<double>(pairs) / std::max(1, config_.sampleRate);
}

void LiveSession::BlockQueued(const int16_t* samples, int32_t pairs) {
    restoredRecorder_.Use([&](RecordingWriter& writer) { writer.PushRestored(samples, pairs); });
}

LiveTick LiveSession::Tick() {
    LiveTick tick;
    if (!running()) {
        return tick;
    }
    engine_.RunPendingCompletions();
    if (recording_ && recorder_.failed()) {
        StopRecording();
        tick.recordingStopped = true;
        tick.messageCode = CodeOf(MessageCode::WriteError);
        tick.detail = recorder_.error();
    }
    // Live mode plays on through an overflow: the plug-ins resume at once and the tick reports it.
    tick.bufferOverflow = engine_.bufferOverflow().exchange(false);
    tick.cpuOverload = engine_.cpuOverload().exchange(false);
    engine_.completionsSinceTick() = 0;
    if (tick.bufferOverflow || tick.cpuOverload) {
        // Clearing the pause request lets the plug-ins resume at once instead of waiting.
        controls_.pauseRequest = false;
    }
    const LiveInputState state = input_.state();
    if (engine_.stopRequest().load()) {
        tick.detail = "the output device refused a buffer";
    } else if (state == LiveInputState::Failed) {
        tick.messageCode = CodeOf(MessageCode::InputDeviceNotOpened);
        tick.detail = (inputDevice_ != nullptr ? inputDevice_->name() : std::string("input")) +
                      ": the input device failed while recording";
    } else if (state == LiveInputState::Ended) {
        // The input's last pairs are still in the chain and the ring: they are heard (and
        // recorded) before the session ends.
        if (endMark_ < 0) {
            // With 100000 pairs written and a chain latency of 2048, the session waits until
            // 102048 pairs have played.
            endMark_ = engine_.pairsWritten() + chain_.AnnouncedLatency();
        }
        if (engine_.pairsPlayed() < endMark_) {
            return tick;
        }
        tick.inputEnded = true;
        tick.detail = "the input ended";
    } else {
        return tick;
    }
    // Every stopping case arrives here; the cases that keep running have already returned.
    Stop();
    tick.stopped = true;
    return tick;
}

int32_t LiveSession::DelayPairs(const LiveConfig& config, int32_t chainLatency) {
    // The input's held period, the chain's latency and the output ring: a period of 1024, 3
    // periods and a latency of 2048 give 1024 + 2048 + 3072 = 6144 pairs.
    return config.periodPairs + chainLatency + config.periods * config.periodPairs;
}

int32_t LiveSession::DelayPairs() const {
    return DelayPairs(config_, chain_.AnnouncedLatency());
}

} // namespace lumisett::host
