// What every plug-in says of itself in InitEffect, one row per plug-in.

#include "plugins/dehum/core/dehum_stream.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace lumisett {
namespace {

// One row of what a plug-in must report from InitEffect, plus the title of its editor window.
struct ExpectedDescriptor {
    const char* base; // "zeroline": zeroline.so, .eff, .hlp, .par
    const char* name;
    std::int32_t kind;
    std::int32_t spectral;
    std::int32_t latency;
    bool process; // a processing routine in the record (the de-noiser and the analyzer have none)
    const char* editorTitle;
};

// Lets the parameterized test print a row by its base name only.
void PrintTo(const ExpectedDescriptor& expected, std::ostream* out) {
    *out << expected.base;
}

// Leading spaces in some names and titles are part of the expected strings.
const ExpectedDescriptor kPlugins[] = {
    {"zeroline", "DI-Revivad", KIND_BLOCK_PRE, 0, 0, true, "DI-Revivad 2.1"},
    {"declicker", "De-scratcher", KIND_BLOCK_PRE, 0, 512, true, " Di-Rodivorer 2.1"},
    {"denoise", "Ve-Vidare", KIND_SPECTRAL, 1, 0, false, " Ve-Vidare 2.1"},
    {"hilofilt", "Zi-Di", KIND_SPECTRAL, 1, 0, true, "High- Lowpass 2.1"},
    {"analyzer", "Analyzer", KIND_ANALYZER, 1, 0, false, "Analyzer 2.1"},
    {"dehum", "Hum-Rumble", KIND_BLOCK_PRE, 0, dehum::kLatencyPairs, true, " Hum-Rumble 1.0"},
};

class DescribedPlugin : public test::PluginFolderTest, public testing::WithParamInterface<ExpectedDescriptor> {
protected:
    // Puts the library, descriptor and help file in a temporary folder, names the parameter file,
    // and loads the library from that copy.
    DescribedPlugin()
        : PluginFolderTest({Base() + ".so", Base() + ".eff", Base() + ".hlp"}, Base() + ".par") {
        plugin_.Load(dir_.File(Base() + ".so"));
    }
    ~DescribedPlugin() override { plugin_.Unload(); }

    static std::string Base() { return GetParam().base; }

    test::LoadedPlugin plugin_;
    std::int32_t status_ = 0;
};

TEST_P(DescribedPlugin, DescribesItselfInTheFullForm) {
    const ExpectedDescriptor& expected = GetParam();
    ASSERT_NE(plugin_.init, nullptr);
    // status_ receives the plug-in's status output; the descriptor must stay valid until exit.
    const EffectDescriptor* descriptor = plugin_.init(&status_, EFFECT_HOST_KMAX);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(std::memcmp(descriptor->magic, EFFECT_DESCRIPTOR_MAGIC, 4), 0);
    EXPECT_STREQ(descriptor->name, expected.name);
    EXPECT_EQ(descriptor->kind, expected.kind);
    EXPECT_EQ(descriptor->spectral, expected.spectral);
    EXPECT_EQ(descriptor->latency, expected.latency);
    EXPECT_EQ(descriptor->reserved, 0);
    // Only whether a processing routine is present is checked.
    EXPECT_EQ(descriptor->process != nullptr, expected.process);
    EXPECT_EQ(plugin_.exit(), 1);
}

// The about box is reachable from a button in the window, not only from the context menu.
TEST_P(DescribedPlugin, TheEditorShowsAnAboutButtonThatOpensTheAboutBox) {
    ASSERT_NE(plugin_.init(&status_, EFFECT_HOST_KMAX), nullptr);
    QWidget owner;
    QWidget* editor = test::OpenEditor(plugin_, owner, QString::fromLatin1(GetParam().editorTitle));
    ASSERT_NE(editor, nullptr);
    auto* about = editor->findChild<QPushButton*>(QStringLiteral("About"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->icon().isNull());
    // The button's geometry is in the editor's own coordinates, so it must fit inside the editor's
    // rect.
    EXPECT_TRUE(editor->rect().contains(about->geometry())) << "the button lies outside the window";
    about->click();
    // The about box is looked up among the editor's children, so it must be created with the
    // editor as its parent.
    auto* box = editor->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(plugin_.exit(), 1);
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, DescribedPlugin, testing::ValuesIn(kPlugins),
                         [](const testing::TestParamInfo<ExpectedDescriptor>& row) {
                             // The test names take the base name, such as
                             // AllPlugins/DescribedPlugin.DescribesItselfInTheFullForm/hilofilt.
                             return std::string(row.param.base);
                         });

} // namespace
} // namespace lumisett
