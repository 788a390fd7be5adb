// quorvex: the host program.
//
// With a display it opens the main window (and plays the file named on the command line).
// Its headless commands need neither a display nor windows: playback of a file through the
// chain to a sound device, a render of a file through the chain into a WAV file (or of many
// files into a folder, each by a child process of its own), and a listing of the plug-ins it
// finds, each loaded through the host's own slot code. --show-help shows one help file in the
// suite's help window, alone (the installer's menu entries for the plug-ins' help use it).

#include "host/app/main_window_logic.h"
#include "host/headless/batch.h"
#include "host/engine/audio_engine.h"
#include "host/headless/live_run.h"
#include "host/headless/player.h"
#include "host/live/file_input_device.h"
#include "host/headless/renderer.h"
#include "host/session/host_session.h"
#include "host/ui/display_platform.h"
#include "host/ui/main_window.h"
#include "host/ui/splash_window.h"
#include "platform/audio/alsa_query.h"
#include "platform/audio/device_catalog.h"
#include "platform/message.h"
#include "platform/output_file.h"
#include "platform/program_path.h"
#include "platform/qt/help_window.h"
#include "platform/qt/message_box.h"

#include <QApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using lumisett::host::HostSession;

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "2.0"
#endif

// Exit statuses: the run did what was asked, it failed, or the command line was wrong.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* KindName(int32_t kind) {
    switch (kind) {
    case KIND_ANALYZER: return "analyzer";
    case KIND_BLOCK_PRE: return "block, before the spectral stage";
    case KIND_SPECTRAL: return "spectral";
    case KIND_BLOCK_POST: return "block, after the spectral stage";
    default: return "unknown";
    }
}

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quorvex [--] [FILE]         the main window (needs a display)\n"
                 "       quorvex --play IN [--device NAME|null] [--buffers M] [--size S]\n"
                 "                [--notify window|function] [CHAIN OPTIONS]\n"
                 "       quorvex --live [--input NAME|null | --input-file FILE] [--device NAME|null]\n"
                 "                [--rate HZ] [--period 256..4096] [--periods 2..8] [--record-raw FILE]\n"
                 "                [--record FILE] [--seconds N] [CHAIN OPTIONS without --block]\n"
                 "       quorvex --render IN OUT [--learn START-END] [CHAIN OPTIONS]\n"
                 "       quorvex --render IN... --out-dir DIR [--jobs N] [--format wav|flac|cq]\n"
                 "                [CHAIN OPTIONS]\n"
                 "chain options: [--chain NAME[,NAME...]] [--mode stereo|mono|left|right]\n"
                 "               [--difference] [--bypass-all] [--block 2048|4096|8192]\n"
                 "               [--fft 256..8192] [--overlap 0.1..1.0] [--spectral-mono]\n"
                 "               [--set PLUGIN.KEY=VALUE ...]\n"
                 "       quorvex --list-plugins\n"
                 "       quorvex --show-help FILE    a help file in the help window (needs a display)\n"
                 "       quorvex --help | --version\n"
                 "Options take their value as --opt VALUE or --opt=VALUE; -- ends the options;\n"
                 "- is standard input or output. Exit status: 0 done, 1 failed, 2 usage.\n");
}

