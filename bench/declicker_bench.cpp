// The de-scratcher's two methods, classic and model, on signals with known damage, beside
// ffmpeg's adeclick on the same files, with the targets each figure is held to.
//
// Signals: two clean stereo pieces, "voices" (three voices of harmonic notes with soft attacks,
// sparse) and "ensemble" (bass, a pad with vibrato, a melody, hi-hat and snare: dense, with
// transients and noise-like parts). Each is damaged the same two ways: clicks (impulses of 1 to
// 20 samples, random amplitude and shape, about ten per second) and crackle (dense bursts of 1 to
// 4 samples). Every file goes through `quorvex --render ... --chain declicker` (a program
// directory of the bench's own, without a parameter file, so the plug-in starts from its
// defaults), once per method (`--set declicker.method=model` for the model), and through
// `ffmpeg -af adeclick` with its defaults.
//
// Figures, per signal and contender, at the default settings:
//   clicks   the SNR change against the clean signal (dB over the damaged input), the clicks
//            left (the output still strays over the click's span by more than a quarter of its
//            size and more than 300) and the clicks whose remaining error exceeds 0.05 of full
//            scale (1638);
//   crackle  the SNR change;
//   clean    the SNR against the input and the samples changed.
// Then, per method, a sweep of the declick and decrackle strengths over 0, 25, 50, 75 and 100
// each (25 settings, `--set declicker.declick=S --set declicker.decrackle=S`) on the clicks and
// the crackle files: the worst SNR change with its setting (the restoration must never make a
// file worse) and the best crackle change with its setting.
//
// Speed: a longer file with crackle rendered by each method alone, and by adeclick, all pinned
// to one core; the figure is seconds of audio per second of processor time.
//
// At the end, each target with "met" or "NOT met". While the render refuses the model method's
// key, the bench says so and measures the classic method and the peer.
//
//   declicker_bench [--seconds N] [--quality-seconds M]   (defaults 60 and 20)

#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumisett::bench::kRate;
using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;
using lumisett::bench::Samples;

constexpr double kTwoPi = 6.283185307179586;
int g_seconds = 60;
int g_qualitySeconds = 20;

// ---- processes ---------------------------------------------------------------------------

std::vector<std::string> OnOneCore(std::vector<std::string> command) {
    if (fs::exists("/usr/bin/taskset")) {
        command.insert(command.begin(), {"/usr/bin/taskset", "-c", "0"});
    }
    return command;
}

// A program directory of the bench's own: the host and the plug-in, no parameter file, so
// the plug-in runs with its defaults whatever the build's program directory holds.
// It goes, with all the bench wrote there, when the program ends.
const fs::path& Folder() {
    static const lumisett::bench::ScratchFolder scratch("lumisett-declicker-bench");
    static const fs::path folder = [] {
        if (!scratch.ok()) {
            std::fprintf(stderr, "declicker_bench: cannot make a folder for the program and its files\n");
            std::exit(1);
        }
        const fs::path path = scratch.Path();
        for (const char* file : {"quorvex", "declicker.so", "declicker.eff", "declicker.hlp"}) {
            std::error_code error;
            fs::copy_file(fs::path(LUMISETT_PROGRAM_DIR) / file, path / file, error);
            if (error) { // most likely the host or the plug-in is not built yet
                std::fprintf(stderr, "declicker_bench: cannot copy %s from %s: %s\n", file, LUMISETT_PROGRAM_DIR,
                             error.message().c_str());
                std::exit(1);
            }
        }
        return path;
    }();
    return folder;
}

std::string PathOf(const std::string& name) { return (Folder() / name).string(); }

enum class Contender { kClassic, kModel, kPeer };

const char* NameOf(Contender who) {
    switch (who) {
    case Contender::kClassic: return "classic";
    case Contender::kModel: return "model";
    case Contender::kPeer: return "adeclick (peer)";
    }
    return "";
}

