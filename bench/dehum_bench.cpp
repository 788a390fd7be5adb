// The hum and rumble filter beside sox and ffmpeg, from one run.
//
// Two clean music-like stereo pieces of 20 s from the shared signals: "ensemble" (a bass line
// from 49 Hz up, a pad, a melody, percussion) and "chords" (decaying tones above 170 Hz).
//
// Rumble: each piece with a DC offset (-40 dBFS) and a 20 Hz rumble at -30 dBFS (rms). The
//   ensemble's percussion reaches down to DC, so here it is cut off below 40 Hz first: the
//   music lies above 40 Hz.
//   ours:  quorvex --render IN OUT --chain dehum            (its defaults: 30 Hz, 48 dB/oct,
//                                                            linear phase; hum removal on)
//   sox:   sox IN OUT sinc 30      and   sox IN OUT sinc -n 32767 30  (32767 taps: the most sox
//          takes)
//   target: our SNR improvement at least 3 dB above the better sox.
// Hum: each piece with 50 Hz mains hum and its harmonics 2 to 8 at -30 dBFS (rms of the whole),
//   the mains drifting by ±0.3 Hz (a 10 s sine).
//   ours:  quorvex --render IN OUT --chain dehum            (defaults: the mains found
//                                                            automatically, 10 harmonics)
//   ffmpeg: -af bandreject=f=50·k:width_type=q:w=Q for k = 1..8, each Q of 5, 10 and 30
//   targets: our SNR improvement at least 20 dB and at least 6 dB above the best bandreject;
//   the music's energy below 200 Hz between the harmonics (40-45, 55-95, 105-145, 155-195 Hz)
//   within 1 dB of the clean piece's.
// SNRs are against the clean piece from 2 s to 0.5 s before the end, each output at its best
// alignment (ours and sox compensate their delays).
//
// Speed: 60 s of the ensemble with both faults, processor time of the whole render on one
// core (the best of three runs) as a multiple of real time, beside the peers; target 200x.
//   dehum_bench

#include "bench/support/bench_support.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using lumisett::bench::kRate;
using lumisett::bench::ProcessUse;
using lumisett::bench::RunProgram;
using lumisett::bench::Samples;
using lumisett::bench::ToSamples;
using lumisett::bench::WriteStereoWav;

constexpr int kSeconds = 20;
const std::string kProgramDir = LUMISETT_PROGRAM_DIR;
const double kMinus30Rms = 32768.0 * std::pow(10.0, -30.0 / 20.0);

// The piece with everything below `hz` taken out (zero phase, by one long transform per
// channel): the rumble test's music lies above 40 Hz.
std::vector<double> Above(const std::vector<double>& music, double hz) {
    const std::size_t pairs = music.size() / 2;
    std::vector<double> time(pairs);
    std::vector<fftw_complex> spectrum(pairs / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(pairs), time.data(), spectrum.data(), FFTW_ESTIMATE);
    const fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(pairs), spectrum.data(), time.data(), FFTW_ESTIMATE);
    std::vector<double> out(music.size());
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < pairs; ++i) time[i] = music[2 * i + c];
        fftw_execute(forward);
        const auto below = static_cast<std::size_t>(hz * static_cast<double>(pairs) / kRate);
        for (std::size_t k = 0; k <= below && k < spectrum.size(); ++k) spectrum[k][0] = spectrum[k][1] = 0;
        fftw_execute(inverse);
        for (std::size_t i = 0; i < pairs; ++i) out[2 * i + c] = time[i] / static_cast<double>(pairs);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    return out;
}

std::vector<double> WithRumble(const std::vector<double>& clean) {
    std::vector<double> out(clean.size());
    const double offset = 32768.0 * std::pow(10.0, -40.0 / 20.0);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const double t = static_cast<double>(i / 2) / kRate;
        out[i] = clean[i] + offset + std::sqrt(2.0) * kMinus30Rms * std::sin(2 * std::numbers::pi * 20.0 * t + 0.4 * (i % 2));
    }
    return out;
}

