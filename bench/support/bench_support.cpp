/*
 * Shared benchmark helpers: launching a program with its output silenced and timing it from
 * wait4's resource figures, a self-removing temporary folder, repeatable synthetic stereo signals
 * and their conversion to 16-bit WAV samples, error measures (overall SNR and per-octave error
 * energy) against a clean reference, printed table rows, and a Google Benchmark console reporter
 * that also records real times by name. RunProgram relies on StartQuietly, and the two error
 * measures cut their span the same way, so their results cover identical samples. The reporter
 * fills its map during RunSpecifiedBenchmarks, so RealTime only has values after that returns.
 */
#include "bench/support/bench_support.h"
#include "bench/support/biquad.h"

#include "formats/wav_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp takes the environment as an explicit array; passing environ gives the child the
// same variables, including the PATH it searches.
extern char** environ;

namespace lumisett::bench {

// ---- programs ------------------------------------------------------------------------------

namespace {

double Seconds(const timeval& time) {
    // timeval holds whole seconds plus microseconds; 1 s and 250000 µs gives 1.25.
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Starts the program with standard output and error on /dev/null; -1 when it cannot start.
// posix_spawn rather than fork: the child never runs our code, so it neither copies our
// memory nor writes our unflushed output a second time.
pid_t StartQuietly(const std::vector<std::string>& command) {
    // With no program name there is no argv[0] to spawn.
    if (command.empty()) return -1;
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers; the strings stay owned by command, which outlives the
    // call.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen only in the child, replacing its descriptors 1 and 2; ours are untouched.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // The actions are no longer needed once posix_spawnp returns, whether or not it succeeded.
    posix_spawn_file_actions_destroy(&actions);
    // A nonzero result is an error number; callers only ever see -1 for it.
    return spawned == 0 ? child : -1;
}

} // namespace

ProcessUse RunProgram(const std::vector<std::string>& command) {
    // The clock starts before the spawn, so wall time includes starting the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = StartQuietly(command);
    int status = 0;
    struct rusage use {};
    // wait4 both reaps the child and fills rusage with its resource use; a failed start or wait
    // returns the default ProcessUse, with ok false and every figure zero.
    if (child < 0 || ::wait4(child, &status, 0, &use) != child) {
        return {};
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal is not WIFEXITED and so counts as failed, like a nonzero exit;
    // processor time sums user and system time.
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, wall, Seconds(use.ru_utime) + Seconds(use.ru_stime),
            use.ru_maxrss};
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing; path_ then stays empty and ok()
    // is false.
    const auto temporary = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (temporary / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place with a unique suffix and creates the folder,
    // which is how two concurrent runs get different folders; the trailing slash lets File()
    // simply append a name.
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern + "/";
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Only a folder this object created is removed; errors are ignored because a destructor has no
    // way to report them.
    if (ok()) std::filesystem::remove_all(path_, ignored);
}

// ---- signals and files ---------------------------------------------------------------------

std::vector<double> ChordMusic(int seconds) {
    const int pairs = seconds * kRate;
    std::vector<double> out(2 * static_cast<std::size_t>(pairs), 0.0);
    // Six chords cycle, one per half second (noteLength pairs); each channel gets root, third
    // (ratio 1.25 or 1.2 from third[]), fifth, and an octave that differs per channel: left at 2×
    // root, right at 4× root.
    const double roots[] = {220.0, 261.63, 196.0, 246.94, 174.61, 293.66};
    const double third[] = {1.25, 1.2, 1.25, 1.2, 1.25, 1.2};
    const int noteLength = kRate / 2;
    for (int note = 0; note * noteLength < pairs; ++note) {
        const double root = roots[note % 6];
        for (int c = 0; c < 2; ++c) {
            const double freqs[] = {root, root * third[note % 6], root * 1.5, root * 2.0 * (c + 1)};
            for (double f : freqs) {
                for (int h = 1; h <= 6; ++h) {
                    // Partials rise with h, so the first one above 15 kHz ends the loop for that
                    // tone.
                    if (f * h > 15000) break;
                    // Amplitude falls roughly with h squared: h = 1 gives 1500, h = 2 gives 1500 /
                    // 3.1 ≈ 484.
                    const double amp = 1500.0 / (h * h * 0.7 + 0.3);
                    // Each note writes only its own half second, so tails are cut rather than
                    // overlapping the next chord, and the last note stops at the end of the
                    // buffer.
                    for (int i = 0; i < noteLength && note * noteLength + i < pairs; ++i) {
                        const double t = static_cast<double>(i) / kRate;
                        // A 10 ms linear attack times an exponential decay that is faster for
                        // higher harmonics: rate 2.1 per second at h = 1, 5.1 at h = 6.
                        const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * (1.5 + 0.6 * h));
                        // t restarts at each note, and adding c to the phase gives the right
                        // channel a one-radian offset.
                        out[2 * static_cast<std::size_t>(note * noteLength + i) + c] +=
                            amp * envelope * std::sin(2 * std::numbers::pi * f * h * t + c);
                    }
                }
            }
        }
    }
    return out;
}

std::vector<double> EnsembleMusic(int seconds) {
    const std::size_t pairs = static_cast<std::size_t>(seconds) * kRate;
    std::vector<double> out(2 * pairs, 0.0);
    // A fixed seed and a fixed order of two draws per sample make the output identical on every
    // call.
    std::mt19937 rng(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double twoPi = 2 * std::numbers::pi;
    const auto add = [&](std::size_t i, double left, double right) {
        out[2 * i] += left;
        out[2 * i + 1] += right;
    };
    const double bass[] = {55.0, 65.41, 73.42, 49.0};
    const double melody[] = {523.25, 587.33, 659.26, 783.99, 880.0, 659.26, 587.33, 440.0};
    for (std::size_t i = 0; i < pairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Bass: a note every quarter second, eight harmonics falling off as 1/h.
        const double bf = bass[static_cast<std::size_t>(t / 2.0) % 4];
        // The bass pitch index is t / 2, so the pitch cycles through four notes every two seconds,
        // while its envelope restarts every quarter second through bt.
        const double bt = std::fmod(t, 0.25);
        double b = 0;
        for (int h = 1; h <= 8; ++h) b += std::sin(twoPi * bf * h * t) / h;
        // 5 ms attack, then decay at rate 6 per second, scaled to 2200.
        b *= 2200.0 * std::min(1.0, bt / 0.005) * std::exp(-bt * 6.0);
        // Pad: a sustained chord with a 5 Hz vibrato, ten harmonics each.
        double pad = 0;
        for (double f : {220.0, 277.18, 329.63}) {
            // The phase term has peak 0.01·f/5 radians at 5 Hz, which swings the instantaneous
            // frequency by ±1 %: 220 Hz moves by ±2.2 Hz.
            const double phase = twoPi * f * t + 0.01 * f / 5.0 * std::sin(twoPi * 5.0 * t);
            // Multiplying the modulated phase by h keeps every harmonic in tune with its
            // fundamental; amplitudes fall as 1/h².
            for (int h = 1; h <= 10; ++h) pad += std::sin(h * phase) / (h * h);
        }
        pad *= 700.0;
        // Melody: eighth notes with a quick attack and decay.
        const double mf = melody[static_cast<std::size_t>(t / 0.25) % 8];
        const double mt = std::fmod(t, 0.25);
        double m = 0;
        // Melody pitches change every quarter second over eight notes; using mt rather than t
        // restarts each note's phase at zero at its onset.
        for (int h = 1; h <= 8; ++h) m += std::sin(twoPi * mf * h * mt) / (h * 1.5);
        m *= 1600.0 * std::min(1.0, mt / 0.003) * std::exp(-mt * 9.0);
        // Percussion: a hi-hat every eighth second, a snare every half second.
        const double ht = std::fmod(t, 0.125);
        // Shifting by 0.25 puts snare bursts at 0.25 s, 0.75 s, 1.25 s and so on.
        const double st = std::fmod(t + 0.25, 0.5);
        // Hi-hat and snare bursts decay with 15 ms and 60 ms time constants.
        const double hat = 900.0 * gauss(rng) * std::exp(-ht / 0.015);
        const double snare = 2000.0 * gauss(rng) * std::exp(-st / 0.06);
        // Left and right weight the parts differently (pad 0.8 against 1.0, melody 1.0 against
        // 0.7, and so on), so the channels differ.
        add(i, b + pad * 0.8 + m + hat * 0.7 + snare, b + pad + m * 0.7 + hat + snare * 0.8);
    }
    // The hi-hat's noise is white; a first difference tilts it towards the treble.
    double previous[2] = {0, 0};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double v = out[i];
        // previous is kept per channel through i % 2, so interleaved samples never mix; each
        // sample loses 0.3 of its channel's previous input, with zero before the first.
        out[i] = v - 0.3 * previous[i % 2];
        previous[i % 2] = v;
    }
    return out;
}

Samples ToSamples(const std::vector<double>& values) {
    Samples out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Clamping before lrint keeps the result inside int16_t's range; lrint rounds to nearest
        // with ties to even in the default mode, so 1.5 gives 2 and 2.5 also gives 2.
        out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(values[i], -32768.0, 32767.0)));
    }
    return out;
}

