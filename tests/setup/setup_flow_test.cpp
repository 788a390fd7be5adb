// The install and uninstall flows driven in-process through a scripted dialog stand-in: the
// folders they make and remove, the registry, the entries, the rollback of every failing step
// and the checks that stop a flow before it changes anything.

#include "setup/core/file_ops.h"
#include "setup/core/install_list.h"
#include "setup/core/install_manifest.h"
#include "setup/core/path_rule.h"
#include "setup/core/registry_store.h"
#include "setup/core/setup_flow.h"
#include "setup/core/setup_texts.h"
#include "tests/setup/setup_sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <sys/stat.h>

namespace lumisett::setup {
namespace {

using test::Difference;
using test::SetupSandbox;

// One message as the session showed it; they are kept in order.
struct Shown {
    std::string caption;
    std::string text;
    MessageIcon icon;
};

// Answers the dialogs as a test scripts them and records what they were shown.
class ScriptedUi : public SetupUi {
public:
    // Answer to whether an installed suite is uninstalled first.
    bool uninstallPrevious = true;
    // AskToContinue picks one of these two by whether the flow is uninstalling.
    bool continueInstall = true;
    bool continueUninstall = true;
    // Answer of the licence dialog.
    bool acceptLicence = true;
    // What the path dialog's "Install" is pressed with, in turn; "Cancel" once they run out.
    std::deque<PathChoice> paths;

    // Everything the session showed, oldest first; last() reads the newest.
    std::vector<Shown> messages;
    std::vector<std::string> licenceLines;
    // How often each kind of question was asked, so a test can prove a check stopped the flow
    // before any question.
    int yesNoQuestions = 0;
    int continueQuestions = 0;
    // What the session offered when the path dialog opened, such as the default folder.
    PathChoice firstOffered;

    void ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) override {
        messages.push_back({std::string(caption), std::string(text), icon});
    }
    bool AskYesNo(std::string_view, std::string_view) override {
        ++yesNoQuestions;
        return uninstallPrevious;
    }
    bool AskToContinue(std::string_view, bool uninstalling) override {
        ++continueQuestions;
        return uninstalling ? continueUninstall : continueInstall;
    }
    bool AcceptLicence(const std::vector<std::string>& lines) override {
        licenceLines = lines;
        return acceptLicence;
    }
    // Offers the scripted paths to the session's accept callback one at a time; a refused path is
    // dropped and the next one tried, as a dialog that stays open would allow, and an empty queue
    // counts as Cancel and gives false.
    bool ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) override {
        firstOffered = choice;
        while (!paths.empty()) {
            const PathChoice next = paths.front();
            paths.pop_front();
            if (accept(next)) {
                return true;
            }
        }
        return false;
    }
    // All steps run in this thread before this returns, so the test sees a finished install; only
    // the Succeeded end counts as success.
    bool RunProgress(StepSequence& steps) override { return steps.RunToEnd() == StepSequence::State::Succeeded; }

    // Needs at least one message shown.
    const Shown& last() const { return messages.back(); }
};

// Each test gets its own sandbox; ui_ is replaced before each session, so answers and records
// never carry over from an earlier run.
class SetupFlowTest : public ::testing::Test {
protected:
    // Installs into `folder` with the boxes as given; the dialog's answers otherwise yes.
    bool Install(const std::string& folder, bool startMenu = true, bool desktop = true) {
        ui_ = ScriptedUi();
        // The only scripted path: if the session refuses it, the queue is empty and the dialog
        // ends as Cancel.
        ui_.paths.push_back({folder, startMenu, desktop});
        SetupSession session(sandbox_.Folders(), ui_);
        const bool installed = session.Install();
        // pathLevels is read after Install, however it ended.
        levels_ = session.pathLevels();
        return installed;
    }

    // The uninstall flow, then what the launcher does after it succeeded.
    int UninstallAsTheLauncherWould() {
        ui_ = ScriptedUi();
        const auto folders = sandbox_.Folders();
        // The location is read before the session runs, while the registry still names it; the
        // uninstall itself deletes those keys.
        const InstalledLocation location = FindInstalledLocation(folders.registryRoot);
        SetupSession session(folders, ui_);
        session.Uninstall();
        // Result code 2 is a finished uninstall; only then does the launcher's cleanup run, with
        // the location found beforehand.
        if (session.resultCode() == 2) {
            RemoveWhatTheUninstallLeft(location);
        }
        return session.resultCode();
    }