constexpr Contender kMethods[] = {Contender::kClassic, Contender::kModel};
constexpr Contender kContenders[] = {Contender::kClassic, Contender::kModel, Contender::kPeer};

// The two sliders as the render's keys take them: 0 (least) to 100 (most sensitive).
struct Strengths {
    int declick = 0;
    int decrackle = 0;
};

// The command for one render; without strengths the plug-in keeps its defaults. The peer has
// no sliders and always runs with its defaults.
std::vector<std::string> Command(Contender who, const std::string& in, const std::string& out,
                                 std::optional<Strengths> strengths = std::nullopt) {
    if (who == Contender::kPeer) {
        return OnOneCore({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "1", "-filter_threads", "1",
                          "-i", in, "-af", "adeclick", "-c:a", "pcm_s16le", out});
    }
    std::vector<std::string> command{PathOf("quorvex"), "--render", in, out, "--chain", "declicker"};
    if (who == Contender::kModel) command.insert(command.end(), {"--set", "declicker.method=model"});
    if (strengths) {
        command.insert(command.end(), {"--set", "declicker.declick=" + std::to_string(strengths->declick), "--set",
                                       "declicker.decrackle=" + std::to_string(strengths->decrackle)});
    }
    return OnOneCore(command);
}

// ---- signals -----------------------------------------------------------------------------

// "voices": three voices of harmonic notes with soft attacks, decays and vibrato, panned apart,
// over a noise floor of a couple of LSB.
Samples VoicesMusic(int seconds) {
    const std::size_t pairs = static_cast<std::size_t>(seconds) * kRate;
    std::vector<double> left(pairs, 0.0), right(pairs, 0.0);
    std::mt19937 random(1970);
    const double scale[] = {110.0, 123.47, 146.83, 164.81, 196.0, 220.0, 246.94, 293.66, 329.63, 392.0, 440.0, 587.33};
    std::uniform_int_distribution<int> pick(0, 11);
    std::uniform_real_distribution<double> length(0.18, 0.6);
    for (int voice = 0; voice < 3; ++voice) {
        const double pan = 0.2 + 0.3 * voice;
        const double octave = voice == 2 ? 2.0 : 1.0;
        for (double t = 0; t < seconds;) {
            const double duration = length(random);
            const double f = scale[pick(random)] * octave;
            const auto first = static_cast<std::size_t>(t * kRate);
            const auto last = std::min(pairs, static_cast<std::size_t>((t + duration + 0.4) * kRate));
            double phase = 0;
            for (std::size_t i = first; i < last; ++i) {
                const double age = static_cast<double>(i - first) / kRate;
                const double envelope = std::min(1.0, age / 0.012) * std::exp(-age * 3.0);
                phase += kTwoPi * f * (1 + 0.003 * std::sin(kTwoPi * 5.0 * age)) / kRate;
                double v = 0;
                for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / std::pow(h, 1.5);
                v *= 3500 * envelope;
                left[i] += v * (1 - pan);
                right[i] += v * pan;
            }
            t += duration;
        }
    }
    std::uniform_real_distribution<double> dither(-1.0, 1.0);
    Samples out(2 * pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const double fade = std::min(1.0, std::min(i, pairs - 1 - i) / (0.05 * kRate));
        out[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(left[i] * fade + dither(random) + dither(random), -32768.0, 32767.0)));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(right[i] * fade + dither(random) + dither(random), -32768.0, 32767.0)));
    }
    return out;
}

struct Click {
    std::size_t start = 0;
    int length = 0;
    int peak = 0;
};

