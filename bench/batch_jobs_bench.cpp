// A batch of eight files rendered one at a time and two at a time, from one run.
//
// Eight 2-minute music files through a de-clicker, a de-noiser and a high-pass into a folder
// (long enough that starting a process, a few milliseconds, does not decide the figure):
//   ours:  quorvex --render ... --out-dir DIR --jobs 2
//   peer:  the same batch with --jobs 1
// Wall time of each and the ratio; on two free cores the two-at-a-time batch should take at
// most 0.6 of the one-at-a-time one. Each batch runs three times and the fastest counts, so a
// moment of other load on the machine does not decide the figure.
//   batch_jobs_bench [SECONDS PER FILE]

#include "bench/support/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 8;
constexpr int kRuns = 3;
const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

// The fastest of kRuns batches, in seconds of wall time; 0 when one failed.
double FastestBatch(const std::vector<std::string>& inputs, const std::string& outDir, int jobs) {
    std::vector<std::string> command = {kProgramDir + "quorvex", "--render", "--out-dir", outDir,
                                        "--jobs", std::to_string(jobs), "--chain", "declicker,denoise,hilofilt", "--"};
    command.insert(command.end(), inputs.begin(), inputs.end());
    double fastest = 0;
    for (int run = 0; run < kRuns; ++run) {
        const lumisett::bench::ProcessUse use = lumisett::bench::RunProgram(command);
        if (!use.ok) return 0;
        fastest = run == 0 ? use.wallSeconds : std::min(fastest, use.wallSeconds);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const lumisett::bench::ScratchFolder scratch("lumisett-batch-jobs-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "batch_jobs_bench: cannot make a folder for the test files\n");
        return 1;
    }
    const auto music = lumisett::bench::ToSamples(lumisett::bench::ChordMusic(seconds));
    std::vector<std::string> inputs;
    for (int i = 0; i < kFiles; ++i) {
        inputs.push_back(scratch.File("music" + std::to_string(i) + ".wav"));
        if (!lumisett::bench::WriteStereoWav(inputs.back(), music)) {
            std::fprintf(stderr, "batch_jobs_bench: the inputs could not be written\n");
            return 1;
        }
    }
    const std::string outDir = scratch.File("out");
    std::filesystem::create_directory(outDir);

    std::printf("Batch of %d files of %d s through declicker,denoise,hilofilt, wall time (fastest of %d)\n", kFiles, seconds, kRuns);
    const double one = FastestBatch(inputs, outDir, 1);
    const double two = FastestBatch(inputs, outDir, 2);
    if (one <= 0 || two <= 0) {
        std::printf("  a batch failed (is quorvex built with its plug-ins?)\n");
        return 1;
    }
    std::printf("  ours  --jobs 2: %.3f s\n", two);
    std::printf("  peer  --jobs 1: %.3f s\n", one);
    lumisett::bench::PrintRatio(two, one);
    std::printf("  target: at most 0.60 on two free cores\n");
    return 0;
}