int UsageError(const std::string& error) {
    std::fprintf(stderr, "quorvex: %s\n", error.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

// Loads every registered plug-in into slot 1 in turn, prints what its descriptor says and
// unloads it again; the plug-ins' parameter files stay as they were.
int ListPlugins(HostSession& session) {
    auto& registry = session.registry();
    auto& slots = session.slots();
    std::printf("program directory: %s\n", session.programDirectory().c_str());
    if (session.pluginDirectory() != session.programDirectory()) {
        std::printf("plug-in directory: %s\n", session.pluginDirectory().c_str());
    }
    if (session.settingsDirectory() != session.programDirectory()) {
        std::printf("settings directory: %s\n", session.settingsDirectory().c_str());
    }
    std::printf("Layer III decoder: %s\n", session.decoder().available() ? "available" : "absent");
    std::printf("plug-ins: %d\n", registry.count());
    for (int i = 0; i < registry.count(); ++i) {
        const auto& entry = registry.entries()[static_cast<std::size_t>(i)];
        if (!slots.LoadIntoSlot(0, i)) {
            std::printf("  %-20s %s.so  could not be loaded\n", entry.displayName.c_str(),
                        entry.baseName.c_str());
            continue;
        }
        slots.SetEffectParam(0, "persist", "0");
        const auto& slot = slots.slot(0);
        std::printf("  %-20s %s.so  kind %d (%s), latency %d, spectral %d\n",
                    entry.displayName.c_str(), entry.baseName.c_str(), slot.kind.load(),
                    KindName(slot.kind.load()), slot.latency.load(), slot.spectral.load());
        slots.UnloadSlot(0);
    }
    return 0;
}

// The settings for a headless run: the settings file with the command line's overrides.
std::optional<lumisett::host::RunOptions> OptionsFor(lumisett::host::RunCommand command,
                                                     const std::vector<std::string>& words) {
    const auto parsed = lumisett::host::ParseRunOptions(command, words);
    if (!parsed.options) {
        UsageError(parsed.error);
    }
    return parsed.options;
}

std::optional<lumisett::host::HostSettings> SettingsFor(HostSession& session,
                                                        const lumisett::host::RunOptions& options) {
    std::string error;
    auto settings = lumisett::host::ApplyRunOptions(session.settings(), options, error);
    if (!settings) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
    }
    return settings;
}

int Render(HostSession& session, const std::vector<std::string>& words) {
    using namespace lumisett::host;
    const auto options = OptionsFor(RunCommand::Render, words);
    const auto settings = options ? SettingsFor(session, *options) : std::nullopt;
    if (!settings) {
        return kExitUsage;
    }
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int shownPercent = -1;
    const RenderResult result = RenderFile(session, *settings, *options, [&](double done) {
        const int percent = static_cast<int>(done * 100);
        if (terminal && percent != shownPercent) {
            shownPercent = percent;
            std::fprintf(stderr, "\rrendering %s: %3d%%", options->input.c_str(), percent);
        }
        return true;
    });
    if (terminal && shownPercent >= 0) {
        std::fprintf(stderr, "\n");
    }
    if (!result.ok) {
        std::fprintf(stderr, "quorvex: %s\n", result.failure.text.c_str());
        return kExitFailed;
    }
    // The report goes to standard error when the render itself is written to standard output
    // ("-", /dev/stdout, or a name for the same pipe or file).
    const bool toStandardOutput = options->output == lumisett::platform::kStandardStream ||
                                  lumisett::platform::IsSameFile(options->output, "/proc/self/fd/1");
    std::fprintf(toStandardOutput ? stderr : stdout,
                 "%s: %lld sample pairs written (latency %d pairs compensated)\n",
                 options->output.c_str(), static_cast<long long>(result.pairs), result.latency);
    if (!result.notice.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", result.notice.c_str());
    }
    return kExitDone;
}

// The output device named on the command line; null, after saying why, when it cannot be had.
std::unique_ptr<lumisett::platform::OutputDevice> CommandLineDevice(const std::string& name) {
    auto device = lumisett::platform::CreateOutputDevice(name);
    if (!device) {
        const std::string reason =
            lumisett::platform::alsa::OpenFailure(name, lumisett::platform::alsa::Direction::Playback);
        std::fprintf(stderr, "quorvex: the output device %s could not be opened: %s\n", name.c_str(),
                     reason.empty() ? "it is not a playback device" : reason.c_str());
    }
    return device;
}

int Play(HostSession& session, const std::vector<std::string>& words) {
    using namespace lumisett::host;
    const auto options = OptionsFor(RunCommand::Play, words);
    const auto settings = options ? SettingsFor(session, *options) : std::nullopt;
    if (!settings) {
        return kExitUsage;
    }
    auto device = CommandLineDevice(options->device);
    if (!device) {
        return kExitFailed;
    }
    const PlayResult result =
        PlayFile(session, *settings, *options, *device, lumisett::platform::SystemClock());
    if (!result.ok) {
        std::fprintf(stderr, "quorvex: %s\n", result.failure.text.c_str());
        return kExitFailed;
    }
    std::printf("%s: played to the end on %s (%d underruns, %d overloads)\n",
                options->input.c_str(), device->name().c_str(), result.underruns, result.overloads);
    return kExitDone;
}

std::atomic<bool> gLiveInterrupted{false};

void InterruptLive(int) {
    gLiveInterrupted.store(true);
}

// SIGINT and SIGTERM end a live run as a success: the recordings are completed.
class LiveInterruptHandlers {
public:
    LiveInterruptHandlers() {
        struct sigaction action {};
        action.sa_handler = InterruptLive;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInterrupt_);
        sigaction(SIGTERM, &action, &oldTerminate_);
    }
    ~LiveInterruptHandlers() {
        sigaction(SIGINT, &oldInterrupt_, nullptr);
        sigaction(SIGTERM, &oldTerminate_, nullptr);
    }
    LiveInterruptHandlers(const LiveInterruptHandlers&) = delete;
    LiveInterruptHandlers& operator=(const LiveInterruptHandlers&) = delete;

private:
    struct sigaction oldInterrupt_ {};
    struct sigaction oldTerminate_ {};
};

