// The de-noiser's quality beside the best a per-bin gain can do and beside two peers, and its
// speed, every figure from one run.
//
// Signals: five clean stereo pieces of 8 s whose first second is silent, so that a fingerprint
// of the noise alone can be learned with --learn 0-1: "chords" (decaying harmonic tones),
// "ensemble" (bass, a pad with vibrato, a melody and percussion), and three made to resemble
// recordings: "band" (loud, dense rock with no pause), "orchestra" (legato strings and winds in
// a hall whose reverberation fills the gaps) and "plucked" (arpeggios with quiet pauses). Each
// with white noise at -40 and -30 dBFS and pink noise at -40 and -30 dBFS.
//
// Contenders, on each noisy file:
//   oracle:             the Wiener gain |S|²/(|S|² + |N|²) of each bin from the known clean (S)
//                       and noise (N) spectra of the same frame, applied to the noisy frame. The
//                       frames are the host's own: its spectral stage at the render's transform
//                       size, overlap and block length. The best any per-bin gain rule can do
//                       on these frames, as a yardstick.
//   adaptive, learned:  quorvex --render through denoise, method adaptive, the fingerprint of
//                       the first second (--learn 0-1), default threshold
//   adaptive, auto:     method adaptive, profile auto, no learning, default threshold
//   classic, learned:   the classic gate, the fingerprint, at its best threshold of 10, 14,
//                       18 dB
//   afftdn:             ffmpeg -af afftdn=nr=20:nf=F at its best noise floor F (from 12 dB below
//                       to 9 dB above the noise level in steps of 3 dB)
//   sox noisered:       a profile of the first second, at its best amount of 0.1, 0.2, 0.3, 0.5
// The figures, all after the lead-in:
//   SNR        the SNR improvement against the clean signal, in dB;
//   to oracle  the oracle's SNR improvement minus the contender's, in dB;
//   segSNR     the improvement of the mean SNR of 1024-pair frames, each held to -10 .. 35 dB;
//   musical    the mean over bins of the standard deviation from frame to frame of the log
//              spectrum (1024-point frames, dB) of what is left of the noise in the lead-in:
//              the warbling of "musical noise" raises it above the steady noise's figure.
// A threshold sweep on ensemble with white noise at -40 dBFS shows the slider at work: the
// adaptive method (learned and auto) at its default and at thresholds from -20 to 49.98 dB,
// the classic one at its default. A summary sets the figures against the targets; for a
// target missed it names the octave where the worst case's error exceeds the yardstick's most
// (the error of each result split into octave bands) and what would be needed.
//
// Speed: a 60-second file rendered at N = 2048 and overlap 0.5: processor time per second of
// audio as a multiple of real time, one core (the best of three runs), with the ratio to
// afftdn. The renders of the quality part run one per core, the speed runs one at a time.
//
//   denoise_bench [--fft N] [--overlap V] [--save DIR] [--ours-only 1] [--signals a,b,...]
// (quality at N = 2048, v = 0.5 unless given; --save keeps each clean and noisy file in DIR;
// --ours-only 1 leaves out the peers, the summary and the speed, and --signals runs only the
// signals named, both for quick comparisons while tuning)

#include "bench/support/bench_support.h"
#include "host/chain/spectral_stage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using lumisett::bench::kRate;
using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;
using lumisett::bench::Samples;
using lumisett::bench::ToSamples;
using lumisett::bench::WriteStereoWav;

constexpr int kSeconds = 8;
// The oracle's block length. Where frames start does not depend on it, so the oracle's frames
// are the renders' whatever block they use.
constexpr int kBlockPairs = 8192;
// The renders' block: the default, or the transform's length when that is larger. The block
// sets how many frames ahead the de-noiser sees (one at the default N = 2048, v = 0.5).
constexpr int kDefaultRenderBlock = 4096;
const std::string kProgramDir = LUMISETT_PROGRAM_DIR;

// Unit-RMS noise per channel: white, or pink by Voss-McCartney-like filtering.
std::vector<double> Noise(std::size_t samples, bool pink, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> out(samples);
    double b[2][7] = {};
    for (std::size_t i = 0; i < samples; ++i) {
        const double w = gauss(rng);
        if (!pink) {
            out[i] = w;
            continue;
        }
        double* s = b[i % 2];
        s[0] = 0.99886 * s[0] + w * 0.0555179;
        s[1] = 0.99332 * s[1] + w * 0.0750759;
        s[2] = 0.96900 * s[2] + w * 0.1538520;
        s[3] = 0.86650 * s[3] + w * 0.3104856;
        s[4] = 0.55000 * s[4] + w * 0.5329522;
        s[5] = -0.7616 * s[5] - w * 0.0168980;
        out[i] = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + w * 0.5362;
        s[6] = w * 0.115926;
    }
    double power = 0;
    for (double v : out) power += v * v;
    const double scale = 1.0 / std::sqrt(power / static_cast<double>(samples));
    for (double& v : out) v *= scale;
    return out;
}

