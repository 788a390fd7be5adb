#include "setup/ui/windowed_setup.h"

#include "setup/core/setup_flow.h"
#include "setup/music/setup_music.h"
#include "setup/ui/background_window.h"
#include "setup/ui/qt_setup_ui.h"

#include <QCoreApplication>

namespace lumisett::setup {

namespace {
constexpr int kInstallMode = 1;
constexpr int kUninstallMode = 2;
} // namespace

int RunWindowedSetup(int mode, const SetupFolders& folders) {
    if (mode == 0) {
        return 0;
    }
    // The music starts before any window shows; without the library, the file or a device
    // the installation simply runs in silence.
    SetupMusic music;
    if (mode == kInstallMode) {
        music.Start(folders.setupFolder, SetupMusicDevice());
    }
    int resultCode = 0;
    {
        ui::BackgroundWindow background;
        background.showMaximized();
        QCoreApplication::processEvents();
        ui::QtSetupUi windows(&background);
        if (mode == kInstallMode) {
            SetupSession(folders, windows).Install();
        } else if (mode == kUninstallMode) {
            SetupSession session(folders, windows);
            session.Uninstall();
            resultCode = session.resultCode();
        }
        background.close();
    }
    music.Finish(); // the tune plays to its end
    return resultCode;
}

} // namespace lumisett::setup
