// The uninstall launcher: its logic with a stand-in "setup" script and no real waiting, and the
// real programs end to end ("setup 1 --yes", then "Vexrem01 --yes").

#include "setup/core/install_list.h"
#include "setup/core/registry_store.h"
#include "setup/core/setup_texts.h"
#include "setup/launcher/uninstall_launcher.h"
#include "tests/setup/setup_sandbox.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumisett::setup {
namespace {

using test::Difference;
using test::SetupSandbox;

using Outcome = test::ProgramOutcome;

// Runs `program` with `arguments` in the sandbox's environment and waits for it to end.
// `display`: whether the program may see a display platform (the offscreen one of the tests).
// Its output is kept in `captureFolder` while it runs (the sandbox's root when empty).
Outcome RunProgram(const SetupSandbox& sandbox, const std::string& program, const std::vector<std::string>& arguments,
                   bool display = true, const std::string& captureFolder = {}) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> inherited = {"PATH", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS"};
    if (display) {
        inherited.push_back("QT_QPA_PLATFORM");
    }
    std::vector<std::string> environment = sandbox.Environment();
    for (std::string& variable : test::InheritedVariables(inherited)) {
        environment.push_back(std::move(variable));
    }
    return test::RunProgram({words, environment, {}, captureFolder.empty() ? sandbox.Path("") : captureFolder});
}

// The program an entry's Exec line starts: its first word, quoted or not.
std::string ExecProgram(const std::string& entry) {
    const std::size_t line = entry.find("\nExec=");
    if (line == std::string::npos) {
        return {};
    }
    const std::size_t start = line + 6;
    if (entry[start] == '"') {
        return entry.substr(start + 1, entry.find('"', start + 1) - start - 1);
    }
    return entry.substr(start, entry.find_first_of(" \n", start) - start);
}

class LauncherTest : public ::testing::Test {
protected:
    // An installation the registry points at: "opt/Lumisett 2.0" made under the existing "opt",
    // with a "setup" script that answers `byte` (or nothing when negative) and, having
    // succeeded, removes the install list as the real one does; and the launcher
    // "bin/Vexrem01", which the install list names when `launcherCopied`.
    void Installed(int byte, bool launcherCopied = true) {
        sandbox_.MakeFolder("opt/Lumisett 2.0");
        std::string script = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../arguments\"\n";
        if (byte == 1) {
            script += "rm \"$(dirname \"$0\")/installed-files.txt\"\n";
        }
        if (byte >= 0) {
            script += "printf '\\" + std::to_string(byte) + "' > \"$(dirname \"$0\")/\"'$$$66352.tmp'\n";
        }
        sandbox_.WriteFile("opt/Lumisett 2.0/setup", script, 0755);
        sandbox_.WriteFile("bin/Vexrem01", "launcher", 0755);
        RegistryStore registry(sandbox_.Path("reg"));
        ASSERT_TRUE(registry.WriteString(kHostKey, kDefaultValue, sandbox_.defaultInstallFolder() + "/quorvex"));
        ASSERT_TRUE(registry.WriteNumber(kHostKey, kPathLevelsValue, CountSlashes(sandbox_.installRoot()) + 1));
        ASSERT_TRUE(registry.WriteString(kUninstallKey, kUninstallStringValue, sandbox_.Path("bin/Vexrem01")));
        const InstallList list{{"setup"}, launcherCopied ? sandbox_.Path("bin/Vexrem01") : std::string()};
        ASSERT_TRUE(WriteInstallList(sandbox_.defaultInstallFolder(), list));
    }

    static std::uint32_t CountSlashes(const std::string& path) {
        return static_cast<std::uint32_t>(std::count(path.begin(), path.end(), '/'));
    }

    LauncherOutcome Launch(bool unattended = false, std::function<bool()> setupRunning = {}) {
        LauncherActions actions;
        actions.setupRunning = std::move(setupRunning);
        actions.sleep = [this](int milliseconds) { sleeps_.push_back(milliseconds); };
        actions.start = [this](const std::string& program, const std::vector<std::string>& arguments) {
            return RunProgram(sandbox_, program, arguments).status == 0;
        };
        actions.showMessage = [this](std::string_view caption, std::string_view text) {
            messages_.push_back(std::string(caption) + "|" + std::string(text));
        };
        return RunUninstallLauncher(sandbox_.Path("reg"), unattended, actions);
    }