// ---- the figures ---------------------------------------------------------------------------

// The delay of `out` against `clean` in pairs (0 .. 4096): the lag with the least error over
// half a second of music. Peers may delay their output; each is judged at its own alignment.
std::size_t Delay(const Samples& clean, const Samples& out) {
    const std::size_t from = 2 * static_cast<std::size_t>(2 * kRate);
    const std::size_t length = kRate; // samples of both channels: half a second
    std::size_t best = 0;
    double bestError = 1e300;
    for (std::size_t lag = 0; lag <= 4096; ++lag) {
        if (from + 2 * lag + length > out.size()) break;
        double error = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double d = static_cast<double>(clean[from + i]) - out[from + 2 * lag + i];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

struct Figures {
    double snr = 0;     // dB
    double segSnr = 0;  // dB
    double musical = 0; // dB
    std::array<double, lumisett::bench::kOctaveBands> bandError{}; // the error's energy per octave
};

// Mean segmental SNR over 1024-pair frames of [from, to) (sample indices), at `lag` pairs.
double SegmentalSnr(const Samples& clean, const Samples& out, std::size_t from, std::size_t to, std::size_t lag) {
    constexpr std::size_t kFrame = 2 * 1024;
    double sum = 0;
    int frames = 0;
    for (std::size_t start = from; start + kFrame <= to; start += kFrame) {
        double signal = 0;
        double error = 0;
        for (std::size_t i = start; i < start + kFrame; ++i) {
            const double c = clean[i];
            const double d = c - out[i + 2 * lag];
            signal += c * c;
            error += d * d;
        }
        const double snr = 10.0 * std::log10((signal + 1e-9) / (error + 1e-9));
        sum += std::clamp(snr, -10.0, 35.0);
        ++frames;
    }
    return frames > 0 ? sum / frames : 0.0;
}

// The tables of the musical-noise figure's 1024-point transform: cosines, sines, Hann window.
struct DftTables {
    static constexpr std::size_t kN = 1024;
    std::vector<double> cosines, sines, window;

    DftTables() {
        for (std::size_t i = 0; i < kN; ++i) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / kN;
            cosines.push_back(std::cos(angle));
            sines.push_back(std::sin(angle));
            window.push_back(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / kN));
        }
    }
};

// The musical-noise figure of the left channel of `out` over [from, to) pairs: 1024-point Hann
// frames with a hop of 512, the log power of bins 1 .. 511, its standard deviation over the
// frames, averaged over the bins.
double MusicalNoise(const Samples& out, std::size_t from, std::size_t to) {
    static const DftTables tables; // made once, also when renders are judged on several threads
    constexpr std::size_t kN = DftTables::kN;
    std::vector<std::vector<double>> logs; // per frame, per bin
    std::vector<double> x(kN);
    for (std::size_t start = from; start + kN <= to; start += kN / 2) {
        for (std::size_t i = 0; i < kN; ++i) x[i] = tables.window[i] * out[2 * (start + i)];
        std::vector<double> row;
        for (std::size_t k = 1; k < kN / 2; ++k) {
            double re = 0;
            double im = 0;
            for (std::size_t i = 0; i < kN; ++i) {
                const std::size_t p = (k * i) % kN;
                re += x[i] * tables.cosines[p];
                im -= x[i] * tables.sines[p];
            }
            row.push_back(10.0 * std::log10(re * re + im * im + 1e-3));
        }
        logs.push_back(std::move(row));
    }
    if (logs.size() < 2) return 0.0;
    double total = 0;
    for (std::size_t k = 0; k < logs[0].size(); ++k) {
        double mean = 0;
        for (const auto& row : logs) mean += row[k];
        mean /= static_cast<double>(logs.size());
        double variance = 0;
        for (const auto& row : logs) variance += (row[k] - mean) * (row[k] - mean);
        total += std::sqrt(variance / static_cast<double>(logs.size() - 1));
    }
    return total / static_cast<double>(logs[0].size());
}

// All three figures at the output's own delay or at none, whichever gives the better SNR (our
// render compensates its delay; peers may not).
Figures Judge(const Samples& clean, const Samples& out) {
    const std::size_t from = 2 * static_cast<std::size_t>(kRate + kRate / 10);
    const std::size_t tail = 2 * static_cast<std::size_t>(kRate / 10);
    const auto end = [&](std::size_t lag) {
        const std::size_t last = std::min(out.size() - 2 * lag, clean.size());
        return last > tail ? last - tail : 0;
    };
    const std::size_t delay = Delay(clean, out);
    const double atZero = lumisett::bench::SnrDb(clean, out, from, end(0), 0);
    const double atDelay = lumisett::bench::SnrDb(clean, out, from, end(delay), 2 * delay);
    const std::size_t lag = atDelay > atZero ? delay : 0;
    Figures figures;
    figures.snr = std::max(atZero, atDelay);
    figures.segSnr = SegmentalSnr(clean, out, from, end(lag), lag);
    figures.musical = MusicalNoise(out, lag + kRate / 10, lag + kRate * 9 / 10);
    figures.bandError = lumisett::bench::OctaveErrorEnergies(clean, out, from, end(lag), 2 * lag);
    return figures;
}