std::int16_t Saturated(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// About ten clicks per second in both channels: 1 to 20 samples, rectangular, triangular,
// decaying or ringing, of random sign and size.
Samples WithClicks(Samples s, std::vector<Click>& clicks) {
    std::mt19937 random(26031970);
    std::uniform_real_distribution<double> gap(0.05, 0.15);
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<int> shape(0, 3);
    std::uniform_real_distribution<double> size(1500, 16000);
    std::uniform_real_distribution<double> balance(0.6, 1.0);
    const std::size_t pairs = s.size() / 2;
    for (double t = 0.2; t < static_cast<double>(pairs) / kRate - 0.2; t += gap(random)) {
        Click click{static_cast<std::size_t>(t * kRate), length(random), 0};
        const double amplitude = size(random) * (random() % 2 == 0 ? 1 : -1);
        const int form = shape(random);
        const double share[2] = {balance(random), balance(random)};
        for (int j = 0; j < click.length; ++j) {
            const double x = click.length > 1 ? static_cast<double>(j) / (click.length - 1) : 0.0;
            double v = amplitude;
            if (form == 1) v *= 1 - std::abs(2 * x - 1);
            if (form == 2) v *= std::exp(-4 * x);
            if (form == 3) v *= std::cos(kTwoPi * j / 4.0) * std::exp(-3 * x);
            for (int c = 0; c < 2; ++c) {
                auto& sample = s[2 * (click.start + static_cast<std::size_t>(j)) + static_cast<std::size_t>(c)];
                sample = Saturated(sample + v * share[c]);
            }
        }
        click.peak = static_cast<int>(std::abs(amplitude));
        clicks.push_back(click);
    }
    return s;
}

// Crackle: about 150 short bursts per second and channel, 1 to 4 samples of 150 to 1500.
Samples WithCrackle(Samples s) {
    std::mt19937 random(1943);
    std::uniform_int_distribution<std::size_t> gap(30, 560);
    std::uniform_int_distribution<int> length(1, 4);
    std::uniform_real_distribution<double> size(150, 1500);
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 2000; i + 2000 < s.size() / 2; i += gap(random)) {
            const int n = length(random);
            const double sign = random() % 2 == 0 ? 1 : -1;
            for (int j = 0; j < n; ++j) {
                auto& sample = s[2 * (i + static_cast<std::size_t>(j)) + static_cast<std::size_t>(c)];
                sample = Saturated(sample + sign * size(random));
            }
        }
    }
    return s;
}

// ---- measures ----------------------------------------------------------------------------

// The edges are left out: both programs see the file start after silence and end in it.
constexpr std::size_t kEdgePairs = 8192;

double Snr(const Samples& clean, const Samples& x) {
    return lumisett::bench::SnrDb(clean, x, 2 * kEdgePairs, clean.size() - 2 * kEdgePairs);
}

// Lag (in pairs) of `out` behind `in`, where the two agree best over a stretch in the middle.
long LagOf(const Samples& in, const Samples& out) {
    const std::size_t from = in.size() / 4;
    long best = 0;
    double bestError = INFINITY;
    for (long lag = -2048; lag <= 2048; ++lag) {
        double error = 0;
        for (std::size_t i = from; i < from + 2 * 8192; ++i) {
            const long j = static_cast<long>(i) + 2 * lag;
            if (j < 0 || static_cast<std::size_t>(j) >= out.size()) { error = INFINITY; break; }
            const double e = static_cast<double>(out[static_cast<std::size_t>(j)]) - in[i];
            error += e * e;
        }
        if (error < bestError) { bestError = error; best = lag; }
    }
    return best;
}

Samples Aligned(const Samples& out, long lag, std::size_t size) {
    Samples aligned(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
        const long j = static_cast<long>(i) + 2 * lag;
        if (j >= 0 && static_cast<std::size_t>(j) < out.size()) aligned[i] = out[static_cast<std::size_t>(j)];
    }
    return aligned;
}

// The largest error the output still has over the click's span, in either channel.
int ErrorLeft(const Samples& clean, const Samples& out, const Click& click) {
    int worst = 0;
    for (std::size_t i = click.start; i < click.start + static_cast<std::size_t>(click.length); ++i) {
        for (std::size_t c = 0; c < 2; ++c) worst = std::max(worst, std::abs(out[2 * i + c] - clean[2 * i + c]));
    }
    return worst;
}

