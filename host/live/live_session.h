#pragma once
// Live input to output: the input device's audio through the chain to the output device, with
// the engine's ring discipline (M periods of B pairs, refilled in completion order), and the
// two recordings a user keeps: the raw input and the restored output.
//
// The output's completions drive everything: each one takes a block from the input (LiveInput)
// and runs it through the chain, so the two devices run on one clock. The session has its own
// ring (period and count), smaller than file playback's, so that what is heard follows the
// record within a fraction of a second.
//
// Threads: everything here runs on the window thread (or the headless loop), except what the
// engine runs in the audio context.

#include "host/engine/audio_engine.h"
#include "host/live/live_input.h"
#include "host/live/recording_writer.h"
#include "platform/audio/input_device.h"
#include "platform/audio/output_device.h"

#include <cstdint>
#include <string>

namespace lumisett::host {

// The live ring's choices and defaults: 3 periods of 1024 pairs are 70 ms at 44.1 kHz; with
// the input's period and the spectral stage's block the sound is heard about 0.14 s after it
// came in (plus the plug-ins' own delays).
inline constexpr int32_t kLivePeriodChoices[] = {256, 512, 1024, 2048, 4096};
inline constexpr int32_t kDefaultLivePeriodPairs = 1024;
inline constexpr int32_t kMinLivePeriods = 2;
inline constexpr int32_t kMaxLivePeriods = 8;
inline constexpr int32_t kDefaultLivePeriods = 3;

struct LiveConfig {
    int32_t sampleRate = 44100;
    int32_t periodPairs = kDefaultLivePeriodPairs; // B of the live ring, also the chain's block
    int32_t periods = kDefaultLivePeriods;         // M of the live ring (input and output alike)
    bool notifyByWindow = true;
    bool overflowWatch = true;
};

// What a tick found.
struct LiveTick {
    bool stopped = false;          // the session ended at this tick (see messageCode)
    bool inputEnded = false;       // ...because a finite input (a file) ended
    int messageCode = 0;           // the host message to show: −2 the input failed, −7 the recording failed
    std::string detail;            // the reason in words, for a log or standard error
    bool recordingStopped = false; // the recording ended at this tick (a full disk)
    bool bufferOverflow = false;   // the output ran dry since the last tick
    bool cpuOverload = false;      // the chain could not keep up
};

// The refusal when either recording's path leads to `inputFile`, the file played as the input
// (under any name or link); empty when they are apart or the input is no file.
std::string RecordingOverInput(const std::string& inputFile, const std::string& rawPath,
                               const std::string& restoredPath);

class LiveSession final : private BlockTap {
public:
    LiveSession(ChainSlots& slots, ProcessingChain& chain, ChainControls& controls, platform::Clock& clock);
    ~LiveSession() override;
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Opens `input`, then starts the engine on `output`. The chain's spectral stage, if any, is
    // prepared for blocks of config.periodPairs beforehand. Returns kEngineStarted, or −2 when
    // the input cannot be opened or refuses the rate (the reason in inputError()), −12 when the
    // output refuses the rate, −3 when it cannot be opened. Both devices outlive the session.
    int Start(platform::InputDevice& input, platform::OutputDevice& output, const LiveConfig& config,
              WindowThreadWaker* waker);
    // Ends the recording (its files complete), then the engine; the input is closed with it.
    void Stop();
    bool running() const { return engine_.running(); }
    const std::string& inputError() const { return inputError_; }

    // Starts both recordings (an empty path: that one is not made). False with the reason in
    // `error` when a file cannot be created or is the input file itself. Only while running and
    // not recording.
    bool StartRecording(const std::string& rawPath, const std::string& restoredPath, std::string& error);
    // Completes both files. True when both were written whole.
    bool StopRecording();
    bool recording() const { return recording_; }
    const RecordingWriter& recorder() const { return recorder_; }
    // The files of the last recording started (empty: that one was not made).
    const std::string& rawPath() const { return rawPath_; }
    const std::string& restoredPath() const { return restoredPath_; }
    // Seconds recorded so far: of the restored output, or of the raw input when only that is
    // recorded.
    double recordedSeconds() const;

    // The 100 ms tick: completes a requested stop; stops when the input ended or failed; ends a
    // recording whose disk filled up; reports and clears the engine's two detectors, which live
    // mode never pauses for (the plug-ins go on at once).
    LiveTick Tick();

    // Notification by window: the completions the device reported since the last call.
    void RunPendingCompletions() { engine_.RunPendingCompletions(); }

    // The delay from the input to the output, in pairs: what the input holds back, the chain's
    // announced latency, and the output ring.
    int32_t DelayPairs() const;
    static int32_t DelayPairs(const LiveConfig& config, int32_t chainLatency);

    AudioEngine& engine() { return engine_; }
    LiveInput& input() { return input_; }
    const LiveConfig& config() const { return config_; }

private:
    void BlockQueued(const int16_t* samples, int32_t pairs) override;

    ProcessingChain& chain_;
    ChainControls& controls_;
    LiveInput input_;
    AudioEngine engine_;
    LiveConfig config_;
    platform::InputDevice* inputDevice_ = nullptr;
    std::string inputError_;
    RecordingWriter recorder_;
    RecorderLink restoredRecorder_;
    std::string rawPath_;
    std::string restoredPath_;
    bool recording_ = false;
    int64_t endMark_ = -1; // pairs the output must have played once a finite input has ended
};

} // namespace lumisett::host