// The same for a program's output file; nothing when it cannot be read.
std::optional<Figures> JudgeFile(const Samples& clean, const std::string& path) {
    const std::optional<Samples> out = lumisett::bench::ReadStereoWav(path);
    if (!out) return std::nullopt;
    return Judge(clean, *out);
}

// ---- the oracle ----------------------------------------------------------------------------

namespace host = lumisett::host;

// The host's spectral stage as the render drives it, around other frame work: the signal in
// blocks of kBlockPairs (the last one filled up with silence), one block more to flush the
// stage's delay of one block, and the output read one block later.
Samples RunStage(host::SpectralFrameWork& work, const Samples& in, int32_t halfTransform, float overlap) {
    host::ChainControls controls;
    host::OverlapAddSpectralStage stage(work, controls);
    stage.SetupTransform(halfTransform, overlap);
    stage.Start(kBlockPairs);
    const std::size_t blockSamples = 2 * static_cast<std::size_t>(kBlockPairs);
    const std::size_t blocks = (in.size() + blockSamples - 1) / blockSamples + 1;
    Samples stream(blocks * blockSamples, 0);
    std::copy(in.begin(), in.end(), stream.begin());
    for (std::size_t b = 0; b < blocks; ++b) {
        stage.ProcessBlock(stream.data() + b * blockSamples, kBlockPairs, kRate, 0, false);
    }
    return Samples(stream.begin() + static_cast<std::ptrdiff_t>(blockSamples),
                   stream.begin() + static_cast<std::ptrdiff_t>(blockSamples + in.size()));
}

// Keeps the magnitude rows of every frame (K bins of the left, then of the right channel) and
// leaves the gains alone.
class FrameRecorder final : public host::SpectralFrameWork {
public:
    void RunFrame(int32_t, int, bool, int32_t half, float* frame, float*, host::FollowingFrames) noexcept override {
        std::vector<float> magnitudes(frame, frame + half);
        magnitudes.insert(magnitudes.end(), frame + 2 * half, frame + 3 * half);
        frames_.push_back(std::move(magnitudes));
    }
    const std::vector<std::vector<float>>& frames() const { return frames_; }

private:
    std::vector<std::vector<float>> frames_;
};

// Multiplies each bin's gain by the Wiener gain of the recorded clean and noise magnitudes of
// the same frame: frames come in the same order for the same blocks and transform, and the
// stage scales the magnitudes alike for all three signals. A bin where both are zero keeps its
// gain.
class WienerGains final : public host::SpectralFrameWork {
public:
    WienerGains(const FrameRecorder& clean, const FrameRecorder& noise) : clean_(clean), noise_(noise) {}

    void RunFrame(int32_t, int, bool, int32_t half, float* frame, float*, host::FollowingFrames) noexcept override {
        if (next_ >= clean_.frames().size() || next_ >= noise_.frames().size()) return;
        const std::vector<float>& s = clean_.frames()[next_];
        const std::vector<float>& n = noise_.frames()[next_];
        ++next_;
        for (int32_t channel = 0; channel < 2; ++channel) {
            float* gains = frame + (2 * channel + 1) * half;
            for (int32_t j = 0; j < half; ++j) {
                const std::size_t bin = static_cast<std::size_t>(channel * half + j);
                const float signal = s[bin] * s[bin];
                const float total = signal + n[bin] * n[bin];
                if (total > 0) gains[j] *= signal / total;
            }
        }
    }

private:
    const FrameRecorder& clean_;
    const FrameRecorder& noise_;
    std::size_t next_ = 0;
};

// The noisy signal through the oracle's gains, computed from the clean signal and the noise
// (noisy − clean) on the same frames.
Samples Oracle(const Samples& clean, const Samples& noisy, int32_t halfTransform, float overlap) {
    Samples noise(noisy.size());
    for (std::size_t i = 0; i < noisy.size(); ++i) noise[i] = static_cast<std::int16_t>(noisy[i] - clean[i]);
    FrameRecorder cleanFrames;
    FrameRecorder noiseFrames;
    RunStage(cleanFrames, clean, halfTransform, overlap);
    RunStage(noiseFrames, noise, halfTransform, overlap);
    WienerGains gains(cleanFrames, noiseFrames);
    return RunStage(gains, noisy, halfTransform, overlap);
}

