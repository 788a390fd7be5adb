// Where settings live: beside a writable program that is not installed, in the user's
// configuration folder for an installed tree, and how that folder is named and made.

#include "platform/settings_location.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace lumisett::platform {
namespace {

using test::TempDir;

// Sets (or, for nullopt, removes) an environment variable for one scope.
class ScopedVariable {
public:
    // Copied before Apply, since setenv and unsetenv may change the storage getenv pointed into.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) {
            old_ = old;
        }
        Apply(value);
    }
    // Restores the value seen at construction, or removes the variable if it was absent then.
    ~ScopedVariable() { Apply(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        value ? ::setenv(name_, value->c_str(), 1) : ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

struct LocationCase {
    const char* label;
    std::vector<const char*> folders; // made inside the temporary folder
    const char* directory;            // the program's or plug-in's folder, in the temporary folder
    bool beside;                      // settings stay in `directory`
};

// Members initialize in declaration order, so the temporary folder exists before HOME and
// XDG_CONFIG_HOME are pointed into it, and both variables are restored before it goes.
class SettingsLocation : public testing::TestWithParam<LocationCase> {
protected:
    TempDir dir_;
    ScopedVariable home_{"HOME", dir_.File("home")};
    ScopedVariable config_{"XDG_CONFIG_HOME", dir_.File("config")};
};

TEST_P(SettingsLocation, FollowsTheInstalledTreeRule) {
    const LocationCase& c = GetParam();
    for (const char* folder : c.folders) {
        std::filesystem::create_directories(dir_.File(folder));
    }
    const std::string directory = dir_.File(c.directory);
    EXPECT_EQ(IsInstalledDirectory(directory), !c.beside);
    // With XDG_CONFIG_HOME set to dir/config by the fixture, the user folder expected is
    // dir/config/lumisett/, with a trailing slash.
    EXPECT_EQ(SettingsDirectoryFor(directory), c.beside ? directory : dir_.File("config/lumisett/"));
}

// A bin folder counts as installed only with a lib/lumisett sibling (usr/lib/other is not enough),
// lib/lumisett itself counts, and paths with . or .. are judged by where they lead.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLocation,
    testing::Values(
        LocationCase{"BuildStyleFolder", {"program"}, "program/", true},
        LocationCase{"BinWithoutLibLumisett", {"usr/bin", "usr/lib/other"}, "usr/bin/", true},
        LocationCase{"InstalledBin", {"usr/bin", "usr/lib/lumisett"}, "usr/bin/", false},
        LocationCase{"InstalledPluginFolder", {"usr/bin", "usr/lib/lumisett"}, "usr/lib/lumisett/", false},
        LocationCase{"PluginFolderReachedThroughBin", {"opt/bin", "opt/lib/lumisett"},
                     "opt/bin/../lib/lumisett/", false},
        LocationCase{"InstalledBinNamedWithDots", {"p/bin", "p/lib/lumisett"}, "p/./bin/", false}),
    [](const auto& param) { return std::string(param.param.label); });

// HOME stays set for the whole test, so each block checks only how XDG_CONFIG_HOME is used.
TEST(UserSettingsDirectory, FollowsXdgConfigHomeThenHome) {
    ScopedVariable home("HOME", std::string("/home/someone"));
    {
        ScopedVariable config("XDG_CONFIG_HOME", std::string("/elsewhere/config/"));
        EXPECT_EQ(UserSettingsDirectory(), "/elsewhere/config/lumisett/");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
        ScopedVariable config("XDG_CONFIG_HOME", std::string("relative/config"));
        EXPECT_EQ(UserSettingsDirectory(), "/home/someone/.config/lumisett/");
    }
    {
        ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(UserSettingsDirectory(), "/home/someone/.config/lumisett/");
    }
}

// An empty directory yields an empty settings directory and counts as not installed.
TEST(SettingsDirectoryFor, AnUnknownDirectoryStaysUnknown) {
    EXPECT_EQ(SettingsDirectoryFor(""), "");
    EXPECT_FALSE(IsInstalledDirectory(""));
}

// With both variables gone the user folder may still come from the password entry; only when that
// is empty do settings stay beside bin, and the result is never an empty path.
TEST(SettingsDirectoryFor, NeverTheWorkingFolderWhenNoConfigFolderIsKnown) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("usr/bin"));
    std::filesystem::create_directories(dir.File("usr/lib/lumisett"));
    ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    const std::string fallback = UserSettingsDirectory(); // the password entry's home, if any
    EXPECT_EQ(SettingsDirectoryFor(dir.File("usr/bin/")), fallback.empty() ? dir.File("usr/bin/") : fallback);
    EXPECT_FALSE(SettingsDirectoryFor(dir.File("usr/bin/")).empty());
}

TEST(PrepareSettingsDirectory, MakesMissingFoldersPrivateAndKeepsExistingOnes) {
    TempDir dir;
    const std::string nested = dir.File("config/deeper/lumisett/");
    // Creates every missing level of the nested path, whose last folder must end with mode 0700.
    ASSERT_TRUE(PrepareSettingsDirectory(nested));
    struct stat info {};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::chmod(dir.File("config").c_str(), 0755);
    // A second call on folders that already exist succeeds and leaves a mode set in between alone.
    EXPECT_TRUE(PrepareSettingsDirectory(nested));
    ASSERT_EQ(::stat(dir.File("config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "an existing folder keeps its mode";
}

TEST(PrepareSettingsDirectory, FailsWhereAFileStandsInTheWay) {
    TempDir dir;
    // A regular file named config blocks creating config/lumisett/, and an empty path is refused
    // as well.
    dir.Write("config", "not a folder");
    EXPECT_FALSE(PrepareSettingsDirectory(dir.File("config/lumisett/")));
    EXPECT_FALSE(PrepareSettingsDirectory(""));
}

} // namespace
} // namespace lumisett::platform
