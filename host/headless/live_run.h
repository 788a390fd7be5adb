#pragma once
// Headless live input to output: the input device (or a file played as if it were one)
// through the chain to an output device, with the engine's 100 ms tick, until the time asked
// for has been heard, the input ends or fails, or the run is interrupted. The recordings, when
// asked for, are written throughout.

#include "host/headless/headless_run.h"
#include "host/headless/run_options.h"
#include "host/live/live_session.h"
#include "host/session/host_session.h"
#include "platform/audio/input_device.h"
#include "platform/audio/output_device.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace lumisett::host {

struct LiveRunResult {
    bool ok = false;
    RunFailure failure;
    bool inputEnded = false;  // a finite input ended the run
    int overflows = 0;        // buffer overflows the engine reported (live mode plays on)
    int overloads = 0;        // CPU-load overflows
    int64_t pairsPlayed = 0;  // by the output device, silence included
    int64_t droppedPairs = 0; // drift corrections of the input
    int64_t repeatedPairs = 0;
    int64_t underruns = 0;    // blocks the input could not fill
    int64_t overruns = 0;     // the input device's own overruns
    int64_t rawPairs = 0;     // in the raw recording
    int64_t restoredPairs = 0; // in the restored recording
    int32_t delayPairs = 0;   // from the input to the output
    std::vector<std::string> notices; // for standard error: a WAV recording that turned RF64
};

// The live ring a run uses: the settings' period and count with the options' overrides, at
// `sampleRate`. Nothing, with the reason in `error`, when the transform (--fft) is larger than
// the period.
std::optional<LiveConfig> LiveConfigFor(const HostSettings& settings, const RunOptions& options, int32_t sampleRate,
                                        std::string& error);

// Runs until the end (see above). `interrupted` ends the run as a success when it becomes true
// (a signal handler sets it).
LiveRunResult RunLive(HostSession& session, const HostSettings& settings, const RunOptions& options,
                      const LiveConfig& config, platform::InputDevice& input, platform::OutputDevice& output,
                      platform::Clock& clock, const std::atomic<bool>& interrupted);

} // namespace lumisett::host