    // A new store on each call, so it reads the file as it is now.
    RegistryStore Registry() const { return RegistryStore(sandbox_.Path("reg")); }

    SetupSandbox sandbox_;
    ScriptedUi ui_;
    int levels_ = 0;
};

int LevelsOf(const std::string& existingFolder) {
    // The path rule's count for a folder that existed: its separators plus one.
    return CountSeparators(existingFolder) + 1;
}

TEST_F(SetupFlowTest, NewFolderUnderAnExistingOneIsTheOnlyFolderMadeAndRemoved) {
    // The whole sandbox before install; install and uninstall must bring it back exactly.
    const auto before = sandbox_.Snapshot();
    const std::string folder = sandbox_.defaultInstallFolder();

    ASSERT_TRUE(Install(folder));
    // The path dialog first offers the default folder.
    EXPECT_EQ(ui_.firstOffered.folder, folder);
    EXPECT_EQ(ui_.last().caption, kSuccessCaption);
    EXPECT_EQ(ui_.last().text, kInstalledText);
    // The install folder was new, so the levels are those of its existing parent.
    EXPECT_EQ(levels_, LevelsOf(sandbox_.installRoot()));

    for (const ProgramFile& file : ProgramFiles()) {
        // Required files must be there; among the optional ones only quorvex.par is expected.
        const bool expected = !file.optional || std::string(file.name) == "quorvex.par";
        EXPECT_EQ(sandbox_.Exists("opt/Lumisett 2.0/" + std::string(file.name)), expected) << file.name;
    }
    struct stat info {};
    ASSERT_EQ(::stat((folder + "/quorvex").c_str(), &info), 0);
    // The program is installed 0755 and the help file 0644.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((folder + "/quorvex.hlp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The launcher lands in the bin folder with its contents unchanged.
    EXPECT_EQ(sandbox_.ReadFile("bin/Vexrem01"), "launcher");

    const RegistryStore registry = Registry();
    EXPECT_EQ(registry.ReadString(kHostKey, kDefaultValue), folder + "/quorvex");
    EXPECT_EQ(registry.ReadNumber(kHostKey, kPathLevelsValue), static_cast<std::uint32_t>(levels_));
    // 210 is the version this setup writes; the tests below treat 211 as newer.
    EXPECT_EQ(registry.ReadNumber(kHostKey, kVersionValue), 210u);
    EXPECT_EQ(registry.ReadString(kUninstallKey, kDisplayNameValue), "Lumisett 2.1");
    // The uninstall value points at the installed launcher.
    EXPECT_EQ(registry.ReadString(kUninstallKey, kUninstallStringValue), sandbox_.Path("bin/Vexrem01"));

    for (const Shortcut& shortcut : MenuShortcuts()) {
        EXPECT_TRUE(sandbox_.Exists("home/.local/share/applications/Lumisett 2.0/" +
                                    std::string(shortcut.linkName) + ".desktop"))
            << shortcut.linkName;
    }
    EXPECT_TRUE(sandbox_.Exists("home/Desktop/Orvane.desktop"));

    EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
    EXPECT_EQ(ui_.last().text, kUninstalledText);
    const auto after = sandbox_.Snapshot();
    // Install folder, launcher, entries and registry file are all gone again.
    EXPECT_EQ(after, before) << Difference(before, after);
}

TEST_F(SetupFlowTest, ExistingDeepFolderKeepsItsFoldersAndFilesTheUserAdded) {
    // An existing folder three levels down, holding a file of the user's.
    sandbox_.MakeFolder("deep/a/b");
    sandbox_.WriteFile("deep/a/b/notes.txt", "mine");
    const std::string folder = sandbox_.Path("deep/a/b");
    const auto before = sandbox_.Snapshot();

    ASSERT_TRUE(Install(folder));
    // The folder existed, so its own separators plus one count.
    EXPECT_EQ(levels_, LevelsOf(folder));

    EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
    const auto after = sandbox_.Snapshot();
    // The uninstall takes its own files and leaves deep, a, b and notes.txt.
    EXPECT_EQ(after, before) << Difference(before, after);
}

