/*
 * Runs the main window's work without the window. MainWindowLogic owns the chain, spectral stage,
 * file-playback engine, transport and live session, all built on the session's slots, and copies
 * its channel controls from the settings. File playback and live mode each prepare the spectral
 * stage before starting, and neither starts while either one runs. Tick, called repeatedly by the
 * window, finishes engine work, ticks live mode, tells spectral plug-ins how far behind the
 * listener they are, and produces the load digits, peak holds and meter targets. Free helpers turn
 * peaks, loads and paths into display text, levels and file names.
 */
#include "host/app/main_window_logic.h"

#include "host/chain/decibel_table.h"
#include "host/chain/spectral_settings.h"
#include "platform/decimal_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace lumisett::host {
namespace {

// On the fifth Tick the result first reports a pending command-line file.
constexpr int kStartupTicks = 5;
// The channel-mode number for mono, forced for one-channel sources.
constexpr int kMonoMode = 1;

float DecibelsOf(int32_t peak) {
    // The peak is clamped into the table's index range, so negative or very large peaks read the
    // end entries.
    return DecibelTable()[static_cast<std::size_t>(std::clamp(peak, 0, kDecibelTableSize - 1))];
}

EngineConfig EngineConfigFrom(const HostSettings& settings) {
    // Positional, in EngineConfig's member order: buffer size, buffer count, notify-by-window,
    // overflow watch.
    return {settings.bufferPairs, settings.bufferCount, settings.notifyByWindow != 0,
            settings.overflowWatch != 0};
}

} // namespace

LoadDigits LoadDisplayDigits(double share) {
    // Loads of 1000 % and more have no hundreds digit to show; they stay at 999.
    const int v = std::clamp(static_cast<int>(share * 100.0), 0, 999);
    // Example: share 0.457 gives v 45 and places {-1, 4, 5}. Leading zero places become -1, and
    // the units place always holds a digit, so an idle load shows {-1, -1, 0}.
    const int hundreds = v / 100;
    const int tens = v % 100 / 10;
    LoadDigits digits;
    digits.places[0] = hundreds == 0 ? -1 : hundreds;
    digits.places[1] = hundreds == 0 && tens == 0 ? -1 : tens;
    digits.places[2] = v % 10;
    return digits;
}

std::string PeakHoldText(int32_t peak) {
    // A zero or negative peak never reaches the table and shows as "-inf".
    if (peak <= 0) {
        return "-inf";
    }
    return platform::DecimalText("%+5.1f", static_cast<double>(DecibelsOf(peak)));
}

float MeterTarget(int32_t peak) {
    const float db = DecibelsOf(peak);
    // Maps -60..0 dB linearly onto 0..1: -30 dB gives 0.5. Anything below -60 dB gives 0.
    return db >= -60.0f ? (db + 60.0f) * 0.016666666f : 0.0f;
}

std::string OutputDeviceName(const platform::DeviceTables& devices, const HostSettings& settings) {
    return platform::ChosenOutputDevice(devices, settings.outputDevice, settings.outputDeviceName);
}

std::string InputDeviceName(const platform::DeviceTables& devices, const HostSettings& settings) {
    return platform::ChosenInputDevice(devices, settings.inputDevice, settings.inputDeviceName);
}

LiveConfig LiveConfigOf(const HostSettings& settings) {
    LiveConfig config;
    config.sampleRate = settings.sampleRate;
    config.periodPairs = settings.livePeriodPairs;
    config.periods = settings.livePeriods;
    config.notifyByWindow = settings.notifyByWindow != 0;
    config.overflowWatch = settings.overflowWatch != 0;
    return config;
}

std::pair<std::string, std::string> RecordingNames(const std::string& folder, std::time_t start,
                                                   RecordingFormat format) {
    std::tm local{};
    localtime_r(&start, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "live-%Y%m%d-%H%M%S", &local);
    // An empty folder leaves the name relative; a folder without a trailing slash gets one.
    const std::string base = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + stamp;
    const char* extension = format == RecordingFormat::Flac ? ".flac" : ".wav";
    // symlink_status looks at the link itself, so a dangling link still counts as taken; any
    // status other than not_found counts as taken.
    const auto taken = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
    };
    // A second recording within the same second, or a file of that name already there, takes
    // the next number: a recording never replaces an earlier one.
    for (int take = 1;; ++take) {
        // The first take has no number and later takes add "-2", "-3" and so on; both the raw and
        // the restored name must be free.
        const std::string name = take == 1 ? base : base + "-" + std::to_string(take);
        std::pair<std::string, std::string> names{name + "-raw" + extension, name + "-restored" + extension};
        if (!taken(names.first) && !taken(names.second)) {
            return names;
        }
    }
}

