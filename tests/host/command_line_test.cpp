// The built quorvex run as a user runs it: its command line (options, values, "--", unknown
// options in every mode), its exit statuses, its error texts, and what a headless run says
// about parameter files. Each test has a program directory of its own (copies of quorvex and
// the plug-ins), a private HOME and XDG folders, and no display.

#include "formats/wav_file.h"
#include "tests/support/private_alsa_config.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumisett::host {
namespace {

using test::TempDir;

// Each name is installed below as three files, .so, .eff and .hlp, so any chain in the cases may
// name these five plug-ins and nothing else.
const char* const kPlugins[] = {"zeroline", "denoise", "declicker", "hilofilt", "analyzer"};

using Outcome = test::ProgramOutcome;

// A program directory with quorvex and every plug-in, and a working folder beside it that
// holds the sources; quorvex runs in the working folder with nothing of the user's around it.
class QuorvexRun : public testing::Test {
protected:
    // Each test gets a fresh TempDir, so the program directory, the sources and any .par file a
    // run writes are never shared between tests.
    QuorvexRun() {
        std::filesystem::create_directories(ProgramDirectory());
        // XDG_RUNTIME_DIR is set to this folder for every run, and the XDG base directory rules
        // require it to be owner-only, hence the 0700 below.
        std::filesystem::create_directories(dir_.File("xdg-runtime"));
        ::chmod(dir_.File("xdg-runtime").c_str(), 0700);
        Install("quorvex");
        // owner_all (0700) gives the copy of quorvex the execute bit that the exec needs, whatever
        // mode the copy was made with.
        std::filesystem::permissions(ProgramDirectory() + "quorvex", std::filesystem::perms::owner_all);
        // Every plug-in needs all three of its files in the program directory beside quorvex.
        for (const char* plugin : kPlugins) {
            for (const char* suffix : {".so", ".eff", ".hlp"}) {
                Install(std::string(plugin) + suffix);
            }
        }
        // Two seconds of a quiet tone, once by a plain name and once by a name that looks
        // like an option.
        std::vector<int16_t> samples;
        // The samples are interleaved pairs, 2 * 44100 = 88200 of them, which is why the render
        // cases expect "88200 sample pairs written". For i = 0 the pair is (-1000, -800); the
        // values stay within -1000..999 and -800..799.
        for (int i = 0; i < 2 * 44100; ++i) {
            samples.push_back(static_cast<int16_t>((i * 37) % 2000 - 1000));
            samples.push_back(static_cast<int16_t>((i * 53) % 1600 - 800));
        }
        // Only EXPECT here: a failed write is reported but construction goes on, and the cases
        // that read in.wav then fail on their own.
        EXPECT_TRUE(formats::WriteWavFile(dir_.File("in.wav"), formats::WavAudio{2, 44100, samples}));
        // The copy named "-x" is reached only after "--" (FileNamedLikeAnOptionAfterDoubleDash and
        // the windowed cases); before it, "-x" would be read as an option.
        dir_.CopyIn(dir_.File("in.wav"), "-x");
    }

    // The trailing slash lets callers append a file name directly, as Install and the .par paths
    // do.
    std::string ProgramDirectory() const { return dir_.File("program/"); }
    // The name is appended to LUMISETT_PROGRAM_DIR as is, so that value has to end in a separator.
    void Install(const std::string& name) { dir_.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + name, "program/" + name); }

    // Runs quorvex with exactly these arguments (no shell) in the working folder.
    // `moreEnvironment` adds variables ("QT_QPA_PLATFORM=offscreen" for a display).
    Outcome Quorvex(const std::vector<std::string>& args,
                    const std::vector<std::string>& moreEnvironment = {}) const {
        // The environment is built from nothing, so no variable of the user's reaches the child;
        // only these entries and moreEnvironment are set.
        const std::string program = ProgramDirectory() + "quorvex";
        // LC_ALL=C keeps system error texts such as "No such file or directory" and "Is a
        // directory" in the English that the expected patterns spell out.
        std::vector<std::string> environment = {
            "HOME=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.File("config"),
            "XDG_DATA_HOME=" + dir_.File("data"), "XDG_RUNTIME_DIR=" + dir_.File("xdg-runtime"),
            "ALSA_CONFIG_PATH=" + alsa_.configFile(), "PATH=/usr/bin:/bin", "LC_ALL=C"};
        // Extra variables come after the fixed ones; the display tests add QT_QPA_PLATFORM this
        // way.
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        // The program path is the first word, as argv[0].
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        return test::RunProgram({words, environment, dir_.path(), dir_.path()});
    }

