// setup with its windows, in this process: "setup 1" installs into a sandbox through its
// dialogs (answered through their buttons) while the music plays, "setup 2" removes it again.
// Every folder setup touches is redirected into a temporary folder.

#include "setup/core/install_manifest.h"
#include "setup/core/licence_text.h"
#include "setup/core/registry_store.h"
#include "setup/core/setup_folders.h"
#include "setup/core/setup_texts.h"
#include "setup/music/setup_music.h"
#include "setup/ui/windowed_setup.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/setup/ui/dialog_driver.h"
#include "tests/support/message_capture.h"
#include "tests/support/temp_dir.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace lumisett::setup::ui {
namespace {

using test::ClickWhenShown;
using test::Find;
using test::WhenModalShows;

const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Points HOME, the XDG folders and setup's own folder variables into `sandbox` for as long as it
// lives, and puts the previous values back afterwards.
class SandboxEnvironment {
public:
    explicit SandboxEnvironment(const lumisett::test::TempDir& sandbox) {
        const std::map<std::string, std::string> folders = {
            {"HOME", "home"},           {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_DESKTOP_DIR", "home/Desktop"},
            {"LUMISETT_REGISTRY_ROOT", "registry"}, {"LUMISETT_INSTALL_ROOT", "opt"},
            {"LUMISETT_BIN_DIR", "home/.local/bin"},
        };
        for (const auto& [name, folder] : folders) {
            Set(name, sandbox.File(folder));
            std::filesystem::create_directories(sandbox.File(folder));
        }
        Set("LUMISETT_SETUP_DEVICE", "null");
    }
    ~SandboxEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    SandboxEnvironment(const SandboxEnvironment&) = delete;
    SandboxEnvironment& operator=(const SandboxEnvironment&) = delete;

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

// A setup folder as a release has it: the decoder library, the tune and the licence of the
// build, and a stand-in for every other program file.
void FillSetupFolder(const lumisett::test::TempDir& folder) {
    const std::set<std::string> fromBuild = {"ulx3.so", kMusicFileName, kLicenceFileName};
    for (const std::string& name : fromBuild) {
        folder.CopyIn(kProgramDir + name, name);
    }
    for (const ProgramFile& file : ProgramFiles()) {
        if (!file.optional && fromBuild.count(file.name) == 0) {
            folder.Write(file.name, std::string("stand-in for ") + file.name + "\n");
        }
    }
    folder.Write(kLauncherProgram, "stand-in for the launcher\n");
}

// A folder with the decoder and the first few frames of the tune: a player that starts there
// shows whether the decoder's one stream is free, and is over within a second.
void FillShortTuneFolder(const lumisett::test::TempDir& folder) {
    folder.CopyIn(kProgramDir + "ulx3.so", "ulx3.so");
    std::ifstream in(kProgramDir + kMusicFileName, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    bytes.resize(std::min<std::size_t>(bytes.size(), 6000));
    folder.Write(kMusicFileName, bytes);
}

class WindowedSetupTest : public testing::Test {
protected:
    lumisett::test::TempDir sandbox;
    SandboxEnvironment environment{sandbox};
    lumisett::test::TempDir setupFolder;
    bool filled = (FillSetupFolder(setupFolder), true);
    lumisett::test::TempDir shortTune;
    bool tuneFilled = (FillShortTuneFolder(shortTune), true);
    SetupFolders folders = FindSetupFolders(setupFolder.path());
    lumisett::test::MessageCapture messages;

    std::string InstallFolder() const { return sandbox.File("opt/") + kMenuFolderName; }
    std::string MenuEntry(const char* name) const {
        return sandbox.File("home/.local/share/applications/") + kMenuFolderName + "/" + name + ".desktop";
    }
    std::string DesktopEntry() const { return sandbox.File("home/Desktop/Orvane.desktop"); }
    std::string Launcher() const { return sandbox.File("home/.local/bin/") + kLauncherProgram; }
    RegistryStore Registry() const { return RegistryStore(sandbox.File("registry")); }

    // Whether setup's music holds the decoder's one stream now.
    bool MusicPlaying() const {
        SetupMusic probe;
        return !probe.Start(shortTune.path(), "null");
    }
};

bool BackgroundWindowIsUpMaximised() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "backgroundWindow" && top->isVisible()) {
            return top->windowState().testFlag(Qt::WindowMaximized);
        }
    }
    return false;
}


TEST_F(WindowedSetupTest, InstallsThroughItsDialogsThenUninstallsAgain) {
    const std::vector<std::string> licence = ReadLicence(folders.setupFolder);
    ASSERT_FALSE(licence.empty());
    WhenModalShows("continueDialog", [&](QWidget* dialog) {
        EXPECT_TRUE(BackgroundWindowIsUpMaximised());
        EXPECT_TRUE(MusicPlaying());
        Find<QPushButton>(dialog, "yesButton")->click();
    });
    WhenModalShows("licenceDialog", [&licence](QWidget* dialog) {
        auto* list = Find<QListWidget>(dialog, "licenceList");
        ASSERT_EQ(list->count(), static_cast<int>(licence.size()));
        test::SaveScreenshot(dialog, "setup_licence_text");
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->text().toStdString(), licence[static_cast<std::size_t>(i)]);
        }
        Find<QPushButton>(dialog, "acceptButton")->click();
    });
    ClickWhenShown("pathDialog", "installButton");
    EXPECT_EQ(RunWindowedSetup(1, folders), 0);

    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, kSuccessCaption);
    EXPECT_EQ(messages.messages()[0].text, kInstalledText);
    for (const ProgramFile& file : ProgramFiles()) {
        EXPECT_EQ(Exists(InstallFolder() + "/" + file.name), !file.optional) << file.name;
    }
    EXPECT_TRUE(Exists(Launcher()));
    EXPECT_TRUE(Exists(MenuEntry("Orvane")));
    EXPECT_TRUE(Exists(MenuEntry("Uninstall")));
    EXPECT_TRUE(Exists(DesktopEntry()));
    EXPECT_EQ(Registry().ReadNumber(kHostKey, kVersionValue), kInstalledVersion);
    EXPECT_EQ(Registry().ReadString(kHostKey, kDefaultValue), InstallFolder() + "/quorvex");
    EXPECT_FALSE(Exists(setupFolder.File(kHandshakeFileName))); // the caller writes it, in mode 2

    EXPECT_FALSE(MusicPlaying()); // played out before setup ended

    WhenModalShows("continueDialog", [&](QWidget* dialog) {
        EXPECT_TRUE(BackgroundWindowIsUpMaximised());
        EXPECT_FALSE(MusicPlaying()); // no music when uninstalling
        EXPECT_EQ(Find<QLabel>(dialog, "textLabel")->text(), QString::fromUtf8(kDeinstallText));
        Find<QPushButton>(dialog, "yesButton")->click();
    });
    EXPECT_EQ(RunWindowedSetup(2, folders), 2); // the uninstall succeeded

    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].caption, kSuccessCaption);
    EXPECT_EQ(messages.messages()[1].text, kUninstalledText);
    for (const ProgramFile& file : ProgramFiles()) {
        EXPECT_FALSE(Exists(InstallFolder() + "/" + file.name)) << file.name;
    }
    EXPECT_FALSE(Exists(MenuEntry("Orvane")));
    EXPECT_FALSE(Exists(DesktopEntry()));
    EXPECT_FALSE(Registry().KeyExists(kHostKey));
    EXPECT_FALSE(Registry().KeyExists(kUninstallKey));
}

