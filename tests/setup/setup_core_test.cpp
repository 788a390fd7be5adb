// The installer's pieces on their own: the registry file, the path rule, the licence list, the
// desktop entries and where the folders are found.

#include "setup/core/desktop_entry.h"
#include "setup/core/licence_text.h"
#include "setup/core/path_rule.h"
#include "setup/core/registry_store.h"
#include "setup/core/setup_folders.h"
#include "tests/setup/setup_sandbox.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace lumisett::setup {
namespace {

using test::TempDir;

// ---- Registry ----------------------------------------------------------------------------

TEST(RegistryStoreTest, ValuesRoundTripAndTheLastKeyTakesTheFileWithIt) {
    // The registry root does not exist yet, so the first write must create its folders.
    TempDir dir;
    const std::string root = dir.File("made/on/write");
    RegistryStore registry(root);
    EXPECT_FALSE(registry.KeyExists(kHostKey));
    // An apostrophe, double quotes, a backslash and a newline, each of which the file format must
    // escape and read back unchanged.
    const std::string awkward = "/opt/it's \"quoted\" \\ and\nbroken";
    ASSERT_TRUE(registry.WriteString(kHostKey, kDefaultValue, awkward));
    // 0xfffffffe lies near the top of the 32-bit range, so any sign or width loss on the way to
    // the file would show.
    ASSERT_TRUE(registry.WriteNumber(kHostKey, kPathLevelsValue, 0xfffffffeu));
    ASSERT_TRUE(registry.WriteString(kUninstallKey, kDisplayNameValue, "Lumisett 2.1"));

    // A second store on the same root reads what the first one wrote to disk.
    const RegistryStore reopened(root);
    EXPECT_EQ(reopened.ReadString(kHostKey, kDefaultValue), awkward);
    EXPECT_EQ(reopened.ReadNumber(kHostKey, kPathLevelsValue), 0xfffffffeu);
    // Names compare without regard to case; a value of the other type reads as missing.
    EXPECT_EQ(reopened.ReadNumber("software\\microsoft\\windows\\currentversion\\app paths\\QUORVEX.EXE", "NPATH"),
              0xfffffffeu);
    // Reading a number value as a string gives nothing, and so does a value that was never
    // written.
    EXPECT_EQ(reopened.ReadString(kHostKey, kPathLevelsValue), std::nullopt);
    EXPECT_EQ(reopened.ReadNumber(kHostKey, kVersionValue), std::nullopt);

    // "NPath" replaces the value written as kPathLevelsValue, since names compare without regard
    // to case: 0xfffffffe becomes 3.
    ASSERT_TRUE(registry.WriteNumber(kHostKey, "NPath", 3));
    EXPECT_EQ(registry.ReadNumber(kHostKey, kPathLevelsValue), 3u);

    EXPECT_TRUE(registry.DeleteKey(kHostKey));
    // A second delete of the same key reports false.
    EXPECT_FALSE(registry.DeleteKey(kHostKey));
    // The file stays while the uninstall key is left, and goes with the last key.
    EXPECT_TRUE(std::filesystem::exists(registry.file()));
    EXPECT_TRUE(registry.DeleteKey(kUninstallKey));
    EXPECT_FALSE(std::filesystem::exists(registry.file()));
}

TEST(RegistryStoreTest, FileLooksLikeAnExportedRegistryFile) {
    TempDir dir;
    RegistryStore registry(dir.path());
    ASSERT_TRUE(registry.WriteString(kHostKey, kDefaultValue, "/home/ann/.local/opt/Lumisett 2.0/quorvex"));
    ASSERT_TRUE(registry.WriteNumber(kHostKey, kPathLevelsValue, 4));
    // Keys go under HKEY_LOCAL_MACHINE, the default value is written as @, and numbers as dword
    // with eight zero-padded hex digits.
    EXPECT_EQ(dir.Read(kRegistryFileName),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS\\Quorvex.exe]\n"
              "@=\"/home/ann/.local/opt/Lumisett 2.0/quorvex\"\n"
              "\"npath\"=dword:00000004\n");
}

