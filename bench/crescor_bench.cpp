// Crescor against FLAC (the `flac` program at level 5) on the same generated music: compressed
// size, encoding and decoding time. Prints each figure for both and their ratio.
//
// The material is made here, deterministically: ten seconds of stereo chords with harmonics,
// drum-like noise transients and a quiet noise floor. Our codec runs in process (decoding reads
// the file through the reader, as the host does); the peer runs as a program, so its times
// include starting the process, which the summary says.

#include "bench/support/bench_support.h"
#include "formats/crescor_encoder.h"
#include "formats/crescor_reader.h"
#include "formats/wav_file.h"
#include "platform/file_io.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using lumisett::formats::CrescorReader;
using lumisett::bench::Samples;

// The material's length follows from these two: 10 s at 44100 Hz is 441000 frames, so 882000
// interleaved 16-bit samples.
constexpr std::uint32_t kRate = 44100;
constexpr double kSeconds = 10.0;

// ---- the material -------------------------------------------------------------------------

class Noise {
public:
    // A linear congruential step that wraps modulo 2^32 through unsigned overflow; the top 24 bits
    // are scaled into [-1, 1). For example, state_ >> 8 runs from 0 to 16777215, which divided by
    // 2^24 gives [0, 1), then times 2 minus 1.
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }

private:
    // A fixed seed gives the same sequence every run, so the material, and with it every size, is
    // the same from run to run.
    std::uint32_t state_ = 12345;
};

// A note of a few decaying harmonics, panned; the chord changes every two seconds.
double Chord(double t, int channel) {
    static constexpr std::array<std::array<double, 3>, 4> kChords = {{{220.0, 277.18, 329.63},
                                                                      {196.0, 246.94, 293.66},
                                                                      {174.61, 220.0, 261.63},
                                                                      {164.81, 207.65, 246.94}}};
    const double chordLength = 2.0;
    // The chord index is t / 2 truncated, modulo 4. For t = 5.3 the index is 2, the third chord,
    // and the pattern repeats every 8 s.
    const auto& notes = kChords[static_cast<std::size_t>(t / chordLength) % kChords.size()];
    const double since = std::fmod(t, chordLength);
    // The note rises linearly over the first 20 ms after each chord change, then decays as
    // exp(-1.2 s). At since = 0.01 this gives 0.5 times about 0.988.
    const double envelope = std::min(since / 0.02, 1.0) * std::exp(-since * 1.2);
    double sum = 0.0;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        // The three notes get gains of 0.4, 0.7 and 1.0 on the left and 1.2, 0.9 and 0.6 on the
        // right. The right channel is also detuned by 0.15 %, so the two channels are not copies
        // of each other.
        const double pan = channel == 0 ? 0.4 + 0.3 * static_cast<double>(n) : 1.2 - 0.3 * static_cast<double>(n);
        const double detune = channel == 0 ? 1.0 : 1.0015;
        for (int h = 1; h <= 6; ++h) {
            // Harmonic h has amplitude 1/h of the note's gain; the phase offset n + h keeps the
            // partials from all starting at zero together.
            sum += pan / h * std::sin(2 * std::numbers::pi * notes[n] * h * detune * t + n + h);
        }
    }
    return envelope * sum;
}

// A kick (falling sine) and a hat (noise) every quarter second, decaying fast.
double Transient(double t, double noise) {
    // A hit comes every 0.25 s. The kick's frequency term falls from 130 Hz toward 50 Hz as
    // exp(-30 s), and the hat's noise dies much faster (exp(-60 s)) than the kick (exp(-12 s)).
    const double since = std::fmod(t, 0.25);
    const double kick = std::sin(2 * std::numbers::pi * (50.0 + 80.0 * std::exp(-since * 30)) * since);
    return 0.8 * kick * std::exp(-since * 12) + 0.5 * noise * std::exp(-since * 60);
}

