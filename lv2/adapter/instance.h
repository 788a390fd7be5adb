#pragma once
// One instance of one of the suite's LV2 plug-ins: the ports as the host connects them, the
// block buffer in front of the core, and the core behind it (the part each plug-in adds).
//
// Threads: the host's instantiation thread for the constructor and Activate; its audio thread
// for Run, which allocates nothing, takes no lock and touches no file.

#include "lv2/adapter/block_buffer.h"
#include "lv2/adapter/port_table.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace lumisett::lv2 {

// The block the render hands the cores (quorvex --render with its default buffer).
inline constexpr std::int32_t kRenderBlockPairs = 4096;

class Instance {
public:
    virtual ~Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void Connect(std::uint32_t port, void* data);
    void Activate();
    void Run(std::uint32_t frames);
    // False when the core could not get its buffers: the host is told instantiation failed.
    bool ready() const { return ready_; }

protected:
    Instance(const PluginSpec& spec, double sampleRate);
    // The core opens for blocks of kRenderBlockPairs; false when it cannot.
    bool Open();

    // A control port's new value (called at the first run and whenever it changed).
    virtual void ApplyControl(std::uint32_t port, float value) noexcept = 0;
    // One block in place, in the audio context.
    virtual void ProcessBlock(std::int16_t* block, std::int32_t pairs) noexcept = 0;
    // The core's own delay in pairs, on top of the block buffer's.
    virtual std::int32_t CoreLatency() const = 0;
    virtual bool OpenCore(std::int32_t blockPairs) = 0;
    // Back to silence and rest, as a new stream (activate); the controls are applied again
    // afterwards.
    virtual void ResetCore() = 0;

    std::int32_t rate() const { return rate_; }

private:
    void ReadControls();

    const PluginSpec& spec_;
    std::int32_t rate_;
    std::vector<void*> ports_;
    std::vector<float> applied_; // the control values the core has
    BlockBuffer buffer_;
    bool ready_ = false;
    bool fresh_ = true; // no control applied yet
};

// The LV2 descriptor of the plug-in whose instances are `Plugin` (constructed from the rate).
template <typename Plugin>
LV2_Descriptor DescriptorOf(const PluginSpec& spec) {
    LV2_Descriptor descriptor{};
    descriptor.URI = spec.uri;
    descriptor.instantiate = [](const LV2_Descriptor*, double rate, const char*,
                                const LV2_Feature* const* features) -> LV2_Handle {
        Plugin* plugin = nullptr;
        if constexpr (std::is_constructible_v<Plugin, double, const LV2_Feature* const*>) {
            plugin = new (std::nothrow) Plugin(rate, features);
        } else {
            plugin = new (std::nothrow) Plugin(rate);
        }
        if (plugin != nullptr && !plugin->ready()) {
            delete plugin;
            return nullptr;
        }
        // Every other entry point takes the handle for the Instance.
        return static_cast<Instance*>(plugin);
    };
    descriptor.connect_port = [](LV2_Handle handle, std::uint32_t port, void* data) {
        static_cast<Instance*>(handle)->Connect(port, data);
    };
    descriptor.activate = [](LV2_Handle handle) { static_cast<Instance*>(handle)->Activate(); };
    descriptor.run = [](LV2_Handle handle, std::uint32_t frames) { static_cast<Instance*>(handle)->Run(frames); };
    descriptor.deactivate = nullptr;
    descriptor.cleanup = [](LV2_Handle handle) { delete static_cast<Instance*>(handle); };
    descriptor.extension_data = [](const char* uri) -> const void* {
        if constexpr (requires { Plugin::ExtensionData(uri); }) {
            return Plugin::ExtensionData(uri);
        } else {
            return nullptr;
        }
    };
    return descriptor;
}

} // namespace lumisett::lv2
