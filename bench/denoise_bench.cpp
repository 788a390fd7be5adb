// The de-noiser's quality and speed beside two peers, from one run.
//
// Quality: clean music-like stereo signals of 8 s, "chords" (decaying harmonic tones),
// "ensemble" (bass, a sustained pad with vibrato, a melody and percussion: dense, with
// transients and broadband parts), and three made to resemble recordings: "band" (loud, dense
// rock), "orchestra" (legato strings and winds in a hall) and "plucked" (arpeggios with
// pauses); each with white and pink noise at -40 and -30 dBFS and a
// noise-only first second. For each file and each contender:
//   classic, learned:   quorvex --render through denoise, the specified rule, --learn 0-1 (the
//                       fingerprint of the first second), at its best threshold of 10, 14, 18 dB
//   adaptive, learned:  --set denoise.method=adaptive, the same fingerprint, default threshold
//   adaptive, auto:     --set denoise.method=adaptive --set denoise.profile=auto, no learning,
//                       default threshold
//   afftdn:             ffmpeg -af afftdn=nr=20:nf=F at its best noise floor F (from 12 dB below
//                       to 9 dB above the noise level in steps of 3 dB)
//   sox noisered:       a profile of the first second, at its best amount of 0.2, 0.3, 0.5
// the figures are
//   SNR     the SNR improvement against the clean signal after the lead-in, in dB;
//   segSNR  the mean SNR of 1024-pair frames after the lead-in, each held to -10 .. 35 dB;
//   musical the mean over bins of the standard deviation from frame to frame of the log
//           spectrum (1024-point frames, dB) of what is left of the noise in the lead-in: the
//           warbling of "musical noise" raises it above the steady noise's figure.
//
// Speed: a 60-second file rendered at N = 2048 and overlap 0.5: processor time per second of
// audio as a multiple of real time, one core (the best of three runs), with the ratio to
// afftdn.
//   denoise_bench [--fft N] [--overlap V] [--save DIR] [--ours-only 1] [--signals a,b,...]
// (quality at N = 2048, v = 0.5 unless given; --save keeps each clean and noisy file in DIR;
// --ours-only 1 leaves out the peers and the speed, for quick comparisons while tuning)

#include "bench/support/bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using lumisett::bench::kRate;
using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;
using lumisett::bench::Samples;
using lumisett::bench::ToSamples;
using lumisett::bench::WriteStereoWav;

constexpr int kSeconds = 8;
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

