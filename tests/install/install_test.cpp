// The installed tree: `cmake --install` into a temporary prefix gives a working quorvex whose
// plug-ins come from PREFIX/lib/lumisett and whose settings go to the user's configuration
// folder; a program directory the user may not write to keeps its settings there too, while a
// writable one keeps them beside the program. Every run has a private HOME and XDG folders.

#include "formats/wav_file.h"
#include "host/session/host_session.h"
#include "lv2/plugins/declicker_lv2.h"
#include "lv2/plugins/dehum_lv2.h"
#include "lv2/plugins/denoise_lv2.h"
#include "lv2/plugins/hilofilt_lv2.h"
#include "lv2/plugins/zeroline_lv2.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumisett::install {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

const char* const kPlugins[] = {"zeroline", "denoise", "declicker", "hilofilt", "analyzer", "dehum"};
const char* const kDisplayNames[] = {"DI-Revivad", "Ve-Vidare", "De-scratcher", "Zi-Di", "Analyzer", "Hum-Rumble"};
constexpr uid_t kNobody = 65534;

using Outcome = test::ProgramOutcome;

// Runs `words` (no shell) with exactly `environment`, its output kept in `dir` while it runs.
Outcome RunProgram(const TempDir& dir, const std::vector<std::string>& words,
                   const std::vector<std::string>& environment) {
    return test::RunProgram({words, environment, {}, dir.path()});
}

// Two seconds of a quiet two-channel tone.
void WriteTone(const std::string& path) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 2 * 44100; ++i) {
        samples.push_back(static_cast<int16_t>((i * 37) % 2000 - 1000));
        samples.push_back(static_cast<int16_t>((i * 53) % 1600 - 800));
    }
    ASSERT_TRUE(formats::WriteWavFile(path, formats::WavAudio{2, 44100, samples}));
}

// Every regular file under `root` whose name ends with `suffix`, relative to `root`.
std::vector<std::string> FilesEndingWith(const std::string& root, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().string();
        if (it->is_regular_file() && name.ends_with(suffix)) {
            found.push_back(fs::relative(it->path(), root).string());
        }
    }
    return found;
}

// Sets an environment variable for one scope and removes it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// A tree installed by `cmake --install` from this build into a prefix of its own, and a home
// folder for the user who runs it.
class InstalledTree : public testing::Test {
protected:
    InstalledTree() {
        fs::create_directories(dir_.File("home"));
        fs::create_directories(dir_.File("xdg-runtime"));
        ::chmod(dir_.File("xdg-runtime").c_str(), 0700);
        const Outcome install = RunProgram(dir_, {LUMISETT_CMAKE_COMMAND, "--install", LUMISETT_BUILD_DIR, "--prefix", Prefix()},
                                    {"PATH=/usr/bin:/bin", "HOME=" + dir_.File("home")});
        EXPECT_EQ(install.status, 0) << install.out << install.err;
    }

    std::string Prefix() const { return dir_.File("prefix"); }
    std::string ConfigFolder() const { return dir_.File("config/lumisett/"); }

    std::vector<std::string> UserEnvironment() const {
        return {"HOME=" + dir_.File("home"), "XDG_CONFIG_HOME=" + dir_.File("config"),
                "XDG_DATA_HOME=" + dir_.File("data"), "XDG_RUNTIME_DIR=" + dir_.File("xdg-runtime"),
                "PATH=/usr/bin:/bin", "LC_ALL=C"};
    }

    Outcome Quorvex(const std::vector<std::string>& args) const {
        std::vector<std::string> words{Prefix() + "/bin/quorvex"};
        words.insert(words.end(), args.begin(), args.end());
        return RunProgram(dir_, words, UserEnvironment());
    }

    TempDir dir_;
};

