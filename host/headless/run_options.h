#pragma once
// The command lines of the headless render and headless playback:
//   quorvex --render IN OUT.wav [--learn START-END] [CHAIN OPTIONS]
//   quorvex --play IN [--device NAME|null] [--buffers M] [--size S] [--notify window|function]
//           [CHAIN OPTIONS]
// with the chain options [--chain NAME[,NAME...]] [--mode stereo|mono|left|right]
// [--difference] [--bypass-all] [--block 2048|4096|8192] [--fft 256..8192]
// [--overlap 0.1..1.0] [--spectral-mono] [--set PLUGIN.KEY=VALUE ...]. --size is --block.
// Live input through the chain to an output device, with the two recordings:
//   quorvex --live [--input NAME|null | --input-file FILE] [--device NAME|null] [--rate HZ]
//           [--period 256..4096] [--periods 2..8] [--record-raw FILE] [--record FILE]
//           [--seconds N] [CHAIN OPTIONS]   (the chain's block is the live period: no --block)
// A render of many files into one folder, each through the same chain:
//   quorvex --render IN... --out-dir DIR [--jobs N] [--format wav|flac|cq] [CHAIN OPTIONS]
// Every option that takes a value also takes it as "--opt=value"; "--" ends the options, so
// that a file whose name begins with "-" can follow; a lone "-" is a file name.

#include "host/settings/host_settings.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumisett::host {

struct EffectSetting {
    std::string plugin; // base name
    std::string key;
    std::string value;
};

// A span of the source in seconds, START < END.
struct LearnSpan {
    double start = 0;
    double end = 0;
};

enum class RunCommand { Render, Play, Live };

struct RunOptions {
    RunCommand command = RunCommand::Render;
    std::string input;
    std::string output; // render only
    std::vector<std::string> chain; // display or base names, slots 1 to 4 in order
    std::optional<int> channelMode;
    bool difference = false;
    bool bypassAll = false;
    bool spectralMono = false;
    std::optional<int> blockPairs;
    std::optional<int> transformSize;
    std::optional<float> overlap;
    std::vector<EffectSetting> settings;
    // Render only: a pass over this span before the render, every plug-in learning.
    std::optional<LearnSpan> learn;
    // Playback only.
    std::string device = "default"; // an ALSA device name, or "null"
    std::optional<int> bufferCount;
    std::optional<bool> notifyByWindow;
    // Live only.
    std::string inputDevice;             // an ALSA device name, or "null"; empty: "default"
    std::string inputFile;               // a file played as if it were the input (then no device)
    std::optional<int> sampleRate;
    std::optional<int> livePeriodPairs;
    std::optional<int> livePeriods;
    std::string recordRaw;      // the raw input's recording, empty: none
    std::string recordRestored; // the restored output's recording, empty: none
    std::optional<double> seconds; // stop after this much audio; else at the input's end or a signal
};

struct ParsedRunOptions {
    std::optional<RunOptions> options;
    std::string error; // when options is empty
};

// An option word split at its first "=": "--fft=512" is {"--fft", "512"}; "--fft" has no value.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;
};

// True for a word that the command line reads as an option: it begins with "-" and is not the
// lone "-" (a file name: standard input or output).
bool IsOption(const std::string& word);

// Splits "--name=value"; a single-dash word and a word without "=" stay whole.
OptionWord SplitOption(const std::string& word);

// Parses the words that follow "--render", "--play" or "--live".
ParsedRunOptions ParseRunOptions(RunCommand command, std::span<const std::string> words);

// The batch form of --render, chosen by --out-dir among the options.
struct BatchOptions {
    std::vector<std::string> inputs;
    std::string outDir;
    std::optional<int> jobs; // empty: one render per processor core
    std::string extension = ".wav"; // of every output, from --format
    // The chain options exactly as given (values included), handed on to every file's render.
    std::vector<std::string> chainWords;
};

struct ParsedBatchOptions {
    std::optional<BatchOptions> options;
    std::string error; // when options is empty
};

// True when the words after "--render" hold --out-dir (before any "--"): a batch render.
bool IsBatchRender(std::span<const std::string> words);

// Parses the words that follow "--render" in its batch form; the chain options are checked
// as the single-file render checks them.
ParsedBatchOptions ParseBatchOptions(std::span<const std::string> words);

// The windowed program's command line: [TOOLKIT OPTIONS] [--] [FILE]. The toolkit's own
// options (--platform NAME, -style NAME, --reverse, ...) are kept, with their values, for the
// toolkit; "--help" and "--version" may stand anywhere.
struct WindowedCommandLine {
    std::string file; // empty: none
    std::vector<std::string> toolkitWords;
    bool help = false;
    bool version = false;
};

struct ParsedWindowedCommandLine {
    std::optional<WindowedCommandLine> commandLine;
    std::string error; // when commandLine is empty
};

ParsedWindowedCommandLine ParseWindowedCommandLine(std::span<const std::string> words);

// The settings of the file with the options' overrides; an error text when the combination is
// unusable (a transform larger than the block).
std::optional<HostSettings> ApplyRunOptions(HostSettings settings, const RunOptions& options,
                                            std::string& error);

} // namespace lumisett::host
