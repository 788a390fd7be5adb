/*
 * Plays a file through the chain on an output device until the transport reports that its end has
 * been heard. PlayFile starts the run's source, builds the chain and spectral stage from the
 * settings, and starts an AudioEngine on the device with its own EventLoop. It then resets the
 * transport and hands control to RunUntilTheEnd. That loop ticks every 100 ms and ends on the
 * transport's end, a buffer the device refused, or five seconds without written pairs.
 */
#include "host/headless/player.h"

#include "host/chain/spectral_settings.h"
#include "host/engine/audio_engine.h"
#include "host/engine/transport.h"
#include "host/headless/event_loop.h"

#include <chrono>

namespace lumisett::host {
namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(100);
// A device that hands nothing back for this long while playing has stopped.
constexpr auto kDeviceSilenceLimit = std::chrono::seconds(5);

PlayResult Failed(int code, std::string text = {}) {
    PlayResult result;
    // An empty text takes the host's message for the code.
    result.failure = {code, text.empty() ? FailureText(code) : std::move(text)};
    return result;
}

EngineConfig EngineConfigFrom(const HostSettings& settings) {
    // The fields are positional: block pairs, block count, notify mode, overflow watch.
    return {settings.bufferPairs, settings.bufferCount, settings.notifyByWindow != 0,
            settings.overflowWatch != 0};
}

// Ticks until the end of the file has been heard. Returns an error text, or empty.
std::string RunUntilTheEnd(AudioEngine& engine, Transport& transport, EventLoop& loop, PlayResult& result) {
    auto nextTick = SteadyClock::now() + kTickPeriod;
    auto lastProgress = SteadyClock::now();
    int64_t lastWritten = engine.pairsWritten();
    for (;;) {
        loop.WaitUntil(nextTick);
        engine.RunPendingCompletions();
        const auto now = SteadyClock::now();
        // An early wake only ran completions, so the loop waits again without ticking.
        if (now < nextTick) {
            continue;
        }
        nextTick += kTickPeriod;
        // A stop the engine requested after a refused buffer is checked before the transport
        // ticks.
        if (engine.CompleteRequestedStop()) {
            return "playback stopped: the output device refused a buffer";
        }
        // The flags are read before the transport's tick, so the counts below use this tick's
        // state.
        const bool overflow = engine.bufferOverflow();
        const bool overload = engine.cpuOverload();
        if (transport.Tick()) {
            return {};
        }
        if (transport.paused()) {
            // Nobody is there to press resume: count what happened and go on.
            result.underruns += overflow;
            result.overloads += overload;
            transport.PauseButton();
        }
        // Progress is the written pair count. If it is unchanged for more than five seconds, the
        // device is taken to have stopped.
        if (engine.pairsWritten() != lastWritten) {
            lastWritten = engine.pairsWritten();
            lastProgress = now;
        } else if (now - lastProgress > kDeviceSilenceLimit) {
            return "playback stopped: the output device stopped playing";
        }
    }
}

} // namespace

PlayResult PlayFile(HostSession& session, const HostSettings& settings, const RunOptions& options,
                    platform::OutputDevice& device, platform::Clock& clock) {
    AudioSource source;
    if (auto failure = StartRun(session, options, source)) {
        return Failed(failure->code, failure->text);
    }
    ChainControls controls;
    ApplyRunControls(controls, settings, source);
    ProcessingChain chain(session.slots(), controls);
    OverlapAddSpectralStage spectralStage(session.slots(), controls);
    if (!PrepareSpectralStage(spectralStage, chain, settings)) {
        return Failed(0, "out of memory for the spectral stage");
    }
    AudioEngine engine(session.slots(), chain, controls, source, clock);
    Transport transport(engine, source, controls, session.statusWord());
    EventLoop loop;

    // A start result other than kEngineStarted fails with the host's text for that code.
    const int started = engine.Start(device, EngineConfigFrom(settings), &loop);
    if (started != kEngineStarted) {
        return Failed(started);
    }
    // The transport is reset only after the engine has started, before the first tick.
    transport.Reset();
    PlayResult result;
    const std::string error = RunUntilTheEnd(engine, transport, loop, result);
    // The played count is read before Stop.
    result.pairsPlayed = engine.pairsPlayed();
    engine.Stop();
    if (!error.empty()) {
        // The loop's error gets failure code 0, and ok stays false.
        result.failure = {0, error};
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace lumisett::host
