// The built bundle as lilv reads it: every plug-in of the port tables is there with exactly the
// table's ports, and the delay its latency port reports is the block buffer's plus the delay
// the native plug-in announces to the host.

#include "tests/lv2/lv2_plugins.h"
#include "tests/plugin_common/qt_test_application.h"
#include "tests/support/loaded_plugin.h"

#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace lumisett::test {
namespace {

using lv2::PortKind;
using lv2::PortSpec;

// A node made for one query and freed after it.
class Node {
public:
    Node(LilvWorld* world, const char* uri) : node_(lilv_new_uri(world, uri)) {}
    ~Node() { lilv_node_free(node_); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    const LilvNode* get() const { return node_; }

private:
    LilvNode* node_;
};

std::vector<std::pair<std::string, float>> ScalePointsOf(const LilvPlugin* plugin, const LilvPort* port) {
    std::vector<std::pair<std::string, float>> points;
    LilvScalePoints* found = lilv_port_get_scale_points(plugin, port);
    LILV_FOREACH (scale_points, i, found) {
        const LilvScalePoint* point = lilv_scale_points_get(found, i);
        points.emplace_back(lilv_node_as_string(lilv_scale_point_get_label(point)),
                            lilv_node_as_float(lilv_scale_point_get_value(point)));
    }
    lilv_scale_points_free(found);
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return points;
}

std::vector<std::pair<std::string, float>> ScalePointsOf(const PortSpec& spec) {
    std::vector<std::pair<std::string, float>> points;
    for (const lv2::ScalePoint& point : spec.scalePoints) points.emplace_back(point.label, point.value);
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return points;
}

class BundleUnderLilv : public testing::TestWithParam<Lv2Plugin> {
protected:
    bool Is(const LilvPlugin* plugin, const LilvPort* port, const char* classUri) const {
        const Node node(world_.get(), classUri);
        return lilv_port_is_a(plugin, port, node.get());
    }
    bool Has(const LilvPlugin* plugin, const LilvPort* port, const char* propertyUri) const {
        const Node node(world_.get(), propertyUri);
        return lilv_port_has_property(plugin, port, node.get());
    }

    // The port `index` of `plugin` against its row `spec` of the table.
    void ExpectPortAsInTable(const LilvPlugin* plugin, std::uint32_t index, const PortSpec& spec) const {
        SCOPED_TRACE(std::string("port ") + spec.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        ASSERT_NE(port, nullptr);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), spec.symbol);
        const bool audio = spec.kind == PortKind::AudioIn || spec.kind == PortKind::AudioOut;
        const bool input = spec.kind == PortKind::AudioIn || spec.kind == PortKind::ControlIn;
        EXPECT_EQ(Is(plugin, port, LV2_CORE__AudioPort), audio);
        EXPECT_EQ(Is(plugin, port, LV2_CORE__ControlPort), !audio);
        EXPECT_EQ(Is(plugin, port, LV2_CORE__InputPort), input);
        EXPECT_EQ(Is(plugin, port, LV2_CORE__OutputPort), !input);
        EXPECT_EQ(Has(plugin, port, LV2_CORE__reportsLatency), spec.kind == PortKind::LatencyOut);
        if (spec.kind != PortKind::ControlIn) return;

        LilvNode* defaultValue = nullptr;
        LilvNode* minimum = nullptr;
        LilvNode* maximum = nullptr;
        lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE(defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        EXPECT_FLOAT_EQ(lilv_node_as_float(defaultValue), spec.defaultValue);
        EXPECT_FLOAT_EQ(lilv_node_as_float(minimum), spec.minimum);
        EXPECT_FLOAT_EQ(lilv_node_as_float(maximum), spec.maximum);
        EXPECT_LE(spec.minimum, spec.defaultValue);
        EXPECT_LE(spec.defaultValue, spec.maximum);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);

        EXPECT_EQ(Has(plugin, port, LV2_CORE__toggled), spec.toggled);
        EXPECT_EQ(Has(plugin, port, LV2_CORE__integer), spec.integer);
        EXPECT_EQ(Has(plugin, port, LV2_PORT_PROPS__logarithmic), spec.logarithmic);
        EXPECT_EQ(Has(plugin, port, LV2_CORE__enumeration), !spec.scalePoints.empty());
        EXPECT_EQ(ScalePointsOf(plugin, port), ScalePointsOf(spec));
    }

    Lv2World world_;
};

TEST_P(BundleUnderLilv, ThePluginHasTheTablesPortsInOrder) {
    const lv2::PluginSpec& spec = *GetParam().spec;
    const LilvPlugin* plugin = world_.Plugin(spec.uri);
    ASSERT_NE(plugin, nullptr) << spec.uri << " is not in " << LUMISETT_LV2_BUNDLE;
    EXPECT_TRUE(lilv_plugin_verify(plugin));
    LilvNode* name = lilv_plugin_get_name(plugin);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name), spec.name);
    lilv_node_free(name);
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), spec.ports.size());
    for (std::uint32_t i = 0; i < spec.ports.size(); ++i) {
        ExpectPortAsInTable(plugin, i, spec.ports[i]);
    }
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), lv2::kLatencyPort);
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    const Node hardRt(world_.get(), LV2_CORE__hardRTCapable);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, hardRt.get()));
}