    // Names are relative to the working folder, the same folder quorvex runs in, so "out.wav" here
    // is the file a render named out.wav.
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }

    TempDir dir_;
    // Members are built in declaration order, so dir_ exists before alsa_ is built from it;
    // swapping the two lines would hand alsa_ an unbuilt TempDir.
    test::PrivateAlsaConfig alsa_{dir_};
};

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    // With regex_match the whole output must match, so an empty pattern demands empty output.
    const char* out;      // a regular expression that standard output matches as a whole
    const char* err;      // the same for standard error
    // Only existence is checked, not content.
    const char* written;  // a file the run must leave in the working folder, or null
};

// In std::regex's default ECMAScript grammar, [^] is an empty negated class that matches any
// character, newlines included, so this spans the whole usage text up to its last line.
const char* const kUsage = "usage: quorvex [^]*Exit status: 0 done, 1 failed, 2 usage\\.\n";

// Status 2 marks command lines that are refused as usage and 1 a run that failed, as kUsage's last
// line states; for example ChainEmpty gives 2, while ChainWithAPlugInTwice and the --set range
// checks give 1. LearnStartingAtTheEnd is refused because the range starts at 2 s, the length of
// the 2-second source.
const CommandLineCase kCases[] = {
    {"Version", {"--version"}, 0, "quorvex [0-9]+\\.[0-9]+\n", "", nullptr},
    {"Help", {"--help"}, 0, kUsage, "", nullptr},
    {"UnknownLongOption", {"--bogus"}, 2, "", "quorvex: unknown option --bogus\nusage: quorvex [^]*", nullptr},
    {"UnknownShortOption", {"-V"}, 2, "", "quorvex: unknown option -V\nusage: quorvex [^]*", nullptr},
    {"UnknownOptionAfterAFile", {"in.wav", "--frobnicate"}, 2, "", "quorvex: unknown option --frobnicate\n[^]*", nullptr},
    {"UnknownShortOptionInARender", {"--render", "in.wav", "out.wav", "-q"}, 2, "",
     "quorvex: unknown option -q\nusage: [^]*", nullptr},
    {"UnknownOptionOfAnotherCommand", {"--play", "in.wav", "--learn", "0-1"}, 2, "",
     "quorvex: unknown option --learn\n[^]*", nullptr},
    {"MissingValue", {"--render", "in.wav", "out.wav", "--fft"}, 2, "", "quorvex: --fft needs a value\nusage: [^]*", nullptr},
    {"ValueOnAFlag", {"--render", "in.wav", "out.wav", "--difference=1"}, 2, "",
     "quorvex: --difference takes no value\n[^]*", nullptr},
    {"ValuesAfterEquals", {"--render", "in.wav", "out.wav", "--chain=zeroline,hilofilt", "--block=2048", "--fft=1024",
                           "--set=hilofilt.hp_freq=40", "--mode=mono"},
     0, "out.wav: 88200 sample pairs written .*\n", "", "out.wav"},
    {"FileNamedLikeAnOptionAfterDoubleDash", {"--render", "--chain", "zeroline", "--", "-x", "out.wav"}, 0,
     "out.wav: 88200 sample pairs written .*\n", "", "out.wav"},
    {"OptionsEndAtDoubleDash", {"--render", "in.wav", "--", "out.wav", "--chain"}, 2, "",
     "quorvex: --render takes an input file and an output file\n[^]*", nullptr},
    {"TransformLargerThanBlock", {"--render", "in.wav", "out.wav", "--block", "2048", "--fft", "4096"}, 2, "",
     "quorvex: the transform \\(--fft\\) may not be larger than the block \\(--block\\)\n", nullptr},
    {"ListPluginsTakesNoArguments", {"--list-plugins", "zeroline"}, 2, "",
     "quorvex: --list-plugins takes no arguments\n[^]*", nullptr},
    {"ChainWithAPlugInTwice", {"--render", "in.wav", "out.wav", "--chain", "denoise,zeroline,denoise"}, 1, "",
     "quorvex: --chain: denoise is already in the chain; a plug-in can take one slot only\n", nullptr},
    {"ChainEmpty", {"--render", "in.wav", "out.wav", "--chain", ""}, 2, "",
     "quorvex: --chain takes plug-in names separated by commas, without empty ones\n[^]*", nullptr},
    {"ChainWithAnEmptyName", {"--render", "in.wav", "out.wav", "--chain", "zeroline,,denoise"}, 2, "",
     "quorvex: --chain takes plug-in names separated by commas, without empty ones\n[^]*", nullptr},
    {"SetOutsideTheRange", {"--render", "in.wav", "out.wav", "--chain", "denoise", "--set", "denoise.threshold=99"}, 1,
     "", "quorvex: denoise\\.threshold=99 is outside -20\\.\\.49\\.98\n", nullptr},
    {"SetWithAnUnknownKey", {"--render", "in.wav", "out.wav", "--chain", "declicker", "--set=declicker.foo=1"}, 1, "",
     "quorvex: declicker has no key foo\n", nullptr},
    {"SetNotANumber", {"--render", "in.wav", "out.wav", "--chain", "hilofilt", "--set", "hilofilt.lp_slope=steep"}, 1,
     "", "quorvex: hilofilt\\.lp_slope=steep is not a number\n", nullptr},
    {"SetACommonKeyWrongly", {"--render", "in.wav", "out.wav", "--chain", "zeroline", "--set", "zeroline.persist=2"}, 1,
     "", "quorvex: zeroline\\.persist=2 takes 0 or 1\n", nullptr},
    {"LearnBeyondTheEnd", {"--render", "in.wav", "out.wav", "--chain", "denoise", "--learn", "1-3"}, 1, "",
     "quorvex: --learn 1-3 lies outside the source, which is 2 seconds long\n", nullptr},
    {"LearnStartingAtTheEnd", {"--render", "in.wav", "out.wav", "--chain", "denoise", "--learn=2-2.5"}, 1, "",
     "quorvex: --learn 2-2\\.5 lies outside the source, which is 2 seconds long\n", nullptr},
    {"LearnInside", {"--render", "in.wav", "out.wav", "--chain", "denoise", "--learn", "0.5-2"}, 0,
     "out.wav: 88200 .*\n", "", "out.wav"},
    {"MissingInput", {"--render", "absent.wav", "out.wav"}, 1, "", "quorvex: absent\\.wav: .*\n", nullptr},
    {"DeviceThatCannotBeOpened", {"--play", "in.wav", "--device", "nosuchpcm"}, 1, "",
     "[^]*quorvex: the output device nosuchpcm could not be opened: [^\n]+\n", nullptr},
    // Live input to output with the null devices: a file as the input, both recordings.
    {"LiveFromAFile", {"--live", "--input-file", "in.wav", "--device", "null", "--chain", "declicker,denoise",
                       "--record-raw", "raw.wav", "--record=restored.flac"},
     0,
     "live: 2\\.[0-9] s heard \\(delay 0\\.[0-9]+ s; 0 underruns, 0 overloads; input: 0 pairs dropped, 0 repeated, "
     "0 short blocks, 0 overruns\\), the input ended\n"
     "raw\\.wav: 88200 sample pairs recorded \\(the raw input\\)\n"
     "restored\\.flac: [0-9]+ sample pairs recorded \\(the restored output\\)\n",
     "", "restored.flac"},
    {"LiveFromTheNullInputForATime", {"--live", "--input", "null", "--device", "null", "--seconds", "0.5",
                                      "--period=512", "--periods=2"},
     0, "live: 0\\.[5-9] s heard [^\n]*\n", "", nullptr},
    {"LiveFromAnInputThatCannotBeOpened", {"--live", "--input", "nosuchpcm", "--device", "null"}, 1, "",
     "quorvex:  Input device error:\n   The input device could not be opened[^]*\nnosuchpcm: [^\n]+\n", nullptr},
    {"LiveToAFolderThatDoesNotExist", {"--live", "--input", "null", "--device", "null", "--record", "absent/out.wav"},
     1, "", "quorvex:  File error:\n   The output file could not be created[^]*absent/out\\.wav: [^\n]+\n", nullptr},
    {"LiveRecordingOfAnotherType", {"--live", "--input", "null", "--device", "null", "--record", "out.mp3"}, 1, "",
     "[^]*out\\.mp3: recordings are WAV \\(\\.wav\\) or FLAC \\(\\.flac\\) files\n", nullptr},
    {"LiveTakesNoFile", {"--live", "in.wav"}, 2, "",
     "quorvex: --live takes no file \\(an input file is given with --input-file\\)\n[^]*", nullptr},
    {"LiveTakesNoBlock", {"--live", "--block", "2048"}, 2, "", "quorvex: --live takes its block from --period\n[^]*",
     nullptr},
    {"LiveTransformLargerThanThePeriod", {"--live", "--period", "512", "--fft", "1024"}, 2, "",
     "quorvex: the transform \\(--fft\\) may not be larger than the live period \\(--period\\)\n[^]*", nullptr},
    {"LiveBothInputs", {"--live", "--input", "null", "--input-file", "in.wav"}, 2, "",
     "quorvex: --live takes --input or --input-file, not both\n[^]*", nullptr},
    {"LivePeriodNotAChoice", {"--live", "--period", "1000"}, 2, "",
     "quorvex: --period takes 256, 512, 1024, 2048 or 4096\n[^]*", nullptr},
    {"LiveSecondsNotPositive", {"--live", "--seconds", "0"}, 2, "",
     "quorvex: --seconds takes a number of seconds above 0\n[^]*", nullptr},
    {"LiveMissingInputFile", {"--live", "--input-file", "absent.wav", "--device", "null"}, 1, "",
     "quorvex: absent\\.wav: [^\n]+\n", nullptr},
    {"LiveRecordingOverItsInput", {"--live", "--input-file", "in.wav", "--device", "null", "--record", "./in.wav"}, 1,
     "", "quorvex: \\./in\\.wav: is the input file; the recording would destroy it\n", nullptr},
    // Without a display the windowed program stops before any window, after the command line
    // was read: a file named like an option and the toolkit's own options are no errors.
    {"WindowedFileAfterDoubleDash", {"--", "-x"}, 2, "", "quorvex: the main window needs a display[^]*", nullptr},
    {"WindowedToolkitOptions", {"-style", "fusion", "--reverse", "--platform=xcb", "in.wav"}, 2, "",
     "quorvex: the main window needs a display[^]*", nullptr},
    {"WindowedTwoFiles", {"in.wav", "--", "-x"}, 2, "", "quorvex: the main window takes one file\n[^]*", nullptr},
    // The help window alone: one file, and a display like the main window's.
    {"ShowHelpWithoutAFile", {"--show-help"}, 2, "", "quorvex: --show-help needs a help file\nusage: [^]*", nullptr},
    {"ShowHelpWithTwoFiles", {"--show-help", "program/zeroline.hlp", "program/denoise.hlp"}, 2, "",
     "quorvex: --show-help takes one help file\nusage: [^]*", nullptr},
    {"ShowHelpWithAnUnknownOption", {"--show-help", "program/zeroline.hlp", "--style", "fusion"}, 2, "",
     "quorvex: unknown option --style\nusage: [^]*", nullptr},
    {"ShowHelpWithoutADisplay", {"--show-help", "program/zeroline.hlp"}, 2, "",
     "quorvex: the help window needs a display\nusage: [^]*", nullptr},
    {"ShowHelpAfterEqualsWithoutADisplay", {"--show-help=program/zeroline.hlp"}, 2, "",
     "quorvex: the help window needs a display\n[^]*", nullptr},
};