std::string RenderOutputName(const std::string& chosen, const std::string& extension) {
    const std::size_t nameStart = chosen.find_last_of('/') + 1; // npos + 1 == 0
    const std::size_t dot = chosen.find_last_of('.');
    // A leading dot marks a hidden file, not a type.
    const bool typed = dot != std::string::npos && dot > nameStart;
    // Example: "/m/take" and "/m/.hidden" both get the extension, and so does "d.v/take", whose
    // dot lies before the name; "/m/take.wav" is kept as it is.
    return typed ? chosen : chosen + extension;
}

MainWindowLogic::MainWindowLogic(HostSession& session, platform::Clock& clock)
    : session_(session),
      chain_(session.slots(), controls_),
      spectralStage_(session.slots(), controls_),
      engine_(session.slots(), chain_, controls_, source_, clock),
      transport_(engine_, source_, controls_, session.statusWord()),
      live_(session.slots(), chain_, controls_, clock) {
    // The controls start from the saved settings, before any source is open.
    const HostSettings& settings = session.settings();
    controls_.channelMode = settings.channelMode;
    controls_.difference = settings.difference != 0;
    controls_.bypassAll = settings.bypassAll != 0;
    controls_.spectralMono = settings.spectralMono != 0;
}

MainWindowLogic::~MainWindowLogic() {
    // Live mode stops first, then the file engine, while the members they use still exist.
    live_.Stop();
    engine_.Stop();
}

int MainWindowLogic::ChooseChannelMode(int mode) {
    // A one-channel source has nothing but mono to offer.
    const bool oneChannel = source_.isOpen() && source_.channels() == 1;
    const int chosen = oneChannel ? kMonoMode : std::clamp(mode, 0, 3);
    controls_.channelMode = chosen;
    session_.settings().channelMode = static_cast<int16_t>(chosen);
    return chosen;
}

std::string MainWindowLogic::TakeCommandLineFile() {
    // Returns the file only once; later calls get an empty string.
    if (!session_.commandLineFilePending()) {
        return {};
    }
    session_.ConsumeCommandLineFile();
    return session_.commandLineFile();
}

int MainWindowLogic::StartFilePlayback(const std::string& path, platform::OutputDevice& device) {
    // Returns 0 when file playback or live mode already runs, a value distinct from kEngineStarted
    // and from the source's failure codes.
    if (engine_.running() || live_.running()) {
        return 0;
    }
    const SourceOpenResult opened = source_.Open(path, &session_.decoder());
    if (opened != kSourceOpened) {
        return CodeOf(opened);
    }
    HostSettings& settings = session_.settings();
    // The settings take the source's path, rate, type and channels before the spectral stage is
    // prepared, since PrepareSpectralStage reads them.
    settings.sourcePath = path;
    settings.sampleRate = source_.sampleRate();
    settings.sourceType = static_cast<int16_t>(source_.type());
    settings.sourceChannels = static_cast<int16_t>(source_.channels());
    if (source_.channels() == 1) {
        ChooseChannelMode(kMonoMode);
    }
    // Each failure closes the source again, so a failed start leaves nothing open.
    if (!PrepareSpectralStage(spectralStage_, chain_, settings)) {
        source_.Close();
        return kEngineDeviceNotOpened;
    }
    const int started = engine_.Start(device, EngineConfigFrom(settings), waker_);
    if (started != kEngineStarted) {
        source_.Close();
        return started;
    }
    transport_.Reset();
    return kEngineStarted;
}

int MainWindowLogic::StartLive(platform::InputDevice& input, platform::OutputDevice& output) {
    if (engine_.running() || live_.running()) {
        return 0;
    }
    const HostSettings& settings = session_.settings();
    const LiveConfig config = LiveConfigOf(settings);
    // The live period is the chain's block; the transform must fit it.
    HostSettings chainSettings = settings;
    chainSettings.bufferPairs = static_cast<int16_t>(config.periodPairs);
    // Example: with a 1024-pair period and halfTransform 2048, the copy gets 512, while the stored
    // settings keep 2048.
    chainSettings.halfTransform = std::min(settings.halfTransform, static_cast<int16_t>(config.periodPairs / 2));
    if (!PrepareSpectralStage(spectralStage_, chain_, chainSettings)) {
        return kEngineDeviceNotOpened;
    }
    return live_.Start(input, output, config, waker_);
}

bool MainWindowLogic::StartRecording(const std::string& defaultFolder, std::string& error) {
    const HostSettings& settings = session_.settings();
    const std::string folder = settings.recordFolder.empty() ? defaultFolder : settings.recordFolder;
    std::error_code made;
    // Errors go into `made` instead of being thrown; the recording is still tried in that folder.
    std::filesystem::create_directories(folder, made);
    const auto names = RecordingNames(folder, std::time(nullptr),
                                      settings.recordFormat == 1 ? RecordingFormat::Flac : RecordingFormat::Wav);
    return live_.StartRecording(names.first, names.second, error);
}

