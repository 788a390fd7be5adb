// What the programs that write files (quorvex --render, crescor, ulx3-decode) do to the file
// they are told to write and to everything around it: a regular target is replaced only when
// the output is complete and keeps its mode, a link is written through, a device or pipe is
// written directly and never replaced, the input is never overwritten, and a failure or an
// interruption leaves nothing behind.
//
// Device nodes are made inside the test's own folder (the same devices as /dev/null and
// /dev/full), so that no test ever touches the system's own nodes; making them needs root,
// as CI runs, and those cases are skipped otherwise.

#include "formats/crescor_encoder.h"
#include "formats/wav_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumisett::host {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kPrograms = LUMISETT_PROGRAM_DIR;
const std::string kStreams = std::string(LUMISETT_TEST_DATA_DIR) + "mp3-conformance/";

std::vector<int16_t> Tone(int32_t pairs) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < pairs; ++i) {
        samples.push_back(static_cast<int16_t>((i * 37) % 20000 - 10000));
        samples.push_back(static_cast<int16_t>((i * 53) % 16000 - 8000));
    }
    return samples;
}

// A program that writes OUT from IN, and how to give it its input.
struct Writer {
    const char* name;
    std::function<void(const TempDir&)> makeInput; // writes "in.*" into the folder
    const char* input;
    std::string (*command)(const std::string& in, const std::string& out);
};

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

const Writer kWriters[] = {
    {"quorvex",
     [](const TempDir& dir) { formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, Tone(20000)}); },
     "in.wav",
     [](const std::string& in, const std::string& out) {
         return Quote(kPrograms + "quorvex") + " --render " + Quote(in) + " " + Quote(out);
     }},
    {"crescor",
     [](const TempDir& dir) { formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, Tone(20000)}); },
     "in.wav",
     [](const std::string& in, const std::string& out) {
         return Quote(kPrograms + "crescor") + " encode " + Quote(in) + " " + Quote(out);
     }},
    {"ulx3-decode", [](const TempDir& dir) { dir.CopyIn(kStreams + "l3-si.bit", "in.mp3"); }, "in.mp3",
     [](const std::string& in, const std::string& out) {
         return Quote(kPrograms + "ulx3-decode") + " " + Quote(in) + " " + Quote(out);
     }},
};

struct RunResult {
    int exitStatus = -1; // -1 when ended by a signal
    std::string errors;
};

// Runs `command` in the folder through the shell, with HOME in the folder and a known umask.
RunResult RunInFolder(const TempDir& dir, const std::string& command) {
    const std::string full = "cd " + Quote(dir.path()) + " && HOME=" + Quote(dir.path()) +
                             " XDG_CONFIG_HOME=" + Quote(dir.path()) + " && umask 022 && " + command +
                             " >stdout.bin 2>stderr.txt";
    const int status = std::system(full.c_str());
    RunResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = dir.Read("stderr.txt");
    return result;
}