// The musical-noise figure of the left channel of `out` over [from, to) pairs: 1024-point Hann
// frames with a hop of 512, the log power of bins 1 .. 511, its standard deviation over the
// frames, averaged over the bins.
double MusicalNoise(const Samples& out, std::size_t from, std::size_t to) {
    constexpr std::size_t kN = 1024;
    static std::vector<double> cosines, sines, window;
    if (cosines.empty()) {
        for (std::size_t i = 0; i < kN; ++i) {
            cosines.push_back(std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN));
            sines.push_back(std::sin(2 * std::numbers::pi * static_cast<double>(i) / kN));
            window.push_back(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / kN));
        }
    }
    std::vector<std::vector<double>> logs; // per frame, per bin
    std::vector<double> x(kN);
    for (std::size_t start = from; start + kN <= to; start += kN / 2) {
        for (std::size_t i = 0; i < kN; ++i) x[i] = window[i] * out[2 * (start + i)];
        std::vector<double> row;
        for (std::size_t k = 1; k < kN / 2; ++k) {
            double re = 0;
            double im = 0;
            for (std::size_t i = 0; i < kN; ++i) {
                const std::size_t p = (k * i) % kN;
                re += x[i] * cosines[p];
                im -= x[i] * sines[p];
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
// render compensates its delay; peers may not). Nothing when the file cannot be read.
std::optional<Figures> Judge(const Samples& clean, const std::string& path) {
    const std::optional<Samples> out = lumisett::bench::ReadStereoWav(path);
    if (!out) return std::nullopt;
    const std::size_t from = 2 * static_cast<std::size_t>(kRate + kRate / 10);
    const std::size_t tail = 2 * static_cast<std::size_t>(kRate / 10);
    const auto end = [&](std::size_t lag) {
        const std::size_t last = std::min(out->size() - 2 * lag, clean.size());
        return last > tail ? last - tail : 0;
    };
    const std::size_t delay = Delay(clean, *out);
    const double atZero = lumisett::bench::SnrDb(clean, *out, from, end(0), 0);
    const double atDelay = lumisett::bench::SnrDb(clean, *out, from, end(delay), 2 * delay);
    const std::size_t lag = atDelay > atZero ? delay : 0;
    Figures figures;
    figures.snr = std::max(atZero, atDelay);
    figures.segSnr = SegmentalSnr(clean, *out, from, end(lag), lag);
    figures.musical = MusicalNoise(*out, lag + kRate / 10, lag + kRate * 9 / 10);
    return figures;
}

// The contender's best figures over its settings, by SNR, with the setting that gave them.
struct Result {
    std::optional<Figures> figures;
    std::string setting;
};

void Consider(Result& best, const std::optional<Figures>& figures, const std::string& setting) {
    if (figures && (!best.figures || figures->snr > best.figures->snr)) {
        best.figures = figures;
        best.setting = setting;
    }
}

std::string Cell(const std::optional<Figures>& f, double snrIn, double segIn) {
    char text[64];
    if (!f) return "         n/a          ";
    std::snprintf(text, sizeof text, "%+6.2f %+6.2f %5.2f", f->snr - snrIn, f->segSnr - segIn, f->musical);
    return text;
}

struct Targets {
    bool met = true;
    void Check(bool ok) { met = met && ok; }
};

} // namespace

int main(int argc, char** argv) {
    std::string fft = "2048";
    std::string overlap = "0.5";
    std::string saveDir; // --save DIR: the clean and noisy files stay there, to listen to
    bool oursOnly = false; // --ours-only 1: no peers and no speed, for quick comparisons
    std::string chosen;    // --signals a,b: only these signals, for quick comparisons
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--fft") fft = argv[i + 1];
        if (option == "--overlap") overlap = argv[i + 1];
        if (option == "--save") saveDir = std::string(argv[i + 1]) + "/";
        if (option == "--ours-only") oursOnly = std::string(argv[i + 1]) == "1";
        if (option == "--signals") chosen = "," + std::string(argv[i + 1]) + ",";
    }
    const lumisett::bench::ScratchFolder scratch("lumisett-denoise-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "denoise_bench: cannot make a folder for the test files\n");
        return 1;
    }
    const std::string& dir = scratch.Path();
    const std::string quorvex = kProgramDir + "quorvex";
    const std::string ours = dir + "ours.wav";

    struct Music {
        const char* name;
        std::vector<double> values;
    };
    struct Maker {
        const char* name;
        std::vector<double> (*make)(int);
    };
    const Maker makers[] = {{"chords", lumisett::bench::ChordMusic},     {"ensemble", lumisett::bench::EnsembleMusic},
                            {"band", lumisett::bench::BandMusic},       {"orchestra", lumisett::bench::OrchestraMusic},
                            {"plucked", lumisett::bench::PluckedMusic}};
    std::vector<Music> musics;
    for (const Maker& maker : makers) {
        if (chosen.empty() || chosen.find("," + std::string(maker.name) + ",") != std::string::npos) {
            musics.push_back({maker.name, maker.make(kSeconds)});
        }
    }
    struct Case {
        const char* name;
        bool pink;
        double dbfs;
    };
    const Case cases[] = {{"white -40", false, -40}, {"white -30", false, -30}, {"pink -40", true, -40},
                          {"pink -30", true, -30}};

    std::printf("Each cell: SNR improvement, segmental SNR improvement (dB), musical-noise figure (dB)\n");
    std::printf("%-19s %6s | %-22s | %-22s | %-22s | %-22s | %-22s\n", "signal", "SNR in", "classic, learned",
                "adaptive, learned", "adaptive, auto", "afftdn (best nf)", "sox (best amount)");
    Targets targets;
    double worstLearnedMargin = 1e9;
    double worstAutoGap = -1e9;
    for (Music& music : musics) {
        std::vector<double> cleanValues = music.values;
        std::fill_n(cleanValues.begin(), 2 * kRate, 0.0); // the first second: noise alone
        const auto clean = ToSamples(cleanValues);
        for (const Case& c : cases) {
            const auto noise = Noise(clean.size(), c.pink, 7);
            std::vector<double> noisyValues(clean.size());
            const double level = 32768.0 * std::pow(10.0, c.dbfs / 20.0);
            for (std::size_t i = 0; i < noisyValues.size(); ++i) noisyValues[i] = clean[i] + level * noise[i];
            const std::string noisy = dir + "noisy.wav";
            WriteStereoWav(noisy, ToSamples(noisyValues));
            if (!saveDir.empty()) {
                const std::string stem = saveDir + music.name + "-" + (c.pink ? "pink" : "white") +
                                         std::to_string(static_cast<int>(-c.dbfs));
                WriteStereoWav(stem + "-clean.wav", clean);
                WriteStereoWav(stem + "-noisy.wav", ToSamples(noisyValues));
            }
            const std::optional<Figures> input = Judge(clean, noisy);
            if (!input) {
                std::fprintf(stderr, "denoise_bench: the noisy input could not be written and read back\n");
                return 1;
            }
            const auto render = [&](std::vector<std::string> extra) -> std::optional<Figures> {
                std::vector<std::string> command{quorvex, "--render", noisy, ours, "--chain", "denoise",
                                                 "--block", "8192", "--fft", fft, "--overlap", overlap};
                command.insert(command.end(), extra.begin(), extra.end());
                return RunProgram(command).ok ? Judge(clean, ours) : std::nullopt;
            };
            const std::string profile = std::string("denoise.profile=") + (c.pink ? "pink" : "white");

            Result classic;
            for (const char* threshold : {"10", "14", "18"}) {
                Consider(classic,
                         render({"--set", profile, "--set", std::string("denoise.threshold=") + threshold, "--learn",
                                 "0-1"}),
                         threshold);
            }
            Result learned;
            Consider(learned, render({"--set", profile, "--set", "denoise.method=adaptive", "--learn", "0-1"}), "");
            Result automatic;
            Consider(automatic, render({"--set", "denoise.method=adaptive", "--set", "denoise.profile=auto"}), "");

            Result afftdn;
            const std::string afftdnOut = dir + "afftdn.wav";
            for (int offset = -12; offset <= 9 && !oursOnly; offset += 3) {
                char filter[64];
                const double floorDb = std::clamp(c.dbfs + offset, -80.0, -20.0);
                std::snprintf(filter, sizeof filter, "afftdn=nr=20:nf=%g", floorDb);
                if (RunProgram({"ffmpeg", "-y", "-v", "error", "-i", noisy, "-af", filter, "-c:a", "pcm_s16le",
                                afftdnOut})
                        .ok) {
                    Consider(afftdn, Judge(clean, afftdnOut), filter);
                }
            }
            Result sox;
            const std::string soxProfile = dir + "noise.prof";
            const std::string soxOut = dir + "sox.wav";
            if (!oursOnly && RunProgram({"sox", noisy, "-n", "trim", "0", "1", "noiseprof", soxProfile}).ok) {
                for (const char* amount : {"0.2", "0.3", "0.5"}) {
                    if (RunProgram({"sox", noisy, soxOut, "noisered", soxProfile, amount}).ok) {
                        Consider(sox, Judge(clean, soxOut), amount);
                    }
                }
            }

            char name[40];
            std::snprintf(name, sizeof name, "%s, %s", music.name, c.name);
            std::printf("%-19s %6.2f | %s | %s | %s | %s | %s\n", name, input->snr,
                        Cell(classic.figures, input->snr, input->segSnr).c_str(),
                        Cell(learned.figures, input->snr, input->segSnr).c_str(),
                        Cell(automatic.figures, input->snr, input->segSnr).c_str(),
                        Cell(afftdn.figures, input->snr, input->segSnr).c_str(),
                        Cell(sox.figures, input->snr, input->segSnr).c_str());
            if (oursOnly) {
                continue;
            }
            if (!learned.figures || !automatic.figures || !afftdn.figures) {
                targets.Check(false);
                continue;
            }
            // The targets: above afftdn's best by 1 dB on white noise and by 2 dB on pink noise
            // at -40 dBFS; the automatic estimate within 1 dB of the learned one; segmental SNR
            // and musical noise no worse than afftdn's.
            const double margin = learned.figures->snr - afftdn.figures->snr;
            const double needed = c.pink ? (c.dbfs == -40 ? 2.0 : 0.0) : 1.0;
            worstLearnedMargin = std::min(worstLearnedMargin, margin - needed);
            worstAutoGap = std::max(worstAutoGap, learned.figures->snr - automatic.figures->snr);
            targets.Check(margin >= needed);
            targets.Check(learned.figures->snr - automatic.figures->snr <= 1.0);
            for (const Result* ourResult : {&learned, &automatic}) {
                targets.Check(ourResult->figures->segSnr >= afftdn.figures->segSnr);
                targets.Check(ourResult->figures->musical <= afftdn.figures->musical);
            }
        }
    }
    if (oursOnly) {
        return 0;
    }
    std::printf("(musical-noise figure of the noise itself, unprocessed: about 5.6 dB)\n");
    std::printf("Worst margin of adaptive-learned over afftdn beyond the one asked: %+.2f dB\n", worstLearnedMargin);
    std::printf("Largest shortfall of adaptive-auto below adaptive-learned: %.2f dB (1 dB allowed)\n", worstAutoGap);
    std::printf("Quality targets: %s\n", targets.met ? "all met" : "NOT all met");

    // Speed: one minute of the noisy music through denoise; processor time of the whole run.
    const auto music = lumisett::bench::EnsembleMusic(6); // ten times over
    std::vector<double> minute;
    const auto noise = Noise(music.size(), false, 3);
    for (int k = 0; k < 10; ++k) {
        for (std::size_t i = 0; i < music.size(); ++i) minute.push_back(music[i] + 327.68 * noise[i]);
    }
    const std::string longFile = dir + "minute.wav";
    WriteStereoWav(longFile, ToSamples(minute));
    const double seconds = static_cast<double>(minute.size() / 2) / kRate;
    const std::vector<std::string> base{quorvex, "--render", longFile, ours, "--chain", "denoise", "--block",
                                        "4096", "--fft", "2048", "--overlap", "0.5"};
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
    const ProcessUse copy = best({quorvex, "--render", longFile, ours, "--block", "4096"});
    const ProcessUse peer = best({"ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", longFile, "-af",
                                        "afftdn=nr=20:nf=-40", "-c:a", "pcm_s16le", dir + "afftdn.wav"});
    const ProcessUse soxRun = best({"sox", longFile, dir + "sox.wav", "noisered", dir + "noise.prof", "0.3"});
    const lumisett::bench::SpeedTable table{seconds, 40};
    table.PrintHeading();
    table.PrintRow("quorvex, denoise classic, N 2048, v 0.5", classicRun);
    table.PrintRow("quorvex, denoise adaptive", adaptiveRun);
    table.PrintRow("quorvex, denoise adaptive, auto", autoRun);
    table.PrintRow("quorvex, empty chain (copy)", copy);
    table.PrintRow("ffmpeg afftdn", peer);
    table.PrintRow("sox noisered", soxRun);
    if (autoRun.ok && peer.ok && autoRun.cpuSeconds > 0) {
        std::printf("adaptive with auto: %.1fx real time (target 300x), %.1fx afftdn's speed\n",
                    seconds / autoRun.cpuSeconds, peer.cpuSeconds / autoRun.cpuSeconds);
    }
    return 0;
}
