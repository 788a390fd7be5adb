#pragma once
// The bundle's plug-ins as the LV2 tests see them: each port table with the native plug-in it
// stands for and the core's own delay, and an instance loaded through lilv from the built
// bundle the way an LV2 host loads it. A new plug-in of the bundle is one row in kLv2Plugins.

#include "lv2/adapter/instance.h"
#include "lv2/adapter/port_table.h"
#include "lv2/plugins/declicker_lv2.h"
#include "lv2/plugins/dehum_lv2.h"
#include "lv2/plugins/denoise_lv2.h"
#include "lv2/plugins/hilofilt_lv2.h"
#include "lv2/plugins/zeroline_lv2.h"
#include "plugins/declicker/core/descratch_stream.h"
#include "plugins/dehum/core/dehum_stream.h"

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace lumisett::test {

struct Lv2Plugin {
    const lv2::PluginSpec* spec;
    const char* native;        // the native plug-in's base name: its library, --chain and --set name
    std::int32_t coreLatency;  // the core's (or spectral stage's) delay in pairs, on top of the block buffer's
};

inline void PrintTo(const Lv2Plugin& plugin, std::ostream* out) {
    *out << plugin.native;
}

inline const Lv2Plugin kLv2Plugins[] = {
    {&lv2::kZerolineSpec, "zeroline", 0},
    {&lv2::kDeclickerSpec, "declicker", declicker::kLatencyFrames},
    {&lv2::kDehumSpec, "dehum", dehum::kLatencyPairs},
    // The spectral stage in front of a frame routine delays by one block of the render.
    {&lv2::kHilofiltSpec, "hilofilt", lv2::kRenderBlockPairs},
    {&lv2::kDenoiseSpec, "denoise", lv2::kRenderBlockPairs},
};

inline std::string NameOfRow(const testing::TestParamInfo<Lv2Plugin>& row) {
    return row.param.native;
}

// The index of the port `symbol` in `spec`; a failed test and the port count when there is none.
inline std::uint32_t PortIndex(const lv2::PluginSpec& spec, const std::string& symbol) {
    for (std::uint32_t i = 0; i < spec.ports.size(); ++i) {
        if (symbol == spec.ports[i].symbol) return i;
    }
    ADD_FAILURE() << spec.uri << " has no port " << symbol;
    return static_cast<std::uint32_t>(spec.ports.size());
}

// A lilv world holding the built bundle only (never the system's LV2 folders), and the URI map
// a host offers its plug-ins (features()).
class Lv2World {
public:
    Lv2World() : world_(lilv_world_new()) {
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, LUMISETT_LV2_BUNDLE);
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        map_.handle = &uris_;
        map_.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
            auto& uris = *static_cast<std::vector<std::string>*>(handle);
            for (std::size_t i = 0; i < uris.size(); ++i) {
                if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
            }
            uris.emplace_back(uri);
            return static_cast<LV2_URID>(uris.size());
        };
    }
    ~Lv2World() { lilv_world_free(world_); }
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* get() const { return world_; }
    LV2_URID_Map* map() { return &map_; }
    const LV2_Feature* const* features() const { return features_; }

    // The plug-in `uri` of the bundle, null when lilv does not find it.
    const LilvPlugin* Plugin(const char* uri) const {
        LilvNode* node = lilv_new_uri(world_, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
        lilv_node_free(node);
        return plugin;
    }

private:
    LilvWorld* world_;
    std::vector<std::string> uris_; // URID n is uris_[n - 1]
    LV2_URID_Map map_{};
    const LV2_Feature mapFeature_{LV2_URID__map, &map_};
    const LV2_Feature* const features_[2] = {&mapFeature_, nullptr};
};

// How the host hands the audio: separate buffers in and out, or the same buffer for both (which
// LV2 allows unless a plug-in declares lv2:inPlaceBroken).
enum class AudioBuffers { kSeparate, kInPlace };

// One instance of a plug-in of the bundle at `rate` with its ports connected to buffers of
// `maxFrames` frames and its control inputs at their defaults, activated.
class Lv2Instance {
public:
    Lv2Instance(Lv2World& world, const lv2::PluginSpec& spec, std::uint32_t maxFrames,
                AudioBuffers buffers = AudioBuffers::kSeparate, double rate = 44100.0)
        : spec_(spec), controls_(spec.ports.size(), 0.0f), inLeft_(maxFrames), inRight_(maxFrames),
          outLeft_(maxFrames), outRight_(maxFrames), inPlace_(buffers == AudioBuffers::kInPlace) {
        const LilvPlugin* plugin = world.Plugin(spec.uri);
        if (plugin == nullptr) {
            ADD_FAILURE() << "lilv does not find " << spec.uri;
            return;
        }
        instance_ = lilv_plugin_instantiate(plugin, rate, world.features());
        if (instance_ == nullptr) {
            ADD_FAILURE() << spec.uri << " refuses to instantiate";
            return;
        }
        for (std::uint32_t port = 0; port < spec.ports.size(); ++port) {
            controls_[port] = spec.ports[port].defaultValue;
            lilv_instance_connect_port(instance_, port, &controls_[port]);
        }
        lilv_instance_connect_port(instance_, lv2::kInLeft, inLeft_.data());
        lilv_instance_connect_port(instance_, lv2::kInRight, inRight_.data());
        lilv_instance_connect_port(instance_, lv2::kOutLeft, outLeft().data());
        lilv_instance_connect_port(instance_, lv2::kOutRight, outRight().data());
        lilv_instance_activate(instance_);
    }
    ~Lv2Instance() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* get() const { return instance_; }
    void Set(const std::string& symbol, float value) { controls_[PortIndex(spec_, symbol)] = value; }
    float latency() const { return controls_[lv2::kLatencyPort]; }

    // Runs `frames` frames of the inputs (which the caller fills) into the outputs.
    void Run(std::uint32_t frames) { lilv_instance_run(instance_, frames); }
    // Deactivates and activates again, as a host does around a break in the stream.
    void Reactivate() {
        lilv_instance_deactivate(instance_);
        lilv_instance_activate(instance_);
    }

    std::vector<float>& inLeft() { return inLeft_; }
    std::vector<float>& inRight() { return inRight_; }
    std::vector<float>& outLeft() { return inPlace_ ? inLeft_ : outLeft_; }
    std::vector<float>& outRight() { return inPlace_ ? inRight_ : outRight_; }

private:
    const lv2::PluginSpec& spec_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_; // one value per port; the audio ports' entries stay unused
    std::vector<float> inLeft_, inRight_, outLeft_, outRight_;
    bool inPlace_;
};

} // namespace lumisett::test