// With no noise every gain is one, so the oracle must give back its input up to the stage's
// rounding: the largest difference in 16-bit steps, after the first frame's rising taper.
int OracleCheck(const Samples& clean, int32_t halfTransform, float overlap) {
    const Samples out = Oracle(clean, clean, halfTransform, overlap);
    const std::size_t from = 2 * static_cast<std::size_t>(halfTransform) * 2;
    int largest = 0;
    for (std::size_t i = from; i < clean.size(); ++i) largest = std::max(largest, std::abs(out[i] - clean[i]));
    return largest;
}

// ---- the runs ------------------------------------------------------------------------------

// One contender at one setting on one noisy file, and what came of it.
struct Trial {
    std::function<std::optional<Figures>()> run;
    std::string setting;
    std::optional<Figures> figures;
};

// Runs every trial, one per core, each trial's figures kept in it.
void RunAll(std::vector<Trial>& trials) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < trials.size(); i = next++) trials[i].figures = trials[i].run();
    };
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned c = 0; c < cores; ++c) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();
}

enum Contender { kAdaptiveLearned, kAdaptiveAuto, kClassicLearned, kAfftdn, kSox, kContenders };
const char* const kContenderNames[kContenders] = {"adapt. learned", "adapt. auto", "classic learned", "afftdn best nf",
                                                  "sox best amount"};

struct NoiseCase {
    const char* name;
    bool pink;
    double dbfs;
};

// A signal with one noise: its files, the input's and the oracle's figures, and the indices
// into the trials of each contender's settings.
struct Case {
    std::string name; // "band, white -40"
    Samples clean;
    std::string noisy; // the noisy file
    Figures input;
    std::size_t oracle = 0;
    std::array<std::vector<std::size_t>, kContenders> trials;
};

// The contender's best figures over its trials, by SNR, with the setting that gave them.
struct Best {
    std::optional<Figures> figures;
    std::string setting;
};

Best BestOf(const std::vector<Trial>& trials, const std::vector<std::size_t>& indices) {
    Best best;
    for (std::size_t i : indices) {
        const std::optional<Figures>& f = trials[i].figures;
        if (f && (!best.figures || f->snr > best.figures->snr)) best = {f, trials[i].setting};
    }
    return best;
}

// What the quality part runs: the options shared by every render and the scratch folder.
struct Setup {
    std::string dir;
    std::string saveDir;
    std::string fft;
    std::string overlap;
    bool oursOnly = false;
};

// A program's run that writes `out`, judged against the case's clean signal; the file goes.
std::function<std::optional<Figures>()> Judged(std::vector<std::string> command, std::string out, const Case& c) {
    return [command = std::move(command), out = std::move(out), &c]() -> std::optional<Figures> {
        const std::optional<Figures> figures = RunProgram(command).ok ? JudgeFile(c.clean, out) : std::nullopt;
        std::filesystem::remove(out);
        return figures;
    };
}

std::string OutputFile(const Setup& setup, std::size_t id) { return setup.dir + "out" + std::to_string(id) + ".wav"; }

// A render through quorvex with the extra options.
std::function<std::optional<Figures>()> Render(const Setup& setup, const Case& c, std::size_t id,
                                               const std::vector<std::string>& extra) {
    const std::string out = OutputFile(setup, id);
    std::vector<std::string> command{kProgramDir + "quorvex", "--render", c.noisy, out, "--chain", "denoise",
                                     "--block", std::to_string(std::max(kDefaultRenderBlock, std::atoi(setup.fft.c_str()))),
                                     "--fft", setup.fft, "--overlap", setup.overlap};
    command.insert(command.end(), extra.begin(), extra.end());
    return Judged(std::move(command), out, c);
}

// The render options of our three contenders, with a threshold in dB unless it is empty.
std::vector<std::string> OurOptions(Contender who, bool pink, const std::string& threshold) {
    const std::string profile = std::string("denoise.profile=") + (pink ? "pink" : "white");
    std::vector<std::string> options;
    if (who == kAdaptiveAuto) {
        options = {"--set", "denoise.profile=auto"};
    } else {
        options = {"--set", profile, "--learn", "0-1"};
    }
    if (who != kClassicLearned) options.insert(options.end(), {"--set", "denoise.method=adaptive"});
    if (!threshold.empty()) options.insert(options.end(), {"--set", "denoise.threshold=" + threshold});
    return options;
}