// Without a sound device the installation runs in silence; answering No changes nothing.
TEST_F(WindowedSetupTest, AnsweringNoChangesNothing) {
    setenv("LUMISETT_SETUP_DEVICE", "lumisett-no-such-pcm", 1);
    WhenModalShows("continueDialog", [&](QWidget* dialog) {
        EXPECT_FALSE(MusicPlaying());
        Find<QPushButton>(dialog, "noButton")->click();
    });
    EXPECT_EQ(RunWindowedSetup(1, folders), 0);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(Exists(InstallFolder()));
    EXPECT_FALSE(Exists(Launcher()));
    EXPECT_FALSE(Registry().KeyExists(kHostKey));
}

TEST_F(WindowedSetupTest, UninstallingWhatIsNotInstalledSaysSo) {
    EXPECT_EQ(RunWindowedSetup(2, folders), 1); // started, not succeeded
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, kErrorCaption);
    EXPECT_EQ(messages.messages()[0].text, kNotInstalledText);
}

// Counts how often the background window is shown.
class ShowCounter final : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "backgroundWindow") {
            ++shown;
        }
        return false;
    }
};

// Mode 0 does nothing; any other number but 1 and 2 shows the background window and closes it.
TEST_F(WindowedSetupTest, OtherModesOnlyShowTheBackgroundWindow) {
    const std::pair<int, int> cases[] = {{0, 0}, {3, 1}, {-1, 1}}; // mode, windows shown
    for (const auto& [mode, windows] : cases) {
        ShowCounter counter;
        qApp->installEventFilter(&counter);
        EXPECT_EQ(RunWindowedSetup(mode, folders), 0);
        qApp->removeEventFilter(&counter);
        EXPECT_EQ(counter.shown, windows) << "mode " << mode;
    }
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(BackgroundWindowIsUpMaximised());
    EXPECT_FALSE(Exists(InstallFolder()));
}

} // namespace
} // namespace lumisett::setup::ui