std::vector<double> WithHum(const std::vector<double>& clean) {
    const double amplitudes[] = {1, 0.6, 0.5, 0.35, 0.3, 0.2, 0.15, 0.1};
    double power = 0;
    for (double a : amplitudes) power += a * a / 2;
    const double scale = kMinus30Rms / std::sqrt(power);
    std::vector<double> out(clean.size());
    double cycles = 0;
    for (std::size_t i = 0; i < clean.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        cycles += (50.0 + 0.3 * std::sin(2 * std::numbers::pi * t / 10.0)) / kRate;
        double hum = 0;
        for (int k = 0; k < 8; ++k) hum += amplitudes[k] * std::sin(2 * std::numbers::pi * (k + 1) * cycles + 0.7 * k);
        out[2 * i] = clean[2 * i] + scale * hum;
        out[2 * i + 1] = clean[2 * i + 1] + 0.9 * scale * hum;
    }
    return out;
}

struct Judged {
    double snr = 0;
    std::size_t lag = 0;
};

double SnrAt(const Samples& clean, const Samples& out, std::size_t lag) {
    return lumisett::bench::SnrDb(clean, out, 2 * 2 * kRate, clean.size() - 2 * kRate / 2, 2 * lag);
}

// The best alignment within 0 .. 64 pairs.
std::optional<Judged> Judge(const Samples& clean, const std::string& path) {
    const auto out = lumisett::bench::ReadStereoWav(path);
    if (!out) return std::nullopt;
    Judged best{SnrAt(clean, *out, 0), 0};
    for (std::size_t lag = 1; lag <= 64; ++lag) {
        const double snr = SnrAt(clean, *out, lag);
        if (snr > best.snr) best = {snr, lag};
    }
    return best;
}

// The energy of both channels in the bands between the harmonics below 200 Hz, over the judged
// span, in dB.
std::optional<double> BetweenHarmonicsDb(const Samples& samples, std::size_t lag) {
    const std::size_t from = 2 * kRate;
    const std::size_t size = 1 << 19; // 11.9 s
    if (samples.size() < 2 * (from + size + lag)) return std::nullopt;
    std::vector<float> time(size);
    std::vector<fftwf_complex> spectrum(size / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), time.data(), spectrum.data(), FFTW_ESTIMATE);
    double energy = 0;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < size; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / size);
            time[i] = static_cast<float>(window * samples[2 * (from + i + lag) + static_cast<std::size_t>(c)]);
        }
        fftwf_execute(plan);
        const double bands[][2] = {{40, 45}, {55, 95}, {105, 145}, {155, 195}};
        for (const auto& band : bands) {
            for (std::size_t k = static_cast<std::size_t>(band[0] * size / kRate); k <= static_cast<std::size_t>(band[1] * size / kRate); ++k) {
                energy += static_cast<double>(spectrum[k][0]) * spectrum[k][0] + static_cast<double>(spectrum[k][1]) * spectrum[k][1];
            }
        }
    }
    fftwf_destroy_plan(plan);
    return 10 * std::log10(energy);
}

std::string Bandreject(double q) {
    std::string chain;
    for (int k = 1; k <= 8; ++k) {
        char band[96];
        std::snprintf(band, sizeof band, "%sbandreject=f=%d:width_type=q:w=%g", k > 1 ? "," : "", 50 * k, q);
        chain += band;
    }
    return chain;
}

void PrintRow(const char* name, const std::optional<Judged>& judged, double before) {
    if (!judged) {
        std::printf("  %-36s %9s\n", name, "n/a");
        return;
    }
    std::printf("  %-36s %+9.2f %5zu\n", name, judged->snr - before, judged->lag);
}

struct Verdict {
    bool met = true;
    void Check(bool ok, const char* what) {
        std::printf("  %s: %s\n", what, ok ? "met" : "NOT met");
        met = met && ok;
    }
};

