/*
 * Runs the live path from an input device to an output device through the chain. RunLive first
 * checks the recording targets against the input, loads the chain and prepares the spectral stage
 * with the live period as its block. It then starts a LiveSession on the devices with LiveLoop's
 * EventLoop, starts the recordings if asked, and hands control to LiveLoop, which ticks the
 * session every 100 ms until the run ends. Afterwards the recordings are stopped, the figures are
 * collected and the session is stopped, in that order.
 */
#include "host/headless/live_run.h"

#include "host/chain/spectral_settings.h"
#include "host/headless/event_loop.h"
#include "formats/rf64_header.h"

#include <cmath>

namespace lumisett::host {
namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(100);
// An output that takes nothing for this long while running has stopped.
constexpr auto kDeviceSilenceLimit = std::chrono::seconds(5);

LiveRunResult Failed(int code, std::string text) {
    LiveRunResult result;
    result.failure = {code, std::move(text)};
    return result;
}

// The host's message for `code` with the reason in words after it.
std::string MessageWithReason(int code, const std::string& reason) {
    // With an empty reason the result is the host's text alone; otherwise the reason follows it on
    // a new line.
    return FailureText(code) + (reason.empty() ? "" : "\n" + reason);
}

// The settings the chain runs with live: the live period is the block, and the transform is
// no larger than the block.
HostSettings LiveChainSettings(HostSettings settings, const LiveConfig& config) {
    settings.bufferPairs = static_cast<int16_t>(config.periodPairs);
    // The half transform is capped at half the period, so the whole transform fits one block. With
    // a 512-pair period, a half transform of 1024 becomes 256.
    settings.halfTransform = std::min(settings.halfTransform, static_cast<int16_t>(config.periodPairs / 2));
    return settings;
}

class LiveLoop {
public:
    LiveLoop(LiveSession& live, const RunOptions& options, const std::atomic<bool>& interrupted)
        : live_(live), options_(options), interrupted_(interrupted) {}

    // Ticks until the run ends; fills `result`.
    void Run(LiveRunResult& result) {
        auto nextTick = SteadyClock::now() + kTickPeriod;
        auto lastProgress = SteadyClock::now();
        int64_t lastWritten = live_.engine().pairsWritten();
        for (;;) {
            // The wait can end before the tick time when the loop has work, such as completions
            // from the session.
            loop_.WaitUntil(nextTick);
            live_.RunPendingCompletions();
            const auto now = SteadyClock::now();
            // An early wake only ran completions, so the loop waits again without ticking.
            if (now < nextTick) {
                continue;
            }
            // The next tick is advanced from the schedule, not from now, so a late tick does not
            // shift every later one.
            nextTick += kTickPeriod;
            if (TickEnds(result)) {
                return;
            }
            // Progress is the output's written pair count. A count unchanged for more than five
            // seconds ends the run with failure code 0.
            if (live_.engine().pairsWritten() != lastWritten) {
                lastWritten = live_.engine().pairsWritten();
                lastProgress = now;
            } else if (now - lastProgress > kDeviceSilenceLimit) {
                result.failure = {0, "live input stopped: the output device stopped playing"};
                return;
            }
        }
    }

    EventLoop& loop() { return loop_; }

private:
    // One tick; true when the run is over (result.ok says how).
    bool TickEnds(LiveRunResult& result) {
        const LiveTick tick = live_.Tick();
        // Overflows and overloads are only counted; live play goes on.
        result.overflows += tick.bufferOverflow;
        result.overloads += tick.cpuOverload;
        // A recording that stopped ends the run as a failure with the session's message code, even
        // while audio still plays.
        if (tick.recordingStopped) {
            result.failure = {tick.messageCode, MessageWithReason(tick.messageCode, tick.detail)};
            return true;
        }
        if (tick.stopped) {
            result.inputEnded = tick.inputEnded;
            // Only a stop caused by a finite input ending is a success. Any other stop is a
            // failure, and code 0 gets a plain "live input stopped" text.
            if (!tick.inputEnded) {
                result.failure = {tick.messageCode, tick.messageCode != 0
                                                        ? MessageWithReason(tick.messageCode, tick.detail)
                                                        : "live input stopped: " + tick.detail};
                return true;
            }
            result.ok = true;
            return true;
        }
        // Heard time is counted from pairs the output has played. For example, 441000 pairs at
        // 44100 Hz is 10 seconds, which meets a 10-second request. An interruption also ends the
        // run as a success.
        const double heard = static_cast<double>(live_.engine().pairsPlayed()) / live_.config().sampleRate;
        if ((options_.seconds && heard >= *options_.seconds) || interrupted_.load()) {
            result.ok = true;
            return true;
        }
        return false;
    }