// A click is left when the output still strays from the clean signal over its span by more
// than a quarter of its size (and more than 300).
int ClicksLeft(const Samples& clean, const Samples& out, const std::vector<Click>& clicks) {
    return static_cast<int>(std::count_if(clicks.begin(), clicks.end(), [&](const Click& click) {
        return ErrorLeft(clean, out, click) > std::max(300, click.peak / 4);
    }));
}

// The clicks whose error left is above `limit`, whatever their size.
constexpr int kFullScaleTwentieth = 1638; // 0.05 of full scale
int ClicksBeyond(const Samples& clean, const Samples& out, const std::vector<Click>& clicks, int limit) {
    return static_cast<int>(std::count_if(clicks.begin(), clicks.end(),
                                          [&](const Click& click) { return ErrorLeft(clean, out, click) > limit; }));
}

struct Changed {
    std::size_t any = 0;
    std::size_t beyond2 = 0;
    std::size_t total = 0;
};
Changed ChangedSamples(const Samples& clean, const Samples& out) {
    Changed changed;
    for (std::size_t i = 2 * kEdgePairs; i + 2 * kEdgePairs < clean.size(); ++i) {
        const int d = std::abs(out[i] - clean[i]);
        changed.any += d != 0;
        changed.beyond2 += d > 2;
        ++changed.total;
    }
    return changed;
}

// ---- runs --------------------------------------------------------------------------------

// The model method is there when the render takes its key; one short render tells.
bool ModelAvailable() {
    static const bool available = [] {
        const std::string in = PathOf("probe.wav");
        const std::string out = PathOf("probe-out.wav");
        lumisett::bench::WriteStereoWav(in, VoicesMusic(1));
        const bool ran = RunProgram(Command(Contender::kModel, in, out)).ok;
        fs::remove(in);
        fs::remove(out);
        return ran;
    }();
    return available;
}

// Why a contender has no figures: the model method not taken by the render, or the program
// failing (ffmpeg missing, most likely).
const char* WhyMissing(Contender who) {
    if (who == Contender::kModel && !ModelAvailable()) return "the render does not take declicker.method=model";
    return who == Contender::kPeer ? "ffmpeg did not run (is it installed?)" : "the render failed";
}

// The output of one render, as written; nothing when the program failed.
std::optional<Samples> Render(Contender who, const std::string& in, std::optional<Strengths> strengths = std::nullopt) {
    if (who == Contender::kModel && !ModelAvailable()) return std::nullopt;
    const std::string out = PathOf("out.wav");
    const bool ran = RunProgram(Command(who, in, out, strengths)).ok;
    std::optional<Samples> read = ran ? lumisett::bench::ReadStereoWav(out) : std::nullopt;
    fs::remove(out);
    return read;
}

enum Damage { kClicks, kCrackle };
constexpr Damage kDamages[] = {kClicks, kCrackle};
constexpr const char* kDamageNames[] = {"clicks", "crackle"};

// A clean piece and its two damaged copies, each also in a file.
struct Signal {
    const char* name = "";
    Samples clean;
    std::vector<Click> clicks;
    Samples damaged[2]; // by Damage
    std::string cleanFile;
    std::string damagedFiles[2];
    double snrIn[2] = {}; // of the damaged copies against the clean signal
};

Signal MakeSignal(const char* name, Samples clean) {
    Signal signal;
    signal.name = name;
    signal.clean = std::move(clean);
    signal.damaged[kClicks] = WithClicks(signal.clean, signal.clicks);
    signal.damaged[kCrackle] = WithCrackle(signal.clean);
    signal.cleanFile = PathOf(std::string(name) + "-clean.wav");
    lumisett::bench::WriteStereoWav(signal.cleanFile, signal.clean);
    for (const Damage d : kDamages) {
        signal.damagedFiles[d] = PathOf(std::string(name) + "-" + kDamageNames[d] + ".wav");
        lumisett::bench::WriteStereoWav(signal.damagedFiles[d], signal.damaged[d]);
        signal.snrIn[d] = Snr(signal.clean, signal.damaged[d]);
    }
    return signal;
}