TEST(RegistryStoreTest, DamagedLinesAreIgnoredAndDroppedAtTheNextWrite) {
    TempDir dir;
    // Damage covered: a value before any key, a key of another hive, CRLF endings, a dword too
    // long or not hex, a string unterminated or badly escaped, text after the closing quote, a
    // line with no equals sign, a header without its bracket and the value after it, and binary
    // bytes.
    dir.Write(kRegistryFileName,
              "\"orphan\"=\"before any key\"\n"
              "[HKEY_CURRENT_USER\\Elsewhere]\n"
              "\"lost\"=dword:00000001\n"
              "[HKEY_LOCAL_MACHINE\\Good]\r\n"
              "\"text\"=\"fine\"\r\n"
              "\"number\"=dword:0000002a\n"
              "\"toolong\"=dword:123456789\n"
              "\"nothex\"=dword:xyz\n"
              "\"unterminated\"=\"abc\n"
              "\"badescape\"=\"a\\qb\"\n"
              "\"trailing\"=\"a\" junk\n"
              "no equals sign\n"
              "[HKEY_LOCAL_MACHINE\\Unclosed\n"
              "\"afterUnclosed\"=\"dropped\"\n"
              "\x01\xff\xfe garbage\n");
    RegistryStore registry(dir.path());
    // Lines ending in CRLF under a good key still read.
    EXPECT_EQ(registry.ReadString("Good", "text"), "fine");
    // dword:0000002a reads as 42.
    EXPECT_EQ(registry.ReadNumber("Good", "number"), 42u);
    for (const char* name : {"toolong", "nothex", "unterminated", "badescape", "trailing", "afterUnclosed"}) {
        EXPECT_FALSE(registry.ReadString("Good", name).has_value()) << name;
        EXPECT_FALSE(registry.ReadNumber("Good", name).has_value()) << name;
    }
    // A key under HKEY_CURRENT_USER is not a key of this store.
    EXPECT_FALSE(registry.KeyExists("Elsewhere"));
    // The next write rewrites the file from what was parsed, with LF endings, and appends the new
    // value.
    ASSERT_TRUE(registry.WriteNumber("Good", "added", 1));
    EXPECT_EQ(dir.Read(kRegistryFileName),
              "[HKEY_LOCAL_MACHINE\\Good]\n\"text\"=\"fine\"\n\"number\"=dword:0000002a\n\"added\"=dword:00000001\n");
}

TEST(RegistryStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    TempDir dir;
    // A folder standing at the registry file's path cannot be read as a file; writes and deletes
    // must fail and leave it in place.
    std::filesystem::create_directory(dir.File(kRegistryFileName));
    RegistryStore registry(dir.path());
    EXPECT_FALSE(registry.WriteNumber(kHostKey, kVersionValue, 210));
    EXPECT_FALSE(registry.DeleteKey(kHostKey));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(kRegistryFileName)));
}

// ---- Path rule -----------------------------------------------------------------------------

TEST(PathRuleTest, InvalidPathsCreateNothing) {
    TempDir dir;
    dir.Write("file", "");
    const std::string base = dir.path();
    // Each is refused: empty, root, the two-letter "/ab", separators only, relative, a ".." or "."
    // component, a newline, and a folder below a regular file.
    for (const std::string& typed : {std::string(), std::string("/"), std::string("/ab"), std::string("///"),
                                     std::string("relative/folder"), std::string("folder"),
                                     base + "x/../y", base + "./y", base + "line\nbreak", base + "file/below"}) {
        AcceptedPath accepted;
        EXPECT_EQ(ApplyPathRule(typed, &accepted), PathVerdict::Invalid) << typed;
    }
    // Only the file written above remains, so no refused path made anything.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base), {}), 1);
}

TEST(PathRuleTest, LevelsCountTheFoldersThatExistedAndTheRestAreMade) {
    TempDir dir;
    const std::string base = dir.path(); // ends with "/"
    // For a base of "/tmp/d/", CountSeparators gives 3.
    const int baseLevels = CountSeparators(base);
    struct Case {
        std::string typed;
        std::string folder;
        int levels;
    };
    // Levels are the separators of the deepest folder that already exists, without trailing slash,
    // plus one; the cases run in order and share the folder. With base "/tmp/d/": "/tmp/d" exists,
    // 2+1 = 3; case two finds "Lumisett 2.0" made by case one, 3+1 = 4; in case three "new" is
    // missing, so 3 again, with the doubled and trailing slashes dropped; case four, 3.
    const Case cases[] = {
        {base + "Lumisett 2.0", base + "Lumisett 2.0", baseLevels},
        {base + "Lumisett 2.0/", base + "Lumisett 2.0", baseLevels + 1}, // now it exists
        {base + "new//deeper///", base + "new/deeper", baseLevels},
        {base.substr(0, base.size() - 1), base.substr(0, base.size() - 1), baseLevels},
    };
    for (const Case& c : cases) {
        AcceptedPath accepted;
        ASSERT_EQ(ApplyPathRule(c.typed, &accepted), PathVerdict::Accepted) << c.typed;
        EXPECT_EQ(accepted.installFolder, c.folder);
        EXPECT_EQ(accepted.pathLevels, c.levels) << c.typed;
        // Every accepted folder exists afterwards, its missing parts made.
        EXPECT_TRUE(std::filesystem::is_directory(c.folder));
    }
}