    SetupSandbox sandbox_;
    std::vector<int> sleeps_;
    std::vector<std::string> messages_;
};

TEST_F(LauncherTest, SuccessfulUninstallRemovesSetupAndTheFolderInstallationMade) {
    Installed(1);
    EXPECT_EQ(Launch(), LauncherOutcome::Removed);
    EXPECT_EQ(sandbox_.ReadFile("opt/arguments"), "2\n");
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0"));
    EXPECT_TRUE(sandbox_.Exists("opt"));
    EXPECT_EQ(sleeps_, (std::vector<int>{5000, 500}));
    EXPECT_TRUE(messages_.empty());
}

// After a successful uninstall the launcher removes itself last, when the installation put
// it there; one the installation found there (setup run from the bin folder of an installed
// tree) belongs to that tree and stays, as it does whenever the uninstall did not succeed.
TEST_F(LauncherTest, RemovesItselfOnlyAfterASuccessfulUninstallOfTheInstallationThatCopiedIt) {
    const struct {
        int answer;
        bool launcherCopied;
        LauncherOutcome outcome;
        bool launcherStays;
    } cases[] = {
        {1, true, LauncherOutcome::Removed, false},
        {1, false, LauncherOutcome::Removed, true},
        {0, true, LauncherOutcome::NotUninstalled, true},
        {-1, true, LauncherOutcome::NoAnswer, true},
    };
    for (const auto& c : cases) {
        Installed(c.answer, c.launcherCopied);
        EXPECT_EQ(Launch(false, [] { return false; }), c.outcome) << c.answer;
        EXPECT_EQ(sandbox_.Exists("bin/Vexrem01"), c.launcherStays) << c.answer << " " << c.launcherCopied;
        std::filesystem::remove_all(sandbox_.Path("opt/Lumisett 2.0"));
    }
}

TEST_F(LauncherTest, UnattendedLauncherStartsSetupUnattended) {
    Installed(1);
    EXPECT_EQ(Launch(true), LauncherOutcome::Removed);
    EXPECT_EQ(sandbox_.ReadFile("opt/arguments"), "2 --yes\n");
}

TEST_F(LauncherTest, FolderWithUserFilesStaysButSetupGoes) {
    Installed(1);
    sandbox_.WriteFile("opt/Lumisett 2.0/mine.wav", "keep");
    EXPECT_EQ(Launch(), LauncherOutcome::Removed);
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0/setup"));
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/mine.wav"));
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0/$$$66352.tmp"));
}

TEST_F(LauncherTest, DeclinedUninstallDeletesOnlyTheHandshakeFile) {
    Installed(0);
    EXPECT_EQ(Launch(), LauncherOutcome::NotUninstalled);
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/setup"));
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0/$$$66352.tmp"));
}

TEST_F(LauncherTest, AnAnswerLeftFromAnEarlierRunIsNotTaken) {
    Installed(0);
    sandbox_.WriteFile("opt/Lumisett 2.0/$$$66352.tmp", std::string(1, '\1'));
    EXPECT_EQ(Launch(), LauncherOutcome::NotUninstalled);
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/setup"));
}

TEST_F(LauncherTest, GivesUpAfterSixtyTwoAttemptsWithoutAnAnswer) {
    Installed(-1);
    EXPECT_EQ(Launch(), LauncherOutcome::NoAnswer);
    std::vector<int> expected{5000};
    expected.insert(expected.end(), 61, 1000);
    EXPECT_EQ(sleeps_, expected);
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/setup"));
}

TEST_F(LauncherTest, StopsWaitingOnceSetupHasEndedWithoutAnAnswer) {
    Installed(-1);
    EXPECT_EQ(Launch(false, [] { return false; }), LauncherOutcome::NoAnswer);
    EXPECT_EQ(sleeps_, (std::vector<int>{5000}));
}

TEST_F(LauncherTest, NotInstalledShowsItsMessageAndDoesNothingElse) {
    const auto before = sandbox_.Snapshot();
    EXPECT_EQ(Launch(), LauncherOutcome::NotInstalled);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], std::string(kInformationCaption) + "|" + kLauncherAloneText);
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