Samples MusicLikeMaterial() {
    Noise noise;
    Samples out;
    // With the constants above this is 441000 frames; reserving both channels avoids any
    // reallocation while pushing.
    const auto pairs = static_cast<std::size_t>(kSeconds * kRate);
    out.reserve(2 * pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The hat's noise value is drawn once per frame, so both channels carry the same hit,
        // while the quiet floor below is drawn separately for each channel.
        const double hit = noise.Next();
        for (int channel = 0; channel < 2; ++channel) {
            const double value = 0.12 * Chord(t, channel) + 0.35 * Transient(t, hit) +
                                 0.001 * noise.Next();
            // The value is scaled to 16-bit, rounded and clamped, so an over-range peak saturates
            // at ±32767/-32768 instead of wrapping.
            out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(value * 32767.0), -32768L, 32767L)));
        }
    }
    return out;
}

// ---- files and programs -------------------------------------------------------------------

// Runs a program found on PATH with its output discarded; true on exit 0.
bool Succeeds(const std::vector<std::string>& command) {
    return lumisett::bench::RunProgram(command).ok;
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing or unreadable file reports size 0 instead of throwing.
    return error ? 0 : size;
}

// ---- what is measured ---------------------------------------------------------------------

struct Workbench {
    // Members initialize in declaration order, so folder exists before the three paths below are
    // built from it; the material is generated once here and shared by every benchmark.
    Samples material = MusicLikeMaterial();
    lumisett::bench::ScratchFolder folder{"crescor-bench"};
    std::string wav = folder.File("material.wav");
    std::string cq = folder.File("material.cq");
    std::string flac = folder.File("material.flac");
    bool peer = false;
};

// Reset lets one reader be decoded again on each iteration. The buffer starts at the expected
// sample count plus one chunk and grows by a chunk whenever less than 16384 slots remain, so no
// Read can write past its end. A Read returning 0 or less ends the loop.
Samples DecodeCrescorFile(lumisett::formats::CrescorReader& reader) {
    reader.Reset();
    Samples out(2 * static_cast<std::size_t>(kSeconds * kRate) + 16384);
    std::size_t total = 0;
    for (int got; (got = reader.Read(out.data() + total, 16384)) > 0;) {
        total += static_cast<std::size_t>(got);
        if (out.size() - total < 16384) out.resize(out.size() + 16384);
    }
    out.resize(total);
    return out;
}

void CrescorEncode(benchmark::State& state, Workbench* bench) {
    for (auto _ : state) {
        // DoNotOptimize keeps the encoded file from being optimized away.
        auto file = lumisett::formats::EncodeCrescor(bench->material, kRate);
        benchmark::DoNotOptimize(file);
    }
}

void CrescorDecode(benchmark::State& state, Workbench* bench) {
    // The file is opened once outside the timed loop, so the decode times exclude opening it.
    const int fd = ::open(bench->cq.c_str(), O_RDONLY | O_CLOEXEC);
    auto reader = std::make_unique<lumisett::formats::CrescorReader>(fd);
    // One full decode is compared with the material before timing, so the times belong to a
    // lossless round trip.
    if (DecodeCrescorFile(*reader) != bench->material) {
        state.SkipWithError("Crescor round trip is not lossless");
    }
    for (auto _ : state) {
        Samples decoded = DecodeCrescorFile(*reader);
        benchmark::DoNotOptimize(decoded.data());
    }
    ::close(fd);
}

void FlacEncode(benchmark::State& state, Workbench* bench) {
    // Output goes to a separate file, so the reference .flac made in Prepare, which the size row
    // and FlacDecode read, is not rewritten.
    const std::string out = bench->flac + ".again";
    for (auto _ : state) {
        if (!Succeeds({"flac", "-5", "-s", "-f", "-o", out, bench->wav})) {
            state.SkipWithError("flac failed");
            break;
        }
    }
}

// Starting the program alone, to put the peer's times in proportion.
void FlacStart(benchmark::State& state, Workbench*) {
    for (auto _ : state) {
        if (!Succeeds({"flac", "--version"})) {
            state.SkipWithError("flac --version failed");
            break;
        }
    }
}

void FlacDecode(benchmark::State& state, Workbench* bench) {
    for (auto _ : state) {
        // -c sends the decoded WAV to standard output, which the run discards.
        if (!Succeeds({"flac", "-d", "-s", "-f", "-c", bench->flac})) {
            state.SkipWithError("flac -d failed");
            break;
        }
    }
}

