// The batch render run as a user runs it: many files through one chain into a folder, a child
// process a file. Each test has a program directory of its own (copies of quorvex and the
// plug-ins), a private HOME and XDG folders, and no display.

#include "host/headless/run_options.h"
#include "formats/wav_file.h"
#include "tests/support/private_alsa_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumisett::host {
namespace {

using test::TempDir;

const char* const kPlugins[] = {"zeroline", "hilofilt", "denoise"};

struct Outcome {
    int status = -1; // the exit status; -1 when a signal ended the program
    std::string out;
    std::string err;
};

// Two seconds of a tone whose shape depends on `seed`, so that every input differs.
formats::WavAudio Tone(int seed) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 2 * 44100; ++i) {
        samples.push_back(static_cast<int16_t>((i * (31 + seed)) % 2000 - 1000));
        samples.push_back(static_cast<int16_t>((i * (47 + seed)) % 1600 - 800));
    }
    return formats::WavAudio{2, 44100, samples};
}

class BatchRender : public testing::Test {
protected:
    BatchRender() {
        std::filesystem::create_directories(dir_.File("program"));
        std::filesystem::create_directories(dir_.File("out"));
        std::filesystem::create_directories(dir_.File("xdg-runtime"));
        ::chmod(dir_.File("xdg-runtime").c_str(), 0700);
        Install("quorvex");
        std::filesystem::permissions(dir_.File("program/quorvex"), std::filesystem::perms::owner_all);
        for (const char* plugin : kPlugins) {
            for (const char* suffix : {".so", ".eff", ".hlp"}) {
                Install(std::string(plugin) + suffix);
            }
        }
    }

    void Install(const std::string& name) { dir_.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + name, "program/" + name); }

    // A WAV source in the working folder (sub-folders are made as needed).
    void Source(const std::string& name, int seed) {
        std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
        ASSERT_TRUE(formats::WriteWavFile(dir_.File(name), Tone(seed)));
    }

    // Runs quorvex with exactly these arguments (no shell) in the working folder.
    Outcome Quorvex(const std::vector<std::string>& args) const {
        std::vector<std::string> words{dir_.File("program/quorvex")};
        words.insert(words.end(), args.begin(), args.end());
        const pid_t child = ::fork();
        if (child == 0) {
            RunChild(words);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir_.Read("stdout.txt"),
                       dir_.Read("stderr.txt")};
    }

    std::vector<std::string> OutputFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.File("out"))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    test::PrivateAlsaConfig alsa_{dir_};
    rlim_t openFileLimit_ = 0; // when set, the batch and its renders may open no more files