// A folder of the user's holding files of the kinds the suite has: the uninstall takes away
// what the install put there and the parameter files the suite wrote while in use, by name,
// and nothing else. An installation made before setup kept a list is removed by the names of
// the files this setup installs.
TEST_F(SetupFlowTest, UninstallRemovesOnlyWhatTheInstallPutThere) {
    // Both passes share the sandbox; the first ends equal to its own snapshot, so the second
    // starts from a clean state.
    for (const bool listKept : {true, false}) {
        const std::string folder = listKept ? "mine" : "older";
        sandbox_.MakeFolder(folder);
        // Names with the suite's extensions that it never installs.
        for (const char* name : {"libmine.so", "project.par", "manual.hlp", "effect.eff"}) {
            sandbox_.WriteFile(folder + "/" + name, "the user's");
        }
        const auto before = sandbox_.Snapshot();

        ASSERT_TRUE(Install(sandbox_.Path(folder)));
        ASSERT_TRUE(sandbox_.Exists(folder + "/" + kInstallListFile));
        if (!listKept) {
            // Without the list, the uninstall goes by the names of the files this setup installs.
            std::remove(sandbox_.Path(folder + "/" + kInstallListFile).c_str());
        }
        // A parameter file written after install, as a plug-in would; the uninstall removes it by
        // name.
        sandbox_.WriteFile(folder + "/zeroline.par", "saved by the plug-in");

        EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
        auto after = sandbox_.Snapshot();
        if (!listKept) {
            after.erase("bin/Vexrem01"); // nothing says that installation put the launcher there
        }
        EXPECT_EQ(after, before) << folder << "\n" << Difference(before, after);
    }
}

// A damaged list names nothing outside the install folder: no path, no "..".
TEST_F(SetupFlowTest, AListNamingFilesOutsideTheInstallFolderRemovesNoneOfThem) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    sandbox_.WriteFile("opt/outside", "the user's");
    sandbox_.MakeFolder("opt/Lumisett 2.0/sub");
    sandbox_.WriteFile("opt/Lumisett 2.0/sub/inner", "the user's");
    const std::string list = "opt/Lumisett 2.0/" + std::string(kInstallListFile);
    // Appends four bad names to the real list: a parent reference, a name in a subfolder, a bare
    // ".." and an absolute path.
    sandbox_.WriteFile(list, sandbox_.ReadFile(list) + "../outside\nsub/inner\n..\n" + sandbox_.Path("opt/outside") + "\n");

    EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
    // None of the appended names is removed, while the list's genuine entries still are.
    EXPECT_TRUE(sandbox_.Exists("opt/outside"));
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/sub/inner"));
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0/quorvex"));
}

TEST_F(SetupFlowTest, AFolderHoldingUserFilesStaysAfterUninstall) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    sandbox_.WriteFile("opt/Lumisett 2.0/recording.wav", "mine");
    sandbox_.WriteFile("opt/Lumisett 2.0/extra.so", "a plug-in of another maker");

    EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
    // Files the install did not put there stay, and the folder with them; the installed setup
    // program is gone.
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/recording.wav"));
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/extra.so"));
    EXPECT_FALSE(sandbox_.Exists("opt/Lumisett 2.0/setup"));
}

TEST_F(SetupFlowTest, BothBoxesOffSkipTheEntriesButNotTheRegistry) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder(), false, false));
    // With both boxes off there is no menu folder and no desktop entry, but both registry keys are
    // written.
    EXPECT_FALSE(sandbox_.Exists("home/.local/share/applications/Lumisett 2.0"));
    EXPECT_FALSE(sandbox_.Exists("home/Desktop/Orvane.desktop"));
    EXPECT_TRUE(Registry().KeyExists(kHostKey));
    EXPECT_TRUE(Registry().KeyExists(kUninstallKey));
}

TEST_F(SetupFlowTest, InvalidPathIsRefusedAndTheDialogStaysOpen) {
    ui_ = ScriptedUi();
    // Two refused paths, then a valid one: the dialog keeps going after each refusal.
    ui_.paths = {{"relative/folder", true, true},
                 {sandbox_.Path("opt/../escape"), true, true},
                 {sandbox_.defaultInstallFolder(), true, true}};
    SetupSession session(sandbox_.Folders(), ui_);
    ASSERT_TRUE(session.Install());
    // At least the two error messages and one after them.
    ASSERT_GE(ui_.messages.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ui_.messages[i].caption, kErrorCaption);
        EXPECT_EQ(ui_.messages[i].text, kInvalidPathText);
    }
    // The folder accepted is the third one.
    EXPECT_EQ(session.installFolder(), sandbox_.defaultInstallFolder());
    // The path with ".." made nothing, not even the folder it resolves to.
    EXPECT_FALSE(sandbox_.Exists("escape"));
}

