// The LV2 bundle's speed beside the native render, for each restoration plug-in, on the same
// 60-second recording:
//   LV2     the bundle's plug-in loaded through lilv, as a host loads it, run over the whole
//           recording in 1024-frame periods from memory (float in, float out);
//   native  the suite's own plug-in rendered by the host (quorvex --render's code, in this
//           process), from a WAV file into a WAV file.
// The figure is processor time per second of audio as a multiple of real time, one core, the
// best of three runs each; the LV2 run should stay within 10 % of the native one. A last line
// gives lv2file (a whole LV2 host, with its own file reading and float conversion) for scale.
//   lv2_bench [--seconds N]   (default 60)

#include "bench/support/bench_support.h"
#include "host/headless/renderer.h"
#include "host/session/host_session.h"
#include "platform/message.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;

struct Contender {
    const char* plugin;
    const char* uri;
};

constexpr Contender kPlugins[] = {
    {"zeroline", "urn:lumisett:lv2:zeroline"},   {"declicker", "urn:lumisett:lv2:declicker"},
    {"dehum", "urn:lumisett:lv2:dehum"},         {"hilofilt", "urn:lumisett:lv2:hilofilt"},
    {"denoise", "urn:lumisett:lv2:denoise"},
};
constexpr std::uint32_t kPeriod = 1024;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One pass of the LV2 plug-in over the recording; the processor seconds of the runs alone.
double RunLv2(LilvWorld* world, const LilvPlugin* plugin, const std::vector<float>& left,
              const std::vector<float>& right) {
    LilvInstance* instance = lilv_plugin_instantiate(plugin, lumisett::bench::kRate, nullptr);
    if (instance == nullptr) {
        return -1;
    }
    std::vector<float> outLeft(kPeriod), outRight(kPeriod);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(ports, 0.0f);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t port = 4; port < ports; ++port) {
        controls[port] = defaults[port];
        lilv_instance_connect_port(instance, port, &controls[port]);
    }
    lilv_instance_connect_port(instance, 2, outLeft.data());
    lilv_instance_connect_port(instance, 3, outRight.data());
    lilv_instance_activate(instance);
    const double start = ThreadSeconds();
    for (std::size_t at = 0; at + kPeriod <= left.size(); at += kPeriod) {
        lilv_instance_connect_port(instance, 0, const_cast<float*>(left.data() + at));
        lilv_instance_connect_port(instance, 1, const_cast<float*>(right.data() + at));
        lilv_instance_run(instance, kPeriod);
    }
    const double seconds = ThreadSeconds() - start;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    (void)world;
    return seconds;
}

// One native render of the recording through `plugin`, in this process.
double RunNative(const std::string& in, const std::string& out, const char* plugin) {
    lumisett::host::HostSession session(LUMISETT_PROGRAM_DIR, "");
    session.Start();
    const auto parsed = lumisett::host::ParseRunOptions(lumisett::host::RunCommand::Render,
                                                        std::vector<std::string>{in, out, "--chain", plugin});
    std::string error;
    const auto settings = lumisett::host::ApplyRunOptions(lumisett::host::HostSettings{}, *parsed.options, error);
    const double start = ThreadSeconds();
    const auto result = lumisett::host::RenderFile(session, *settings, *parsed.options);
    const double seconds = ThreadSeconds() - start;
    session.Shutdown();
    return result.ok ? seconds : -1;
}

template <typename Run>
double Best(Run run) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double seconds = run();
        if (seconds < 0) return -1;
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = lumisett::bench::IntOption(argc, argv, "--seconds", 60, 1);
    ::setenv("LV2_PATH", LUMISETT_LV2_PATH, 1);
    lumisett::platform::SetHeadlessReporting(true);
    lumisett::bench::ScratchFolder folder("lumisett-lv2-bench");
    const std::string in = folder.File("in.wav");
    const lumisett::bench::Samples samples = lumisett::bench::ToSamples(lumisett::bench::EnsembleMusic(seconds));
    lumisett::bench::WriteStereoWav(in, samples);
    std::vector<float> left(samples.size() / 2), right(samples.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = samples[2 * i] / 32768.0f;
        right[i] = samples[2 * i + 1] / 32768.0f;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    std::printf("processor time per second of audio as a multiple of real time, %d s, best of 3, one core:\n",
                seconds);
    std::printf("  %-10s %12s %12s %9s\n", "plug-in", "LV2 (lilv)", "native", "LV2/nat");
    bool within = true;
    for (const Contender& c : kPlugins) {
        LilvNode* uri = lilv_new_uri(world, c.uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(plugins, uri);
        lilv_node_free(uri);
        const double lv2 = plugin != nullptr ? Best([&] { return RunLv2(world, plugin, left, right); }) : -1;
        const double native = Best([&] { return RunNative(in, folder.File(std::string(c.plugin) + ".wav"), c.plugin); });
        if (lv2 <= 0 || native <= 0) {
            std::printf("  %-10s not measured (the bundle or the plug-in was not found)\n", c.plugin);
            within = false;
            continue;
        }
        const double ratio = lv2 / native; // processor time: above 1 the LV2 run is slower
        within = within && ratio <= 1.10;
        std::printf("  %-10s %11.1fx %11.1fx %9.2f\n", c.plugin, seconds / lv2, seconds / native, ratio);
    }
    lilv_world_free(world);
    std::printf("  target: the LV2 run within 10 %% of the native render: %s\n", within ? "met" : "NOT met");

    // For scale: a whole LV2 host, file reading, float conversion and writing included.
    const ProcessUse host = RunProgram({"lv2file", "-i", in, "-o", folder.File("lv2file.wav"), kPlugins[1].uri});
    if (host.ok) {
        std::printf("  lv2file (a whole LV2 host) with the declicker: %.1fx\n", seconds / host.cpuSeconds);
    }
    return 0;
}