TEST_F(InstalledTree, HoldsTheProgramsPluginsAndDesktopFilesAndNothingOfTheBuild) {
    std::vector<std::string> expected = {
        "bin/quorvex", "bin/crescor", "bin/ulx3-decode", "bin/setup", "bin/Vexrem01",
        "lib/lumisett/ulx3.so", "lib/lumisett/quorvex.hlp",
        "share/applications/quorvex.desktop", "share/icons/hicolor/scalable/apps/quorvex.svg",
        "share/man/man1/quorvex.1"};
    for (const char* plugin : kPlugins) {
        for (const char* suffix : {".so", ".eff", ".hlp"}) {
            expected.push_back(std::string("lib/lumisett/") + plugin + suffix);
        }
    }
    // The LV2 bundle, whole, where LV2 hosts look.
    expected.push_back("lib/lv2/lumisett.lv2/manifest.ttl");
    expected.push_back("lib/lv2/lumisett.lv2/lumisett.so");
    for (const lv2::PluginSpec* spec :
         {&lv2::kZerolineSpec, &lv2::kDeclickerSpec, &lv2::kDehumSpec, &lv2::kHilofiltSpec, &lv2::kDenoiseSpec}) {
        expected.push_back(std::string("lib/lv2/lumisett.lv2/") + spec->ttlFile);
    }
    for (const std::string& file : expected) {
        EXPECT_TRUE(fs::is_regular_file(Prefix() + "/" + file)) << file;
    }
    // Tests, their plug-ins and the benchmarks stay in the build.
    EXPECT_FALSE(fs::exists(Prefix() + "/bin/quorvex_command_line_test"));
    EXPECT_EQ(FilesEndingWith(Prefix(), "_test"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Prefix() + "/lib/lumisett/recorder.so"));
    EXPECT_EQ(FilesEndingWith(Prefix() + "/bin", ".so"), std::vector<std::string>{});
    // No search path into the build tree: the installed programs run on their own.
    for (const std::string program :
         {"bin/quorvex", "bin/crescor", "bin/ulx3-decode", "lib/lv2/lumisett.lv2/lumisett.so"}) {
        const Outcome paths = RunProgram(dir_, {"/usr/bin/readelf", "-d", Prefix() + "/" + program}, {"LC_ALL=C"});
        if (paths.status == 127) {
            GTEST_SKIP() << "readelf is not installed";
        }
        EXPECT_EQ(paths.out.find(LUMISETT_BUILD_DIR), std::string::npos) << program << ":\n" << paths.out;
    }
}