void RumblePiece(const char* piece, const std::vector<double>& music, const std::string& dir, Verdict& verdict) {
    const Samples clean = ToSamples(music);
    const std::string input = dir + "rumble.wav";
    WriteStereoWav(input, ToSamples(WithRumble(music)));
    const double before = SnrAt(clean, *lumisett::bench::ReadStereoWav(input), 0);
    std::printf("\nRumble, %s: SNR in %.2f dB. SNR improvement (dB), alignment (pairs)\n", piece, before);
    const bool oursRan = RunProgram({kProgramDir + "quorvex", "--render", input, dir + "ours.wav", "--chain", "dehum"}).ok;
    const auto ours = oursRan ? Judge(clean, dir + "ours.wav") : std::nullopt;
    PrintRow("ours: dehum, defaults", ours, before);
    std::optional<Judged> bestSox;
    for (const auto& args : {std::vector<std::string>{"sinc", "30"}, std::vector<std::string>{"sinc", "-n", "32767", "30"}}) {
        std::vector<std::string> command{"sox", input, dir + "sox.wav"};
        command.insert(command.end(), args.begin(), args.end());
        const auto sox = RunProgram(command).ok ? Judge(clean, dir + "sox.wav") : std::nullopt;
        PrintRow(args.size() == 2 ? "sox sinc 30" : "sox sinc -n 32767 30", sox, before);
        if (sox && (!bestSox || sox->snr > bestSox->snr)) bestSox = sox;
    }
    if (!ours || !bestSox) {
        lumisett::bench::PrintPeerMissing("sox");
        verdict.Check(false, "rumble: ours 3 dB above the better sox");
        return;
    }
    std::printf("  ours - better sox: %+.2f dB\n", ours->snr - bestSox->snr);
    lumisett::bench::PrintRatio(ours->snr - before, bestSox->snr - before);
    verdict.Check(ours->snr >= bestSox->snr + 3, "rumble: ours at least 3 dB above the better sox");
}

void HumPiece(const char* piece, const std::vector<double>& music, const std::string& dir, Verdict& verdict) {
    const Samples clean = ToSamples(music);
    const std::string input = dir + "hum.wav";
    WriteStereoWav(input, ToSamples(WithHum(music)));
    const double before = SnrAt(clean, *lumisett::bench::ReadStereoWav(input), 0);
    const auto cleanBetween = BetweenHarmonicsDb(clean, 0);
    std::printf("\nHum, %s: SNR in %.2f dB. SNR improvement (dB), alignment (pairs), energy between the "
                "harmonics below 200 Hz against the clean piece's (dB)\n", piece, before);
    const auto between = [&](const std::string& path, std::size_t lag) -> double {
        const auto out = lumisett::bench::ReadStereoWav(path);
        const auto db = out ? BetweenHarmonicsDb(*out, lag) : std::nullopt;
        return db && cleanBetween ? *db - *cleanBetween : std::nan("");
    };
    const bool oursRan = RunProgram({kProgramDir + "quorvex", "--render", input, dir + "ours.wav", "--chain", "dehum"}).ok;
    const auto ours = oursRan ? Judge(clean, dir + "ours.wav") : std::nullopt;
    const double oursBetween = ours ? between(dir + "ours.wav", ours->lag) : std::nan("");
    PrintRow("ours: dehum, defaults", ours, before);
    if (ours) std::printf("  %-36s %9s %5s %+8.2f\n", "", "", "", oursBetween);
    std::optional<Judged> bestPeer;
    for (const double q : {5.0, 10.0, 30.0}) {
        const bool ran = RunProgram({"ffmpeg", "-y", "-v", "error", "-i", input, "-af", Bandreject(q), "-c:a", "pcm_s16le",
                                     dir + "ffmpeg.wav"}).ok;
        const auto peer = ran ? Judge(clean, dir + "ffmpeg.wav") : std::nullopt;
        char name[64];
        std::snprintf(name, sizeof name, "ffmpeg bandreject x8, Q %g", q);
        PrintRow(name, peer, before);
        if (peer) std::printf("  %-36s %9s %5s %+8.2f\n", "", "", "", between(dir + "ffmpeg.wav", peer->lag));
        if (peer && (!bestPeer || peer->snr > bestPeer->snr)) bestPeer = peer;
    }
    if (!ours || !bestPeer) {
        lumisett::bench::PrintPeerMissing("ffmpeg");
        verdict.Check(false, "hum: the targets");
        return;
    }
    std::printf("  ours - best bandreject: %+.2f dB\n", ours->snr - bestPeer->snr);
    lumisett::bench::PrintRatio(ours->snr - before, bestPeer->snr - before);
    verdict.Check(ours->snr - before >= 20, "hum: ours improves SNR by at least 20 dB");
    verdict.Check(ours->snr >= bestPeer->snr + 6, "hum: ours at least 6 dB above the best bandreject");
    verdict.Check(std::abs(oursBetween) <= 1, "hum: the music between the harmonics within 1 dB");
}

