/*
 * Turns command-line words into option records for the render, play and live commands, for batch
 * renders and for the main window, or into one error message, and finally folds parsed options
 * into the host settings. Each parser walks the words in order: non-option words and everything
 * after "--" become files, and option words go to handlers that check ranges and fill a RunOptions
 * or BatchOptions. The first error stops parsing and is returned in place of the options. A batch
 * gathers its chain options unchecked and then parses them again with the single-file parser, so
 * both refuse the same words.
 */
#include "host/headless/run_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cmath>

namespace lumisett::host {
namespace {

// Must agree with the "at most 4" wording of the --chain error.
constexpr int kMaxChainLength = 4;

// The whole text must be a number: "12x" fails because `end` stops short, an empty string fails
// with an error code, and a value beyond int's range fails with result_out_of_range; from_chars
// also refuses a leading '+' or blank.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// from_chars accepts "inf" and "nan", hence the isfinite test; a NaN would otherwise pass every
// range check below, since comparisons with NaN are false.
std::optional<float> ParseFloat(const std::string& text) {
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The index is the mode number (stereo 0, mono 1, left 2, right 3), matched exactly and
// case-sensitively.
std::optional<int> ParseChannelMode(const std::string& text) {
    const char* names[] = {"stereo", "mono", "left", "right"};
    for (int mode = 0; mode < 4; ++mode) {
        if (text == names[mode]) {
            return mode;
        }
    }
    return std::nullopt;
}

// Always yields at least one item: "" gives one empty item, and "a,,b" gives "a", "", "b". On the
// last piece `comma` is npos, and substr clamps the too-large length to the end of the text.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// Splits at the first '.' and the first '=', so plugin names hold no dot while the value may hold
// both: "eq.gain=3.5" gives {"eq", "gain", "3.5"}. An empty plugin or key is refused, as is
// "a=b.c" (dot 3 after equals 1), but an empty value ("eq.gain=") passes.
std::optional<EffectSetting> ParseSetting(const std::string& text) {
    const std::size_t dot = text.find('.');
    const std::size_t equals = text.find('=');
    if (dot == std::string::npos || equals == std::string::npos || dot == 0 || dot + 1 >= equals) {
        return std::nullopt;
    }
    return EffectSetting{text.substr(0, dot), text.substr(dot + 1, equals - dot - 1),
                         text.substr(equals + 1)};
}

// "START-END" in seconds, 0 <= START < END.
std::optional<LearnSpan> ParseLearnSpan(const std::string& text) {
    // The text is split at the first dash, so "1.5-3" gives {1.5, 3}, while "-1-2" leaves an empty
    // start that ParseFloat refuses.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const auto start = ParseFloat(text.substr(0, dash));
    const auto end = ParseFloat(text.substr(dash + 1));
    if (!start || !end || *start < 0 || *end <= *start) {
        return std::nullopt;
    }
    return LearnSpan{*start, *end};
}

// value & (value - 1) clears the lowest set bit, which leaves zero only for a single bit: 512 &
// 511 is 0, 768 & 767 is 512.
bool IsPowerOfTwo(int value) {
    return value > 0 && (value & (value - 1)) == 0;
}

// Hands out the words one by one and the value of an option that takes one: the rest of
// "--opt=value", else the next word.
class WordReader {
public:
    explicit WordReader(std::span<const std::string> words) : words_(words) {}
    bool Done() const { return next_ >= words_.size(); }
    const std::string& Next() { return words_[next_++]; }
    // A value given after "=" wins. Otherwise the next word is consumed whatever it looks like, so
    // "--set --chain" takes "--chain" as the value. At the end of the words the error names the
    // option.
    std::optional<std::string> ValueOf(const OptionWord& option, std::string& error) {
        if (option.value) {
            return option.value;
        }
        if (Done()) {
            error = option.name + " needs a value";
            return std::nullopt;
        }
        return Next();
    }

private:
    std::span<const std::string> words_;
    std::size_t next_ = 0;
};

// These three take no value; TakeOption refuses "--difference=1" and the like.
bool IsFlag(const std::string& name) {
    return name == "--difference" || name == "--bypass-all" || name == "--spectral-mono";
}

// Routed to TakeLiveOption only under the live command; play reads its own --notify further down
// in TakeOption.
bool IsLiveOption(const std::string& name) {
    return name == "--input" || name == "--input-file" || name == "--rate" || name == "--period" ||
           name == "--periods" || name == "--record-raw" || name == "--record" || name == "--seconds" ||
           name == "--notify";
}

// Only reached with a name from IsLiveOption, so the last branch is --notify. Each field keeps
// what was parsed even when it is out of range, and the result is whether `error` stayed empty.
// That test works because parsing stops at the first error, leaving `error` empty on every call.
bool TakeLiveOption(const std::string& name, const std::string& value, RunOptions& o, std::string& error) {
    if (name == "--input" || name == "--input-file") {
        (name == "--input" ? o.inputDevice : o.inputFile) = value;
        if (value.empty()) error = name + " needs a name";
    } else if (name == "--rate") {
        o.sampleRate = ParseInt(value);
        if (!o.sampleRate || *o.sampleRate < 8000 || *o.sampleRate > 192000) {
            error = "--rate takes a rate from 8000 to 192000 Hz";
        }
    } else if (name == "--period") {
        o.livePeriodPairs = ParseInt(value);
        // A power of two from 256 to 4096 leaves exactly the five sizes named in the message.
        if (!o.livePeriodPairs || !IsPowerOfTwo(*o.livePeriodPairs) || *o.livePeriodPairs < 256 ||
            *o.livePeriodPairs > 4096) {
            error = "--period takes 256, 512, 1024, 2048 or 4096";
        }
    } else if (name == "--periods") {
        o.livePeriods = ParseInt(value);
        if (!o.livePeriods || *o.livePeriods < 2 || *o.livePeriods > 8) {
            error = "--periods takes a number from 2 to 8";
        }
    } else if (name == "--record-raw" || name == "--record") {
        (name == "--record" ? o.recordRestored : o.recordRaw) = value;
        if (value.empty()) error = name + " needs a file name";
    } else if (name == "--seconds") {
        const auto seconds = ParseFloat(value);
        // The float is widened to double; a failed parse leaves seconds unset, which the next
        // check reports.
        o.seconds = seconds ? std::optional<double>(*seconds) : std::nullopt;
        if (!o.seconds || *o.seconds <= 0) {
            error = "--seconds takes a number of seconds above 0";
        }
    } else if (value != "window" && value != "function") {
        error = "--notify takes window or function";
    } else {
        o.notifyByWindow = value == "window";
    }
    return error.empty();
}

// Flags are handled first, and every other option takes a value through the reader before it is
// dispatched by name. Several names are accepted only under some commands, and any name not
// accepted for the command ends as "unknown option".
bool TakeOption(const OptionWord& option, WordReader& words, RunOptions& o, std::string& error) {
    const std::string& word = option.name;
    if (IsFlag(word) && option.value) {
        error = word + " takes no value";
        return false;
    }
    if (word == "--difference") {
        o.difference = true;
    } else if (word == "--bypass-all") {
        o.bypassAll = true;
    } else if (word == "--spectral-mono") {
        o.spectralMono = true;
    } else {
        auto value = words.ValueOf(option, error);
        if (!value) {
            return false;
        }
        if (word == "--chain") {
            // A later --chain replaces an earlier one. "--chain=" splits into one empty name,
            // which the check below refuses.
            o.chain = SplitList(*value);
            if (o.chain.size() > kMaxChainLength) {
                error = "--chain takes at most 4 plug-ins";
                return false;
            }
            if (std::find(o.chain.begin(), o.chain.end(), std::string()) != o.chain.end()) {
                error = "--chain takes plug-in names separated by commas, without empty ones";
                return false;
            }
        } else if (word == "--mode") {
            o.channelMode = ParseChannelMode(*value);
            if (!o.channelMode) {
                error = "--mode takes stereo, mono, left or right";
                return false;
            }
        } else if (o.command == RunCommand::Live && (word == "--block" || word == "--size")) {
            error = "--live takes its block from --period";
            return false;
        } else if (word == "--block" || word == "--size") {
            o.blockPairs = ParseInt(*value);
            if (!o.blockPairs || (*o.blockPairs != 2048 && *o.blockPairs != 4096 && *o.blockPairs != 8192)) {
                error = word + " takes 2048, 4096 or 8192";
                return false;
            }
        } else if (word == "--fft") {
            o.transformSize = ParseInt(*value);
            // Powers of two from 256 to 8192 allow six sizes: 256, 512, 1024, 2048, 4096 and 8192.
            if (!o.transformSize || !IsPowerOfTwo(*o.transformSize) || *o.transformSize < 256 ||
                *o.transformSize > 8192) {
                error = "--fft takes a power of two from 256 to 8192";
                return false;
            }
        } else if (word == "--overlap") {
            o.overlap = ParseFloat(*value);
            if (!o.overlap || *o.overlap < 0.1f || *o.overlap > 1.0f) {
                error = "--overlap takes a number from 0.1 to 1.0";
                return false;
            }
        } else if (word == "--set") {
            auto setting = ParseSetting(*value);
            if (!setting) {
                error = "--set takes PLUGIN.KEY=VALUE, not " + *value;
                return false;
            }
            // Repeated --set words pile up in the order given, duplicates included.
            o.settings.push_back(*setting);
        } else if (o.command == RunCommand::Render && word == "--learn") {
            o.learn = ParseLearnSpan(*value);
            if (!o.learn) {
                error = "--learn takes START-END in seconds of the source, START before END";
                return false;
            }
        } else if (o.command == RunCommand::Live && IsLiveOption(word)) {
            // Returns at once, because TakeLiveOption writes its own error.
            return TakeLiveOption(word, *value, o, error);
        } else if (o.command != RunCommand::Render && word == "--device") {
            o.device = *value;
        } else if (o.command == RunCommand::Play && word == "--buffers") {
            o.bufferCount = ParseInt(*value);
            if (!o.bufferCount || *o.bufferCount < 4 || *o.bufferCount > 16) {
                error = "--buffers takes a number from 4 to 16";
                return false;
            }
        } else if (o.command == RunCommand::Play && word == "--notify") {
            if (*value != "window" && *value != "function") {
                error = "--notify takes window or function";
                return false;
            }
            o.notifyByWindow = *value == "window";
        } else {
            error = "unknown option " + word;
            return false;
        }
    }
    return true;
}

} // namespace

// "-" alone is a file, while "-x" and "--x" are options.
bool IsOption(const std::string& word) {
    // A lone "-" names standard input or output, as everywhere on the command line.
    return word.size() > 1 && word[0] == '-';
}

// Only "--" words split, and only at the first '=': "--set=a.b=c" gives "--set" and "a.b=c".
// "-x=1" stays whole and is later refused as an unknown option.
OptionWord SplitOption(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string::npos) {
        return {word, std::nullopt};
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

// After the loop, live must have no files, one input source at most and two distinct record files.
// Render needs exactly two files (input, output) and play exactly one. Single-dash words other
// than "-" are refused as unknown options.
ParsedRunOptions ParseRunOptions(RunCommand command, std::span<const std::string> words) {
    RunOptions options;
    options.command = command;
    std::vector<std::string> files;
    std::string error;
    WordReader reader(words);
    bool optionsEnded = false;
    while (!reader.Done()) {
        const std::string& word = reader.Next();
        // Tested first, so after "--" even "--" itself and "-x" count as files.
        if (optionsEnded || !IsOption(word)) {
            files.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (!word.starts_with("--")) {
            return {std::nullopt, "unknown option " + word};
        } else if (!TakeOption(SplitOption(word), reader, options, error)) {
            return {std::nullopt, error};
        }
    }
    if (command == RunCommand::Live) {
        if (!files.empty()) {
            return {std::nullopt, "--live takes no file (an input file is given with --input-file)"};
        }
        if (!options.inputFile.empty() && !options.inputDevice.empty()) {
            return {std::nullopt, "--live takes --input or --input-file, not both"};
        }
        // Two empty record names are fine; the clash only matters when a raw recording is asked
        // for.
        if (!options.recordRaw.empty() && options.recordRaw == options.recordRestored) {
            return {std::nullopt, "--record-raw and --record name the same file"};
        }
        return {options, {}};
    }
    const std::size_t expectedFiles = command == RunCommand::Render ? 2 : 1;
    if (files.size() != expectedFiles) {
        return {std::nullopt, command == RunCommand::Render
                                  ? "--render takes an input file and an output file"
                                  : "--play takes one input file"};
    }
    options.input = files[0];
    if (command == RunCommand::Render) {
        options.output = files[1];
    }
    return {options, {}};
}

namespace {

// The upper bound of --jobs, also quoted in its error message.
constexpr int kMaxJobs = 256;

// Every other option word belongs to the chain and is collected for CheckChainWords.
bool IsBatchOption(const std::string& name) {
    return name == "--out-dir" || name == "--jobs" || name == "--format";
}

// The extension of the outputs for a --format value; empty for an unknown format.
std::string ExtensionForFormat(const std::string& format) {
    if (format == "wav") return ".wav";
    if (format == "flac") return ".flac";
    if (format == "cq") return ".cq";
    return {};
}

// Only called for a name from IsBatchOption, so the last branch is --format. A repeated option
// overwrites the earlier one.
bool TakeBatchOption(const std::string& name, const std::string& value, BatchOptions& batch,
                     std::string& error) {
    if (name == "--out-dir") {
        batch.outDir = value;
        if (value.empty()) error = "--out-dir needs a folder";
    } else if (name == "--jobs") {
        batch.jobs = ParseInt(value);
        if (!batch.jobs || *batch.jobs < 1 || *batch.jobs > kMaxJobs) {
            error = "--jobs takes a number from 1 to " + std::to_string(kMaxJobs);
        }
    } else {
        batch.extension = ExtensionForFormat(value);
        if (batch.extension.empty()) error = "--format takes wav, flac or cq";
    }
    return error.empty();
}

// Whatever an option word of the chain takes along: itself, and its value unless it is a flag
// or carries it after "=". A missing value is left for the chain's own check to name.
void CollectChainOption(const OptionWord& option, const std::string& word, WordReader& reader,
                        std::vector<std::string>& chainWords) {
    // The word is kept whole, "=value" included, so the second parse sees exactly what the user
    // wrote.
    chainWords.push_back(word);
    // At the end of the words nothing is taken, and the second parse then reports "needs a value".
    if (!option.value && !IsFlag(option.name) && !reader.Done()) {
        chainWords.push_back(reader.Next());
    }
}

// The chain options are checked by the single-file parser, with stand-in file names after
// "--", so that a batch refuses exactly what each render would.
bool CheckChainWords(const std::vector<std::string>& chainWords, std::string& error) {
    // Appending "--" and two file names meets the parser's count of two files, so any error comes
    // from the options; only the error and the success survive.
    std::vector<std::string> words = chainWords;
    words.insert(words.end(), {"--", "in", "out"});
    const ParsedRunOptions parsed = ParseRunOptions(RunCommand::Render, words);
    error = parsed.error;
    return parsed.options.has_value();
}

} // namespace

// Words after "--" are files and are not searched; "--out-dir" counts both alone and as
// "--out-dir=dir".
bool IsBatchRender(std::span<const std::string> words) {
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (SplitOption(word).name == "--out-dir") return true;
    }
    return false;
}

// Batch options are checked as soon as they are met, and all other options are gathered in order.
// After the loop the chain is checked first, then there must be at least one input and none may be
// "-".
ParsedBatchOptions ParseBatchOptions(std::span<const std::string> words) {
    BatchOptions batch;
    std::string error;
    WordReader reader(words);
    bool optionsEnded = false;
    while (!reader.Done()) {
        const std::string& word = reader.Next();
        if (optionsEnded || !IsOption(word)) {
            // Inputs keep the order they were given in.
            batch.inputs.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionWord option = SplitOption(word);
        if (!IsBatchOption(option.name)) {
            CollectChainOption(option, word, reader, batch.chainWords);
            continue;
        }
        const auto value = reader.ValueOf(option, error);
        if (!value || !TakeBatchOption(option.name, *value, batch, error)) {
            return {std::nullopt, error};
        }
    }
    // A bad chain is reported before missing or wrong inputs.
    if (!CheckChainWords(batch.chainWords, error)) {
        return {std::nullopt, error};
    }
    if (batch.inputs.empty()) {
        return {std::nullopt, "--render with --out-dir takes one or more input files"};
    }
    for (const std::string& input : batch.inputs) {
        if (input == "-") {
            return {std::nullopt, "--render with --out-dir takes files, not standard input (-)"};
        }
    }
    return {batch, {}};
}

namespace {

// The options the widget toolkit takes for itself, in either of its spellings ("-style" and
// "--style"); the first group takes a value.
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "title", "style", "stylesheet"};
// These take no value and are passed on as they stand.
constexpr std::string_view kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// A plain linear search, and the match is exact.
bool Listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The toolkit's name for an option word: "--style=x" and "-style" are both "style".
std::string_view ToolkitName(const std::string& word) {
    // Strips two leading dashes or one, then cuts at '=': "-style=x" and "--style" both give
    // "style". The caller passes only option words, so at least one dash is present.
    std::string_view name(word);
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    return name.substr(0, name.find('='));
}

} // namespace

// Walks with an index because an option with a value consumes the next word. Toolkit words are
// passed on in order, together with their values, and at most one file is allowed.
ParsedWindowedCommandLine ParseWindowedCommandLine(std::span<const std::string> words) {
    WindowedCommandLine line;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !IsOption(word)) {
            files.push_back(word);
            continue;
        }
        // Computed before the "--" test; for "--" the name is empty, which matches neither list.
        const std::string_view name = ToolkitName(word);
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            line.help = true;
        } else if (word == "--version") {
            line.version = true;
        } else if (Listed(kToolkitFlags, name)) {
            line.toolkitWords.push_back(word);
        } else if (Listed(kToolkitOptionsWithValue, name)) {
            line.toolkitWords.push_back(word);
            // The value is either after '=' or in the next word.
            if (word.find('=') == std::string::npos) {
                if (i + 1 == words.size()) {
                    return {std::nullopt, word + " needs a value"};
                }
                // The next word is taken as the value even when it starts with a dash.
                line.toolkitWords.push_back(words[++i]);
            }
        } else {
            return {std::nullopt, "unknown option " + word};
        }
    }
    if (files.size() > 1) {
        return {std::nullopt, "the main window takes one file"};
    }
    if (!files.empty()) {
        line.file = files[0];
    }
    return {line, {}};
}