// Adds the trials of every contender on the case.
void PlanCase(const Setup& setup, Case& c, bool pink, double dbfs, std::vector<Trial>& trials) {
    const auto add = [&](Contender who, std::function<std::optional<Figures>()> run, std::string setting) {
        c.trials[who].push_back(trials.size());
        trials.push_back({std::move(run), std::move(setting), std::nullopt});
    };
    add(kAdaptiveLearned, Render(setup, c, trials.size(), OurOptions(kAdaptiveLearned, pink, "")), "");
    add(kAdaptiveAuto, Render(setup, c, trials.size(), OurOptions(kAdaptiveAuto, pink, "")), "");
    for (const char* threshold : {"10", "14", "18"}) {
        add(kClassicLearned, Render(setup, c, trials.size(), OurOptions(kClassicLearned, pink, threshold)),
            std::string("thr ") + threshold);
    }
    if (setup.oursOnly) return;
    for (int offset = -12; offset <= 9; offset += 3) {
        const double floorDb = std::clamp(dbfs + offset, -80.0, -20.0);
        char filter[64];
        std::snprintf(filter, sizeof filter, "afftdn=nr=20:nf=%g", floorDb);
        const std::string out = OutputFile(setup, trials.size());
        add(kAfftdn,
            Judged({"ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", c.noisy, "-af", filter, "-c:a", "pcm_s16le",
                    out},
                   out, c),
            "nf " + std::to_string(static_cast<int>(floorDb)));
    }
    const std::string soxProfile = c.noisy + ".prof";
    if (!RunProgram({"sox", c.noisy, "-n", "trim", "0", "1", "noiseprof", soxProfile}).ok) return;
    for (const char* amount : {"0.1", "0.2", "0.3", "0.5"}) {
        const std::string out = OutputFile(setup, trials.size());
        add(kSox, Judged({"sox", c.noisy, out, "noisered", soxProfile, amount}, out, c),
            std::string("amt ") + amount);
    }
}

// The threshold sweep: the adaptive method learned and auto at the default and at each
// threshold, the classic one at its default.
struct Sweep {
    const Case* on = nullptr;
    std::vector<std::string> thresholds; // "" for the default
    std::vector<std::size_t> learned, automatic;
    std::size_t classicDefault = 0;
};

Sweep PlanSweep(const Setup& setup, const Case& c, bool pink, std::vector<Trial>& trials) {
    Sweep sweep;
    sweep.on = &c;
    sweep.thresholds = {"", "-20", "0", "10", "20", "25", "30", "35", "40", "49.98"};
    const auto add = [&](Contender who, const std::string& threshold) {
        trials.push_back({Render(setup, c, trials.size(), OurOptions(who, pink, threshold)), threshold, std::nullopt});
        return trials.size() - 1;
    };
    for (const std::string& threshold : sweep.thresholds) {
        sweep.learned.push_back(add(kAdaptiveLearned, threshold));
        sweep.automatic.push_back(add(kAdaptiveAuto, threshold));
    }
    sweep.classicDefault = add(kClassicLearned, "");
    return sweep;
}

// The noisy file of a signal with one noise, the input's figures, and the oracle's trial.
Case MakeCase(const Setup& setup, const std::string& signal, const Samples& clean, const NoiseCase& noiseCase,
              std::vector<Trial>& trials, int32_t halfTransform, float overlap) {
    Case c;
    c.name = signal + ", " + noiseCase.name;
    c.clean = clean;
    const auto noise = Noise(clean.size(), noiseCase.pink, 7);
    const double level = 32768.0 * std::pow(10.0, noiseCase.dbfs / 20.0);
    std::vector<double> noisyValues(clean.size());
    for (std::size_t i = 0; i < noisyValues.size(); ++i) noisyValues[i] = clean[i] + level * noise[i];
    const Samples noisy = ToSamples(noisyValues);
    const std::string stem = signal + "-" + (noiseCase.pink ? "pink" : "white") +
                             std::to_string(static_cast<int>(-noiseCase.dbfs));
    c.noisy = setup.dir + stem + "-noisy.wav";
    WriteStereoWav(c.noisy, noisy);
    if (!setup.saveDir.empty()) {
        WriteStereoWav(setup.saveDir + stem + "-clean.wav", clean);
        WriteStereoWav(setup.saveDir + stem + "-noisy.wav", noisy);
    }
    c.input = Judge(clean, noisy);
    c.oracle = trials.size();
    trials.push_back({[clean, noisy, halfTransform, overlap] {
                          return std::optional<Figures>(Judge(clean, Oracle(clean, noisy, halfTransform, overlap)));
                      },
                      "", std::nullopt});
    return c;
}

// ---- printing ------------------------------------------------------------------------------

constexpr int kNameWidth = 20; // "orchestra, white -40"

// " +1.23   4.56": two figures of a contender, or n/a; as wide as a contender's name.
std::string Pair(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return "      n/a      ";
    char text[40];
    std::snprintf(text, sizeof text, "%+7.2f  %6.2f", *a, *b);
    return text;
}

void PrintHeading(const char* title, const char* last) {
    std::printf("\n%s\n%-*s %6s %7s", title, kNameWidth, "signal", "in", "oracle");
    for (const char* name : kContenderNames) std::printf(" | %-15s", name);
    std::printf(" |%s%s\n", *last ? " " : "", last);
}

