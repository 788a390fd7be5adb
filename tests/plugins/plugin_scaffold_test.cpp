// The exports every plug-in shares, on a plug-in made of them alone
// (tests/support/plugins/scaffold_probe_plugin.cpp).

#include "tests/support/loaded_plugin.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumisett {
namespace {

constexpr std::uint32_t kClosedMark = 0xC105EDu; // what the probe's editor records as it closes

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ExitEffect with the editor open: the editor closes first (and whatever it hands back as it
// closes is part of the state), then the state is saved and freed.
TEST(PluginScaffold, ExitEffectClosesTheEditorBeforeTheStateIsSaved) {
    test::TempDir dir;
    dir.CopyIn(SCAFFOLD_PROBE_DIR "scaffold_probe.so", "scaffold_probe.so");
    test::LoadedPlugin plugin;
    plugin.Load(dir.File("scaffold_probe.so"));
    ASSERT_NE(plugin.init, nullptr);
    std::int32_t status = 0;
    ASSERT_NE(plugin.init(&status, EFFECT_HOST_KMAX), nullptr);
    QWidget owner;
    ASSERT_NE(test::OpenEditor(plugin, owner, "Scaffold probe"), nullptr);

    EXPECT_EQ(plugin.exit(), 1);
    EXPECT_TRUE(test::WindowsTitled("Scaffold probe").empty()) << "the editor outlived ExitEffect";
    const std::vector<std::uint8_t> saved = FileBytes(dir.File("scaffold_probe.par"));
    ASSERT_EQ(saved.size(), 32u);
    const std::uint32_t mark = saved[4] | saved[5] << 8 | saved[6] << 16 | static_cast<std::uint32_t>(saved[7]) << 24;
    EXPECT_EQ(mark, kClosedMark) << "the state was saved before the editor closed";
    plugin.Unload();
}

} // namespace
} // namespace lumisett