// The input named on the command line, and the rate the run takes: a file's own rate, else
// --rate or the settings' input frequency. Null, after saying why, when a file cannot be read.
std::unique_ptr<lumisett::platform::InputDevice> CommandLineInput(HostSession& session,
                                                                  const lumisett::host::RunOptions& options,
                                                                  int32_t& rate) {
    using namespace lumisett::host;
    rate = options.sampleRate.value_or(session.settings().sampleRate);
    if (options.inputFile.empty()) {
        return lumisett::platform::CreateInputDevice(options.inputDevice);
    }
    auto file = std::make_unique<FileInputDevice>(options.inputFile, &session.decoder(),
                                                  lumisett::platform::InputPacing::RealTime);
    if (file->OpenFile() != kSourceOpened) {
        std::fprintf(stderr, "quorvex: %s\n", file->openError().c_str());
        return nullptr;
    }
    if (options.sampleRate && *options.sampleRate != file->fileRate()) {
        std::fprintf(stderr, "quorvex: --rate %d differs from the input file's rate, %d Hz\n", *options.sampleRate,
                     file->fileRate());
        return nullptr;
    }
    rate = file->fileRate();
    return file;
}

void ReportLive(const lumisett::host::RunOptions& options, const lumisett::host::LiveRunResult& result,
                int32_t rate) {
    std::printf("live: %.1f s heard (delay %.3f s; %d underruns, %d overloads; input: %lld pairs dropped, "
                "%lld repeated, %lld short blocks, %lld overruns)%s\n",
                static_cast<double>(result.pairsPlayed) / rate, static_cast<double>(result.delayPairs) / rate,
                result.overflows, result.overloads, static_cast<long long>(result.droppedPairs),
                static_cast<long long>(result.repeatedPairs), static_cast<long long>(result.underruns),
                static_cast<long long>(result.overruns), result.inputEnded ? ", the input ended" : "");
    if (!options.recordRaw.empty()) {
        std::printf("%s: %lld sample pairs recorded (the raw input)\n", options.recordRaw.c_str(),
                    static_cast<long long>(result.rawPairs));
    }
    if (!options.recordRestored.empty()) {
        std::printf("%s: %lld sample pairs recorded (the restored output)\n", options.recordRestored.c_str(),
                    static_cast<long long>(result.restoredPairs));
    }
}