// Table one: SNR improvement and distance to the oracle; the settings that won at the end.
void PrintSnrTable(const std::vector<Case>& cases, const std::vector<Trial>& trials) {
    PrintHeading("SNR improvement (dB) and distance to the oracle (oracle's improvement - ours, dB)",
                 "best settings");
    for (const Case& c : cases) {
        const double oracle = trials[c.oracle].figures->snr - c.input.snr;
        std::printf("%-*s %6.2f %+7.2f", kNameWidth, c.name.c_str(), c.input.snr, oracle);
        std::string settings;
        for (int who = 0; who < kContenders; ++who) {
            const Best best = BestOf(trials, c.trials[who]);
            std::optional<double> gain, distance;
            if (best.figures) gain = best.figures->snr - c.input.snr;
            if (gain) distance = oracle - *gain;
            std::printf(" | %s", Pair(gain, distance).c_str());
            if (!best.setting.empty()) settings += " " + best.setting;
        }
        std::printf(" |%s\n", settings.c_str());
    }
}

// Table two: segmental SNR improvement and musical-noise figure.
void PrintSegmentalTable(const std::vector<Case>& cases, const std::vector<Trial>& trials) {
    PrintHeading("Segmental SNR improvement (dB) and musical-noise figure (dB); 'in' and 'oracle' are segSNR", "");
    for (const Case& c : cases) {
        std::printf("%-*s %6.2f %+7.2f", kNameWidth, c.name.c_str(), c.input.segSnr,
                    trials[c.oracle].figures->segSnr - c.input.segSnr);
        for (int who = 0; who < kContenders; ++who) {
            const Best best = BestOf(trials, c.trials[who]);
            std::optional<double> gain, musical;
            if (best.figures) {
                gain = best.figures->segSnr - c.input.segSnr;
                musical = best.figures->musical;
            }
            std::printf(" | %s", Pair(gain, musical).c_str());
        }
        std::printf(" |\n");
    }
    double lowest = 1e9;
    double highest = -1e9;
    for (const Case& c : cases) {
        lowest = std::min(lowest, c.input.musical);
        highest = std::max(highest, c.input.musical);
    }
    std::printf("(musical-noise figure of the noisy inputs themselves: %.2f .. %.2f dB)\n", lowest, highest);
}

void PrintSweep(const Sweep& sweep, const std::vector<Trial>& trials) {
    std::printf("\nThreshold sweep, %s: SNR improvement (dB) and musical-noise figure (dB)\n", sweep.on->name.c_str());
    std::printf("%-10s | %-15s | %-15s\n", "threshold", kContenderNames[kAdaptiveLearned],
                kContenderNames[kAdaptiveAuto]);
    const double in = sweep.on->input.snr;
    const auto cell = [&](std::size_t index) {
        const std::optional<Figures>& f = trials[index].figures;
        return f ? Pair(f->snr - in, f->musical) : Pair(std::nullopt, std::nullopt);
    };
    for (std::size_t row = 0; row < sweep.thresholds.size(); ++row) {
        const std::string& threshold = sweep.thresholds[row];
        std::printf("%-10s | %s | %s\n", threshold.empty() ? "default" : (threshold + " dB").c_str(),
                    cell(sweep.learned[row]).c_str(), cell(sweep.automatic[row]).c_str());
    }
    std::printf("classic, learned, default threshold: %s\n", cell(sweep.classicDefault).c_str());
}

// ---- the targets ---------------------------------------------------------------------------

// The worst value of a figure over the cases, and where: the case's name and the two results
// it compares (ours, and the oracle or the peer), when there are two.
struct Worst {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::string where;
    std::optional<Figures> ours;
    std::optional<Figures> yardstick;

    void Take(double v, const std::string& name, bool higherIsWorse, const std::optional<Figures>& o = std::nullopt,
              const std::optional<Figures>& y = std::nullopt) {
        if (std::isnan(value) || (higherIsWorse ? v > value : v < value)) {
            value = v;
            where = name;
            ours = o;
            yardstick = y;
        }
    }
};

// Where our error exceeds the yardstick's most: the octave with the largest excess, and its
// share of the excess summed over the octaves that have one.
void PrintHeldBack(const Worst& worst, const char* yardstick) {
    if (!worst.ours || !worst.yardstick) return;
    double total = 0;
    double largest = 0;
    int band = -1;
    for (int b = 0; b < lumisett::bench::kOctaveBands; ++b) {
        const double excess = worst.ours->bandError[static_cast<std::size_t>(b)] -
                              worst.yardstick->bandError[static_cast<std::size_t>(b)];
        if (excess <= 0) continue;
        total += excess;
        if (excess > largest) {
            largest = excess;
            band = b;
        }
    }
    if (band < 0) return;
    const double centre = lumisett::bench::OctaveCentre(band);
    std::printf("%-66s held back most in the octave around %.0f Hz: %.0f %% of the error ours has beyond %s's\n", "",
                centre, 100.0 * largest / total, yardstick);
}

void PrintTarget(const char* target, bool met, const Worst& worst, const char* unit) {
    std::printf("%-66s %-8s (worst %+.2f%s, %s)\n", target, met ? "met" : "NOT met", worst.value, unit,
                worst.where.c_str());
}