// Temporary files the programs leave behind in the folder, if any.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".lumisett-") || name.find("partial") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A device node in the folder; false when this user may not make one.
bool MakeDevice(const TempDir& dir, const std::string& name, unsigned minor) {
    return ::mknod(dir.File(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

class OutputTargets : public testing::TestWithParam<Writer> {
protected:
    void SetUp() override { GetParam().makeInput(dir_); }
    std::string Command(const std::string& out) const {
        return GetParam().command(GetParam().input, out);
    }
    std::string Input() const { return dir_.Read(GetParam().input); }

    TempDir dir_;
};

TEST_P(OutputTargets, ANewFileAppearsComplete) {
    const RunResult run = RunInFolder(dir_, Command("out.wav"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_GT(dir_.Read("out.wav").size(), 44u);
    EXPECT_EQ(ModeOf(dir_.File("out.wav")) & 07777, 0644u);
    EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_P(OutputTargets, AnExistingFileIsReplacedWithItsModeKept) {
    dir_.Write("out.wav", std::string("old"));
    ASSERT_EQ(::chmod(dir_.File("out.wav").c_str(), 0600), 0);
    const RunResult run = RunInFolder(dir_, Command("out.wav"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(dir_.Read("out.wav"), "old");
    EXPECT_EQ(ModeOf(dir_.File("out.wav")) & 07777, 0600u);
}

TEST_P(OutputTargets, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(dir_.File("real"));
    dir_.Write("real/target.wav", std::string("old"));
    fs::create_symlink("real/target.wav", dir_.File("link.wav"));
    const RunResult run = RunInFolder(dir_, Command("link.wav"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(S_ISLNK(ModeOf(dir_.File("link.wav"))));
    EXPECT_GT(dir_.Read("real/target.wav").size(), 44u);
    EXPECT_TRUE(Leftovers(dir_.File("real")).empty());
}

TEST_P(OutputTargets, ALinkToStandardOutputWritesThere) {
    // What /dev/stdout is: a link to the process's own descriptor 1.
    fs::create_symlink("/proc/self/fd/1", dir_.File("stdout-link"));
    const RunResult run = RunInFolder(dir_, Command("stdout-link"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(S_ISLNK(ModeOf(dir_.File("stdout-link"))));
    EXPECT_GT(dir_.Read("stdout.bin").size(), 44u);
    if (std::string(GetParam().name) == "quorvex") {
        // A stream that reads back whole: the report went elsewhere.
        const formats::WavReadResult out = formats::ReadWavFile(dir_.File("stdout.bin"));
        ASSERT_TRUE(out.ok()) << out.error;
        EXPECT_EQ(out.audio.samples, Tone(20000));
    }
}

TEST_P(OutputTargets, ANullDeviceIsWrittenAndNeverReplaced) {
    if (!MakeDevice(dir_, "null", 3)) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const RunResult run = RunInFolder(dir_, Command("null"));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(S_ISCHR(ModeOf(dir_.File("null"))));
    EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_P(OutputTargets, AFullDeviceIsAFailureNamingThePathAndTheReason) {
    if (!MakeDevice(dir_, "full", 7)) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const RunResult run = RunInFolder(dir_, Command("full"));
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    EXPECT_NE(run.errors.find("full: No space left on device"), std::string::npos) << run.errors;
    EXPECT_TRUE(S_ISCHR(ModeOf(dir_.File("full"))));
}

TEST_P(OutputTargets, AFifoIsWrittenToItsReader) {
    ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0644), 0);
    const RunResult run = RunInFolder(dir_, "(cat pipe > caught.bin &) && " + Command("pipe") + " && sleep 0.2");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir_.File("pipe"))));
    for (int tries = 0; tries < 100 && dir_.Read("caught.bin").size() <= 44; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(dir_.Read("caught.bin").size(), 44u);
}

TEST_P(OutputTargets, TheInputIsNeverTheOutputThroughAnyName) {
    const std::string before = Input();
    fs::create_hard_link(dir_.File(GetParam().input), dir_.File("hard-link"));
    fs::create_symlink(GetParam().input, dir_.File("soft-link"));
    for (const char* out : {GetParam().input, "hard-link", "soft-link"}) {
        const RunResult run = RunInFolder(dir_, Command(out));
        EXPECT_EQ(run.exitStatus, 1) << out << ": " << run.errors;
        EXPECT_NE(run.errors.find("is the input file"), std::string::npos) << run.errors;
        EXPECT_EQ(Input(), before) << out;
    }
}

TEST_P(OutputTargets, UnwritableTargetsFailCleanly) {
    fs::create_directory(dir_.File("folder.wav"));
    const std::string longName(250, 'n');
    struct Case {
        std::string out;
        int exitStatus;
        const char* reason;
    };
    const Case cases[] = {
        {"folder.wav", 1, "Is a directory"},
        {"missing/out.wav", 1, "No such file or directory"},
        {longName + ".wav", 0, ""}, // as long as a name may be: the temporary name is short
    };
    for (const Case& c : cases) {
        const RunResult run = RunInFolder(dir_, Command(c.out));
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.out << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(fs::is_directory(dir_.File("folder.wav")));
    EXPECT_TRUE(dir_.Exists(longName + ".wav"));
    EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

// A file made read-only is the user's word, whoever runs the program (root too).
TEST_P(OutputTargets, AWriteProtectedFileIsKept) {
    dir_.Write("out.wav", std::string("old"));
    ASSERT_EQ(::chmod(dir_.File("out.wav").c_str(), 0444), 0);
    const RunResult run = RunInFolder(dir_, Command("out.wav"));
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    EXPECT_NE(run.errors.find("out.wav: Permission denied: the file is write-protected"), std::string::npos)
        << run.errors;
    EXPECT_EQ(dir_.Read("out.wav"), "old");
    EXPECT_EQ(ModeOf(dir_.File("out.wav")) & 07777, 0444u);
    EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

TEST_P(OutputTargets, TheFileSizeLimitIsAFailureThatKeepsTheOldFile) {
    dir_.Write("out.wav", std::string("old"));
    const RunResult run = RunInFolder(dir_, "ulimit -f 4 && " + Command("out.wav"));
    EXPECT_EQ(run.exitStatus, 1) << run.errors;
    EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
    EXPECT_EQ(dir_.Read("out.wav"), "old");
    EXPECT_TRUE(Leftovers(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputTargets, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& writer) {
                             std::string name = writer.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// "-" is standard input and standard output: a render can sit in a pipe, and what it writes
// there is a WAV stream that reads back sample for sample.
TEST(StandardStreams, ARenderRunsInAPipe) {
    TempDir dir;
    const auto samples = Tone(30000);
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, samples}));
    const std::string quorvex = Quote(kPrograms + "quorvex");
    const RunResult run = RunInFolder(dir, "cat in.wav | " + quorvex + " --render - - | " + quorvex +
                                               " --render - out.wav");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const formats::WavReadResult out = formats::ReadWavFile(dir.File("out.wav"));
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_EQ(out.audio.samples, samples);
}

TEST(StandardStreams, OnlyAWavStreamIsReadFromAPipe) {
    TempDir dir;
    dir.CopyIn(kStreams + "l3-si.bit", "in.mp3");
    const std::string quorvex = Quote(kPrograms + "quorvex");
    const RunResult layer3 = RunInFolder(dir, quorvex + " --render - out.wav < in.mp3");
    EXPECT_EQ(layer3.exitStatus, 1);
    EXPECT_NE(layer3.errors.find("standard input takes a WAV stream"), std::string::npos) << layer3.errors;
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, Tone(1000)}));
    const RunResult learn = RunInFolder(dir, quorvex + " --render - out.wav --learn 0-0.01 < in.wav");
    EXPECT_EQ(learn.exitStatus, 1);
    EXPECT_FALSE(dir.Exists("out.wav"));
}

// Interrupting a long render: the program ends as the signal asks, leaves no temporary file
// and the file it was to replace is as it was.
TEST(InterruptedRender, LeavesNothingBehindAndTheOldFileUntouched) {
    TempDir dir;
    ASSERT_TRUE(formats::WriteWavFile(dir.File("long.wav"), formats::WavAudio{2, 44100, Tone(44100 * 240)}));
    dir.Write("out.wav", std::string("old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::freopen("/dev/null", "w", stderr);
        ::freopen("/dev/null", "w", stdout);
        const std::string quorvex = kPrograms + "quorvex";
        ::execl(quorvex.c_str(), "quorvex", "--render", dir.File("long.wav").c_str(),
                dir.File("out.wav").c_str(), "--chain", "denoise", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the temporary output exists: the render is under way.
    bool started = false;
    for (int tries = 0; tries < 3000 && !started; ++tries) {
        started = !Leftovers(dir.path()).empty();
        if (!started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the render never began its output";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    EXPECT_EQ(dir.Read("out.wav"), "old");
}

} // namespace
} // namespace lumisett::host