int Live(HostSession& session, const std::vector<std::string>& words) {
    using namespace lumisett::host;
    const auto options = OptionsFor(RunCommand::Live, words);
    if (!options) {
        return kExitUsage;
    }
    int32_t rate = 0;
    auto input = CommandLineInput(session, *options, rate);
    if (!input) {
        return kExitFailed;
    }
    std::string error;
    const auto config = LiveConfigFor(session.settings(), *options, rate, error);
    // The transform is checked against the live period, not against file playback's block.
    RunOptions chainOptions = *options;
    chainOptions.transformSize.reset();
    auto settings = config ? SettingsFor(session, chainOptions) : std::nullopt;
    if (!config || !settings) {
        return config ? kExitUsage : UsageError(error);
    }
    if (options->transformSize) {
        settings->halfTransform = static_cast<int16_t>(*options->transformSize / 2);
    }
    auto output = CommandLineDevice(options->device);
    if (!output) {
        return kExitFailed;
    }
    LiveInterruptHandlers handlers;
    const LiveRunResult result = RunLive(session, *settings, *options, *config, *input, *output,
                                         lumisett::platform::SystemClock(), gLiveInterrupted);
    for (const std::string& notice : result.notices) {
        std::fprintf(stderr, "quorvex: %s\n", notice.c_str());
    }
    if (!result.ok) {
        std::fprintf(stderr, "quorvex: %s\n", result.failure.text.c_str());
        return kExitFailed;
    }
    ReportLive(*options, result, rate);
    return kExitDone;
}

bool DisplayAvailable() {
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
}

// The windowed program: start-up, the main window's whole run, then the settings are saved.
// `toolkitArguments` are the program name and the toolkit's own options, nothing of ours.
int RunWindows(std::vector<std::string> toolkitArguments, const std::string& commandLineFile) {
    std::vector<char*> argv;
    for (std::string& word : toolkitArguments) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(toolkitArguments.size());
    lumisett::host::ui::PreferXWaylandForWindowPlacement();
    QApplication application(argc, argv.data());
    lumisett::platform::InstallQtMessagePresenter();
    HostSession session(lumisett::platform::ExecutableDirectory(), commandLineFile);
    session.Start();
    const lumisett::platform::SystemInfo systemInfo = lumisett::platform::GatherSystemInfo();
    lumisett::host::ui::SplashWindow(systemInfo, session.commandLineFilePending()).exec();
    int status = 0;
    {
        lumisett::host::MainWindowLogic logic(session, lumisett::platform::SystemClock());
        // The devices are listed once here and again only by the I/O Options' Refresh; playback
        // opens the chosen one by its name.
        lumisett::host::ui::MainWindow window(
            logic, [](const std::string& deviceName) { return lumisett::platform::CreateOutputDevice(deviceName); },
            [] { return lumisett::platform::EnumerateDevices(); }, systemInfo);
        window.show();
        status = application.exec();
    }
    session.SaveSettingsFile();
    session.Shutdown();
    return status;
}

void PrintVersion() {
    std::printf("quorvex %s\n", QUORVEX_VERSION);
}

// quorvex [--] [FILE], with the toolkit's own options anywhere before "--".
int Windowed(const char* programName, const std::vector<std::string>& words) {
    const auto parsed = lumisett::host::ParseWindowedCommandLine(words);
    if (!parsed.commandLine) {
        return UsageError(parsed.error);
    }
    const auto& line = *parsed.commandLine;
    if (line.help || line.version) {
        line.help ? PrintUsage(stdout) : PrintVersion();
        return kExitDone;
    }
    if (!DisplayAvailable()) {
        return UsageError("the main window needs a display; without one, use --play or --render");
    }
    std::vector<std::string> toolkitArguments{programName};
    toolkitArguments.insert(toolkitArguments.end(), line.toolkitWords.begin(), line.toolkitWords.end());
    return RunWindows(std::move(toolkitArguments), line.file);
}

// The help file named after --show-help: "--show-help FILE", "--show-help=FILE", or
// "--show-help -- FILE" for a name that begins with a dash. Empty, after the usage error, when
// the words name no file or more than one.
std::optional<std::string> HelpFileArgument(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    const auto value = lumisett::host::SplitOption(args[0]).value;
    if (value) {
        files.push_back(*value);
    }
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!optionsEnded && args[i] == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && lumisett::host::IsOption(args[i])) {
            UsageError("unknown option " + args[i]);
            return std::nullopt;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 1 || files[0].empty()) {
        UsageError(files.empty() || files[0].empty() ? "--show-help needs a help file"
                                                     : "--show-help takes one help file");
        return std::nullopt;
    }
    return files[0];
}

