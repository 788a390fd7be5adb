// run() is real-time safe: while a host calls it block after block and turns every control
// between calls, no plug-in of the bundle allocates. Its own program, because the allocation
// counter replaces the allocator of the whole program.

#include "tests/lv2/lv2_plugins.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumisett::test {
namespace {

constexpr std::uint32_t kHostBlock = 1000; // crosses the render's blocks at varying places
constexpr int kRuns = 150;

// The `step`-th of a round of values of the control `port`: its ends, its default, a point
// between, and for an enumeration each of its values.
float ValueAt(const lv2::PortSpec& port, int step) {
    if (!port.scalePoints.empty()) {
        return port.scalePoints[static_cast<std::size_t>(step) % port.scalePoints.size()].value;
    }
    const float between = port.minimum + 0.37f * (port.maximum - port.minimum);
    const float values[] = {port.minimum, port.maximum, port.defaultValue, between};
    const float value = values[step % 4];
    return port.toggled || port.integer ? std::round(value) : value;
}

class RunAllocations : public testing::TestWithParam<Lv2Plugin> {};

TEST_P(RunAllocations, NoneWhileRunningAndTurningEveryControl) {
    if (!CountingAvailable()) {
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    }
    const lv2::PluginSpec& spec = *GetParam().spec;
    Lv2World world;
    Lv2Instance instance(world, spec, kHostBlock);
    ASSERT_TRUE(instance.ok());
    std::uint32_t phase = 0;
    auto fill = [&] {
        for (std::uint32_t i = 0; i < kHostBlock; ++i, ++phase) {
            instance.inLeft()[i] = 0.3f * std::sin(0.031f * static_cast<float>(phase % 10000));
            instance.inRight()[i] = phase % 5003 == 0 ? 0.9f : 0.2f * std::sin(0.007f * static_cast<float>(phase % 10000));
        }
    };
    fill();
    instance.Run(kHostBlock); // warm-up: the first run applies every control once

    StartCountingAllocations();
    for (int run = 0; run < kRuns; ++run) {
        for (std::uint32_t port = lv2::kFirstControl; port < spec.ports.size(); ++port) {
            // Each control changes at its own pace, so that combinations vary.
            if (run % static_cast<int>(port - lv2::kFirstControl + 2) == 0) {
                instance.Set(spec.ports[port].symbol, ValueAt(spec.ports[port], run + static_cast<int>(port)));
            }
        }
        fill();
        instance.Run(kHostBlock);
    }
    EXPECT_EQ(StopCountingAllocations(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, RunAllocations, testing::ValuesIn(kLv2Plugins), NameOfRow);

} // namespace
} // namespace lumisett::test