    LiveSession& live_;
    const RunOptions& options_;
    const std::atomic<bool>& interrupted_;
    // Run waits on this loop, and RunLive starts the session with its address.
    EventLoop loop_;
};

// Reads the engine's, input stage's, recorder's and device's counters. RunLive calls it after the
// recordings stop and before the session stops.
void CollectFigures(LiveSession& live, const platform::InputDevice& input, LiveRunResult& result) {
    result.pairsPlayed = live.engine().pairsPlayed();
    result.droppedPairs = live.input().droppedPairs();
    result.repeatedPairs = live.input().repeatedPairs();
    result.underruns = live.input().underruns();
    result.overruns = input.overruns();
    result.rawPairs = live.recorder().rawPairsWritten();
    result.restoredPairs = live.recorder().restoredPairsWritten();
}

} // namespace

// Options override the settings' period, count and notify mode. The transform size is compared
// with the period after that override, so --fft 2048 with a 1024-pair period is refused.
std::optional<LiveConfig> LiveConfigFor(const HostSettings& settings, const RunOptions& options, int32_t sampleRate,
                                        std::string& error) {
    LiveConfig config;
    config.sampleRate = sampleRate;
    config.periodPairs = options.livePeriodPairs.value_or(settings.livePeriodPairs);
    config.periods = options.livePeriods.value_or(settings.livePeriods);
    config.notifyByWindow = options.notifyByWindow.value_or(settings.notifyByWindow != 0);
    config.overflowWatch = settings.overflowWatch != 0;
    if (options.transformSize && *options.transformSize > config.periodPairs) {
        error = "the transform (--fft) may not be larger than the live period (--period)";
        return std::nullopt;
    }
    return config;
}

LiveRunResult RunLive(HostSession& session, const HostSettings& settings, const RunOptions& options,
                      const LiveConfig& config, platform::InputDevice& input, platform::OutputDevice& output,
                      platform::Clock& clock, const std::atomic<bool>& interrupted) {
    // Checked before anything is read or written.
    if (std::string clash = RecordingOverInput(options.inputFile, options.recordRaw, options.recordRestored);
        !clash.empty()) {
        // A clash between a recording and the input fails with the output-file code before the
        // chain is loaded.
        return Failed(CodeOf(MessageCode::OutputFileNotCreated), std::move(clash));
    }
    if (std::string error = LoadChainForRun(session, options); !error.empty()) {
        return Failed(0, std::move(error));
    }
    ChainControls controls;
    controls.channelMode = settings.channelMode;
    controls.difference = settings.difference != 0;
    controls.bypassAll = settings.bypassAll != 0;
    controls.spectralMono = settings.spectralMono != 0;
    ProcessingChain chain(session.slots(), controls);
    OverlapAddSpectralStage spectralStage(session.slots(), controls);
    if (!PrepareSpectralStage(spectralStage, chain, LiveChainSettings(settings, config))) {
        return Failed(0, "out of memory for the spectral stage");
    }
    LiveSession live(session.slots(), chain, controls, clock);
    LiveLoop loop(live, options, interrupted);
    // A result other than kEngineStarted is itself the failure code, with the session's input
    // error as the reason.
    const int started = live.Start(input, output, config, &loop.loop());
    if (started != kEngineStarted) {
        return Failed(started, MessageWithReason(started, live.inputError()));
    }
    std::string error;
    // Recordings start only after the engine runs. If they fail to start, the session is stopped
    // before returning.
    if ((!options.recordRaw.empty() || !options.recordRestored.empty()) &&
        !live.StartRecording(options.recordRaw, options.recordRestored, error)) {
        live.Stop();
        return Failed(CodeOf(MessageCode::OutputFileNotCreated),
                      MessageWithReason(CodeOf(MessageCode::OutputFileNotCreated), error));
    }
    LiveRunResult result;
    // The input-to-output delay is taken once, before the loop runs.
    result.delayPairs = live.DelayPairs();
    loop.Run(result);
    // The recordings are stopped first so their pair counts are final. The result says whether
    // every recording was written whole.
    const bool recordingWhole = live.StopRecording();
    for (const std::string& path : live.recorder().Rf64Files()) {
        result.notices.push_back(formats::Rf64Notice(path));
    }
    CollectFigures(live, input, result);
    live.Stop();
    // Only a successful run turns into a write error when a recording is incomplete; a failure
    // from the loop is kept as it was.
    if (result.ok && !recordingWhole) {
        result.ok = false;
        result.failure = {CodeOf(MessageCode::WriteError),
                          MessageWithReason(CodeOf(MessageCode::WriteError), live.recorder().error())};
    }
    return result;
}

} // namespace lumisett::host