// What a missed target would need, as far as the measurements here show.
void PrintNeeded(const char* text) { std::printf("%-66s needs: %s\n", "", text); }

// Each target met or not, with the worst case. False when any is missed or a figure is lacking.
bool PrintSummary(const std::vector<Case>& cases, const std::vector<Trial>& trials) {
    Worst toOracle, overAfftdn, autoGap, autoGain, musical;
    bool complete = true;
    for (const Case& c : cases) {
        const Best learned = BestOf(trials, c.trials[kAdaptiveLearned]);
        const Best automatic = BestOf(trials, c.trials[kAdaptiveAuto]);
        const Best afftdn = BestOf(trials, c.trials[kAfftdn]);
        if (!learned.figures || !automatic.figures || !afftdn.figures) {
            complete = false;
            continue;
        }
        toOracle.Take(trials[c.oracle].figures->snr - learned.figures->snr, c.name, true, learned.figures,
                      trials[c.oracle].figures);
        overAfftdn.Take(learned.figures->snr - afftdn.figures->snr, c.name, false, learned.figures, afftdn.figures);
        autoGap.Take(learned.figures->snr - automatic.figures->snr, c.name, true);
        autoGain.Take(automatic.figures->snr - c.input.snr, c.name, false);
        musical.Take(learned.figures->musical - afftdn.figures->musical, c.name + ", learned", true);
        musical.Take(automatic.figures->musical - afftdn.figures->musical, c.name + ", auto", true);
    }
    std::printf("\nTargets (all noises here are stationary hiss)\n");
    if (!complete) std::printf("some renders failed: the targets are judged on the others only\n");
    const bool metOracle = toOracle.value <= 1.5;
    const bool metAfftdn = overAfftdn.value >= 1.0;
    const bool metGap = autoGap.value <= 1.0;
    const bool metGain = autoGain.value >= -0.5;
    const bool metMusical = musical.value <= 0.0;
    PrintTarget("adaptive-learned within 1.5 dB of the oracle on every signal", metOracle, toOracle, " dB");
    if (!metOracle) {
        PrintHeldBack(toOracle, "the oracle");
        PrintNeeded("each bin's SNR known better than its noisy frames tell (the oracle knows it); "
                    "smoothing, floor and one or two frames ahead moved it by tenths of a dB");
    }
    PrintTarget("adaptive-learned at least 1 dB above afftdn's best on each", metAfftdn, overAfftdn, " dB");
    if (!metAfftdn) {
        PrintHeldBack(overAfftdn, "afftdn");
        PrintNeeded("the same better SNR estimate, above all in the octave named, where the hiss is "
                    "strongest against the music");
    }
    PrintTarget("adaptive-auto within 1 dB of adaptive-learned", metGap, autoGap, " dB");
    PrintTarget("adaptive-auto never below the input (SNR improvement >= -0.5 dB)", metGain, autoGain, " dB");
    PrintTarget("musical-noise figure of ours not above afftdn's", metMusical, musical, " dB above");
    if (!metMusical) {
        PrintNeeded("under auto, a tracked floor as steady as a learned fingerprint (with one, ours stays "
                    "below afftdn's)");
    }
    return complete && metOracle && metAfftdn && metGap && metGain && metMusical;
}

// ---- speed ---------------------------------------------------------------------------------