// Each parameter runs in its own fixture, so a case that writes out.wav or a .par file cannot
// affect the next one.
class CommandLine : public QuorvexRun, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, ExitsWithItsStatusAndSaysWhatItShould) {
    const CommandLineCase& c = GetParam();
    // Every case starts quorvex as a real process; nothing of the program is called in-process
    // here.
    const Outcome run = Quorvex(c.args);
    // The streamed stderr shows the reason when only the status is wrong.
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << "stdout: " << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "stderr: " << run.err;
    // A null written skips the file check; the cases that leave no file do not say so by any other
    // field.
    if (c.written != nullptr) {
        EXPECT_TRUE(Exists(c.written));
    }
}

// gtest builds test names from these, so each case name has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CommandLineCase>& c) { return c.param.name; });

// --show-help with a display: a file that cannot be read is named with the reason, at once,
// and nothing opens. (The window itself is tested in-process: here it would wait for a user.)
TEST_F(QuorvexRun, ShowHelpNamesAnUnreadableFileAndFails) {
    // The FIFO has no writer, so a plain open for reading would block; the expected reason shows
    // quorvex refuses it without opening it that way.
    ASSERT_EQ(::mkfifo(dir_.File("pipe.hlp").c_str(), 0600), 0);
    // One missing file, one directory (given after "--" so "program" is taken as a file) and the
    // FIFO given in the "=" spelling.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--show-help", "absent.hlp"}, "absent\\.hlp could not be opened: No such file or directory"},
        {{"--show-help", "--", "program"}, "program could not be opened: [^\n]+"},
        {{"--show-help=pipe.hlp"}, "pipe\\.hlp could not be opened: not a regular file[^\n]*"},
    };
    for (const auto& [args, reason] : cases) {
        // The offscreen platform gives the run a display, so it gets past the display check and
        // reaches reading the file, where it stops with status 1.
        const Outcome run = Quorvex(args, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(run.status, 1) << args.back() << ": " << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex("quorvex: the help file " + reason + "\n")))
            << run.err;
    }
    // The usage text has to list the --show-help form that these cases use.
    EXPECT_NE(Quorvex({"--help"}).out.find("quorvex --show-help FILE"), std::string::npos);
}

