/*
 * Checks which texts ParseDescriptorText accepts and the display name it returns, how
 * BaseNameOfDescriptor gets a base name from a file name, and how PluginRegistry::ScanDescriptors
 * turns a folder into entries. A value-parameterised suite runs the text cases from a table, and
 * each row's label becomes its test name. The scan tests write files into a temporary folder. They
 * then check which files become entries, their order, the cap of twenty entries and the report of
 * what was left out.
 */
#include "plugin_common/runtime/descriptor_file.h"
#include "host/plugins/plugin_registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumisett::host {
namespace {

// One table row: label names the generated test, text is the whole descriptor content, and
// expectedName is what the parser must return.
struct DescriptorCase {
    const char* label;
    const char* text;
    const char* expectedName; // null: not a descriptor
};

class DescriptorText : public testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorText, YieldsTheDisplayNameOrNothing) {
    const DescriptorCase& c = GetParam();
    auto name = plugin::ParseDescriptorText(c.text);
    if (c.expectedName == nullptr) {
        // The streamed *name is evaluated only when this expectation fails, that is only when a
        // value is present, so an empty optional is never dereferenced.
        EXPECT_FALSE(name.has_value()) << *name;
    } else {
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, c.expectedName);
    }
}

// The rows pin down the format. The first blank-delimited word must be exactly KORVENTIX,
// case-sensitive, and a line break must follow it. The name is the first word of the first
// non-blank later line, with CR stripped, control bytes removed and a limit of 20 characters. In
// the control-character row the literal is split after \x07 because a hex escape would otherwise
// swallow the C of Click.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorText,
    testing::Values(
        DescriptorCase{"plain", "KORVENTIX\nDI-Revivad\n", "DI-Revivad"},
        DescriptorCase{"more words after the magic", "KORVENTIX effect file v2\nZi-Di\n", "Zi-Di"},
        DescriptorCase{"magic with one more character", "KORVENTIXX\nName\n", nullptr},
        DescriptorCase{"magic in lower case", "korventix\nName\n", nullptr},
        DescriptorCase{"blank inside the name", "KORVENTIX\nDe scratcher\n", "De"},
        DescriptorCase{"name after blank lines", "KORVENTIX\n\n\n  Analyzer  \nrest", "Analyzer"},
        DescriptorCase{"carriage returns", "KORVENTIX\r\nVe-Vidare\r\n", "Ve-Vidare"},
        DescriptorCase{"no line after the magic", "KORVENTIX Name", nullptr},
        DescriptorCase{"no name", "KORVENTIX\n   \n", nullptr},
        DescriptorCase{"empty file", "", nullptr},
        DescriptorCase{"name cut at 20 characters", "KORVENTIX\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
                       "ABCDEFGHIJKLMNOPQRST"},
        DescriptorCase{"control characters dropped", "KORVENTIX\nDe\x1b[31m-\x07" "Click\x7f\n", "De[31m-Click"},
        DescriptorCase{"nothing but control characters", "KORVENTIX\n\x1b\x01\x7f\n", nullptr}),
    [](const testing::TestParamInfo<DescriptorCase>& param) {
        // gtest test names allow only letters, digits and underscores, so every other character
        // becomes '_' ("no name" gives no_name). The unsigned char cast keeps isalnum defined for
        // bytes above 127.
        std::string label = param.param.label;
        for (char& c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return label;
    });

TEST(DescriptorBaseName, IsThePartBeforeTheFirstDotWithinTenCharacters) {
    EXPECT_EQ(plugin::BaseNameOfDescriptor("zeroline.eff"), "zeroline");
    EXPECT_EQ(plugin::BaseNameOfDescriptor("two.dots.eff"), "two");
    EXPECT_EQ(plugin::BaseNameOfDescriptor("declicker.eff"), "declicker");
    // No dot within ten characters: the first ten, one more than a base name holds.
    EXPECT_EQ(plugin::BaseNameOfDescriptor("abcdefghijklm.eff"), std::nullopt);
    EXPECT_EQ(plugin::BaseNameOfDescriptor(".eff"), std::nullopt);
}

TEST(RegistryScan, RegistersValidDescriptorsInFileNameOrder) {
    test::TempDir dir;
    dir.Write("b_second.eff", "KORVENTIX\nSecond\n");
    dir.Write("a_first.eff", "KORVENTIX\nFirst\n");
    dir.Write("bad.eff", "KORVENTIXX\nBad\n");
    dir.Write("two.dots.eff", "KORVENTIX\nDotted\n");
    dir.Write("notes.txt", "KORVENTIX\nNotAPlugin\n");
    std::filesystem::create_directory(dir.File("folder.eff"));

    PluginRegistry registry;
    registry.ScanDescriptors(dir.path());
    ASSERT_EQ(registry.count(), 3);
    const auto& e = registry.entries();
    EXPECT_EQ(e[0].baseName, "a_first");
    EXPECT_EQ(e[0].displayName, "First");
    EXPECT_EQ(e[1].baseName, "b_second");
    EXPECT_EQ(e[2].baseName, "two");
    EXPECT_EQ(e[2].displayName, "Dotted");
    EXPECT_EQ(registry.noneIndex(), 3);
}

TEST(RegistryScan, EmptyFolderGivesAnEmptyRegistry) {
    test::TempDir dir;
    PluginRegistry registry;
    registry.ScanDescriptors(dir.path());
    EXPECT_EQ(registry.count(), 0);
    // A folder that does not exist leaves the registry empty, just like an empty one.
    registry.ScanDescriptors(dir.File("missing/"));
    EXPECT_EQ(registry.count(), 0);
}

TEST(RegistryScan, StopsAtTwentyEntries) {
    test::TempDir dir;
    for (int i = 0; i < 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.eff", i);
        dir.Write(name, "KORVENTIX\nPlugin" + std::to_string(i) + "\n");
    }
    // p20x.eff sorts right after p20.eff because '.' precedes 'x'. Being invalid, it counts
    // neither as an entry nor as left out.
    dir.Write("p20x.eff", "not a descriptor"); // invalid ones are no loss to report
    PluginRegistry registry;
    testing::internal::CaptureStderr();
    registry.ScanDescriptors(dir.path());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(registry.count(), 20);
    EXPECT_EQ(registry.entries().back().baseName, "p19");
    // The first twenty valid files by name, p00 to p19, fill the registry. The other five appear
    // both in leftOut and on one stderr line.
    EXPECT_EQ(registry.leftOut(), (std::vector<std::string>{"p20.eff", "p21.eff", "p22.eff", "p23.eff", "p24.eff"}));
    EXPECT_NE(said.find("left out: p20.eff, p21.eff, p22.eff, p23.eff, p24.eff\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("p20x"), std::string::npos) << said;
}

} // namespace
} // namespace lumisett::host