// Runs one short block and reads the latency port.
TEST_P(BundleUnderLilv, ReportsTheRendersBlockPlusTheCoresDelay) {
    Lv2Instance instance(world_, *GetParam().spec, 64);
    ASSERT_TRUE(instance.ok());
    instance.Run(64);
    EXPECT_EQ(instance.latency(), static_cast<float>(lv2::kRenderBlockPairs + GetParam().coreLatency));
}

// A host may send anything: controls that are no number count as their defaults, controls far
// outside their range as its ends, and samples that are no number as silence. Either way the
// output is what the defaults give (or the range's ends give), never silence or noise.
TEST_P(BundleUnderLilv, BadControlsAndSamplesAreTakenAsTheirDefaultsAndSilence) {
    const lv2::PluginSpec& spec = *GetParam().spec;
    constexpr std::uint32_t kFrames = 3 * lv2::kRenderBlockPairs;
    const auto play = [&](float controlValue, bool useControl, bool nanInput) {
        Lv2Instance instance(world_, spec, kFrames);
        EXPECT_TRUE(instance.ok());
        if (!instance.ok()) return std::vector<float>{};
        for (std::uint32_t port = lv2::kFirstControl; port < spec.ports.size(); ++port) {
            if (useControl && spec.ports[port].kind == lv2::PortKind::ControlIn &&
                std::string(spec.ports[port].symbol) != "learn") {
                instance.Set(spec.ports[port].symbol, controlValue);
            }
        }
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            const float tone = 0.25f * std::sin(0.05f * static_cast<float>(i));
            instance.inLeft()[i] = nanInput && i % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : tone;
            instance.inRight()[i] = -tone;
        }
        instance.Run(kFrames);
        return instance.outLeft();
    };
    const std::vector<float> defaults = play(0.0f, false, false);
    EXPECT_EQ(play(std::numeric_limits<float>::quiet_NaN(), true, false), defaults);
    for (float value : play(1e30f, true, false)) {
        ASSERT_TRUE(std::isfinite(value));
    }
    for (float value : play(0.0f, false, true)) {
        ASSERT_TRUE(std::isfinite(value));
        ASSERT_GT(value, -0.9f) << "a NaN sample came out as full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, BundleUnderLilv, testing::ValuesIn(kLv2Plugins), NameOfRow);

TEST(Bundle, HoldsExactlyThePluginsOfTheTables) {
    Lv2World world;
    std::vector<std::string> found;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world.get());
    LILV_FOREACH (plugins, i, plugins) {
        found.emplace_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, i))));
    }
    std::vector<std::string> expected;
    for (const Lv2Plugin& plugin : kLv2Plugins) expected.emplace_back(plugin.spec->uri);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Hosts find the bundle through LV2_PATH naming the folder the build puts it in, alone.
TEST(Bundle, IsFoundThroughLv2Path) {
    std::string folder = LUMISETT_LV2_BUNDLE;
    folder.erase(folder.find_last_of('/', folder.size() - 2)); // the bundle's parent folder
    const char* previous = std::getenv("LV2_PATH");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("LV2_PATH", folder.c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    for (const Lv2Plugin& plugin : kLv2Plugins) {
        LilvNode* uri = lilv_new_uri(world, plugin.spec->uri);
        EXPECT_NE(lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri), nullptr) << plugin.spec->uri;
        lilv_node_free(uri);
    }
    lilv_world_free(world);
    if (previous != nullptr) {
        ::setenv("LV2_PATH", saved.c_str(), 1);
    } else {
        ::unsetenv("LV2_PATH");
    }
}

// The native plug-in, loaded from private copies of its files as the host loads it, tells the
// host its delay in its descriptor: the LV2 version reports the delay the host then compensates
// plus the block buffer's.
class NativeLatency : public PluginFolderTest, public testing::WithParamInterface<Lv2Plugin> {
protected:
    NativeLatency() : PluginFolderTest({Base() + ".so", Base() + ".eff", Base() + ".hlp"}, Base() + ".par") {
        plugin_.Load(dir_.File(Base() + ".so"));
    }
    ~NativeLatency() override { plugin_.Unload(); }

    static std::string Base() { return GetParam().native; }

    LoadedPlugin plugin_;
    std::int32_t status_ = 0;
};

TEST_P(NativeLatency, TheLatencyPortIsTheBlockPlusTheDescriptorsLatency) {
    ASSERT_NE(plugin_.init, nullptr);
    const EffectDescriptor* descriptor = plugin_.init(&status_, EFFECT_HOST_KMAX);
    ASSERT_NE(descriptor, nullptr);
    // The host puts a spectral plug-in behind its spectral stage, which adds one block.
    const std::int32_t announced = descriptor->latency + (descriptor->spectral != 0 ? lv2::kRenderBlockPairs : 0);
    EXPECT_EQ(plugin_.exit(), 1);

    Lv2World world;
    Lv2Instance instance(world, *GetParam().spec, 64);
    ASSERT_TRUE(instance.ok());
    instance.Run(64);
    EXPECT_EQ(instance.latency(), static_cast<float>(lv2::kRenderBlockPairs + announced));
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, NativeLatency, testing::ValuesIn(kLv2Plugins), NameOfRow);

} // namespace
} // namespace lumisett::test