// A folder the user may not write is named as such, whether it is the install folder or the
// folder it would be made in; the dialog stays open and nothing is made. Root may write any
// folder, so the dialogs are answered as another user.
TEST_F(SetupFlowTest, AFolderThatCannotBeWrittenIsSaidToBeNotWritable) {
    // Both folders become read-only but still searchable.
    sandbox_.MakeFolder("locked/inside");
    for (const char* folder : {"locked/inside", "locked"}) {
        ::chmod(sandbox_.Path(folder).c_str(), 0555);
    }
    const auto before = sandbox_.Snapshot();
    // The flow runs through RunAsOtherUser and reports by returned code instead of EXPECT; 0 means
    // every check held.
    const int status = sandbox_.RunAsOtherUser([this] {
        ui_ = ScriptedUi();
        // First an existing read-only folder, then a new path whose deepest existing folder is
        // "locked": the message must name the folder that blocks the write, not the typed path.
        ui_.paths = {{sandbox_.Path("locked/inside"), true, true}, {sandbox_.Path("locked/new/deeper"), true, true}};
        SetupSession session(sandbox_.Folders(), ui_);
        // With both paths refused and the queue empty, Install must end as cancelled.
        if (session.Install()) {
            return 1;
        }
        const std::string expected[] = {NotWritableText(sandbox_.Path("locked/inside")),
                                        NotWritableText(sandbox_.Path("locked"))};
        if (ui_.messages.size() != 2) {
            return 2;
        }
        for (int i = 0; i < 2; ++i) {
            if (ui_.messages[i].caption != kErrorCaption || ui_.messages[i].text != expected[i]) {
                return 3 + i;
            }
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "1 installed, 2 not two messages, 3 and 4 the message for either folder";
    // Nothing was made in the locked folders or anywhere else.
    EXPECT_EQ(sandbox_.Snapshot(), before);
    // Gives write access back to both folders.
    for (const char* folder : {"locked", "locked/inside"}) {
        ::chmod(sandbox_.Path(folder).c_str(), 0755);
    }
}

TEST_F(SetupFlowTest, MissingLicenceGivesAnEmptyListThatCanBeAccepted) {
    // Without license.txt the licence dialog still appears, with no lines, and accepting it lets
    // the install go on.
    std::remove(sandbox_.Path("media/license.txt").c_str());
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    EXPECT_TRUE(ui_.licenceLines.empty());
}

TEST_F(SetupFlowTest, LicenceDialogShowsTheSetupFoldersLicence) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    // The two lines of the sandbox's license.txt.
    EXPECT_EQ(ui_.licenceLines, (std::vector<std::string>{"Licence line one.", "Licence line two."}));
}

TEST_F(SetupFlowTest, AStopAtAnyDialogChangesNothing) {
    const auto before = sandbox_.Snapshot();
    // Dialog 0 declines the continue question, dialog 1 the licence, dialog 2 cancels the path
    // dialog; each must stop without a message.
    for (int dialog = 0; dialog < 3; ++dialog) {
        ui_ = ScriptedUi();
        ui_.continueInstall = dialog != 0;
        ui_.acceptLicence = dialog != 1;
        // dialog 2: the path dialog is cancelled (no path pressed)
        SetupSession session(sandbox_.Folders(), ui_);
        EXPECT_FALSE(session.Install()) << dialog;
        EXPECT_TRUE(ui_.messages.empty()) << dialog;
    }
    // The three stopped runs together changed nothing.
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

// Each failure injected by a folder standing where the step must write a file.
struct RollbackCase {
    // Names the parameterized test.
    const char* name;
    // Because a folder sits where a step must write a file, that step fails.
    const char* blocker;       // the folder made before installing
    // If true, the install folder was there before and must outlive the rollback.
    bool installFolderExists;  // whether the install folder is there before
};

class SetupRollbackTest : public SetupFlowTest, public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(SetupRollbackTest, AFailingStepRemovesEverythingTheInstallWrote) {
    const RollbackCase& c = GetParam();
    if (c.installFolderExists) {
        sandbox_.MakeFolder("opt/Lumisett 2.0");
    }
    // The blocker is in the snapshot and so must stay.
    sandbox_.MakeFolder(c.blocker);
    const auto before = sandbox_.Snapshot();

    EXPECT_FALSE(Install(sandbox_.defaultInstallFolder()));
    // The failure ends with the install-error message and the error icon.
    EXPECT_EQ(ui_.last().caption, kInstallErrorCaption);
    EXPECT_EQ(ui_.last().text, kInstallFailedText);
    EXPECT_EQ(ui_.last().icon, MessageIcon::Error);
    const auto after = sandbox_.Snapshot();
    // Everything the earlier steps wrote, folders the install made included, is taken back.
    EXPECT_EQ(after, before) << Difference(before, after);
    EXPECT_FALSE(Registry().KeyExists(kHostKey));
    EXPECT_FALSE(Registry().KeyExists(kUninstallKey));
}

// One case per step; the Registry case blocks the registry file with a folder, as in the registry
// store tests. Each test is named by its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetupRollbackTest,
    ::testing::Values(RollbackCase{"ProgramFile", "opt/Lumisett 2.0/ulx3.so", true},
                      RollbackCase{"Launcher", "bin/Vexrem01", false},
                      RollbackCase{"MenuEntry", "home/.local/share/applications/Lumisett 2.0/Uninstall.desktop", false},
                      RollbackCase{"DesktopEntry", "home/Desktop/Orvane.desktop", false},
                      RollbackCase{"Registry", "reg/lumisett-registry.reg", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The install folder holds the user's settings already: a failed installation leaves them as
// they were, since it neither copied over them nor removes what it did not copy.
TEST_F(SetupFlowTest, ARollbackKeepsTheParameterFilesItFound) {
    sandbox_.MakeFolder("opt/Lumisett 2.0/ulx3.so"); // the copy fails here
    // The user's settings are in place before the failing copy.
    sandbox_.WriteFile("opt/Lumisett 2.0/quorvex.par", "the user's settings");
    const auto before = sandbox_.Snapshot();

    EXPECT_FALSE(Install(sandbox_.defaultInstallFolder()));
    EXPECT_EQ(ui_.last().text, kInstallFailedText);
    const auto after = sandbox_.Snapshot();
    EXPECT_EQ(after, before) << Difference(before, after);
    // The same contents, not merely the same file name.
    EXPECT_EQ(sandbox_.ReadFile("opt/Lumisett 2.0/quorvex.par"), "the user's settings");
}

TEST_F(SetupFlowTest, NewerVersionStopsTheInstallWithoutChanges) {
    RegistryStore registry = Registry();
    // An installed suite newer than the 210 this setup writes.
    ASSERT_TRUE(registry.WriteNumber(kHostKey, kVersionValue, 211));
    const auto before = sandbox_.Snapshot();
    // The registry text is kept to compare byte for byte below.
    const std::string registryText = sandbox_.ReadFile("reg/lumisett-registry.reg");

    EXPECT_FALSE(Install(sandbox_.defaultInstallFolder()));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.last().caption, kInformationCaption);
    EXPECT_EQ(ui_.last().text, kDifferentVersionText);
    // The version check comes before any question.
    EXPECT_EQ(ui_.yesNoQuestions + ui_.continueQuestions, 0);
    EXPECT_EQ(sandbox_.Snapshot(), before);
    EXPECT_EQ(sandbox_.ReadFile("reg/lumisett-registry.reg"), registryText);
}

TEST_F(SetupFlowTest, InstalledSuiteIsUninstalledFirstWhenTheUserSaysYes) {
    // First installation, into opt/First.
    ASSERT_TRUE(Install(sandbox_.Path("opt/First")));
    sandbox_.MakeFolder("other");
    const std::string second = sandbox_.Path("other/Second");

    ASSERT_TRUE(Install(second));
    // One yes/no question: whether to uninstall the first.
    EXPECT_EQ(ui_.yesNoQuestions, 1);
    EXPECT_FALSE(sandbox_.Exists("opt/First")) << "the earlier install folder was removed";
    EXPECT_TRUE(sandbox_.Exists("other/Second/quorvex"));
    EXPECT_EQ(Registry().ReadString(kHostKey, kDefaultValue), second + "/quorvex");
}

// Installing again over an installed suite: its parameter files hold the user's settings and
// come along, into the same folder or another; a plug-in of another maker in the old folder
// stays there. The uninstall proper then takes the settings away too.
struct ReinstallCase {
    const char* name;
    const char* folder; // where the second installation goes
};

class ReinstallTest : public SetupFlowTest, public ::testing::WithParamInterface<ReinstallCase> {};

TEST_P(ReinstallTest, KeepsTheUsersSettingsAndAddedPlugins) {
    const std::string second = GetParam().folder;
    const std::string first = "opt/Lumisett 2.0";
    ASSERT_TRUE(Install(sandbox_.Path(first)));
    // Files added after the first install: two parameter files, and a plug-in of another maker
    // with its .eff file.
    sandbox_.WriteFile(first + "/quorvex.par", "the user's host settings");
    sandbox_.WriteFile(first + "/zeroline.par", "the user's zeroline settings");
    sandbox_.WriteFile(first + "/other.so", "a plug-in of another maker");
    sandbox_.WriteFile(first + "/other.eff", "KORVENTIX Other");
    sandbox_.MakeFolder("other");

    // The second install uninstalls the first, the answer being yes.
    ASSERT_TRUE(Install(sandbox_.Path(second)));
    EXPECT_EQ(ui_.yesNoQuestions, 1);
    // The first folder outlived the uninstall only for the settings: it still counts as made.
    EXPECT_EQ(levels_, LevelsOf(sandbox_.installRoot()));
    // The settings arrive in the second folder with their contents.
    EXPECT_EQ(sandbox_.ReadFile(second + "/quorvex.par"), "the user's host settings");
    EXPECT_EQ(sandbox_.ReadFile(second + "/zeroline.par"), "the user's zeroline settings");
    // The other maker's files stay in the first folder.
    EXPECT_EQ(sandbox_.ReadFile(first + "/other.so"), "a plug-in of another maker");
    EXPECT_TRUE(sandbox_.Exists(first + "/other.eff"));
    if (second != first) {
        EXPECT_FALSE(sandbox_.Exists(first + "/quorvex.par")) << "taken over, not copied";
        EXPECT_FALSE(sandbox_.Exists(first + "/quorvex"));
    }

    // The uninstall proper then removes the settings too, but not the other maker's plug-in.
    EXPECT_EQ(UninstallAsTheLauncherWould(), 2);
    EXPECT_FALSE(sandbox_.Exists(second + "/quorvex.par"));
    EXPECT_FALSE(sandbox_.Exists(second + "/zeroline.par"));
    EXPECT_TRUE(sandbox_.Exists(first + "/other.so"));
}

INSTANTIATE_TEST_SUITE_P(Folders, ReinstallTest,
                         ::testing::Values(ReinstallCase{"SameFolder", "opt/Lumisett 2.0"},
                                           ReinstallCase{"OtherFolder", "other/Second"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SetupFlowTest, InstalledSuiteStaysWhenTheUserSaysNo) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    const auto before = sandbox_.Snapshot();
    ui_ = ScriptedUi();
    ui_.uninstallPrevious = false;
    ui_.paths.push_back({sandbox_.Path("opt/Elsewhere"), true, true});
    SetupSession session(sandbox_.Folders(), ui_);
    EXPECT_FALSE(session.Install());
    EXPECT_EQ(ui_.yesNoQuestions, 1);
    EXPECT_EQ(ui_.continueQuestions, 0);
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

// The uninstall flow's checks: each stops with its message and changes nothing.
struct UninstallCheck {
    const char* name;
    // If false, the host key is deleted.
    bool hostKey;
    // Written as the installed version when the key is kept.
    std::uint32_t version;
    // If false, the key is rebuilt without its path-levels value.
    bool pathLevels;
    const char* text;
};

class UninstallCheckTest : public SetupFlowTest, public ::testing::WithParamInterface<UninstallCheck> {};

TEST_P(UninstallCheckTest, StopsWithItsMessage) {
    const UninstallCheck& c = GetParam();
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    RegistryStore registry = Registry();
    if (!c.hostKey) {
        ASSERT_TRUE(registry.DeleteKey(kHostKey));
    } else {
        ASSERT_TRUE(registry.WriteNumber(kHostKey, kVersionValue, c.version));
        // The rebuilt key keeps the default value and the version.
        if (!c.pathLevels) {
            // Rewrite the key without "npath".
            const auto host = registry.ReadString(kHostKey, kDefaultValue);
            ASSERT_TRUE(registry.DeleteKey(kHostKey));
            ASSERT_TRUE(registry.WriteString(kHostKey, kDefaultValue, *host));
            ASSERT_TRUE(registry.WriteNumber(kHostKey, kVersionValue, c.version));
        }
    }
    const auto before = sandbox_.Snapshot();

    ui_ = ScriptedUi();
    SetupSession session(sandbox_.Folders(), ui_);
    // Each check fails the uninstall with code 1 and one error message, before any confirmation.
    EXPECT_FALSE(session.Uninstall());
    EXPECT_EQ(session.resultCode(), 1);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.last().caption, kErrorCaption);
    EXPECT_EQ(ui_.last().text, c.text);
    EXPECT_EQ(ui_.continueQuestions, 0);
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

// 211 is newer than the installed 210.
INSTANTIATE_TEST_SUITE_P(Checks, UninstallCheckTest,
                         ::testing::Values(UninstallCheck{"KeyMissing", false, 210, true, kNotInstalledText},
                                           UninstallCheck{"NewerVersion", true, 211, true, kWrongVersionText},
                                           UninstallCheck{"PathLevelsMissing", true, 210, false, kNoPathLevelsText}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SetupFlowTest, DeclinedConfirmationRemovesNothing) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    const auto before = sandbox_.Snapshot();
    ui_ = ScriptedUi();
    ui_.continueUninstall = false;
    SetupSession session(sandbox_.Folders(), ui_);
    // Declining the confirmation stops with code 1, with no message and no change.
    EXPECT_FALSE(session.Uninstall());
    EXPECT_EQ(session.resultCode(), 1);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(sandbox_.Snapshot(), before);
}

TEST_F(SetupFlowTest, KeysThatCannotBeDeletedEndWithTheNotAllRemovedMessage) {
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    RegistryStore registry = Registry();
    // With the uninstall key already gone, the key-deletion step fails.
    ASSERT_TRUE(registry.DeleteKey(kUninstallKey));
    ui_ = ScriptedUi();
    SetupSession session(sandbox_.Folders(), ui_);
    EXPECT_FALSE(session.Uninstall());
    EXPECT_EQ(session.resultCode(), 1);
    // The flow stops with the information message; the files a later step would remove are still
    // there.
    EXPECT_EQ(ui_.last().caption, kInformationCaption);
    EXPECT_EQ(ui_.last().text, kNotAllRemovedText);
    EXPECT_TRUE(sandbox_.Exists("opt/Lumisett 2.0/quorvex")) << "the later steps did not run";

    // The handshake file carries the result code: code 1 is written as a single zero byte.
    EXPECT_TRUE(WriteHandshakeFile(sandbox_.Path("opt/Lumisett 2.0"), session.resultCode()));
    EXPECT_EQ(sandbox_.ReadFile("opt/Lumisett 2.0/$$$66352.tmp"), std::string(1, '\0'));
}

// Installing from the install folder itself (the setup of an installed copy, run again into the
// same folder): nothing may be lost by copying a file onto itself.
TEST_F(SetupFlowTest, InstallingIntoTheSetupFolderKeepsItsFiles) {
    ui_ = ScriptedUi();
    // The setup folder itself is the install folder, with no entries.
    ui_.paths.push_back({sandbox_.Path("media"), false, false});
    SetupSession session(sandbox_.Folders(), ui_);
    ASSERT_TRUE(session.Install());
    // Files copied onto themselves keep their contents.
    EXPECT_EQ(sandbox_.ReadFile("media/quorvex"), "contents of quorvex");
    EXPECT_EQ(sandbox_.ReadFile("media/demo.wav"), "contents of demo.wav");
}

// setup started from an installed tree's "bin" finds the plug-ins and the data where such a
// tree keeps them.
TEST_F(SetupFlowTest, InstallsFromAnInstalledTree) {
    // Moves each required file into an installed tree: names without a dot to bin, .so, .eff and
    // plug-in .hlp files to lib/lumisett, all others to share/lumisett; optional files stay in
    // media.
    for (const ProgramFile& file : ProgramFiles()) {
        const std::string name = file.name;
        const bool program = name.find('.') == std::string::npos;
        const bool library = name.ends_with(".so") || name.ends_with(".eff") ||
                             (name.ends_with(".hlp") && name != "quorvex.hlp");
        const std::string folder = program ? "tree/bin/" : library ? "tree/lib/lumisett/" : "tree/share/lumisett/";
        if (!file.optional) {
            sandbox_.MakeFolder(folder);
            std::rename(sandbox_.Path("media/" + name).c_str(), sandbox_.Path(folder + name).c_str());
        }
    }
    // The launcher and the licence move as well.
    std::rename(sandbox_.Path("media/Vexrem01").c_str(), sandbox_.Path("tree/bin/Vexrem01").c_str());
    std::rename(sandbox_.Path("media/license.txt").c_str(), sandbox_.Path("tree/share/lumisett/license.txt").c_str());
    SetupFolders folders = sandbox_.Folders();
    // setup now runs from tree/bin.
    folders.setupFolder = sandbox_.Path("tree/bin");
    ui_ = ScriptedUi();
    ui_.paths.push_back({sandbox_.defaultInstallFolder(), false, false});
    SetupSession session(folders, ui_);
    // failureDetail is printed if the install fails.
    ASSERT_TRUE(session.Install()) << session.failureDetail();
    // The licence was found in share/lumisett.
    EXPECT_EQ(ui_.licenceLines.size(), 2u);
    for (const ProgramFile& file : ProgramFiles()) {
        if (!file.optional) {
            EXPECT_EQ(sandbox_.ReadFile("opt/Lumisett 2.0/" + std::string(file.name)),
                      "contents of " + std::string(file.name));
        }
    }
    EXPECT_TRUE(sandbox_.Exists("bin/Vexrem01"));
}

TEST_F(SetupFlowTest, DesktopEntriesPassTheValidator) {
    if (std::system("desktop-file-validate --help > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    ASSERT_TRUE(Install(sandbox_.defaultInstallFolder()));
    // The desktop entry and every menu entry.
    std::vector<std::string> entries{sandbox_.Path("home/Desktop/Orvane.desktop")};
    for (const Shortcut& shortcut : MenuShortcuts()) {
        entries.push_back(sandbox_.menuFolder() + "/" + shortcut.linkName + ".desktop");
    }
    for (const std::string& entry : entries) {
        // The output goes to a file so that a warning fails the entry too.
        const std::string command = "desktop-file-validate '" + entry + "' > '" + sandbox_.Path("validate.txt") + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << entry << "\n" << sandbox_.ReadFile("validate.txt");
        EXPECT_EQ(sandbox_.ReadFile("validate.txt"), "") << entry;
        struct stat info {};
        ASSERT_EQ(::stat(entry.c_str(), &info), 0);
        // Each entry file is installed 0755.
        EXPECT_EQ(info.st_mode & 0777, 0755u) << entry;
    }
    const std::string help = sandbox_.ReadFile("home/.local/share/applications/Lumisett 2.0/Analyzer help.desktop");
    const std::string folder = sandbox_.defaultInstallFolder();
    // The install folder has a space, so the program and help paths are quoted and --show-help is
    // not.
    EXPECT_NE(help.find("Exec=\"" + folder + "/quorvex\" --show-help \"" + folder + "/analyzer.hlp\"\n"),
              std::string::npos)
        << help;
    // Icon is not an Exec argument and is written without quotes.
    EXPECT_NE(help.find("Icon=" + folder + "/quorvex.svg\n"), std::string::npos) << help;
    const std::string uninstall = sandbox_.ReadFile("home/.local/share/applications/Lumisett 2.0/Uninstall.desktop");
    EXPECT_NE(uninstall.find("Comment=Uninstall KV 2.0\n"), std::string::npos) << uninstall;
    // The launcher path is written bare, as the quoting rules allow when it holds no special
    // character.
    EXPECT_NE(uninstall.find("Exec=" + sandbox_.Path("bin/Vexrem01") + "\n"), std::string::npos) << uninstall;
}

} // namespace
} // namespace lumisett::setup