// ---- Licence ----------------------------------------------------------------------------------

TEST(LicenceTextTest, LinesHoldEightyThreeWidthsWithCapitalsCountingMore) {
    const std::string plain(100, 'a');
    // A lower-case letter counts one width, so 100 split as 83 and 17.
    EXPECT_EQ(WrapLicenceText(plain), (std::vector<std::string>{std::string(83, 'a'), std::string(17, 'a')}));
    // 59 capitals take 82.6 widths; the 60th would pass 83.
    const std::string capitals(70, 'A');
    // A capital counts 1.4 widths: 59 × 1.4 = 82.6 fits and 60 × 1.4 = 84 does not.
    EXPECT_EQ(WrapLicenceText(capitals), (std::vector<std::string>{std::string(59, 'A'), std::string(11, 'A')}));
}

TEST(LicenceTextTest, LongLineBreaksAtTheLastBlankBeforeTheLimit) {
    // Counted as plain characters, 83 would fit; as capitals only 63 do ("...KIND, E"), so the
    // line ends at the blank after "KIND,".
    const std::string text = "THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING";
    const auto lines = WrapLicenceText(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "THE SOFTWARE IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND,");
    // The blank at the break is dropped: the second line starts with the next word.
    EXPECT_EQ(lines[1], "EXPRESS OR IMPLIED, INCLUDING");
}

TEST(LicenceTextTest, NewlinesEndLinesAndAtMostAHundredAreKept) {
    // An empty line between two newlines is kept, and a final newline adds no empty line.
    EXPECT_EQ(WrapLicenceText("one\n\ntwo\n"), (std::vector<std::string>{"one", "", "two"}));
    const std::string full(83, 'x');
    // A line of exactly 83 followed by a newline gives no extra empty line.
    EXPECT_EQ(WrapLicenceText(full + "\nnext"), (std::vector<std::string>{full, "next"}));
    std::string many;
    for (int i = 0; i < 150; ++i) {
        many += "line\n";
    }
    // 150 lines are cut to kLicenceLineLimit.
    EXPECT_EQ(WrapLicenceText(many).size(), kLicenceLineLimit);
    EXPECT_TRUE(WrapLicenceText("").empty());
}

TEST(LicenceTextTest, ReadsAtMostFourThousandBytesAndNothingFromAMissingFile) {
    TempDir dir;
    // A folder with no license.txt gives an empty list.
    EXPECT_TRUE(ReadLicence(dir.path()).empty());
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "abc\r\n"; // text mode: the "\r" goes
    }
    dir.Write("license.txt", text);
    const auto lines = ReadLicence(dir.path());
    EXPECT_EQ(lines.size(), kLicenceLineLimit);
    EXPECT_EQ(lines.front(), "abc");
    // 4000 bytes are 800 lines: the list stops at 100 long before the byte limit does.
    std::string oneLong(5000, 'b');
    dir.Write("license.txt", oneLong);
    std::size_t total = 0;
    for (const std::string& line : ReadLicence(dir.path())) {
        total += line.size();
    }
    EXPECT_EQ(total, kLicenceByteLimit);
}

// ---- Desktop entries -----------------------------------------------------------------------------