// Works on its own copy of `settings`, and only options that were given override it. Then the
// transform is made to fit the block. For example, a stored half transform of 4096 with --block
// 2048 and no --fft becomes min(4096, 1024) = 1024, so a 2048 transform fills the block. An
// explicit --fft 8192 with --block 2048 gives 8192 > 2048 and fails.
std::optional<HostSettings> ApplyRunOptions(HostSettings settings, const RunOptions& options,
                                            std::string& error) {
    if (options.channelMode) settings.channelMode = static_cast<int16_t>(*options.channelMode);
    if (options.difference) settings.difference = 1;
    if (options.bypassAll) settings.bypassAll = 1;
    if (options.spectralMono) settings.spectralMono = 1;
    if (options.blockPairs) settings.bufferPairs = static_cast<int16_t>(*options.blockPairs);
    if (options.overlap) settings.overlap = *options.overlap;
    if (options.bufferCount) settings.bufferCount = static_cast<int16_t>(*options.bufferCount);
    // A set option of false writes 0, so it overrides a stored 1.
    if (options.notifyByWindow) settings.notifyByWindow = *options.notifyByWindow ? 1 : 0;
    if (options.transformSize) {
        settings.halfTransform = static_cast<int16_t>(*options.transformSize / 2);
    } else {
        // A smaller block than the stored transform takes the largest transform that fits.
        settings.halfTransform = std::min(settings.halfTransform, static_cast<int16_t>(settings.bufferPairs / 2));
    }
    // Only an explicit --fft can reach this error; without it the clamp above always fits the
    // transform into the block.
    if (2 * settings.halfTransform > settings.bufferPairs) {
        error = "the transform (--fft) may not be larger than the block (--block)";
        return std::nullopt;
    }
    return settings;
}

} // namespace lumisett::host