// The registry still names the installation: a setup missing from its folder (or one that
// cannot be started) is said to be the trouble, with the folder, and nothing is removed.
TEST_F(LauncherTest, SetupThatCannotBeStartedIsNamedWithTheInstallFolder) {
    for (const bool missing : {true, false}) {
        Installed(1);
        if (missing) {
            std::remove(sandbox_.Path("opt/Lumisett 2.0/setup").c_str());
        } else {
            ::chmod(sandbox_.Path("opt/Lumisett 2.0/setup").c_str(), 0644);
        }
        messages_.clear();
        const auto before = sandbox_.Snapshot();
        EXPECT_EQ(Launch(), LauncherOutcome::SetupMissing);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], std::string(kErrorCaption) + "|" +
                                    SetupUnavailableText(sandbox_.defaultInstallFolder(), missing));
        EXPECT_NE(messages_[0].find(missing ? "setup is missing from the install folder"
                                            : "setup cannot be started in the install folder"),
                  std::string::npos);
        EXPECT_TRUE(sleeps_.empty());
        EXPECT_EQ(sandbox_.Snapshot(), before);
    }
}

// ---- The real programs ------------------------------------------------------------------------

const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

class SetupProgramTest : public ::testing::Test {
protected:
    SetupSandbox sandbox_;
};

TEST_F(SetupProgramTest, WithoutAModeSetupDoesNothing) {
    const auto before = sandbox_.Snapshot();
    const auto programDirBefore = std::distance(std::filesystem::directory_iterator(kProgramDir), {});
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"0"}, {"abc"}, {"0", "--yes"}}) {
        const Outcome outcome = RunProgram(sandbox_, kProgramDir + "setup", arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out + outcome.err, "");
    }
    EXPECT_EQ(sandbox_.Snapshot(), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kProgramDir), {}), programDirBefore);
}

