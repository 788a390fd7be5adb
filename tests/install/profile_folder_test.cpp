// The de-noiser of an installed tree (PREFIX/lib/lumisett), loaded through the contract: its
// noise profile dialogs start in the user's configuration folder, made for them, and its
// parameter file goes there at ExitEffect.

#include "plugin_common/effect_api.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace lumisett::install {
namespace {

namespace fs = std::filesystem;

class InstalledDenoise : public testing::Test {
protected:
    InstalledDenoise() {
        ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        fs::create_directories(dir_.File("prefix/bin"));
        fs::create_directories(dir_.File("prefix/lib/lumisett"));
        for (const char* suffix : {".so", ".eff", ".hlp"}) {
            const std::string name = std::string("denoise") + suffix;
            dir_.CopyIn(std::string(LUMISETT_PROGRAM_DIR) + name, "prefix/lib/lumisett/" + name);
        }
    }
    ~InstalledDenoise() override { ::unsetenv("XDG_CONFIG_HOME"); }

    static void Click(QWidget* window, const char* name) {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        test::ProcessPendingEvents();
    }

    test::TempDir dir_;
};

TEST_F(InstalledDenoise, ProfileDialogsAndTheParameterFileUseTheConfigFolder) {
    test::LoadedPlugin plugin;
    plugin.Load(dir_.File("prefix/lib/lumisett/denoise.so"));
    ASSERT_NE(plugin.init, nullptr);
    std::int32_t status = 0;
    test::StderrCapture firstStart; // the missing parameter file is reported, as at any first start
    ASSERT_NE(plugin.init(&status, EFFECT_HOST_KMAX), nullptr);
    EXPECT_NE(firstStart.Finish().find("parameter"), std::string::npos);
    QWidget owner;
    plugin.openWindow(&owner);
    test::ProcessPendingEvents();
    QWidget* editor = test::OnlyVisibleWindow(QStringLiteral(" Ve-Vidare 2.1"));
    ASSERT_NE(editor, nullptr);
    Click(editor, "Fingerprint");
    QWidget* manager = test::OnlyVisibleWindow(QStringLiteral(" Noiseprofile Manager"));
    ASSERT_NE(manager, nullptr);

    // The Load dialog runs its own event loop: look at it from there, then cancel it.
    QString startFolder = QStringLiteral("(no dialog)");
    QTimer::singleShot(0, manager, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog != nullptr) {
            startFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    Click(manager, "Load");
    EXPECT_EQ(startFolder.toStdString() + "/", dir_.File("config/lumisett/"));

    plugin.closeWindow();
    test::ProcessPendingEvents();
    EXPECT_EQ(plugin.exit(), 1);
    EXPECT_TRUE(fs::is_regular_file(dir_.File("config/lumisett/denoise.par")));
    EXPECT_FALSE(fs::exists(dir_.File("prefix/lib/lumisett/denoise.par")));
    plugin.Unload();
}

} // namespace
} // namespace lumisett::install