// One contender on one signal at its default settings.
struct Outcome {
    bool ok = false;
    long lag = 0;          // pairs, found on the clean signal
    double change[2] = {}; // dB of SNR gained over the damaged input, by Damage
    int clicksLeft = 0;    // the clicks the output still strays from (see ClicksLeft)
    int clicksBeyond = 0;  // the clicks with an error above 0.05 of full scale left
    double cleanSnr = 0;   // the clean signal's output against it
    Changed changed;       // samples of the clean signal changed
};

double PercentChanged(const Outcome& o) {
    if (o.changed.total == 0) return 0.0;
    return 100.0 * static_cast<double>(o.changed.any) / static_cast<double>(o.changed.total);
}

Outcome AtDefaults(Contender who, const Signal& signal) {
    Outcome outcome;
    const std::optional<Samples> clean = Render(who, signal.cleanFile);
    if (!clean) return outcome;
    outcome.lag = LagOf(signal.clean, *clean);
    const Samples outClean = Aligned(*clean, outcome.lag, signal.clean.size());
    outcome.cleanSnr = Snr(signal.clean, outClean);
    outcome.changed = ChangedSamples(signal.clean, outClean);
    for (const Damage d : kDamages) {
        const std::optional<Samples> out = Render(who, signal.damagedFiles[d]);
        if (!out) return Outcome{};
        const Samples aligned = Aligned(*out, outcome.lag, signal.clean.size());
        outcome.change[d] = Snr(signal.clean, aligned) - signal.snrIn[d];
        if (d == kClicks) {
            outcome.clicksLeft = ClicksLeft(signal.clean, aligned, signal.clicks);
            outcome.clicksBeyond = ClicksBeyond(signal.clean, aligned, signal.clicks, kFullScaleTwentieth);
        }
    }
    outcome.ok = true;
    return outcome;
}

// A method over every pair of slider strengths, on both damaged copies.
constexpr int kStrengths[] = {0, 25, 50, 75, 100};
constexpr Strengths kDefaultStrengths{25, 0}; // the sliders' positions in a fresh plug-in

struct Extreme {
    double change = 0;
    Strengths at;
};

struct SweepResult {
    bool ok = false;
    Extreme worst[2]; // by Damage
    Extreme best[2];
    double atDefaultStrengths[2] = {}; // to hold against the run at the defaults
};

SweepResult Sweep(Contender method, const Signal& signal, long lag) {
    SweepResult sweep;
    for (const Damage d : kDamages) {
        bool first = true;
        for (const int declick : kStrengths) {
            for (const int decrackle : kStrengths) {
                const Strengths at{declick, decrackle};
                const std::optional<Samples> out = Render(method, signal.damagedFiles[d], at);
                if (!out) return SweepResult{};
                const double change = Snr(signal.clean, Aligned(*out, lag, signal.clean.size())) - signal.snrIn[d];
                if (first || change < sweep.worst[d].change) sweep.worst[d] = {change, at};
                if (first || change > sweep.best[d].change) sweep.best[d] = {change, at};
                if (declick == kDefaultStrengths.declick && decrackle == kDefaultStrengths.decrackle) {
                    sweep.atDefaultStrengths[d] = change;
                }
                first = false;
            }
        }
    }
    sweep.ok = true;
    return sweep;
}

// Everything measured on one signal, indexed by Contender.
struct SignalResults {
    const Signal* signal = nullptr;
    Outcome outcome[3];
    SweepResult sweep[2]; // classic and model
};

int Index(Contender who) { return static_cast<int>(who); }

// ---- speed -------------------------------------------------------------------------------

