// quorvex-soak: hours of playback in minutes. The host's own window logic plays the demo
// recording through the restoration chain on the null device, as fast as it goes, while this
// thread does what a restless user does: markers and a loop between them, cueing forward and
// backward at every speed, the fast buttons, pause and resume, other transform sizes and
// overlaps, and a plug-in loaded into and unloaded from the last slot: one move and one tick
// for every block played. Then a stretch at the real-time pace and the default buffers, where
// no buffer may come late, and a stretch of live mode with the demo played as the input (both
// paced by the null devices, the live ring at its defaults), recording on and off, where no
// buffer may come late and no input block may come short.
//
//   quorvex-soak [--stream-minutes N] [--realtime-minutes M] [--live-minutes L]
//
// N minutes of stream time (default 60) at full speed, then M minutes (default 10) of real
// time, then L minutes (default 10) of live mode. The resident memory is printed for every stream minute; it must not grow after the
// first (but for AddressSanitizer builds, see below). Exit status 0 when everything held, 1
// otherwise. Run it in a sanitizer build to have
// the sanitizers watch too; it needs the plug-ins and demo.wav beside it (the build's program
// directory) and works in a temporary copy, so it writes nothing there.

#include "host/app/main_window_logic.h"
#include "host/session/host_session.h"
#include "host/live/file_input_device.h"
#include "platform/audio/null_output_device.h"
#include "platform/program_path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace lumisett;
using host::ChainSlots;
using host::MainWindowLogic;

constexpr const char* kPlugins[] = {"declicker", "denoise", "hilofilt", "analyzer", "zeroline", "dehum"};
constexpr int kRate = 44100; // the demo recording's rate

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB before it is used
// again, so the resident memory grows with any churn; there the leak checker judges leaks, and
// the resident memory is only printed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeansLeaks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryMeansLeaks = false;
#else
constexpr bool kResidentMemoryMeansLeaks = true;
#endif
#else
constexpr bool kResidentMemoryMeansLeaks = true;
#endif

struct Options {
    double streamMinutes = 60;
    double realtimeMinutes = 10;
    double liveMinutes = 10;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        double* target = word == "--stream-minutes" ? &options.streamMinutes
                         : word == "--realtime-minutes" ? &options.realtimeMinutes
                         : word == "--live-minutes"     ? &options.liveMinutes
                                                        : nullptr;
        char* end = nullptr;
        if (target == nullptr || i + 1 >= argc || (*target = std::strtod(argv[++i], &end), *end != '\0') ||
            !(*target >= 0 && *target <= 24 * 60)) {
            std::fprintf(stderr,
                         "usage: quorvex-soak [--stream-minutes N] [--realtime-minutes M] [--live-minutes L]\n");
            return false;
        }
    }
    return true;
}

// A private program directory: the plug-ins and the demo, copied from beside this program.
std::string MakeWorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-soak-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const std::string from = platform::ExecutableDirectory();
    std::error_code error;
    std::vector<std::string> files{"demo.wav"};
    for (const char* plugin : kPlugins) {
        for (const char* suffix : {".so", ".eff", ".hlp"}) files.push_back(std::string(plugin) + suffix);
    }
    for (const std::string& file : files) {
        if (!std::filesystem::copy_file(from + file, pattern + "/" + file, error)) {
            std::fprintf(stderr, "quorvex-soak: cannot copy %s%s: %s\n", from.c_str(), file.c_str(),
                         error.message().c_str());
            return {};
        }
    }
    return pattern + "/";
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int RegistryIndex(const ChainSlots& slots, const std::string& baseName) {
    const auto& entries = slots.registry().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].baseName == baseName) return static_cast<int>(i);
    }
    return slots.registry().noneIndex();
}

// One of the user's moves; `round` chooses which. The last slot cycles through the analyzer,
// the DC remover and nothing.
void MoveSomething(MainWindowLogic& logic, ChainSlots& slots, int round) {
    host::Transport& transport = logic.transport();
    switch (round % 12) {
    case 0: transport.PositionSlider(100 + round % 300); transport.SetMarker(0); break;
    case 1: transport.PositionSlider(500 + round % 400); transport.SetMarker(1); break;
    case 2: if (!transport.loop()) transport.ToggleLoop(); break;
    case 3: transport.Cue(); transport.SpeedSlider(round * 37 % 1001); break;
    case 4: {
        const float fast[] = {-16.0f, -4.0f, 4.0f, 16.0f};
        transport.Fast(fast[round / 12 % 4]);
        break;
    }
    case 5: transport.Play(); break;
    case 6: transport.PauseButton(); break;
    case 7: if (transport.paused()) transport.PauseButton(); break;
    case 8: logic.spectralStage().SetupTransform(128 << (round / 12 % 5), 0.1f + 0.15f * static_cast<float>(round % 7)); break;
    case 9: {
        const char* last[] = {"analyzer", "zeroline", "dehum", ""};
        slots.SelectionChanged(3, RegistryIndex(slots, last[round / 12 % 4]));
        slots.UseClicked(3, true);
        break;
    }
    case 10: if (round % 5 == 0) transport.ToggleLoop(); break;
    case 11: transport.PositionSlider(round * 53 % 1000); break;
    }
}

