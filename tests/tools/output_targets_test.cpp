// What the programs that write files (quorvex --render, crescor, ulx3-decode) do to the file
// they are told to write and to everything around it: a regular target is replaced only when
// the output is complete and keeps its mode, a link is written through, a device or pipe is
// written directly and never replaced, the input is never overwritten, and a failure or an
// interruption leaves nothing behind.
//
// Device nodes are made inside the test's own folder (the same devices as /dev/null and
// /dev/full), so that no test ever touches the system's own nodes; making them needs root,
// as CI runs, and those cases are skipped otherwise.

#include "formats/byte_record.h"
#include "formats/crescor_encoder.h"
#include "formats/wav_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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

// ---- Streams -------------------------------------------------------------------------------

bool FlacInstalled() {
    return std::system("command -v flac >/dev/null 2>&1") == 0;
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t offset) {
    return formats::LoadLe<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

// A render into a pipe or FIFO knows its length before it starts (the source's, the chain's
// delay taken out), and its WAV header states it, as a file's does.
TEST(StreamOutputs, AWavStreamStatesTheLengthTheRenderKnows) {
    TempDir dir;
    const auto samples = Tone(30000);
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, samples}));
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    const std::string quorvex = Quote(kPrograms + "quorvex");
    struct Case {
        const char* label;
        std::string command;
    };
    const Case cases[] = {
        {"pipe", "( " + quorvex + " --render in.wav - --chain denoise | cat > caught.wav )"},
        {"FIFO", "( cat pipe > caught.wav & " + quorvex + " --render in.wav pipe; wait )"},
        {"from a pipe", "( cat in.wav | " + quorvex + " --render - - | cat > caught.wav )"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunInFolder(dir, c.command);
        ASSERT_EQ(run.exitStatus, 0) << c.label << ": " << run.errors;
        const std::string caught = dir.Read("caught.wav");
        ASSERT_EQ(caught.size(), 44 + samples.size() * 2) << c.label;
        EXPECT_EQ(LittleEndian32(caught, 40), samples.size() * 2) << c.label << ": the data size";
        EXPECT_EQ(LittleEndian32(caught, 4), 36 + samples.size() * 2) << c.label << ": the RIFF size";
        if (std::string(c.label) != "pipe") {
            EXPECT_EQ(formats::ReadWavFile(dir.File("caught.wav")).audio.samples, samples) << c.label;
        }
    }
}

// A FLAC stream ends with its last frame: the header's completion, which only a file can take
// at its start, is not appended to it, so a decoder reads it whole.
TEST(StreamOutputs, AFlacStreamDecodesWhole) {
    if (!FlacInstalled()) {
        GTEST_SKIP() << "flac is not installed";
    }
    TempDir dir;
    const auto samples = Tone(30000);
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, samples}));
    ASSERT_EQ(::mkfifo(dir.File("pipe.flac").c_str(), 0644), 0);
    fs::create_symlink("/proc/self/fd/1", dir.File("stdout.flac"));
    const std::string quorvex = Quote(kPrograms + "quorvex");
    const std::string flac = "flac --silent --decode --force --output-name=back.wav -";
    struct Case {
        const char* label;
        std::string command;
    };
    const Case cases[] = {
        {"standard output", "( { " + quorvex + " --render in.wav stdout.flac; echo $? > quorvex.status; } | " + flac +
                                "; echo $? > flac.status )"},
        {"FIFO", "( cat pipe.flac | " + flac + " & " + quorvex +
                     " --render in.wav pipe.flac; echo $? > quorvex.status; wait $!; echo $? > flac.status )"},
    };
    for (const Case& c : cases) {
        fs::remove(dir.File("back.wav"));
        const RunResult run = RunInFolder(dir, c.command);
        EXPECT_EQ(dir.Read("quorvex.status"), "0\n") << c.label << ": " << run.errors;
        EXPECT_EQ(dir.Read("flac.status"), "0\n") << c.label << ": " << run.errors;
        const formats::WavReadResult back = formats::ReadWavFile(dir.File("back.wav"));
        ASSERT_TRUE(back.ok()) << c.label << ": " << back.error;
        EXPECT_EQ(back.audio.samples, samples) << c.label;
    }
}

