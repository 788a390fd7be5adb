/*
 * Runs a HostSession through its life. It is built from a program directory and a command-line
 * file name. Start() binds the decoder and the plug-ins found in the chosen plug-in directory and
 * reads the settings. Shutdown() stops playback through its callback before it exits the plug-ins.
 * The tests pin the first-argument rule, when the decoder counts as available, how the plug-in
 * directory is chosen and where quorvex.par is written.
 */
#include "host/session/host_session.h"
#include "tests/host/recorder_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace lumisett::host {
namespace {

// CommandLineFile returns argv[1] unsplit, spaces and all, ignores later arguments, and gives an
// empty string when argc is 1; a session reports a pending file only when given a non-empty name,
// until ConsumeCommandLineFile clears it.
TEST(CommandLine, TheFirstArgumentIsTakenWhole) {
    const char* none[] = {"quorvex"};
    const char* spaced[] = {"quorvex", "/music/old tape.wav", "ignored"};
    EXPECT_EQ(CommandLineFile(1, none), "");
    EXPECT_EQ(CommandLineFile(3, spaced), "/music/old tape.wav");

    HostSession idle("", "");
    EXPECT_FALSE(idle.commandLineFilePending());
    HostSession withFile("", "/music/old tape.wav");
    EXPECT_TRUE(withFile.commandLineFilePending());
    withFile.ConsumeCommandLineFile();
    EXPECT_FALSE(withFile.commandLineFilePending());
}

struct DecoderCase {
    const char* label;
    const char* library; // copied in as "ulx3.so"; null: none
    bool loaded;
    bool available;
};

class DecoderBinding : public RecorderFixture, public testing::WithParamInterface<DecoderCase> {};

// The library is always copied in as ulx3.so: a file that opens counts as loaded, but the noexit
// build is loaded yet not available, and its exitUlx stays null; Shutdown unloads it in each case.
TEST_P(DecoderBinding, IsAvailableOnlyWithAllSixEntryPoints) {
    const DecoderCase& c = GetParam();
    if (c.library != nullptr) {
        dir.CopyIn(std::string(TEST_PLUGIN_DIR) + c.library + ".so", "ulx3.so");
    }
    HostSession session(dir.path(), "");
    session.Start();
    EXPECT_EQ(session.decoder().loaded(), c.loaded);
    EXPECT_EQ(session.decoder().available(), c.available);
    EXPECT_EQ(session.decoder().entryPoints().exitUlx != nullptr, c.available);
    session.Shutdown();
    EXPECT_FALSE(session.decoder().loaded());
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderBinding,
                         testing::Values(DecoderCase{"Absent", nullptr, false, false},
                                         DecoderCase{"Complete", "fake_ulx3", true, true},
                                         DecoderCase{"OneExportMissing", "fake_ulx3_noexit", true, false}),
                         [](const auto& param) { return std::string(param.param.label); });

class ShutdownOrder : public RecorderFixture {};

TEST_F(ShutdownOrder, StopsPlaybackBeforeAnyPlugInIsExited) {
    Install("a", "");
    Install("b", "");
    HostSession session(dir.path(), "");
    session.Start();
    ASSERT_EQ(session.registry().count(), 2);
    session.slots().LoadIntoSlot(2, 1);
    session.slots().LoadIntoSlot(0, 0);
    session.slots().OpenForPlayback(4096);
    // This first TakeCalls throws away the start and load calls, so the list checked afterwards
    // holds only what Shutdown caused.
    TakeCalls();
    bool stopped = false;
    // The callback plays the part of stopping playback by closing the slots itself; the expected
    // list puts both CloseEffect calls before either ExitEffect.
    session.Shutdown([&] {
        stopped = true;
        session.slots().CloseAfterPlayback();
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(TakeCalls(), (Calls{"a CloseEffect", "b CloseEffect", "a ExitEffect", "b ExitEffect"}));
}

struct PluginDirectoryCase {
    const char* label;
    std::vector<const char*> files;   // made inside the temporary folder ("x/" is a folder)
    const char* expected;             // the plug-in directory for "p/bin/"
};

class PluginDirectory : public testing::TestWithParam<PluginDirectoryCase> {};

TEST_P(PluginDirectory, IsTheProgramDirectoryWithDescriptorsElseTheInstalledTrees) {
    const PluginDirectoryCase& c = GetParam();
    test::TempDir dir;
    std::filesystem::create_directories(dir.File("p/bin"));
    // Each name is copied into a std::string for ends_with; a trailing slash makes a folder, any
    // other name a file holding KORVENTIX and a name.
    for (const std::string file : c.files) {
        file.ends_with("/") ? (void)std::filesystem::create_directories(dir.File(file))
                            : dir.Write(file, "KORVENTIX\nX\n");
    }
    // A program directory holding an .eff file wins; otherwise p/lib/lumisett/ is taken if it
    // exists, and with neither, as with p/lib/other/, the program directory again.
    EXPECT_EQ(PluginDirectoryFor(dir.File("p/bin/")), dir.File(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginDirectory,
    testing::Values(
        PluginDirectoryCase{"BuildStyle", {"p/bin/zeroline.eff"}, "p/bin/"},
        PluginDirectoryCase{"DescriptorsWinOverAnInstalledTree",
                            {"p/bin/zeroline.eff", "p/lib/lumisett/"}, "p/bin/"},
        PluginDirectoryCase{"InstalledTree", {"p/lib/lumisett/"}, "p/lib/lumisett/"},
        PluginDirectoryCase{"NeitherHoldsAnything", {"p/lib/other/"}, "p/bin/"}),
    [](const auto& param) { return std::string(param.param.label); });

// A program in P/bin/ with its plug-ins and the decoder in P/lib/lumisett/, as an install puts
// them: everything loads from there, and quorvex.par goes to the user's configuration folder.
class InstalledTreeSession : public RecorderFixture {
protected:
    // XDG_CONFIG_HOME points into the temporary folder so settings land in config/lumisett/ there;
    // the destructor unsets it for later tests.
    InstalledTreeSession() {
        ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        std::filesystem::create_directories(dir.File("usr/bin"));
        std::filesystem::create_directories(dir.File("usr/lib/lumisett"));
        dir.CopyIn(std::string(TEST_PLUGIN_DIR) + "recorder.so", "usr/lib/lumisett/a.so");
        dir.Write("usr/lib/lumisett/a.eff", "KORVENTIX\na\n");
        dir.CopyIn(std::string(TEST_PLUGIN_DIR) + "fake_ulx3.so", "usr/lib/lumisett/ulx3.so");
    }
    ~InstalledTreeSession() override { ::unsetenv("XDG_CONFIG_HOME"); }
};

TEST_F(InstalledTreeSession, LoadsFromLibLumisettAndKeepsSettingsInTheConfigFolder) {
    HostSession session(dir.File("usr/bin/"), "");
    session.Start();
    EXPECT_EQ(session.pluginDirectory(), dir.File("usr/lib/lumisett/"));
    EXPECT_EQ(session.settingsDirectory(), dir.File("config/lumisett/"));
    EXPECT_TRUE(session.decoder().available());
    ASSERT_EQ(session.registry().count(), 1);
    EXPECT_TRUE(session.slots().LoadIntoSlot(0, 0));
    session.settings().bufferCount = 8;
    EXPECT_TRUE(session.SaveSettingsFile());
    session.Shutdown();
    EXPECT_TRUE(dir.Exists("config/lumisett/quorvex.par"));
    EXPECT_FALSE(dir.Exists("usr/bin/quorvex.par"));

    // A fresh session on the same program directory finds bufferCount 8, which can only come from
    // the file under config/lumisett/.
    HostSession again(dir.File("usr/bin/"), "");
    again.Start();
    EXPECT_EQ(again.settings().bufferCount, 8) << "read back from the configuration folder";
}

TEST_F(InstalledTreeSession, ABuildStyleProgramDirectoryKeepsItsSettingsBesideIt) {
    // With dir.path() as the program directory the settings stay beside it, and no config folder
    // is made although XDG_CONFIG_HOME still points there.
    HostSession session(dir.path(), "");
    session.Start();
    EXPECT_EQ(session.settingsDirectory(), dir.path());
    EXPECT_TRUE(session.SaveSettingsFile());
    EXPECT_TRUE(dir.Exists("quorvex.par"));
    EXPECT_FALSE(dir.Exists("config"));
}

} // namespace
} // namespace lumisett::host