std::string SpeedFile() {
    static const std::string path = [] {
        const std::string file = PathOf("speed.wav");
        lumisett::bench::WriteStereoWav(file, WithCrackle(VoicesMusic(g_seconds)));
        return file;
    }();
    return path;
}

ProcessUse g_speed[3]; // by Contender

double Factor(const ProcessUse& use) { return use.ok && use.cpuSeconds > 0 ? g_seconds / use.cpuSeconds : 0.0; }

void BM_Render(benchmark::State& state, Contender who) {
    for (auto _ : state) {
        if (who == Contender::kModel && !ModelAvailable()) {
            state.SkipWithError("the model method is not available");
            continue;
        }
        g_speed[Index(who)] = RunProgram(Command(who, SpeedFile(), PathOf("speed-out.wav")));
        state.counters["x_realtime_cpu"] = Factor(g_speed[Index(who)]);
        lumisett::bench::ReportProgramRun(state, g_speed[Index(who)]);
    }
}
BENCHMARK_CAPTURE(BM_Render, declicker_classic, Contender::kClassic)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Render, declicker_model, Contender::kModel)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Render, peer_ffmpeg_adeclick, Contender::kPeer)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void PrintSpeed() {
    std::printf("\nspeed, %d s of 44.1 kHz stereo with crackle, one core (audio seconds per processor second):\n",
                g_seconds);
    const ProcessUse& peer = g_speed[Index(Contender::kPeer)];
    for (const Contender who : kContenders) {
        const ProcessUse& use = g_speed[Index(who)];
        if (!use.ok) {
            std::printf("  %-16s not measured: %s\n", NameOf(who), WhyMissing(who));
            continue;
        }
        std::printf("  %-16s %8.1fx real time (wall %.3f s)\n", NameOf(who), Factor(use), use.wallSeconds);
        if (who != Contender::kPeer && peer.ok) lumisett::bench::PrintRatio(Factor(use), Factor(peer));
    }
    if (!peer.ok) lumisett::bench::PrintPeerMissing("ffmpeg");
}

// ---- quality -----------------------------------------------------------------------------

std::string Setting(Strengths at) { return std::to_string(at.declick) + "/" + std::to_string(at.decrackle); }

void PrintSignal(const SignalResults& results) {
    const Signal& signal = *results.signal;
    std::printf("\n\"%s\", %d s of 44.1 kHz stereo; %zu clicks (%.1f per second), %d of them beyond 0.05 of full "
                "scale;\n  SNR against the clean signal, damaged: clicks %.2f dB, crackle %.2f dB\n",
                signal.name, g_qualitySeconds, signal.clicks.size(),
                static_cast<double>(signal.clicks.size()) / g_qualitySeconds,
                ClicksBeyond(signal.clean, signal.damaged[kClicks], signal.clicks, kFullScaleTwentieth),
                signal.snrIn[kClicks], signal.snrIn[kCrackle]);
    std::printf("  at the defaults     lag | clicks: SNR change, left, beyond 0.05 FS | crackle: SNR change | "
                "clean: SNR, samples changed, by more than 2\n");
    for (const Contender who : kContenders) {
        const Outcome& o = results.outcome[Index(who)];
        if (!o.ok) {
            std::printf("  %-18s not measured: %s\n", NameOf(who), WhyMissing(who));
            continue;
        }
        std::printf("  %-18s %4ld | %+6.2f dB, %3d of %zu, %3d | %+6.2f dB | %6.2f dB, %zu of %zu (%.3f %%), %zu\n",
                    NameOf(who), o.lag, o.change[kClicks], o.clicksLeft, signal.clicks.size(), o.clicksBeyond,
                    o.change[kCrackle], o.cleanSnr, o.changed.any, o.changed.total,
                    PercentChanged(o), o.changed.beyond2);
    }
    std::printf("  declick/decrackle over {0, 25, 50, 75, 100}, 25 settings: SNR change, worst and best\n");
    for (const Contender method : kMethods) {
        const SweepResult& s = results.sweep[Index(method)];
        if (!s.ok) {
            std::printf("  %-18s not measured: %s\n", NameOf(method), WhyMissing(method));
            continue;
        }
        std::printf("  %-18s clicks: worst %+6.2f dB at %s, best %+6.2f dB at %s | crackle: worst %+6.2f dB at %s, "
                    "best %+6.2f dB at %s\n",
                    NameOf(method), s.worst[kClicks].change, Setting(s.worst[kClicks].at).c_str(),
                    s.best[kClicks].change, Setting(s.best[kClicks].at).c_str(), s.worst[kCrackle].change,
                    Setting(s.worst[kCrackle].at).c_str(), s.best[kCrackle].change,
                    Setting(s.best[kCrackle].at).c_str());
        // A fresh plug-in's sliders stand at 25/0: set explicitly they must give the defaults' figures.
        const Outcome& o = results.outcome[Index(method)];
        for (const Damage d : kDamages) {
            if (o.ok && std::abs(s.atDefaultStrengths[d] - o.change[d]) > 0.005) {
                std::printf("  %-18s note: %s at %s set explicitly %+.2f dB, at the defaults %+.2f dB\n",
                            NameOf(method), kDamageNames[d], Setting(kDefaultStrengths).c_str(),
                            s.atDefaultStrengths[d], o.change[d]);
            }
        }
    }
}