// A first start without parameter files says nothing, in every headless command, and writes
// none of them.
TEST_F(QuorvexRun, AFirstStartWithoutParameterFilesIsQuiet) {
    // One command per headless mode, each reading the host's and its plug-ins' parameter files.
    const std::vector<std::vector<std::string>> commands = {
        {"--list-plugins"},
        {"--render", "in.wav", "out.wav", "--chain", "zeroline,declicker,denoise,analyzer"},
        {"--play", "in.wav", "--device", "null", "--chain", "hilofilt"},
    };
    for (const auto& command : commands) {
        const Outcome run = Quorvex(command);
        EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
        // This check is covered by the next one, but it names the parameter-file message in a
        // failure.
        EXPECT_EQ(run.err.find("Parameter file error"), std::string::npos) << command[0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << command[0];
    }
    // Parameter files are looked for in the program directory, so a .par file there after the runs
    // would mean one was written.
    for (const auto& entry : std::filesystem::directory_iterator(ProgramDirectory())) {
        EXPECT_NE(entry.path().extension(), ".par") << entry.path();
    }
}

// A damaged file is named once, on one line, with the reason; the run goes on with defaults.
TEST_F(QuorvexRun, ADamagedParameterFileIsNamedOnOneLine) {
    struct Damage {
        const char* file;
        // The raw contents written over the parameter file.
        std::vector<std::uint8_t> bytes;
        // A command that reads this file: the plug-in has to be listed or in the chain, and
        // quorvex.par is read by any render.
        std::vector<std::string> command;
    };
    // Three short byte runs, each for a different file and command, every one expected to be
    // refused as invalid rather than read.
    const Damage damages[] = {
        {"zeroline.par", {1, 2, 3}, {"--list-plugins"}},
        {"denoise.par", std::vector<std::uint8_t>(40, 0), {"--render", "in.wav", "out.wav", "--chain", "denoise"}},
        {"quorvex.par", std::vector<std::uint8_t>(10, 7), {"--render", "in.wav", "out.wav"}},
    };
    for (const Damage& damage : damages) {
        // The expected message names the full path, so it is built from the same program directory
        // the run uses.
        const std::string path = ProgramDirectory() + damage.file;
        dir_.Write("program/" + std::string(damage.file), damage.bytes);
        const Outcome run = Quorvex(damage.command);
        EXPECT_EQ(run.status, 0) << run.err;
        // The whole of stderr must be this one line, so a second mention of the same file or any
        // other output fails the test.
        EXPECT_EQ(run.err, "quorvex: " + path + ": not a valid parameter file; defaults are used\n");
        // Removing the damaged file leaves the next damage the only one present, so each message
        // is checked alone.
        std::filesystem::remove(path);
    }
}

TEST_F(QuorvexRun, AnUnreadableParameterFileIsNamedWithTheSystemsReason) {
    // A directory under the parameter file's name makes reading it fail with the system's EISDIR,
    // whose C-locale text "Is a directory" appears in the message.
    std::filesystem::create_directory(ProgramDirectory() + "hilofilt.par");
    const Outcome run = Quorvex({"--render", "in.wav", "out.wav", "--chain", "hilofilt"});
    // The unreadable file only costs the defaults: the render still succeeds with status 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quorvex: " + ProgramDirectory() + "hilofilt.par: Is a directory; defaults are used\n");
}

} // namespace
} // namespace lumisett::host