private:
    [[noreturn]] void RunChild(const std::vector<std::string>& words) const {
        if (openFileLimit_ != 0) {
            const rlimit limit{openFileLimit_, openFileLimit_};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                ::_exit(126);
            }
        }
        const std::vector<std::string> environment = {
            "HOME=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.File("config"),
            "XDG_DATA_HOME=" + dir_.File("data"), "XDG_RUNTIME_DIR=" + dir_.File("xdg-runtime"),
            "ALSA_CONFIG_PATH=" + alsa_.configFile(), "PATH=/usr/bin:/bin", "LC_ALL=C"};
        if (::chdir(dir_.path().c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        ::dup2(::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
};

// A damaged file among good ones fails alone: the others are rendered, each file has its line,
// the failure names the child's reason, and the exit status tells that something failed.
TEST_F(BatchRender, AnUnreadableFileFailsAloneAndTheOthersAreRendered) {
    Source("a.wav", 1);
    dir_.Write("broken.wav", std::string("RIFF this is no audio file at all"));
    Source("c.wav", 3);
    const Outcome outcome = Quorvex({"--render", "a.wav", "broken.wav", "c.wav", "--out-dir", "out", "--jobs", "2",
                                     "--chain", "zeroline"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "3 files: 2 rendered, 1 failed\n");
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex("^\\[[1-3]/3\\] broken\\.wav: failed: .*broken\\.wav.*\n",
                                                          std::regex::multiline)))
        << outcome.err;
    for (const char* done : {"a.wav", "c.wav"}) {
        EXPECT_TRUE(std::regex_search(outcome.err, std::regex("^\\[[1-3]/3\\] " + std::string(done) + ": done\n",
                                                              std::regex::multiline)))
            << done << " in:\n" << outcome.err;
    }
    EXPECT_EQ(OutputFolder(), (std::vector<std::string>{"a.wav", "c.wav"}));
}

// More renders at once than the open-file limit lets the batch watch: the files wait for a
// running render to end instead of failing.
TEST_F(BatchRender, TheOpenFileLimitDelaysRendersButFailsNone) {
    std::vector<std::string> batch = {"--render", "--out-dir", "out", "--jobs", "64", "--chain", "zeroline", "--"};
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        Source(name, i);
        batch.push_back(name);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    openFileLimit_ = 16;
    const Outcome outcome = Quorvex(batch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "20 files: 20 rendered, 0 failed\n");
    EXPECT_EQ(OutputFolder(), expected);
}

// An output made read-only fails alone, named, and is kept; the others are rendered.
TEST_F(BatchRender, AWriteProtectedOutputIsKeptAndFailsAlone) {
    Source("a.wav", 1);
    Source("b.wav", 2);
    dir_.Write("out/a.wav", std::string("keep me"));
    ASSERT_EQ(::chmod(dir_.File("out/a.wav").c_str(), 0444), 0);
    const Outcome outcome = Quorvex({"--render", "a.wav", "b.wav", "--out-dir", "out", "--chain", "zeroline"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "2 files: 1 rendered, 1 failed\n");
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex("a\\.wav: failed: out/a\\.wav: Permission denied: "
                                                          "the file is write-protected\n")))
        << outcome.err;
    EXPECT_EQ(dir_.Read("out/a.wav"), "keep me");
    EXPECT_EQ(OutputFolder(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

struct FormatCase {
    const char* name;
    std::vector<std::string> formatWords; // none: the default
    const char* extension;
};

class BatchFormats : public BatchRender, public testing::WithParamInterface<FormatCase> {};

// Every output is byte for byte what the single-file render of its input writes, with the
// chain options handed on as given (in both spellings), whatever the number of renders at once.
TEST_P(BatchFormats, OutputsEqualSingleFileRenders) {
    const FormatCase& format = GetParam();
    const std::vector<std::string> inputs = {"one.wav", "sub/two.wav", "-three.wav"};
    for (std::size_t i = 0; i < inputs.size(); ++i) Source(inputs[i], static_cast<int>(i));
    const std::vector<std::string> chain = {"--chain", "zeroline,hilofilt", "--set=hilofilt.hp_freq=40",
                                            "--mode", "mono"};
    std::vector<std::string> batch = {"--render", "--out-dir=out", "--jobs", "3"};
    batch.insert(batch.end(), format.formatWords.begin(), format.formatWords.end());
    batch.insert(batch.end(), chain.begin(), chain.end());
    batch.insert(batch.end(), {"--", "one.wav", "sub/two.wav", "-three.wav"});
    const Outcome outcome = Quorvex(batch);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "3 files: 3 rendered, 0 failed\n");

    for (const std::string& input : inputs) {
        const std::string name = std::filesystem::path(input).stem().string() + format.extension;
        std::vector<std::string> single = {"--render"};
        single.insert(single.end(), chain.begin(), chain.end());
        single.insert(single.end(), {"--", input, "single" + std::string(format.extension)});
        ASSERT_EQ(Quorvex(single).status, 0) << input;
        const std::string expected = dir_.Read("single" + std::string(format.extension));
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(dir_.Read("out/" + name) == expected) << name << " differs from its single-file render";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchFormats,
                         testing::Values(FormatCase{"DefaultWav", {}, ".wav"},
                                         FormatCase{"Wav", {"--format", "wav"}, ".wav"},
                                         FormatCase{"Flac", {"--format", "flac"}, ".flac"},
                                         FormatCase{"Crescor", {"--format=cq"}, ".cq"}),
                         [](const testing::TestParamInfo<FormatCase>& format) { return format.param.name; });

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err; // a regular expression that the first line of standard error matches
};

const RefusedCase kRefused[] = {
    {"SameNameInTwoFolders", {"--render", "a/x.wav", "b/x.wav", "--out-dir", "out"}, 2,
     "quorvex: a/x\\.wav and b/x\\.wav would both be written to out/x\\.wav"},
    {"SameFileTwice", {"--render", "a/x.wav", "--out-dir", "out", "a/x.wav"}, 2,
     "quorvex: a/x\\.wav and a/x\\.wav would both be written to out/x\\.wav"},
    {"SameNameOtherExtension", {"--render", "a/x.wav", "a/x.mp3", "--out-dir", "out", "--format", "cq"}, 2,
     "quorvex: a/x\\.wav and a/x\\.mp3 would both be written to out/x\\.cq"},
    {"JobsZero", {"--render", "a/x.wav", "--out-dir", "out", "--jobs", "0"}, 2,
     "quorvex: --jobs takes a number from 1 to 256"},
    {"JobsNegative", {"--render", "a/x.wav", "--out-dir", "out", "--jobs=-2"}, 2,
     "quorvex: --jobs takes a number from 1 to 256"},
    {"JobsTooMany", {"--render", "a/x.wav", "--out-dir", "out", "--jobs", "257"}, 2,
     "quorvex: --jobs takes a number from 1 to 256"},
    {"JobsNotANumber", {"--render", "a/x.wav", "--out-dir", "out", "--jobs", "2x"}, 2,
     "quorvex: --jobs takes a number from 1 to 256"},
    {"JobsWithoutValue", {"--render", "a/x.wav", "--out-dir", "out", "--jobs"}, 2, "quorvex: --jobs needs a value"},
    {"UnknownFormat", {"--render", "a/x.wav", "--out-dir", "out", "--format", "mp3"}, 2,
     "quorvex: --format takes wav, flac or cq"},
    {"BadChainOption", {"--render", "a/x.wav", "--out-dir", "out", "--fft", "300"}, 2,
     "quorvex: --fft takes a power of two from 256 to 8192"},
    {"UnknownOption", {"--render", "a/x.wav", "--out-dir", "out", "--bogus"}, 2, "quorvex: unknown option --bogus"},
    {"NoInputs", {"--render", "--out-dir", "out"}, 2, "quorvex: --render with --out-dir takes one or more input files"},
    {"StandardInput", {"--render", "-", "--out-dir", "out"}, 2,
     "quorvex: --render with --out-dir takes files, not standard input \\(-\\)"},
    {"MissingOutputFolder", {"--render", "a/x.wav", "--out-dir", "nowhere"}, 1,
     "quorvex: the output folder nowhere cannot be used: No such file or directory"},
    {"OutputFolderIsAFile", {"--render", "a/x.wav", "--out-dir", "a/x.wav"}, 1,
     "quorvex: the output folder a/x\\.wav is not a folder"},
};

class BatchRefused : public BatchRender, public testing::WithParamInterface<RefusedCase> {};

// A batch that cannot run as asked is refused before any render starts: nothing is written.
TEST_P(BatchRefused, BeforeAnythingIsWritten) {
    Source("a/x.wav", 1);
    Source("b/x.wav", 2);
    Source("a/x.mp3", 3); // the name alone matters here; no render reads it
    const Outcome outcome = Quorvex(GetParam().args);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
    const std::string firstLine = outcome.err.substr(0, outcome.err.find('\n'));
    EXPECT_TRUE(std::regex_match(firstLine, std::regex(GetParam().err))) << firstLine;
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(OutputFolder().empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BatchRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& refused) { return refused.param.name; });

// What each file's render is handed: the chain options word for word, whichever spelling
// they came in, and nothing of the batch's own options.
TEST(BatchOptions, ChainOptionsAreHandedOnAsGiven) {
    const std::vector<std::string> words = {"a.wav", "--jobs=2", "--set", "denoise.x=--out-dir", "--difference",
                                            "--out-dir", "o", "--fft=512", "--format", "cq", "--", "--b.wav"};
    ASSERT_TRUE(IsBatchRender(words));
    const ParsedBatchOptions parsed = ParseBatchOptions(words);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->chainWords,
              (std::vector<std::string>{"--set", "denoise.x=--out-dir", "--difference", "--fft=512"}));
    EXPECT_EQ(parsed.options->inputs, (std::vector<std::string>{"a.wav", "--b.wav"}));
    EXPECT_EQ(parsed.options->outDir, "o");
    EXPECT_EQ(parsed.options->extension, ".cq");
    EXPECT_EQ(parsed.options->jobs, 2);
    // After "--" the words are files, even one that reads "--out-dir".
    EXPECT_FALSE(IsBatchRender(std::vector<std::string>{"in.wav", "out.wav", "--", "--out-dir"}));
}

} // namespace
} // namespace lumisett::host