// quorvex --show-help FILE: the help window on FILE alone, as a window of its own; the program
// ends when it is closed.
int ShowHelp(const char* programName, const std::vector<std::string>& args) {
    const auto helpFile = HelpFileArgument(args);
    if (!helpFile) {
        return kExitUsage;
    }
    if (!DisplayAvailable()) {
        UsageError("the help window needs a display");
        return kExitUsage;
    }
    std::string name = programName;
    std::vector<char*> argv{name.data(), nullptr};
    int argc = 1;
    QApplication application(argc, argv.data());
    lumisett::platform::InstallQtMessagePresenter();
    std::string error;
    if (lumisett::platform::OpenStandaloneHelpWindow(*helpFile, error) == nullptr) {
        std::fprintf(stderr, "quorvex: the help file %s could not be opened: %s\n", helpFile->c_str(),
                     error.c_str());
        return kExitFailed;
    }
    return application.exec() == 0 ? kExitDone : kExitFailed;
}

// --render IN... --out-dir DIR: every file by a child process running the single-file render.
// The batch itself loads nothing: the children do, each with its own plug-in state.
int BatchRender(const std::vector<std::string>& words) {
    using namespace lumisett::host;
    const ParsedBatchOptions parsed = ParseBatchOptions(words);
    if (!parsed.options) {
        return UsageError(parsed.error);
    }
    const BatchOptions& options = *parsed.options;
    std::string error;
    const std::vector<BatchJob> jobs = PlanBatch(options, error);
    if (jobs.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
        return kExitUsage;
    }
    error = OutputFolderProblem(options.outDir);
    if (!error.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
        return kExitFailed;
    }
    BatchRun run;
    run.program = "/proc/self/exe";
    run.chainWords = options.chainWords;
    run.parallelism = BatchParallelism(options);
    run.terminal = ::isatty(STDERR_FILENO) != 0;
    const BatchSummary summary = RunBatch(jobs, run);
    std::printf("%zu files: %d rendered, %d failed\n", jobs.size(), summary.rendered, summary.failed);
    return summary.failed == 0 ? kExitDone : kExitFailed;
}

// --render, --play, --live and --list-plugins: no window, and parameter files missing at a first
// start are no news.
int Headless(const std::string& command, const std::vector<std::string>& words) {
    if (command == "--list-plugins" && !words.empty()) {
        return UsageError("--list-plugins takes no arguments");
    }
    lumisett::platform::SetHeadlessReporting(true);
    HostSession session(lumisett::platform::ExecutableDirectory(), std::string());
    session.Start();
    const int status = command == "--render" ? Render(session, words)
                       : command == "--play" ? Play(session, words)
                       : command == "--live" ? Live(session, words)
                                             : ListPlugins(session);
    session.Shutdown();
    return status;
}

int RunProgram(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string command = args.empty() ? std::string() : args[0];
    if (command == "--help" || command == "-h") {
        PrintUsage(stdout);
        return kExitDone;
    }
    if (command == "--version") {
        PrintVersion();
        return kExitDone;
    }
    if (command == "--show-help" || command.starts_with("--show-help=")) {
        return ShowHelp(argc > 0 ? argv[0] : "quorvex", args);
    }
    if (command == "--render" || command == "--play" || command == "--live" || command == "--list-plugins") {
        const std::vector<std::string> words(args.begin() + 1, args.end());
        if (command == "--render" && lumisett::host::IsBatchRender(words)) {
            return BatchRender(words);
        }
        return Headless(command, words);
    }
    return Windowed(argc > 0 ? argv[0] : "quorvex", args);
}

} // namespace

// Whatever a command lets escape (running out of memory above all) ends the program as a
// failure with its reason, after everything on the way has been taken down: an unfinished
// output file is removed rather than left behind by an abort.
int main(int argc, char** argv) {
    try {
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("quorvex: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvex: %s\n", e.what());
    }
    return kExitFailed;
}