bool WriteStereoWav(const std::string& path, const Samples& samples) {
    // Always written as two channels at kRate, with samples taken as interleaved pairs.
    return formats::WriteWavFile(path, formats::WavAudio{2, kRate, samples});
}

std::optional<Samples> ReadStereoWav(const std::string& path) {
    formats::WavReadResult read = formats::ReadWavFile(path);
    // A failed read or any channel count other than two gives nothing, so callers never mistake
    // mono for stereo.
    if (!read.ok() || read.audio.channels != 2) {
        return std::nullopt;
    }
    // Moving out of the local result avoids copying the sample buffer.
    return std::move(read.audio.samples);
}

// ---- measures ------------------------------------------------------------------------------

double SnrDb(const Samples& clean, const Samples& out, std::size_t from, std::size_t to, std::size_t lag) {
    // outHolds counts the clean positions that can be paired when out is read lag later; out of 30
    // with lag 10 allows 20.
    const std::size_t outHolds = out.size() > lag ? out.size() - lag : 0;
    to = std::min({to, clean.size(), outHolds});
    // An empty or inverted span, including one past the end of either signal, gives NaN rather
    // than a ratio of zeros.
    if (from >= to) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double signal = 0;
    double error = 0;
    for (std::size_t i = from; i < to; ++i) {
        signal += static_cast<double>(clean[i]) * clean[i];
        const double d = static_cast<double>(out[i + lag]) - clean[i];
        error += d * d;
    }
    // A ratio of energies: clean at 1000 with out at 1100 everywhere gives 10·log10(1000²/100²) =
    // 20 dB; no error at all gives infinity instead of a division by zero.
    return error > 0 ? 10 * std::log10(signal / error) : std::numeric_limits<double>::infinity();
}