TEST_F(InstalledTree, ListsThePluginsAndRendersAFileWritingNoSettings) {
    const Outcome list = Quorvex({"--list-plugins"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("plug-in directory: " + Prefix() + "/lib/lumisett/\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("settings directory: " + ConfigFolder() + "\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("plug-ins: 6\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Layer III decoder: available\n"), std::string::npos) << list.out;
    for (const char* name : kDisplayNames) {
        EXPECT_NE(list.out.find(std::string(name) + " "), std::string::npos) << name << "\n" << list.out;
    }
    EXPECT_EQ(list.out.find("could not be loaded"), std::string::npos) << list.out;

    WriteTone(dir_.File("in.wav"));
    const Outcome render = Quorvex({"--render", dir_.File("in.wav"), dir_.File("out.wav"), "--chain", "zeroline,denoise"});
    ASSERT_EQ(render.status, 0) << render.err;
    const auto out = formats::ReadWavFile(dir_.File("out.wav"));
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_EQ(out.audio.samples.size(), 2u * 2 * 44100);
    // Headless runs write no parameter file anywhere, and nothing lands in the tree.
    EXPECT_EQ(FilesEndingWith(dir_.path(), ".par"), std::vector<std::string>{});
}

TEST_F(InstalledTree, KeepsSettingsInTheConfigFolderAndReadsThemFromThere) {
    {
        ScopedVariable config("XDG_CONFIG_HOME", dir_.File("config"));
        host::HostSession session(Prefix() + "/bin/", "");
        session.Start();
        EXPECT_EQ(session.pluginDirectory(), Prefix() + "/lib/lumisett/");
        EXPECT_EQ(session.settingsDirectory(), ConfigFolder());
        ASSERT_EQ(session.registry().count(), 6);
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_TRUE(session.slots().LoadIntoSlot(slot, slot)); // their ExitEffect saves them
        }
        session.settings().bufferCount = 8;
        EXPECT_TRUE(session.SaveSettingsFile());
        session.Shutdown();
    }
    for (const char* file : {"quorvex.par", "analyzer.par", "declicker.par"}) {
        EXPECT_TRUE(fs::is_regular_file(ConfigFolder() + file)) << file;
    }
    struct stat info {};
    ASSERT_EQ(::stat(ConfigFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(FilesEndingWith(Prefix(), ".par"), std::vector<std::string>{});

    // The installed quorvex reads them there: a damaged one is named by its real path.
    dir_.Write("config/lumisett/zeroline.par", "damaged");
    const Outcome list = Quorvex({"--list-plugins"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "quorvex: " + ConfigFolder() + "zeroline.par: not a valid parameter file; defaults are used\n");
}

TEST_F(InstalledTree, DesktopEntryAndManualPageAreValid) {
    const Outcome desktop = RunProgram(dir_, {"/usr/bin/desktop-file-validate", Prefix() + "/share/applications/quorvex.desktop"},
                                {"LC_ALL=C", "PATH=/usr/bin:/bin"});
    if (desktop.status == 127) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");
    const Outcome manual = RunProgram(dir_, {"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", Prefix() + "/share/man/man1/quorvex.1"},
                               {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"});
    if (manual.status == 127) {
        GTEST_SKIP() << "groff is not installed";
    }
    EXPECT_EQ(manual.status, 0);
    EXPECT_EQ(manual.out + manual.err, "") << "groff warns about the manual page";
}

// A program directory laid out as the build leaves it (quorvex beside its plug-ins), run by a
// user who may not write there: its settings go to that user's configuration folder. When the
// user may write there, they stay beside the program.
struct AccessCase {
    const char* label;
    bool writable;
};

class ProgramDirectoryAccess : public testing::TestWithParam<AccessCase> {
protected:
    ProgramDirectoryAccess() {
        ::chmod(dir_.path().c_str(), 0755); // the other user must reach into it
        fs::create_directories(dir_.File("program"));
        for (const char* plugin : kPlugins) {
            for (const char* suffix : {".so", ".eff", ".hlp"}) {
                const std::string name = std::string(plugin) + suffix;
                dir_.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + name, "program/" + name);
                ::chmod(dir_.File("program/" + name).c_str(), 0644);
            }
        }
        fs::create_directories(dir_.File("home"));
    }

    // Whose the files are: another user when we are root, else ourselves with the program
    // directory made read-only.
    void HandOver(bool programWritable) {
        const bool root = ::geteuid() == 0;
        const uid_t user = root ? kNobody : ::geteuid();
        const gid_t group = root ? kNobody : ::getegid();
        ::chmod(dir_.File("program").c_str(), programWritable ? 0755 : 0555);
        if (root) {
            EXPECT_EQ(::chown(dir_.File("home").c_str(), user, group), 0);
            if (programWritable) {
                EXPECT_EQ(::chown(dir_.File("program").c_str(), user, group), 0);
            }
        }
    }

    // In a child process, as that user: a session of the host started in the program
    // directory. The first loads two plug-ins, changes a setting, saves and exits them; the
    // next finds the setting again. The exit status names the first check that failed (0: none).
    int RunSessionAsUser(bool first) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(10);
            }
            ::setenv("HOME", dir_.File("home").c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            host::HostSession session(dir_.File("program/"), "");
            session.Start();
            if (session.registry().count() != 6) ::_exit(11);
            if (!first) {
                ::_exit(session.settings().bufferCount == 8 ? 0 : 14);
            }
            // The registry lists the descriptor files by name: 5 is zeroline, 4 hilofilt.
            if (!session.slots().LoadIntoSlot(0, 5) || !session.slots().LoadIntoSlot(1, 4)) ::_exit(12);
            session.settings().bufferCount = 8;
            const bool saved = session.SaveSettingsFile();
            session.Shutdown();
            ::_exit(saved ? 0 : 13);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir_;
};

TEST_P(ProgramDirectoryAccess, DecidesWhereTheSettingsGo) {
    const AccessCase& c = GetParam();
    HandOver(c.writable);
    ASSERT_EQ(RunSessionAsUser(true), 0);
    const std::string settings = c.writable ? dir_.File("program/") : dir_.File("home/.config/lumisett/");
    for (const char* file : {"quorvex.par", "zeroline.par", "hilofilt.par"}) {
        EXPECT_TRUE(fs::is_regular_file(settings + file)) << settings << file;
    }
    EXPECT_EQ(FilesEndingWith(dir_.path(), ".par").size(), 3u) << "nowhere else";
    EXPECT_EQ(RunSessionAsUser(false), 0) << "the next start reads them from there";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramDirectoryAccess,
                         testing::Values(AccessCase{"NotWritable", false}, AccessCase{"Writable", true}),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace lumisett::install
