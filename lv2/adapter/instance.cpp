#include "lv2/adapter/instance.h"

#include <algorithm>
#include <cmath>

namespace lumisett::lv2 {

Instance::Instance(const PluginSpec& spec, double sampleRate)
    : spec_(spec), rate_(static_cast<std::int32_t>(std::lround(sampleRate))),
      ports_(spec.ports.size(), nullptr), applied_(spec.ports.size(), 0.0f) {}

bool Instance::Open() {
    buffer_.Reset(kRenderBlockPairs);
    ready_ = OpenCore(kRenderBlockPairs);
    return ready_;
}

void Instance::Connect(std::uint32_t port, void* data) {
    if (port < ports_.size()) {
        ports_[port] = data;
    }
}

void Instance::Activate() {
    buffer_.Reset(kRenderBlockPairs); // sizes unchanged: no allocation beyond the first
    ResetCore();
    fresh_ = true; // every control reaches the core afresh at the next run
}

void Instance::ReadControls() {
    for (std::uint32_t port = kFirstControl; port < spec_.ports.size(); ++port) {
        const auto* value = static_cast<const float*>(ports_[port]);
        if (value == nullptr || spec_.ports[port].kind != PortKind::ControlIn) {
            continue;
        }
        // A host may send anything: a value outside the port's range is taken at its end, one
        // that is not a number as the default.
        const PortSpec& spec = spec_.ports[port];
        const float usable = std::isfinite(*value) ? std::clamp(*value, spec.minimum, spec.maximum) : spec.defaultValue;
        if (fresh_ || usable != applied_[port]) {
            applied_[port] = usable;
            ApplyControl(port, usable);
        }
    }
    fresh_ = false;
}

void Instance::Run(std::uint32_t frames) {
    const auto* inLeft = static_cast<const float*>(ports_[kInLeft]);
    const auto* inRight = static_cast<const float*>(ports_[kInRight]);
    auto* outLeft = static_cast<float*>(ports_[kOutLeft]);
    auto* outRight = static_cast<float*>(ports_[kOutRight]);
    if (auto* latency = static_cast<float*>(ports_[kLatencyPort])) {
        *latency = static_cast<float>(kRenderBlockPairs + CoreLatency());
    }
    if (inLeft == nullptr || inRight == nullptr || outLeft == nullptr || outRight == nullptr) {
        return;
    }
    ReadControls();
    buffer_.Run(inLeft, inRight, outLeft, outRight, frames,
                [this](std::int16_t* block, std::int32_t pairs) { ProcessBlock(block, pairs); });
}

} // namespace lumisett::lv2