// ---- targets -----------------------------------------------------------------------------

// "met" or "NOT met" ends every target's line; one that could not be measured is not met.
void Verdict(bool measured, bool met, const char* why) {
    if (!measured) {
        std::printf("  NOT met (not measured: %s)\n", why);
    } else {
        std::printf("  %s\n", met ? "met" : "NOT met");
    }
}

// The figures as the targets' lines show them, "n/a" for what was not measured.
std::string Text(bool ok, const char* format, double value) {
    if (!ok) return "n/a";
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
std::string Db(bool ok, double value) { return Text(ok, "%+.2f dB", value); }
std::string Count(bool ok, int value) { return Text(ok, "%.0f", value); }
std::string Found(bool ok, const Extreme& e) { return ok ? Db(ok, e.change) + " at " + Setting(e.at) : "n/a"; }
std::string CleanFigures(const Outcome& o) {
    return o.ok ? Text(true, "%.3f %%", PercentChanged(o)) + ", " + Text(true, "%.2f dB", o.cleanSnr) : "n/a";
}

void PrintTargets(const std::vector<SignalResults>& all) {
    std::printf("\ntargets (model method unless named; the other contenders' figures beside):\n");
    const char* modelWhy = WhyMissing(Contender::kModel);
    for (const SignalResults& r : all) {
        const Outcome& classic = r.outcome[Index(Contender::kClassic)];
        const Outcome& model = r.outcome[Index(Contender::kModel)];
        const Outcome& peer = r.outcome[Index(Contender::kPeer)];
        const char* name = r.signal->name;

        std::printf("  %-8s clicks, SNR change at the defaults >= +6 dB: model %s (classic %s, adeclick %s)", name,
                    Db(model.ok, model.change[kClicks]).c_str(), Db(classic.ok, classic.change[kClicks]).c_str(),
                    Db(peer.ok, peer.change[kClicks]).c_str());
        Verdict(model.ok, model.change[kClicks] >= 6.0, modelWhy);

        std::printf("  %-8s clicks left beyond 0.05 of full scale, fewer than a quarter of adeclick's: model %s, "
                    "adeclick %s (classic %s)",
                    name, Count(model.ok, model.clicksBeyond).c_str(), Count(peer.ok, peer.clicksBeyond).c_str(),
                    Count(classic.ok, classic.clicksBeyond).c_str());
        Verdict(model.ok && peer.ok, 4 * model.clicksBeyond < peer.clicksBeyond,
                model.ok ? WhyMissing(Contender::kPeer) : modelWhy);

        const SweepResult& modelSweep = r.sweep[Index(Contender::kModel)];
        const SweepResult& classicSweep = r.sweep[Index(Contender::kClassic)];
        std::printf("  %-8s crackle, SNR change at the defaults >= +3 dB: model %s (classic %s, adeclick %s)", name,
                    Db(model.ok, model.change[kCrackle]).c_str(), Db(classic.ok, classic.change[kCrackle]).c_str(),
                    Db(peer.ok, peer.change[kCrackle]).c_str());
        Verdict(model.ok, model.change[kCrackle] >= 3.0, modelWhy);
        std::printf("  %-8s crackle, SNR change at the best setting >= +3 dB: model %s (classic %s)", name,
                    Found(modelSweep.ok, modelSweep.best[kCrackle]).c_str(),
                    Found(classicSweep.ok, classicSweep.best[kCrackle]).c_str());
        Verdict(modelSweep.ok, modelSweep.best[kCrackle].change >= 3.0, modelWhy);

        for (const Contender method : kMethods) {
            const SweepResult& s = r.sweep[Index(method)];
            std::printf("  %-8s %s never worse than the damaged input, 25 settings: worst clicks %s, crackle %s "
                        "(adeclick at its defaults: %s, %s)",
                        name, NameOf(method), Found(s.ok, s.worst[kClicks]).c_str(),
                        Found(s.ok, s.worst[kCrackle]).c_str(), Db(peer.ok, peer.change[kClicks]).c_str(),
                        Db(peer.ok, peer.change[kCrackle]).c_str());
            Verdict(s.ok, s.worst[kClicks].change >= 0 && s.worst[kCrackle].change >= 0, WhyMissing(method));
        }
        for (const Contender method : kMethods) {
            const Outcome& o = r.outcome[Index(method)];
            std::printf("  %-8s %s on the clean signal at the defaults, < 0.1 %% of samples changed and SNR > 40 dB: "
                        "%s (adeclick %s)",
                        name, NameOf(method), CleanFigures(o).c_str(), CleanFigures(peer).c_str());
            Verdict(o.ok, PercentChanged(o) < 0.1 && o.cleanSnr > 40.0, WhyMissing(method));
        }
    }
    const ProcessUse& peer = g_speed[Index(Contender::kPeer)];
    for (const Contender method : kMethods) {
        const ProcessUse& use = g_speed[Index(method)];
        std::printf("  speed of %s, >= 100x real time on one core: %s (adeclick %s)", NameOf(method),
                    Text(use.ok, "%.1fx", Factor(use)).c_str(), Text(peer.ok, "%.1fx", Factor(peer)).c_str());
        Verdict(use.ok, Factor(use) >= 100.0, WhyMissing(method));
    }
}

void PrintQuality() {
    const Signal signals[] = {MakeSignal("voices", VoicesMusic(g_qualitySeconds)),
                              MakeSignal("ensemble", lumisett::bench::ToSamples(
                                                         lumisett::bench::EnsembleMusic(g_qualitySeconds)))};
    std::printf("\nrestoration: each signal clean, with clicks and with crackle; SNR changes are against the damaged "
                "input;\nsettings are given as declick/decrackle strengths\n");
    std::vector<SignalResults> all;
    for (const Signal& signal : signals) {
        SignalResults results;
        results.signal = &signal;
        for (const Contender who : kContenders) results.outcome[Index(who)] = AtDefaults(who, signal);
        for (const Contender method : kMethods) {
            results.sweep[Index(method)] = Sweep(method, signal, results.outcome[Index(method)].lag);
        }
        PrintSignal(results);
        all.push_back(results);
    }
    PrintTargets(all);
}

} // namespace

int main(int argc, char** argv) {
    g_seconds = lumisett::bench::IntOption(argc, argv, "--seconds", g_seconds, 1);
    g_qualitySeconds = lumisett::bench::IntOption(argc, argv, "--quality-seconds", g_qualitySeconds, 2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintSpeed();
    PrintQuality();
    return 0;
}
