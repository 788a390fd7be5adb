#pragma once
// What the main window does, without the window: the channel-mode rule, the switches, file
// playback start, and the 100 ms tick (stop completion, processor-load display, peak hold and
// meter targets, the start-up sequence that plays the command-line file). The Qt window draws
// what this computes and forwards its clicks; tests drive it directly.
//
// Thread: the window thread.

#include "host/chain/processing_chain.h"
#include "host/chain/spectral_stage.h"
#include "host/engine/audio_engine.h"
#include "host/engine/transport.h"
#include "host/live/live_session.h"
#include "host/source/audio_source.h"
#include "host/session/host_session.h"
#include "platform/audio/device_catalog.h"
#include "platform/audio/output_device.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace lumisett::host {

// The three-digit load display: each digit 0..9, or -1 for a blank place.
struct LoadDigits {
    std::array<int, 3> places{-1, -1, 0};
    friend bool operator==(const LoadDigits&, const LoadDigits&) = default;
};

// The digits for a load of `share` (1.0 = the handler takes all of the buffers' playing time).
LoadDigits LoadDisplayDigits(double share);

// "%+5.1f" of a level in dB, or "-inf" for a peak of 0.
std::string PeakHoldText(int32_t peak);

// The meter target for a peak: (dB + 60)/60 from −60 dB up, else 0.
float MeterTarget(int32_t peak);

// The output device playback opens, from the lists found at start-up or by Refresh: the device
// the settings name, whether it is listed now or not (one that cannot be opened gives the
// output-device message, never another device's sound); without a name, the device of the
// settings' number, or "default" outside the list. Without any sound card it is the null
// device, which plays at the real-time pace into nothing, so that the player, the meters and
// the plug-ins still work.
std::string OutputDeviceName(const platform::DeviceTables& devices, const HostSettings& settings);

// The input device live mode records from, chosen as the output device is (settings' name,
// else its number in the list, else "default"; the null device without any sound card).
std::string InputDeviceName(const platform::DeviceTables& devices, const HostSettings& settings);

// The live ring, rate and notification of the settings.
LiveConfig LiveConfigOf(const HostSettings& settings);

// The two recordings' names for a recording started at `start` (local time) in `folder`:
// "live-YYYYMMDD-HHMMSS-raw.wav" and "live-YYYYMMDD-HHMMSS-restored.wav" (".flac" for FLAC);
// when either name is taken, "live-YYYYMMDD-HHMMSS-2-raw.wav" and so on.
std::pair<std::string, std::string> RecordingNames(const std::string& folder, std::time_t start,
                                                   RecordingFormat format);

// The name "file to file" writes: `chosen`, or with `extension` (".wav") appended when its
// file name has no extension.
std::string RenderOutputName(const std::string& chosen, const std::string& extension);

// How many frames `pairsBehind` pairs make at a hop of `hop` pairs, to the nearest frame; 0
// without a hop.
int32_t ListenerLagFrames(int64_t pairsBehind, int32_t hop);

struct TickResult {
    bool playbackStopped = false;     // a requested stop was completed (file playback or live)
    LiveTick live;                    // what live mode's tick found (all clear when not live)
    bool startCommandLineFile = false; // the start-up sequence asks to play the command-line file
    LoadDigits load;
    std::string holdLeft = "-inf", holdRight = "-inf";
    float meterLeft = 0, meterRight = 0;
};

class MainWindowLogic {
public:
    MainWindowLogic(HostSession& session, platform::Clock& clock);
    ~MainWindowLogic();

    // The radio buttons: the mode shown afterwards (a one-channel source keeps mono).
    int ChooseChannelMode(int mode);
    void SetDifference(bool on) { controls_.difference = on; session_.settings().difference = on; }
    void SetBypassAll(bool on) { controls_.bypassAll = on; session_.settings().bypassAll = on; }
    void ResetPeakHolds() { holdLeft_ = holdRight_ = 0; }

    // The path "file to output" plays: the command-line file the first time it is pending,
    // otherwise empty (the window then asks with its file dialog).
    std::string TakeCommandLineFile();
    // Opens `path` and starts the engine on `device`; returns kEngineStarted (1) or the code of
    // the host's message table (the window shows it).
    int StartFilePlayback(const std::string& path, platform::OutputDevice& device);
    // With notification by window, the engine wakes the window thread through `waker`, which
    // then runs the completions (AudioEngine::RunPendingCompletions); without one, or with
    // notification by function, the completion handler runs on the device's thread. The waker
    // must outlive playback.
    void SetWindowThreadWaker(WindowThreadWaker* waker) { waker_ = waker; }
    bool playing() const { return engine_.running(); }

    // "live input to output": records from `input` and plays through the chain to `output`,
    // with the live ring of the settings at their input frequency; the chain's block is the live
    // period and the transform no larger than it. Returns kEngineStarted (1) or the code of the
    // host's message table: −2 the input cannot be opened (LiveSession::inputError() says why),
    // −12 or −3 the output. Nothing while file playback or live mode runs (returns 0). Both
    // devices must outlive live mode.
    int StartLive(platform::InputDevice& input, platform::OutputDevice& output);
    // Completes the recording, if any, and stops.
    void StopLive() { live_.Stop(); }
    bool live() const { return live_.running(); }
    // The chain's share of live mode's delay for a period of `periodPairs`, as far as it is
    // known while nothing plays: the loaded plug-ins' own delays, and one period when the
    // spectral stage will run.
    int32_t LiveChainLatency(int32_t periodPairs) const;
    LiveSession& liveSession() { return live_; }
    // Starts both recordings in the settings' folder, or in `defaultFolder` when the settings
    // name none (the folder is made if missing), named from now. False with the reason in
    // `error`.
    bool StartRecording(const std::string& defaultFolder, std::string& error);

    TickResult Tick();

    Transport& transport() { return transport_; }
    AudioEngine& engine() { return engine_; }
    AudioSource& source() { return source_; }
    ChainControls& controls() { return controls_; }
    // The handler's time accounting the load display averages.
    LoadAccounting& load() { return chain_.load(); }
    OverlapAddSpectralStage& spectralStage() { return spectralStage_; }
    HostSession& session() { return session_; }

private:
    LoadDigits LoadOfLastTicks();
    // Tells the spectral plug-ins that ask (SetListenerLag) how far the listener is behind
    // the frames they are handed while file playback or live mode runs, and 0 otherwise.
    void TellListenerLag();
    // The block length and rate of what runs now: live mode's or file playback's.
    int32_t RunningBlockPairs() const;
    int32_t RunningRate() const;

    HostSession& session_;
    ChainControls controls_;
    AudioSource source_;
    ProcessingChain chain_;
    OverlapAddSpectralStage spectralStage_;
    AudioEngine engine_;
    Transport transport_;
    LiveSession live_;
    WindowThreadWaker* waker_ = nullptr;
    int startupTicks_ = 0; // counts to 5 while the start-up sequence runs
    int32_t holdLeft_ = 0;
    int32_t holdRight_ = 0;
};

} // namespace lumisett::host