ProcessUse BestOfThree(const std::vector<std::string>& command) {
    ProcessUse best = RunProgram(command);
    for (int run = 1; run < 3 && best.ok; ++run) {
        const ProcessUse again = RunProgram(command);
        if (again.ok && again.cpuSeconds < best.cpuSeconds) best = again;
    }
    return best;
}

} // namespace

int main() {
    const lumisett::bench::ScratchFolder scratch("lumisett-dehum-bench");
    if (!scratch.ok()) {
        std::fprintf(stderr, "dehum_bench: cannot make a folder for the test files\n");
        return 1;
    }
    const std::string& dir = scratch.Path();
    Verdict verdict;
    const auto ensemble = lumisett::bench::EnsembleMusic(kSeconds);
    const auto chords = lumisett::bench::ChordMusic(kSeconds);
    RumblePiece("ensemble above 40 Hz", Above(ensemble, 40), dir, verdict);
    RumblePiece("chords", chords, dir, verdict);
    HumPiece("ensemble", ensemble, dir, verdict);
    HumPiece("chords", chords, dir, verdict);

    // Speed: a minute of the ensemble with both faults.
    std::vector<double> minute;
    const auto faulty = WithHum(WithRumble(lumisett::bench::EnsembleMusic(kSeconds)));
    for (int k = 0; k < 3; ++k) minute.insert(minute.end(), faulty.begin(), faulty.end());
    const std::string longFile = dir + "minute.wav";
    WriteStereoWav(longFile, ToSamples(minute));
    const double seconds = static_cast<double>(minute.size() / 2) / kRate;
    const ProcessUse ours = BestOfThree({kProgramDir + "quorvex", "--render", longFile, dir + "ours.wav", "--chain", "dehum"});
    const ProcessUse copy = BestOfThree({kProgramDir + "quorvex", "--render", longFile, dir + "ours.wav"});
    const ProcessUse sox = BestOfThree({"sox", longFile, dir + "sox.wav", "sinc", "30"});
    const ProcessUse ffmpeg = BestOfThree({"ffmpeg", "-y", "-v", "error", "-threads", "1", "-i", longFile, "-af",
                                           Bandreject(30), "-c:a", "pcm_s16le", dir + "ffmpeg.wav"});
    const lumisett::bench::SpeedTable table{seconds, 40};
    table.PrintHeading();
    table.PrintRow("quorvex, dehum (defaults)", ours);
    table.PrintRow("quorvex, empty chain (copy)", copy);
    table.PrintRow("sox sinc 30", sox);
    table.PrintRow("ffmpeg bandreject x8, Q 30", ffmpeg);
    if (ours.ok && ours.cpuSeconds > 0) {
        if (sox.ok) lumisett::bench::PrintRatio(seconds / ours.cpuSeconds, seconds / sox.cpuSeconds);
        if (ffmpeg.ok) lumisett::bench::PrintRatio(seconds / ours.cpuSeconds, seconds / ffmpeg.cpuSeconds);
        verdict.Check(seconds / ours.cpuSeconds >= 200, "speed: at least 200x real time");
    }
    std::printf("\n%s\n", verdict.met ? "all targets met" : "some targets NOT met");
    return 0;
}