// A Crescor file's header is completed when the audio has ended, which a pipe cannot take: the
// render refuses it before it reads or writes anything.
TEST(StreamOutputs, ACrescorFileIsRefusedForAPipe) {
    TempDir dir;
    ASSERT_TRUE(formats::WriteWavFile(dir.File("in.wav"), formats::WavAudio{2, 44100, Tone(3000)}));
    ASSERT_EQ(::mkfifo(dir.File("pipe.cq").c_str(), 0644), 0);
    fs::create_symlink("/proc/self/fd/1", dir.File("stdout.cq"));
    const std::string quorvex = Quote(kPrograms + "quorvex");
    struct Case {
        const char* label;
        std::string command;
    };
    const Case cases[] = {
        // The reader is released afterwards, whatever the render did.
        {"FIFO", "( cat pipe.cq > caught.bin & " + quorvex + " --render in.wav pipe.cq; echo $? > quorvex.status; "
                 ": > pipe.cq; wait )"},
        {"standard output", "( " + quorvex + " --render in.wav stdout.cq > caught.bin; echo $? > quorvex.status )"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunInFolder(dir, c.command);
        EXPECT_EQ(dir.Read("quorvex.status"), "1\n") << c.label << ": " << run.errors;
        EXPECT_NE(run.errors.find("cannot write a Crescor file to a pipe or device"), std::string::npos)
            << c.label << ": " << run.errors;
        EXPECT_EQ(dir.Read("caught.bin"), "") << c.label;
    }
}

// ---- Long outputs ------------------------------------------------------------------------

// A 16-bit stereo WAV file of `pairs`, written a piece at a time.
void WriteLongWav(const std::string& path, int64_t pairs) {
    const auto dataBytes = static_cast<std::uint32_t>(pairs * 4);
    std::vector<std::uint8_t> header = *formats::WavFileBytes(formats::WavAudio{2, 44100, {}});
    formats::StoreLe<std::uint32_t>(header.data() + 4, 36 + dataBytes);
    formats::StoreLe<std::uint32_t>(header.data() + 40, dataBytes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file), header.size());
    const std::vector<int16_t> piece = Tone(44100);
    for (int64_t done = 0; done < pairs; done += 44100) {
        const auto size = static_cast<std::size_t>(std::min<int64_t>(44100, pairs - done));
        ASSERT_EQ(std::fwrite(piece.data(), 4, size, file), size);
    }
    ASSERT_EQ(std::fclose(file), 0);
}

