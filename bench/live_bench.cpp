// Live input to output at real-time pacing: the processor time quorvex --live takes for the
// default restoration chain (declicker, denoise), a recording played as if it were the input
// and heard on the null device, beside quorvex --play of the same file through the same chain
// (the file playback it stands beside). Both run for the file's duration; the figure is
// processor time as a share of one core.
//   live_bench [--seconds N]   (default 20)

#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using lumisett::bench::CorePercent;
using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;

int g_seconds = 20;

std::string TestFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumisett-live-bench.wav").string();
        lumisett::bench::WriteStereoWav(file, lumisett::bench::ToSamples(lumisett::bench::EnsembleMusic(g_seconds)));
        return file;
    }();
    return path;
}

ProcessUse g_live;
ProcessUse g_play;

void BM_QuorvexLiveDefaultChain(benchmark::State& state) {
    for (auto _ : state) {
        g_live = RunProgram({LUMISETT_PROGRAM_DIR "quorvex", "--live", "--input-file", TestFile(), "--device", "null",
                             "--chain", "declicker,denoise"});
        lumisett::bench::ReportRealTimeRun(state, g_live);
    }
}
BENCHMARK(BM_QuorvexLiveDefaultChain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_QuorvexPlayDefaultChain(benchmark::State& state) {
    for (auto _ : state) {
        g_play = RunProgram({LUMISETT_PROGRAM_DIR "quorvex", "--play", TestFile(), "--device", "null", "--chain",
                             "declicker,denoise"});
        lumisett::bench::ReportRealTimeRun(state, g_play);
    }
}
BENCHMARK(BM_QuorvexPlayDefaultChain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    g_seconds = lumisett::bench::IntOption(argc, argv, "--seconds", g_seconds, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nprocessor share of one core, declicker and denoise, %d s in real time:\n", g_seconds);
    std::printf("  quorvex --live (file as input, null output, 1024-pair periods): %6.3f %%  (target: under 5 %%)\n",
                CorePercent(g_live));
    std::printf("  quorvex --play (same file and chain, 4096-pair buffers; peer):  %6.3f %%\n", CorePercent(g_play));
    if (CorePercent(g_play) > 0) {
        lumisett::bench::PrintRatio(CorePercent(g_live), CorePercent(g_play));
    }
    std::remove(TestFile().c_str());
    return 0;
}