void PrintRow(const char* what, double ours, double peer, bool havePeer, int decimals = 2) {
    // The ratio is printed only when the peer was measured with a positive figure, so it never
    // divides by zero; otherwise dashes fill the columns.
    if (havePeer && peer > 0.0) {
        std::printf("%-22s %14.*f %14.*f %12.3f\n", what, decimals, ours, decimals, peer, ours / peer);
    } else {
        std::printf("%-22s %14.*f %14s %12s\n", what, decimals, ours, "-", "-");
    }
}

void PrintSummary(const Workbench& bench, const lumisett::bench::TimesReporter& reporter) {
    // Samples are 2 bytes each: 882000 samples give 1764000 bytes.
    const double pcmBytes = static_cast<double>(bench.material.size() * 2);
    const auto oursSize = static_cast<double>(FileSize(bench.cq));
    const auto peerSize = static_cast<double>(FileSize(bench.flac));
    std::printf("\nCrescor against flac -5 on %.1f s of generated stereo music (%.0f bytes of PCM)\n",
                kSeconds, pcmBytes);
    std::printf("%-22s %14s %14s %12s\n", "", "Crescor", "flac -5", "Crescor/flac");
    PrintRow("size (bytes)", oursSize, peerSize, bench.peer, 0);
    PrintRow("size (% of PCM)", 100.0 * oursSize / pcmBytes, 100.0 * peerSize / pcmBytes, bench.peer);
    // Times are looked up by benchmark name, so these strings must match the names registered in
    // main.
    PrintRow("encode (ms)", reporter.RealTime("CrescorEncode"),
             reporter.RealTime("FlacEncode"), bench.peer);
    PrintRow("decode (ms)", reporter.RealTime("CrescorDecode"),
             reporter.RealTime("FlacDecode"), bench.peer);
    if (bench.peer) {
        std::printf("flac's times include starting the program (%.2f ms alone) and, for decoding, "
                    "writing the WAV to /dev/null.\n",
                    reporter.RealTime("FlacStart"));
    } else {
        std::printf("flac was not found: no figures for the peer (install the package flac).\n");
    }
}

// Writes the material as WAV and Crescor, and as FLAC when the program is there (checking
// that flac gives the material back, so both sides compress the same samples losslessly).
bool Prepare(Workbench& bench) {
    if (!bench.folder.ok()) {
        std::fprintf(stderr, "crescor_bench: cannot make a folder for the test material\n");
        return false;
    }
    auto wav = lumisett::formats::WavFileBytes({2, kRate, bench.material});
    auto cq = lumisett::formats::EncodeCrescor(bench.material, kRate);
    if (!wav || !cq || !lumisett::platform::WriteFileAtomically(bench.wav, *wav) ||
        !lumisett::platform::WriteFileAtomically(bench.cq, *cq)) {
        std::fprintf(stderr, "crescor_bench: cannot write the test material\n");
        return false;
    }
    // flac's output is decoded back to a separate WAV and compared sample by sample. The peer
    // counts only if both runs succeed and the samples match; && stops at the first failure,
    // leaving peer false.
    const std::string back = bench.flac + ".wav";
    bench.peer = Succeeds({"flac", "-5", "-s", "-f", "-o", bench.flac, bench.wav}) &&
                 Succeeds({"flac", "-d", "-s", "-f", "-o", back, bench.flac}) &&
                 lumisett::formats::ReadWavFile(back).audio.samples == bench.material;
    // A missing or failing flac does not stop the bench; only the folder or Crescor/WAV writing
    // does.
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Workbench bench;
    if (!Prepare(bench)) {
        return 1;
    }
    // Real time is used because flac runs as a child process, whose processor time this process's
    // clock would not count.
    benchmark::RegisterBenchmark("CrescorEncode", CrescorEncode, &bench)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CrescorDecode", CrescorDecode, &bench)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    // The peer's benchmarks exist only when Prepare verified flac, so PrintSummary's peer rows
    // stay empty otherwise.
    if (bench.peer) {
        benchmark::RegisterBenchmark("FlacEncode", FlacEncode, &bench)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("FlacDecode", FlacDecode, &bench)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("FlacStart", FlacStart, &bench)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    // The reporter keeps each run's time so PrintSummary can read them once all benchmarks have
    // finished.
    lumisett::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(bench, reporter);
    benchmark::Shutdown();
    return 0;
}