TEST_F(SetupProgramTest, CommandLineMistakesAreUsageErrors) {
    const auto before = sandbox_.Snapshot();
    // An install folder must be named in full: neither empty nor relative to where setup runs.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"1", "--bogus"}, {"1", "--yes", "--path"}, {"2", "--yes", "--no-menu"}, {"1", "--path=/x"},
             {"1", "--yes", "--path", ""}, {"1", "--yes", "--path="}, {"1", "--yes", "--path", "relative/folder"}}) {
        const Outcome outcome = RunProgram(sandbox_, kProgramDir + "setup", arguments);
        EXPECT_EQ(outcome.status, 2) << arguments.back();
        EXPECT_NE(outcome.err.find("Usage: setup"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

TEST_F(SetupProgramTest, WithoutADisplayOnlyTheUnattendedFlowsRun) {
    const auto before = sandbox_.Snapshot();
    for (const char* mode : {"1", "2"}) {
        const Outcome outcome = RunProgram(sandbox_, kProgramDir + "setup", {mode}, false);
        EXPECT_EQ(outcome.status, 2) << mode;
        EXPECT_NE(outcome.err.find("setup: no display; use --yes"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

TEST_F(SetupProgramTest, InvalidPathFailsUnattended) {
    const Outcome outcome = RunProgram(sandbox_, kProgramDir + "setup", {"1", "--yes", "--path", "/ab"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("Error: You entered an invalid Installation Path !"), std::string::npos)
        << outcome.err;
}

// Root may write any folder, so setup runs as another user here.
TEST_F(SetupProgramTest, AFolderThatCannotBeWrittenIsSaidToBeNotWritable) {
    sandbox_.MakeFolder("locked");
    sandbox_.MakeFolder("output");
    ::chmod(sandbox_.Path("locked").c_str(), 0555);
    ::chmod(sandbox_.Path("output").c_str(), 0777);
    const std::string locked = sandbox_.Path("locked");
    const auto before = sandbox_.Snapshot();
    const int status = sandbox_.RunAsOtherUser([&] {
        const Outcome outcome =
            RunProgram(sandbox_, kProgramDir + "setup", {"1", "--yes", "--path", locked}, true, sandbox_.Path("output/"));
        if (outcome.status != 1) {
            return 1;
        }
        return outcome.err.find("Error: The folder " + locked + " is not writable !") == std::string::npos ? 2 : 0;
    });
    EXPECT_EQ(status, 0) << "1 not exit status 1, 2 no message that the folder is not writable";
    EXPECT_EQ(sandbox_.Snapshot(), before);
    ::chmod(sandbox_.Path("locked").c_str(), 0755);
}

TEST_F(SetupProgramTest, UnattendedInstallAndLauncherUninstallLeaveNothingBehind) {
    const auto before = sandbox_.Snapshot();
    const Outcome installed = RunProgram(sandbox_, kProgramDir + "setup", {"1", "--yes", "--no-desktop"});
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_NE(installed.out.find("Success: Lumisett 2.1 has successfully been installed."), std::string::npos)
        << installed.out;
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/quorvex"));
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/demo.wav"));
    EXPECT_TRUE(sandbox_.Exists("home/.local/share/applications/Lumisett 2.0/Orvane.desktop"));
    EXPECT_FALSE(sandbox_.Exists("home/Desktop/Orvane.desktop"));
    ASSERT_TRUE(sandbox_.Exists("bin/Vexrem01"));

    // The menu's "Orvane" starts the installed host, which finds its plug-ins beside it.
    const std::string program = ExecProgram(sandbox_.ReadFile("home/.local/share/applications/Lumisett 2.0/Orvane.desktop"));
    EXPECT_EQ(program, sandbox_.Path("opt/Lumisett 2.0/quorvex"));
    const Outcome started = RunProgram(sandbox_, program, {"--list-plugins"});
    EXPECT_EQ(started.status, 0) << started.err;
    for (const char* name : {"DI-Revivad", "Ve-Vidare", "De-scratcher", "Zi-Di", "Analyzer"}) {
        EXPECT_NE(started.out.find(name), std::string::npos) << started.out;
    }

    // The launcher waits five and a half seconds for setup's answer, as it does for users.
    const Outcome removed = RunProgram(sandbox_, sandbox_.Path("bin/Vexrem01"), {"--yes"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(removed.out.find("Success: Lumisett 2.1 has successfully been uninstalled."), std::string::npos)
        << removed.out;
    const auto after = sandbox_.Snapshot();
    EXPECT_EQ(after, before) << Difference(before, after) << "the launcher removes itself last";
}

// Installed into a folder of the user's, the suite goes and the user's files stay, whatever
// their names end with.
TEST_F(SetupProgramTest, UninstallFromAFolderOfTheUsersKeepsItsFiles) {
    sandbox_.MakeFolder("mine");
    for (const char* name : {"libmine.so", "project.par", "manual.hlp", "effect.eff"}) {
        sandbox_.WriteFile(std::string("mine/") + name, "the user's");
    }
    const auto before = sandbox_.Snapshot();
    const Outcome installed = RunProgram(sandbox_, kProgramDir + "setup", {"1", "--yes", "--path", sandbox_.Path("mine")});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const Outcome removed = RunProgram(sandbox_, sandbox_.Path("bin/Vexrem01"), {"--yes"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    const auto after = sandbox_.Snapshot();
    EXPECT_EQ(after, before) << Difference(before, after);
}

TEST_F(SetupProgramTest, UnattendedUninstallWhenNotInstalledAnswersNo) {
    // setup runs from a copy, so that its handshake file lands in the sandbox.
    sandbox_.MakeFolder("copy");
    std::filesystem::copy_file(kProgramDir + "setup", sandbox_.Path("copy/setup"));
    const Outcome outcome = RunProgram(sandbox_, sandbox_.Path("copy/setup"), {"2", "--yes"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("Error: Lumisett 2.1 is NOT installed on this computer !"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(sandbox_.ReadFile("copy/$$$66352.tmp"), std::string(1, '\0'));
}

TEST_F(SetupProgramTest, LauncherWithoutAnInstallationSaysSo) {
    const auto before = sandbox_.Snapshot();
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"--yes"}}) {
        const Outcome outcome = RunProgram(sandbox_, kProgramDir + "Vexrem01", arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("you may savely delete this program."), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

} // namespace
} // namespace lumisett::setup