// Runs a program to its end with its output discarded; its peak resident memory in KiB, or -1
// when it did not exit with 0.
long PeakKilobytes(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage use{};
    if (::wait4(child, &status, 0, &use) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return use.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// Writing a Crescor file, and converting one back, holds a few blocks at a time: five
// minutes take no more memory than half a minute (a whole-file encoder would need 53 MB more
// for the samples alone).
TEST(LongOutputs, ConvertingTakesTheSameMemoryWhateverTheLength) {
    if (kUnderSanitizer) {
        GTEST_SKIP() << "a sanitizer's own memory grows with what the program allocates and frees";
    }
    TempDir dir;
    WriteLongWav(dir.File("short.wav"), 44100 * 30);
    WriteLongWav(dir.File("long.wav"), 44100 * 60 * 5);
    const std::string quorvex = kPrograms + "quorvex";
    const std::string crescor = kPrograms + "crescor";
    struct Case {
        const char* label;
        std::function<std::vector<std::string>(const std::string& length)> words;
    };
    const Case cases[] = {
        {"quorvex --render to .cq",
         [&](const std::string& length) {
             return std::vector<std::string>{quorvex, "--render", dir.File(length + ".wav"), dir.File(length + ".cq")};
         }},
        {"crescor encode",
         [&](const std::string& length) {
             return std::vector<std::string>{crescor, "encode", dir.File(length + ".wav"), dir.File(length + "2.cq")};
         }},
        {"crescor decode",
         [&](const std::string& length) {
             return std::vector<std::string>{crescor, "decode", dir.File(length + "2.cq"), dir.File(length + "2.wav")};
         }},
    };
    constexpr long kMostGrowthKilobytes = 16 * 1024;
    for (const Case& c : cases) {
        const long shortPeak = PeakKilobytes(c.words("short"));
        const long longPeak = PeakKilobytes(c.words("long"));
        ASSERT_GT(shortPeak, 0) << c.label << " failed on the short file";
        ASSERT_GT(longPeak, 0) << c.label << " failed on the long file";
        EXPECT_LT(longPeak - shortPeak, kMostGrowthKilobytes)
            << c.label << ": " << shortPeak << " KiB for half a minute, " << longPeak << " KiB for five";
        EXPECT_TRUE(Leftovers(dir.path()).empty()) << c.label;
    }
    EXPECT_EQ(formats::ReadWavFile(dir.File("long2.wav")).audio.samples.size(), std::size_t{44100} * 60 * 5 * 2);
}

// Runs a program with its address space limited to `bytes` and its output discarded; its exit
// status, or 128 + the signal that ended it.
int RunWithAddressSpace(const std::vector<std::string>& words, rlim_t bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Memory running out at any point of a run, from the program's start to its last write: the
// address space is limited ever more loosely, from where the program cannot even be loaded
// (status 127) to where it succeeds again and again. Whatever the point, no temporary file is
// left and the file the output was to replace is as it was, unless the run succeeded.
TEST(OutOfMemory, AtAnyPointLeavesNothingBehind) {
    if (kUnderSanitizer) {
        GTEST_SKIP() << "a sanitizer reserves address space of its own";
    }
    TempDir dir;
    WriteLongWav(dir.File("in.wav"), 44100 * 10);
    struct Case {
        const char* label;
        std::vector<std::string> words;
        // Qt's libraries allocate while they are loaded, before any code of ours runs, and
        // abort when that fails: then nothing has been touched yet.
        bool mayAbortBeforeMain;
    };
    const Case cases[] = {
        {"quorvex --render", {kPrograms + "quorvex", "--render", dir.File("in.wav"), dir.File("out.cq")}, true},
        {"crescor encode", {kPrograms + "crescor", "encode", dir.File("in.wav"), dir.File("out.cq")}, false},
    };
    constexpr rlim_t kStep = 256 * 1024;
    constexpr int kSuccessesToEnd = 8;
    for (const Case& c : cases) {
        // Coarse steps to where the program loads, then fine ones from a little below it.
        rlim_t limit = 8 << 20;
        while (limit < (rlim_t{2} << 30) && RunWithAddressSpace(c.words, limit) == 127) {
            limit += 4 << 20;
        }
        limit -= 4 << 20;
        int failures = 0;
        for (int successes = 0; successes < kSuccessesToEnd && limit < (rlim_t{2} << 30); limit += kStep) {
            dir.Write("out.cq", std::string("old"));
            const int status = RunWithAddressSpace(c.words, limit);
            successes = status == 0 ? successes + 1 : 0;
            failures += status != 0 && status != 127 ? 1 : 0;
            ASSERT_TRUE(Leftovers(dir.path()).empty()) << c.label << " at " << limit << " bytes: status " << status;
            if (!c.mayAbortBeforeMain) {
                ASSERT_LT(status, 128) << c.label << " at " << limit << " bytes: ended by a signal";
            }
            if (status != 0) {
                ASSERT_EQ(dir.Read("out.cq"), "old") << c.label << " at " << limit << " bytes: status " << status;
            } else {
                ASSERT_GT(dir.Read("out.cq").size(), formats::kCrescorHeaderSize) << c.label << " at " << limit;
            }
        }
        EXPECT_GT(failures, 0) << c.label << ": memory never ran out once the program had loaded";
    }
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