void LoadChain(ChainSlots& slots) {
    const char* chain[] = {"declicker", "denoise", "hilofilt", "analyzer"};
    for (int slot = 0; slot < 4; ++slot) {
        slots.SelectionChanged(slot, RegistryIndex(slots, chain[slot]));
        slots.UseClicked(slot, true);
    }
}

// The device's thread at full speed, in step with the window thread: one period per round, so
// that every tick and every move of the user falls about one block of stream time after the
// last, as it would at the real pace, however fast the chain runs.
class SteppedDevice {
public:
    explicit SteppedDevice(platform::NullOutputDevice& device)
        : device_(device), thread_([this] { Run(); }) {}
    ~SteppedDevice() {
        finished_.store(true);
        thread_.join();
    }
    // Lets the device play one more period, and waits (a while at most) until it is at most one
    // behind; a paused device plays nothing, and is not waited for.
    void Step() {
        const int64_t allowed = allowed_.fetch_add(1) + 1;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (played_.load() + 1 < allowed && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        // Periods the device could not play (paused, or its ring empty) are not owed later.
        allowed_.store(std::min(allowed_.load(), played_.load() + 1));
    }

private:
    void Run() {
        while (!finished_.load()) {
            if (played_.load() < allowed_.load() && device_.PlayOnePeriod()) {
                played_.fetch_add(1);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
    }

    platform::NullOutputDevice& device_;
    std::atomic<int64_t> allowed_{0};
    std::atomic<int64_t> played_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// "file to output" and the player window opening, as the windows do them.
bool StartPlayer(MainWindowLogic& logic, const std::string& demo, platform::OutputDevice& device) {
    if (logic.StartFilePlayback(demo, device) != host::kEngineStarted) {
        std::fprintf(stderr, "quorvex-soak: playback did not start\n");
        return false;
    }
    logic.transport().Reset();
    return true;
}

// Full speed: returns false when playback failed or the memory grew.
bool SoakAtFullSpeed(host::HostSession& session, const std::string& demo, double minutes) {
    host::HostSettings& settings = session.settings();
    settings.notifyByWindow = 0;
    settings.overflowWatch = 0; // nothing is late at full speed; a slow turn must not pause it
    platform::NullOutputDevice device(platform::NullPacing::Manual);
    MainWindowLogic logic(session, platform::SystemClock());
    if (!StartPlayer(logic, demo, device)) {
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    const int64_t target = static_cast<int64_t>(minutes * 60 * kRate);
    double firstMinuteMemory = 0;
    double worstGrowth = 0;
    int64_t nextReport = 60LL * kRate;
    bool ok = true;
    {
        SteppedDevice stepped(device);
        for (int round = 0; logic.engine().pairsPlayed() < target; ++round) {
            MoveSomething(logic, session.slots(), round);
            logic.Tick();
            logic.transport().Tick();
            if (logic.transport().paused() && round % 12 != 6) logic.transport().PauseButton();
            if (!logic.playing()) {
                std::fprintf(stderr, "quorvex-soak: playback stopped by itself\n");
                ok = false;
                break;
            }
            stepped.Step();
            if (logic.engine().pairsPlayed() >= nextReport) {
                const double memory = ResidentMegabytes();
                const long minute = static_cast<long>(nextReport / (60LL * kRate));
                if (minute == 1) firstMinuteMemory = memory;
                worstGrowth = std::max(worstGrowth, memory - firstMinuteMemory);
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                std::printf("stream minute %3ld  resident %7.1f MiB  wall %6.1f s  rounds %d\n", minute, memory,
                            wall, round);
                std::fflush(stdout);
                nextReport += 60LL * kRate;
            }
        }
    }
    logic.engine().stopRequest() = true;
    logic.Tick();
    // Allocators keep some slack; growth beyond it after the first minute is a leak.
    constexpr double kSlackMegabytes = 16.0;
    if (!kResidentMemoryMeansLeaks) {
        std::printf("full speed: %g stream minutes, resident growth after the first minute %.1f MiB (not judged "
                    "under AddressSanitizer, whose leak checker judges instead)\n",
                    minutes, worstGrowth);
        return ok;
    }
    std::printf("full speed: %g stream minutes, resident growth after the first minute %.1f MiB (limit %.0f)\n",
                minutes, worstGrowth, kSlackMegabytes);
    return ok && worstGrowth <= kSlackMegabytes;
}

// Real time at the default buffers: returns false when a buffer came late or playback failed.
bool SoakInRealTime(host::HostSession& session, const std::string& demo, double minutes) {
    host::HostSettings& settings = session.settings();
    settings = host::HostSettings{};
    settings.notifyByWindow = 0;
    platform::NullOutputDevice device(platform::NullPacing::RealTime);
    MainWindowLogic logic(session, platform::SystemClock());
    if (!StartPlayer(logic, demo, device)) {
        return false;
    }
    logic.transport().ToggleLoop(); // no markers: the whole file, over and over
    int late = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(minutes * 60);
    while (std::chrono::steady_clock::now() < end && logic.playing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        late += logic.engine().bufferOverflow().exchange(false) ? 1 : 0;
        logic.Tick();
        logic.transport().Tick();
        if (logic.transport().paused()) logic.transport().PauseButton();
    }
    const bool played = logic.playing();
    logic.engine().stopRequest() = true;
    logic.Tick();
    std::printf("real time: %g minutes, %d late buffers\n", minutes, late);
    return played && late == 0;
}

// Live mode at real time with the default live ring, the demo looping as the input: returns
// false when a buffer came late, an input block came short, the input overran, a recording
// failed or live mode stopped. Recording goes on and off every 20 seconds.
bool SoakLive(host::HostSession& session, const std::string& folder, double minutes) {
    host::HostSettings& settings = session.settings();
    settings = host::HostSettings{};
    settings.notifyByWindow = 0;
    settings.sampleRate = kRate;
    settings.recordFolder = folder + "recordings";
    platform::NullOutputDevice output(platform::NullPacing::RealTime);
    host::FileInputDevice input(folder + "demo.wav", &session.decoder(), platform::InputPacing::RealTime,
                                platform::SystemClock(), host::FileInputDevice::AtTheEnd::Loop);
    MainWindowLogic logic(session, platform::SystemClock());
    if (const int started = logic.StartLive(input, output); started != host::kEngineStarted) {
        std::fprintf(stderr, "quorvex-soak: live mode did not start (%d): %s\n", started,
                     logic.liveSession().inputError().c_str());
        return false;
    }
    int late = 0, overloads = 0, recordings = 0;
    bool recordingFailed = false;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(minutes * 60);
    for (int tick = 0; std::chrono::steady_clock::now() < end && logic.live(); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const host::TickResult result = logic.Tick();
        late += result.live.bufferOverflow;
        overloads += result.live.cpuOverload;
        recordingFailed = recordingFailed || result.live.recordingStopped;
        if (tick % 200 == 0) {
            std::string error;
            if (logic.liveSession().recording()) {
                recordingFailed = recordingFailed || !logic.liveSession().StopRecording();
            } else if (logic.StartRecording(folder, error)) {
                ++recordings;
            } else {
                std::fprintf(stderr, "quorvex-soak: %s\n", error.c_str());
                recordingFailed = true;
            }
        }
    }
    const bool running = logic.live();
    const host::LiveInput& live = logic.liveSession().input();
    std::printf("live: %g minutes, %d late buffers, %d overloads, %lld short input blocks, %lld input overruns, "
                "%lld pairs dropped and %lld repeated, %d recordings%s\n",
                minutes, late, overloads, static_cast<long long>(live.underruns()),
                static_cast<long long>(input.overruns()), static_cast<long long>(live.droppedPairs()),
                static_cast<long long>(live.repeatedPairs()), recordings, recordingFailed ? ", a recording FAILED" : "");
    const bool clean = running && late == 0 && live.underruns() == 0 && input.overruns() == 0 && !recordingFailed;
    logic.StopLive();
    return clean;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    const std::string folder = MakeWorkFolder();
    if (folder.empty()) {
        return 1;
    }
    bool ok = true;
    {
        host::HostSession session(folder, "");
        session.Start();
        LoadChain(session.slots());
        ok = SoakAtFullSpeed(session, folder + "demo.wav", options.streamMinutes);
        if (ok && options.realtimeMinutes > 0) {
            LoadChain(session.slots());
            ok = SoakInRealTime(session, folder + "demo.wav", options.realtimeMinutes);
        }
        if (ok && options.liveMinutes > 0) {
            ok = SoakLive(session, folder, options.liveMinutes);
        }
        session.Shutdown();
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