// ldexp(1, band) is 2^band: band 0 is 62.5 Hz, band 8 is 16 kHz.
double OctaveCentre(int band) { return 62.5 * std::ldexp(1.0, band); }

std::array<double, kOctaveBands> OctaveErrorEnergies(const Samples& clean, const Samples& out, std::size_t from,
                                                     std::size_t to, std::size_t lag) {
    std::array<double, kOctaveBands> energies{};
    const std::size_t outHolds = out.size() > lag ? out.size() - lag : 0;
    // Cut the same way as SnrDb so both measures cover the same samples; if from ≥ to, the loops
    // below do nothing and every energy stays zero.
    to = std::min({to, clean.size(), outHolds});
    for (int band = 0; band < kOctaveBands; ++band) {
        for (std::size_t channel = 0; channel < 2; ++channel) {
            // A fresh filter for each band and channel, so no filter state carries over between
            // them.
            Biquad filter(Biquad::Kind::kBandPass, OctaveCentre(band), std::numbers::sqrt2);
            // Stepping by two from from + channel feeds each filter one channel of the interleaved
            // data; the band's energy sums both channels.
            for (std::size_t i = from + channel; i < to; i += 2) {
                const double d = filter.Next(static_cast<double>(out[i + lag]) - clean[i]);
                energies[static_cast<std::size_t>(band)] += d * d;
            }
        }
    }
    return energies;
}

// ---- printing ------------------------------------------------------------------------------

void SpeedTable::PrintHeading() const {
    std::printf("\nRender speed, %.0f s of stereo at 44.1 kHz, processor time on one core\n", audioSeconds);
}

void SpeedTable::PrintRow(const char* name, const ProcessUse& run) const {
    // A failed run or zero processor time prints n/a, which also avoids dividing by zero.
    if (!run.ok || run.cpuSeconds <= 0) {
        std::printf("%-*s   n/a\n", nameWidth, name);
    } else {
        // The factor is audio seconds over processor seconds: 60 s rendered in 0.5 s prints
        // 120.0x.
        std::printf("%-*s %8.1fx real time (%.3f s)\n", nameWidth, name, audioSeconds / run.cpuSeconds,
                    run.cpuSeconds);
    }
}

int IntOption(int argc, char** argv, const std::string& name, int fallback, int minimum) {
    int value = fallback;
    // Because of i + 1 < argc, a name in last place with no value after it is ignored; a later
    // occurrence overrides an earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        // atoi gives 0 for text that is not a number, which max then raises to minimum.
        if (argv[i] == name) value = std::max(minimum, std::atoi(argv[i + 1]));
    }
    return value;
}

void PrintRatio(double ours, double peer) { std::printf("  ratio ours / peer: %.2f\n", ours / peer); }

void PrintPeerMissing(const char* program) {
    std::printf("  peer not measured (is %s installed?)\n", program);
}

// ---- Google Benchmark ----------------------------------------------------------------------

void ReportProgramRun(benchmark::State& state, const ProcessUse& use) {
    // The whole program's wall time becomes the iteration's time, which only takes effect when the
    // benchmark uses manual time.
    state.SetIterationTime(use.wallSeconds);
    if (!use.ok) state.SkipWithError("the program did not run to its end");
}

void ReportRealTimeRun(benchmark::State& state, const ProcessUse& use) {
    // CorePercent is zero when no wall time was measured.
    state.counters["core_percent"] = CorePercent(use);
    ReportProgramRun(state, use);
}

void TimesReporter::ReportRuns(const std::vector<Run>& runs) {
    // The console output is printed first, unchanged.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Only plain iterations are kept: aggregates such as mean or median, and runs that
        // errored, are skipped, so a failed benchmark stays absent and RealTime gives 0 for it.
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        std::string name = run.run_name.function_name;
        // The key is the function name plus "/args", as in "Forward/2048"; a repeated name
        // overwrites the earlier value.
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        // GetAdjustedRealTime gives the real time per iteration in the unit the benchmark was
        // registered with.
        realTimes_[name] = run.GetAdjustedRealTime();
    }
}

double TimesReporter::RealTime(const std::string& name) const {
    const auto found = realTimes_.find(name);
    // An unknown name yields 0 rather than an exception.
    return found == realTimes_.end() ? 0.0 : found->second;
}

} // namespace lumisett::bench