TEST(DesktopEntryTest, ExecArgumentsAreQuotedWhereTheyMustBe) {
    // From these cases: a space, quote, dollar, backtick, backslash, apostrophe or empty argument
    // forces quotes; inside them a quote, dollar, backtick or backslash gets a backslash; % is
    // doubled with or without quotes.
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/quorvex", "/usr/bin/quorvex"},
        {"--show-help", "--show-help"},
        {"/opt/Lumisett 2.0/quorvex", "\"/opt/Lumisett 2.0/quorvex\""},
        {"/opt/100%/x", "/opt/100%%/x"},
        {"/opt/a\"b$c`d", "\"/opt/a\\\"b\\$c\\`d\""},
        {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << c.argument;
    }
    // The general escape of the file doubles the backslash once more: four in all.
    const std::string text = DesktopEntryText({"N", "", {"/opt/back\\slash"}, "", ""});
    // One backslash in the folder becomes two by the quoting and four by the file escape; the C++
    // literal writes those four as eight.
    EXPECT_NE(text.find("Exec=\"/opt/back\\\\\\\\slash\"\n"), std::string::npos) << text;
}

TEST(DesktopEntryTest, AwkwardFolderNamesStillGiveValidEntries) {
    // The check needs desktop-file-validate; its exit status shows whether it can run.
    if (std::system("desktop-file-validate --help > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    TempDir dir;
    // The folder holds every character the quoting treats specially: %, a space, double quotes, $,
    // a backtick, a backslash and an apostrophe.
    const std::string folder = "/opt/100% \"odd\" $HOME `x` back\\slash it's";
    const DesktopEntry entry{"Orvane", "Orvane", {folder + "/quorvex", "--show-help", folder + "/quorvex.hlp"},
                             folder + "/quorvex.svg", "AudioVideo;Audio;"};
    const std::string path = dir.File("Orvane.desktop");
    ASSERT_TRUE(WriteDesktopEntry(path, entry));
    // The output goes to a file, so a warning fails the test even when the exit status is 0.
    const std::string command = "desktop-file-validate '" + path + "' > '" + dir.File("out.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.Read("out.txt");
    EXPECT_EQ(dir.Read("out.txt"), "");
}

// ---- Folders -------------------------------------------------------------------------------------

TEST(SetupFoldersTest, EveryFolderFollowsItsVariable) {
    test::SetupSandbox sandbox;
    // The sandbox points every folder lookup into its own tree; the setup path's trailing slash is
    // dropped.
    const SetupFolders folders = FindSetupFolders(sandbox.Path("media") + "/");
    EXPECT_EQ(folders.setupFolder, sandbox.Path("media"));
    EXPECT_EQ(folders.binFolder, sandbox.Path("bin"));
    EXPECT_EQ(folders.registryRoot, sandbox.Path("reg"));
    EXPECT_EQ(folders.programsFolder, sandbox.Path("home/.local/share/applications"));
    EXPECT_EQ(folders.desktopFolder, sandbox.Path("home/Desktop"));
    EXPECT_EQ(folders.defaultInstallFolder, sandbox.Path("opt/Lumisett 2.0"));
    // The menu folder is the programs folder plus "Lumisett 2.0".
    EXPECT_EQ(MenuFolder(folders), sandbox.Path("home/.local/share/applications/Lumisett 2.0"));
}

TEST(SetupFoldersTest, DesktopComesFromUserDirsWhenTheVariableIsUnset) {
    test::SetupSandbox sandbox;
    ::unsetenv("XDG_DESKTOP_DIR");
    // With XDG_DESKTOP_DIR unset and no user-dirs.dirs file, the desktop is Desktop in the home
    // folder.
    EXPECT_EQ(FindSetupFolders("/x").desktopFolder, sandbox.Path("home/Desktop"));
    sandbox.WriteFile("home/.config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // $HOME in user-dirs.dirs stands for the sandbox home.
    EXPECT_EQ(FindSetupFolders("/x").desktopFolder, sandbox.Path("home/Schreibtisch"));
    sandbox.WriteFile("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/elsewhere/desk/\"\n");
    // An absolute value is taken as it stands, without its trailing slash.
    EXPECT_EQ(FindSetupFolders("/x").desktopFolder, "/elsewhere/desk");
    // A relative value is not a folder the XDG rules accept.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    // With the relative XDG_DATA_HOME ignored, root gets the system-wide applications folder and
    // any other user the one in the home folder.
    EXPECT_EQ(FindSetupFolders("/x").programsFolder,
              ::geteuid() == 0 ? std::string("/usr/local/share/applications")
                               : sandbox.Path("home/.local/share/applications"));
}

} // namespace
} // namespace lumisett::setup