// One minute of noisy music through denoise, each program's processor time over the whole run;
// true when the adaptive method with auto makes 300x real time.
bool MeasureSpeed(const std::string& dir) {
    const auto music = lumisett::bench::EnsembleMusic(6); // ten times over
    std::vector<double> minute;
    const auto noise = Noise(music.size(), false, 3);
    for (int k = 0; k < 10; ++k) {
        for (std::size_t i = 0; i < music.size(); ++i) minute.push_back(music[i] + 327.68 * noise[i]);
    }
    const std::string longFile = dir + "minute.wav";
    const std::string ours = dir + "ours.wav";
    const std::string soxProfile = dir + "minute.prof";
    WriteStereoWav(longFile, ToSamples(minute));
    RunProgram({"sox", longFile, "-n", "trim", "0", "1", "noiseprof", soxProfile});
    const double seconds = static_cast<double>(minute.size() / 2) / kRate;
    const std::vector<std::string> base{kProgramDir + "quorvex", "--render", longFile, ours, "--chain", "denoise",
                                        "--block", "4096", "--fft", "2048", "--overlap", "0.5"};
    // Each program's best of three runs: the least processor time is the one least disturbed.
    const auto best = [](const std::vector<std::string>& command) {
        ProcessUse result = RunProgram(command);
        for (int run = 1; run < 3 && result.ok; ++run) {
            const ProcessUse again = RunProgram(command);
            if (again.ok && again.cpuSeconds < result.cpuSeconds) result = again;
        }
        return result;
    };
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> command = base;
        command.insert(command.end(), extra.begin(), extra.end());
        return best(command);
    };
    const ProcessUse classicRun = with({});
    const ProcessUse adaptiveRun = with({"--set", "denoise.method=adaptive"});
    const ProcessUse autoRun = with({"--set", "denoise.method=adaptive", "--set", "denoise.profile=auto"});
    const ProcessUse copy = best({kProgramDir + "quorvex", "--render", longFile, ours, "--block", "4096"});
    const ProcessUse peer = best({"ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", longFile, "-af",
                                  "afftdn=nr=20:nf=-40", "-c:a", "pcm_s16le", dir + "afftdn.wav"});
    const ProcessUse soxRun = best({"sox", longFile, dir + "sox.wav", "noisered", soxProfile, "0.3"});
    const lumisett::bench::SpeedTable table{seconds, 40};
    table.PrintHeading();
    table.PrintRow("quorvex, denoise classic, N 2048, v 0.5", classicRun);
    table.PrintRow("quorvex, denoise adaptive", adaptiveRun);
    table.PrintRow("quorvex, denoise adaptive, auto", autoRun);
    table.PrintRow("quorvex, empty chain (copy)", copy);
    table.PrintRow("ffmpeg afftdn", peer);
    table.PrintRow("sox noisered", soxRun);
    if (!autoRun.ok || autoRun.cpuSeconds <= 0) return false;
    const double speed = seconds / autoRun.cpuSeconds;
    std::printf("adaptive with auto: %.1fx real time, ", speed);
    if (peer.ok) std::printf("%.1fx afftdn's speed, ", peer.cpuSeconds / autoRun.cpuSeconds);
    std::printf("target 300x: %s\n", speed >= 300 ? "met" : "NOT met");
    return speed >= 300;
}

} // namespace

int main(int argc, char** argv) {
    Setup setup;
    setup.fft = "2048";
    setup.overlap = "0.5";
    std::string chosen; // --signals a,b: only these signals
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--fft") setup.fft = argv[i + 1];
        if (option == "--overlap") setup.overlap = argv[i + 1];
        if (option == "--save") setup.saveDir = std::string(argv[i + 1]) + "/";
        if (option == "--ours-only") setup.oursOnly = std::string(argv[i + 1]) == "1";
        if (option == "--signals") chosen = "," + std::string(argv[i + 1]) + ",";
    }
    const lumisett::bench::ScratchFolder scratch("lumisett-denoise-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "denoise_bench: cannot make a folder for the test files\n");
        return 1;
    }
    setup.dir = scratch.Path();
    const int32_t halfTransform = std::atoi(setup.fft.c_str()) / 2;
    const float overlap = std::stof(setup.overlap);

    struct Signal {
        const char* name;
        std::vector<double> (*make)(int);
    };
    const Signal signals[] = {{"chords", lumisett::bench::ChordMusic},     {"ensemble", lumisett::bench::EnsembleMusic},
                              {"band", lumisett::bench::BandMusic},       {"orchestra", lumisett::bench::OrchestraMusic},
                              {"plucked", lumisett::bench::PluckedMusic}};
    const NoiseCase noises[] = {{"white -40", false, -40}, {"white -30", false, -30}, {"pink -40", true, -40},
                                {"pink -30", true, -30}};
    std::vector<Case> cases;
    cases.reserve(std::size(signals) * std::size(noises)); // the trials keep references to them
    std::vector<Trial> trials;
    std::optional<Sweep> sweep;
    for (const Signal& signal : signals) {
        if (!chosen.empty() && chosen.find("," + std::string(signal.name) + ",") == std::string::npos) continue;
        std::vector<double> values = signal.make(kSeconds);
        std::fill_n(values.begin(), 2 * kRate, 0.0); // the first second: noise alone
        const Samples clean = ToSamples(values);
        if (cases.empty()) {
            const int largest = OracleCheck(clean, halfTransform, overlap);
            std::printf("Oracle check, %s with no noise: output = input within %d LSB (%s)\n", signal.name, largest,
                        largest <= 1 ? "as it must" : "BROKEN");
            if (largest > 1) return 1;
        }
        for (const NoiseCase& noise : noises) {
            cases.push_back(MakeCase(setup, signal.name, clean, noise, trials, halfTransform, overlap));
            PlanCase(setup, cases.back(), noise.pink, noise.dbfs, trials);
            if (std::string(signal.name) == "ensemble" && std::string(noise.name) == "white -40") {
                sweep = PlanSweep(setup, cases.back(), noise.pink, trials);
            }
        }
    }
    RunAll(trials);
    PrintSnrTable(cases, trials);
    PrintSegmentalTable(cases, trials);
    if (sweep) PrintSweep(*sweep, trials);
    if (setup.oursOnly) return 0;
    const bool quality = PrintSummary(cases, trials);
    const bool speed = MeasureSpeed(setup.dir);
    std::printf("All targets: %s\n", quality && speed ? "met" : "NOT all met");
    return 0;
}