int32_t MainWindowLogic::LiveChainLatency(int32_t periodPairs) const {
    const ChainSlots& slots = session_.slots();
    // One period for the spectral stage when any spectral plug-in is loaded, plus each loaded
    // slot's own latency. Example: a 1024-pair period with slots at 64 and 128 gives 1216.
    int32_t latency = slots.AnySpectralLoaded() ? periodPairs : 0;
    for (int i = 0; i < kSlotCount; ++i) {
        if (slots.slot(i).loaded()) {
            latency += slots.slot(i).latency.load();
        }
    }
    return latency;
}

int32_t MainWindowLogic::RunningBlockPairs() const {
    // Live mode's period when it runs, otherwise the file engine's buffer size from the settings.
    return live_.running() ? live_.config().periodPairs : session_.settings().bufferPairs;
}

int32_t MainWindowLogic::RunningRate() const {
    return live_.running() ? live_.config().sampleRate : source_.sampleRate();
}

TickResult MainWindowLogic::Tick() {
    // With notification by window, completions the window thread has not had a turn for yet
    // come first, so that the tick shows the blocks already played.
    engine_.RunPendingCompletions();
    TickResult result;
    // A stop requested earlier is finished here, on the window thread.
    result.playbackStopped = engine_.CompleteRequestedStop();
    if (live_.running()) {
        result.live = live_.Tick();
        result.playbackStopped = result.playbackStopped || result.live.stopped;
    }
    TellListenerLag();
    result.load = LoadOfLastTicks();
    const int32_t left = chain_.peakLeft();
    const int32_t right = chain_.peakRight();
    holdLeft_ = std::max(holdLeft_, left);
    holdRight_ = std::max(holdRight_, right);
    result.holdLeft = PeakHoldText(holdLeft_);
    result.holdRight = PeakHoldText(holdRight_);
    // Counting stops at 5, so the command-line check happens on exactly one tick.
    if (startupTicks_ < kStartupTicks && ++startupTicks_ == kStartupTicks) {
        result.startCommandLineFile = session_.commandLineFilePending();
    }
    result.meterLeft = MeterTarget(left);
    result.meterRight = MeterTarget(right);
    return result;
}

int32_t ListenerLagFrames(int64_t pairsBehind, int32_t hop) {
    // A hop of zero or less, or no lag, reports 0, which also avoids dividing by zero.
    if (hop <= 0 || pairsBehind <= 0) {
        return 0;
    }
    // Rounds to the nearest hop: 1500 pairs behind with a hop of 1024 gives 1, and 1600 gives 2;
    // very large lags are capped at the int32 maximum.
    return static_cast<int32_t>(std::min<int64_t>((pairsBehind + hop / 2) / hop, std::numeric_limits<int32_t>::max()));
}

void MainWindowLogic::TellListenerLag() {
    // File playback's engine or live mode's: both feed the same chain.
    const AudioEngine& engine = live_.running() ? live_.engine() : engine_;
    // When live mode runs, its engine's counters are used; otherwise the file engine's.
    const bool playing = engine.running() && chain_.SpectralStageActive();
    // What the device has yet to play; the chain's own delay is added per slot.
    const int64_t queued = std::max<int64_t>(0, engine.pairsWritten() - engine.pairsPlayed());
    ChainSlots& slots = session_.slots();
    for (int i = 0; i < kSlotCount; ++i) {
        const ChainSlot& slot = slots.slot(i);
        if (!slot.loaded() || slot.effect.setListenerLag == nullptr ||
            slot.kind.load(std::memory_order_relaxed) != KIND_SPECTRAL) {
            continue;
        }
        // The frames a spectral plug-in is handed reach the listener after the stage's block,
        // the block plug-ins after the stage and the device's queue.
        const int64_t behind = queued + chain_.AnnouncedLatency() - chain_.LatencyBefore(i);
        // Every spectral plug-in is told 0 when nothing plays through the spectral stage, so a
        // stale lag does not linger.
        slot.effect.setListenerLag(playing ? ListenerLagFrames(behind, spectralStage_.hop()) : 0);
    }
}

LoadDigits MainWindowLogic::LoadOfLastTicks() {
    LoadAccounting& load = chain_.load();
    // At least 1, so the division below never divides by zero.
    const int32_t blockPairs = std::max(1, RunningBlockPairs());
    // The handler's share of real time: its average run against one buffer's playing time.
    const double share = load.AverageMilliseconds() * RunningRate() / (blockPairs * 1000.0);
    load.HalveWhenFull();
    return LoadDisplayDigits(share);
}

} // namespace lumisett::host
