// The test signals made to resemble whole recordings: a loud band, an orchestra in a hall and a
// plucked instrument with pauses (see bench_support.h). They are built from the same few
// pieces: band-limited oscillators, biquad filters, soft clipping, a convolution reverb and
// the level a mastered recording has.

#include "bench/support/bench_support.h"
#include "bench/support/biquad.h"

#include "dsp/fft/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace lumisett::bench {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double DbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// ---- oscillators and filters ---------------------------------------------------------------

// A sawtooth with the discontinuity smoothed by a polynomial band-limited step (PolyBLEP,
// Välimäki and Huovilainen, "Antialiasing oscillators in subtractive synthesis", IEEE Signal
// Processing Magazine 2007): the cheap way to keep the partials of a low note from folding
// back over the audio band.
class Saw {
public:
    double Next(double frequency) {
        const double step = frequency / kRate;
        phase_ += step;
        if (phase_ >= 1.0) phase_ -= 1.0;
        return 2.0 * phase_ - 1.0 - Blep(phase_, step);
    }

private:
    static double Blep(double t, double step) {
        if (t < step) {
            t /= step;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - step) {
            t = (t - 1.0) / step;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    double phase_ = 0;
};

// The amplitudes of a tone's partials summed at one instant: sin(h·θ) for h = 1, 2, ... by the
// recurrence sin(hθ) = 2cos θ·sin((h−1)θ) − sin((h−2)θ), so a tone of thirty partials costs
// one sine and one cosine. `weight(h)` gives each partial's amplitude; partials above
// `highest` Hz are left out.
template <typename Weight>
double Partials(double phase, double frequency, double highest, Weight weight) {
    const double twiceCos = 2 * std::cos(phase);
    double previous = 0;
    double current = std::sin(phase);
    double sum = 0;
    for (int h = 1; frequency > 0 && h * frequency < highest; ++h) {
        sum += weight(h) * current;
        const double next = twiceCos * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

// ---- a stereo buffer -----------------------------------------------------------------------

std::vector<double> Silence(int seconds) { return std::vector<double>(2 * static_cast<std::size_t>(seconds) * kRate, 0.0); }

std::size_t Pairs(const std::vector<double>& stereo) { return stereo.size() / 2; }

// Adds a mono sound times `gain` from pair `start` on, panned by a constant-power law (pan −1
// left .. +1 right); what falls past the end is dropped.
void AddPanned(std::vector<double>& stereo, const std::vector<double>& sound, std::size_t start, double pan,
               double gain) {
    const double angle = (pan + 1) * std::numbers::pi / 4;
    const double left = gain * std::cos(angle);
    const double right = gain * std::sin(angle);
    for (std::size_t i = 0; i < sound.size() && start + i < Pairs(stereo); ++i) {
        stereo[2 * (start + i)] += left * sound[i];
        stereo[2 * (start + i) + 1] += right * sound[i];
    }
}

// ---- level ---------------------------------------------------------------------------------

double Rms(const std::vector<double>& values) {
    double power = 0;
    for (double v : values) power += v * v;
    return std::sqrt(power / static_cast<double>(std::max<std::size_t>(values.size(), 1)));
}

void Scale(std::vector<double>& values, double gain) {
    for (double& v : values) v *= gain;
}

void ScaleToRms(std::vector<double>& values, double rmsDbfs) {
    Scale(values, 32768.0 * DbToAmplitude(rmsDbfs) / std::max(Rms(values), 1e-12));
}

void ScaleToPeak(std::vector<double>& values, double peakDbfs) {
    double peak = 0;
    for (double v : values) peak = std::max(peak, std::abs(v));
    Scale(values, 32768.0 * DbToAmplitude(peakDbfs) / std::max(peak, 1e-12));
}

// What mastering does to a loud recording: brought up to a loudness and its peaks rounded off
// by a soft limiter (linear up to 3 dB below the ceiling, then bending towards it), a few
// times over so the two settle. The RMS ends a little below the goal.
void Master(std::vector<double>& values, double rmsDbfs, double peakDbfs) {
    const double ceiling = 32768.0 * DbToAmplitude(peakDbfs);
    const double knee = 0.7 * ceiling;
    const double room = ceiling - knee;
    for (int round = 0; round < 4; ++round) {
        ScaleToRms(values, rmsDbfs);
        for (double& v : values) {
            if (std::abs(v) > knee) v = std::copysign(knee + room * std::tanh((std::abs(v) - knee) / room), v);
        }
    }
}

// ---- reverberation -------------------------------------------------------------------------

// A hall's impulse response: exponentially decaying noise (Moorer, "About this reverberation
// business", Computer Music Journal 1979), the sum of a dark part that decays over `rt60`
// seconds and a bright part that decays 2.5 times faster, as air and walls absorb the treble
// first, after a pre-delay of 20 ms. Unit energy.
std::vector<float> HallResponse(double rt60, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const std::size_t delay = kRate / 50;
    const std::size_t length = delay + static_cast<std::size_t>(rt60 * kRate);
    Biquad dark(Biquad::Kind::kLowPass, 2500.0, 0.7);
    std::vector<float> response(length, 0.0f);
    double energy = 0;
    for (std::size_t i = delay; i < length; ++i) {
        const double t = static_cast<double>(i - delay) / kRate;
        const double decay = std::log(1000.0) / rt60; // 60 dB over rt60 seconds
        const double value = dark.Next(gauss(rng)) * std::exp(-decay * t) + 0.5 * gauss(rng) * std::exp(-2.5 * decay * t);
        response[i] = static_cast<float>(value);
        energy += value * value;
    }
    for (float& v : response) v = static_cast<float>(v / std::sqrt(energy));
    return response;
}

// The product of two packed spectra (see RealFft), added to `sum`.
void AddProduct(const float* a, const float* b, float* sum, int size) {
    sum[0] += a[0] * b[0];
    sum[1] += a[1] * b[1];
    for (int k = 2; k < size; k += 2) {
        sum[k] += a[k] * b[k] - a[k + 1] * b[k + 1];
        sum[k + 1] += a[k] * b[k + 1] + a[k + 1] * b[k];
    }
}

// One channel of `stereo` convolved with `response` by uniformly partitioned overlap-add:
// blocks of B samples and response parts of B taps, each pair multiplied as spectra of 2B
// points and the products of one output block summed before one inverse transform.
std::vector<double> Convolve(const std::vector<double>& stereo, int channel, const std::vector<float>& response) {
    constexpr int kBlock = 4096;
    constexpr int kSize = 2 * kBlock;
    dsp::fft::RealFft fft;
    fft.Setup(kSize);
    const auto spectraOf = [&](auto sampleAt, std::size_t length) {
        const std::size_t blocks = (length + kBlock - 1) / kBlock;
        std::vector<float> spectra(blocks * kSize, 0.0f);
        for (std::size_t b = 0; b < blocks; ++b) {
            float* spectrum = &spectra[b * kSize];
            for (std::size_t i = 0; i < kBlock && b * kBlock + i < length; ++i) spectrum[i] = sampleAt(b * kBlock + i);
            fft.Forward(spectrum, spectrum);
        }
        return spectra;
    };
    const std::size_t pairs = Pairs(stereo);
    const std::vector<float> input =
        spectraOf([&](std::size_t i) { return static_cast<float>(stereo[2 * i + channel]); }, pairs);
    const std::vector<float> parts = spectraOf([&](std::size_t i) { return response[i]; }, response.size());
    const std::size_t inputBlocks = input.size() / kSize;
    const std::size_t partCount = parts.size() / kSize;
    std::vector<double> out(pairs + kSize, 0.0);
    std::vector<float> sum(kSize);
    for (std::size_t block = 0; block < inputBlocks; ++block) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t part = 0; part < partCount && part <= block; ++part) {
            AddProduct(&input[(block - part) * kSize], &parts[part * kSize], sum.data(), kSize);
        }
        fft.Inverse(sum.data(), sum.data());
        for (int i = 0; i < kSize; ++i) out[block * kBlock + i] += sum[i] / kSize;
    }
    out.resize(pairs); // the tail past the piece's end is cut, as a recording's end is
    return out;
}

// `wet` times the hall's response added to the dry signal; each channel has its own response,
// so the reverberation is as wide as a hall's.
void Reverberate(std::vector<double>& stereo, double rt60, double wet) {
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> hall = Convolve(stereo, channel, HallResponse(rt60, 100 + channel));
        for (std::size_t i = 0; i < hall.size(); ++i) stereo[2 * i + channel] += wet * hall[i];
    }
}

// ---- the band ------------------------------------------------------------------------------

constexpr double kBeat = 0.5;        // 120 beats a minute
constexpr double kBar = 4 * kBeat;   // a chord a bar
constexpr double kEighth = kBeat / 2;

// The roots of the power chords, one a bar: E, C, G, D.
double BandRoot(double t) {
    const double roots[] = {82.41, 65.41, 98.0, 73.42};
    return roots[static_cast<std::size_t>(t / kBar) % 4];
}

// One rhythm guitar: a power chord (root, fifth, octave) of two slightly detuned saws a note,
// through an overdriven amplifier (tanh) and a speaker cabinet (low-pass). The first half of
// every bar rings, the second half is palm-muted eighths: short notes with the treble damped
// before the distortion.
std::vector<double> RhythmGuitar(std::size_t pairs, double detune) {
    Saw saws[6];
    Biquad mute(Biquad::Kind::kLowPass, 500.0, 0.7);
    Biquad cabinetLow(Biquad::Kind::kLowPass, 4500.0, 0.8);
    Biquad cabinetHigh(Biquad::Kind::kHighPass, 90.0, 0.7);
    std::vector<double> out(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double root = BandRoot(t) * detune;
        double raw = 0;
        const double intervals[] = {1.0, 1.4983, 2.0};
        for (int s = 0; s < 6; ++s) raw += saws[s].Next(root * intervals[s / 2] * (s % 2 ? 1.003 : 0.998));
        const double inBar = std::fmod(t, kBar);
        const double muted = mute.Next(raw);
        double drive;
        double x;
        if (inBar < kBar / 2) {
            drive = 6.0 * std::min(1.0, inBar / 0.004) * std::exp(-inBar / 2.5);
            x = raw;
        } else {
            const double inNote = std::fmod(inBar, kEighth);
            drive = 8.0 * std::min(1.0, inNote / 0.002) * std::exp(-inNote / 0.06);
            x = muted;
        }
        out[i] = cabinetHigh.Next(cabinetLow.Next(std::tanh(drive * x / 3.0)));
    }
    return out;
}

// The bass guitar: the chord's root an octave down on eighths, a saw through a low-pass and a
// little saturation.
std::vector<double> BassGuitar(std::size_t pairs) {
    Saw saw;
    Biquad tone(Biquad::Kind::kLowPass, 700.0, 0.9);
    std::vector<double> out(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double inNote = std::fmod(t, kEighth);
        const double envelope = std::min(1.0, inNote / 0.003) * (0.6 + 0.4 * std::exp(-inNote / 0.1));
        out[i] = std::tanh(1.5 * envelope * tone.Next(saw.Next(BandRoot(t) / 2)));
    }
    return out;
}

// Drum sounds, each hit made anew from the generator so no two are the same.
struct DrumKit {
    std::mt19937 rng{23};
    std::normal_distribution<double> gauss{0.0, 1.0};

    // A sine falling from 150 to 50 Hz over the first tens of milliseconds, with a click.
    std::vector<double> Kick() {
        std::vector<double> out(kRate / 2);
        double phase = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += kTwoPi * (50.0 + 100.0 * std::exp(-t / 0.03)) / kRate;
            out[i] = std::sin(phase) * std::exp(-t / 0.18) + 0.3 * gauss(rng) * std::exp(-t / 0.002);
        }
        return out;
    }
    // A drum body at 190 Hz and the snares' band of noise, which rings longer.
    std::vector<double> Snare() {
        std::vector<double> out(kRate * 3 / 4);
        Biquad band(Biquad::Kind::kBandPass, 3000.0, 0.6);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            out[i] = 0.7 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.06) +
                     1.6 * band.Next(gauss(rng)) * std::exp(-t / 0.16);
        }
        return out;
    }
    // High-passed noise: a closed hi-hat, an open one, or with a long decay a crash cymbal.
    std::vector<double> Metal(double cutoff, double decay) {
        std::vector<double> out(static_cast<std::size_t>(7 * decay * kRate));
        Biquad high(Biquad::Kind::kHighPass, cutoff, 0.7);
        Biquad shimmer(Biquad::Kind::kBandPass, 2.2 * cutoff, 2.0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double noise = gauss(rng);
            out[i] = (high.Next(noise) + 0.5 * shimmer.Next(noise)) * std::min(1.0, t / 0.001) * std::exp(-t / decay);
        }
        return out;
    }
};

// A rock beat: kick on one and three (and the eighth before three), snare on two and four,
// hi-hat eighths (open on the last), a crash on every other bar's one.
void AddDrums(std::vector<double>& mix) {
    DrumKit kit;
    const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
    const double length = static_cast<double>(Pairs(mix)) / kRate;
    for (double bar = 0; bar < length; bar += kBar) {
        for (double beat : {0.0, 1.5, 2.0}) AddPanned(mix, kit.Kick(), at(bar + beat * kBeat), 0.0, 1.0);
        for (double beat : {1.0, 3.0}) AddPanned(mix, kit.Snare(), at(bar + beat * kBeat), 0.05, 0.9);
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double decay = eighth == 7 ? 0.12 : 0.035;
            AddPanned(mix, kit.Metal(7000.0, decay), at(bar + eighth * kEighth), 0.35, 0.35);
        }
        if (static_cast<int>(bar / kBar) % 2 == 0) AddPanned(mix, kit.Metal(4000.0, 0.5), at(bar), -0.4, 0.6);
    }
}

// Each part's level in the mix, relative to full scale of its own source.
void AddBandParts(std::vector<double>& mix) {
    const std::size_t pairs = Pairs(mix);
    const std::vector<double> left = RhythmGuitar(pairs, 1.0);
    const std::vector<double> right = RhythmGuitar(pairs, 1.002);
    const std::vector<double> bass = BassGuitar(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        mix[2 * i] += 0.55 * left[i] + 0.12 * right[i] + 0.5 * bass[i];
        mix[2 * i + 1] += 0.12 * left[i] + 0.55 * right[i] + 0.5 * bass[i];
    }
    std::vector<double> drums(mix.size(), 0.0);
    AddDrums(drums);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += 0.6 * drums[i];
}

// ---- the orchestra -------------------------------------------------------------------------

// A voice that glides to each new pitch as a legato player does (a one-pole smoothing of the
// frequency, 40 ms), with its own vibrato.
class LegatoVoice {
public:
    LegatoVoice(double vibratoRate, double vibratoDepth) : rate_(vibratoRate), depth_(vibratoDepth) {}

    // The phase after one more sample towards `target` Hz, and the frequency it moved at.
    double Next(double target, double t) {
        if (frequency_ == 0) frequency_ = target;
        frequency_ += (target - frequency_) * (1.0 - std::exp(-1.0 / (0.04 * kRate)));
        const double vibrato = 1.0 + depth_ * std::sin(kTwoPi * rate_ * t) * std::min(1.0, t / 0.8);
        current_ = frequency_ * vibrato;
        phase_ = std::fmod(phase_ + kTwoPi * current_ / kRate, kTwoPi);
        return phase_;
    }
    double frequency() const { return current_; }

private:
    double rate_;
    double depth_;
    double frequency_ = 0;
    double current_ = 0;
    double phase_ = 0;
};

// A bowed string's partials: falling as 1/h, lifted around the body's resonance near 3 kHz and
// rolled off above 5 kHz.
double StringPartial(int h, double frequency) {
    const double f = h * frequency;
    const double fromBody = (f - 2800.0) / 1500.0;
    const double body = 1.0 + 1.2 / (1.0 + fromBody * fromBody);
    return body / (h * (1.0 + (f / 5000.0) * (f / 5000.0)));
}

// A chord a bar of two seconds for four string sections, from the cellos up.
double OrchestraPitch(int section, double t) {
    static const double chords[4][4] = {{130.81, 196.0, 329.63, 523.25},   // C
                                        {110.0, 220.0, 329.63, 523.25},    // A minor
                                        {87.31, 174.61, 349.23, 440.0},    // F
                                        {98.0, 196.0, 293.66, 493.88}};    // G
    return chords[static_cast<std::size_t>(t / 2.0) % 4][section];
}

// The melody of a wind instrument, in notes of varying length: pitch (Hz) and length (s).
struct MelodyNote {
    double frequency;
    double length;
};
const MelodyNote kMelody[] = {{659.26, 1.0}, {783.99, 0.5}, {880.0, 0.5},  {783.99, 1.0}, {659.26, 0.75},
                              {587.33, 0.25}, {523.25, 1.0}, {587.33, 0.5}, {659.26, 0.5}, {698.46, 1.5},
                              {659.26, 0.5},  {587.33, 1.0}, {493.88, 1.0}};

// The melody's pitch at `t`; it starts over when it ends.
double MelodyPitch(double t) {
    double total = 0;
    for (const MelodyNote& note : kMelody) total += note.length;
    double start = 0;
    t = std::fmod(t, total);
    for (const MelodyNote& note : kMelody) {
        if (t < start + note.length) return note.frequency;
        start += note.length;
    }
    return kMelody[0].frequency;
}

// Four sections of three players each, slightly apart in pitch and vibrato, swelling over each
// bar; a wind melody with odd partials stronger (as a clarinet's) and the treble rolled off
// above 2.5 kHz; a little bow and breath
// noise that follows the playing.
void AddOrchestraParts(std::vector<double>& mix) {
    std::vector<LegatoVoice> players;
    for (int p = 0; p < 12; ++p) players.emplace_back(5.0 + std::fmod(0.37 * p, 1.5), 0.003 + 0.0004 * (p % 4));
    LegatoVoice wind(5.5, 0.004);
    std::mt19937 rng(31);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Biquad bow(Biquad::Kind::kBandPass, 2000.0, 0.5);
    const double pans[4] = {0.5, 0.2, -0.2, -0.5}; // cellos right, violins left, as seated
    // Each player's partial amplitudes, made anew every 64 samples: the pitch moves slowly.
    std::vector<std::vector<double>> weights(players.size());
    for (std::size_t i = 0; i < Pairs(mix); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double inBar = std::fmod(t, 2.0);
        const double swell = (0.35 + 0.65 * std::pow(std::sin(std::numbers::pi * inBar / 2.0), 2)) *
                             (0.7 + 0.3 * std::sin(kTwoPi * t / 8.0));
        double left = 0;
        double right = 0;
        for (int p = 0; p < 12; ++p) {
            const int section = p / 3;
            const double target = OrchestraPitch(section, t) * (1.0 + 0.002 * (p % 3 - 1));
            LegatoVoice& player = players[static_cast<std::size_t>(p)];
            const double phase = player.Next(target, t);
            const double f = player.frequency();
            std::vector<double>& own = weights[static_cast<std::size_t>(p)];
            if (i % 64 == 0) {
                own.assign(1, 0.0);
                for (int h = 1; h * f < 10000.0; ++h) own.push_back(StringPartial(h, f));
            }
            const double tone = Partials(phase, f, 10000.0, [&own](int h) {
                return static_cast<std::size_t>(h) < own.size() ? own[static_cast<std::size_t>(h)] : 0.0;
            });
            left += (1 - pans[section]) * tone;
            right += (1 + pans[section]) * tone;
        }
        const double windPhase = wind.Next(MelodyPitch(t), t);
        const double windF = wind.frequency();
        const double windTone = Partials(windPhase, windF, 10000.0, [windF](int h) {
            const double above = h * windF / 2500.0; // the bore's roll-off
            return (h % 2 ? 1.0 : 0.3) / (h * (1.0 + above * above));
        });
        const double breath = bow.Next(gauss(rng)) * 0.08;
        left = swell * (left * 0.18 + breath) + 0.9 * windTone;
        right = swell * (right * 0.18 + breath) + 0.6 * windTone;
        mix[2 * i] += left;
        mix[2 * i + 1] += right;
    }
}

// ---- the plucked instrument ----------------------------------------------------------------

// A plucked string by the Karplus-Strong algorithm (Karplus and Strong, "Digital synthesis of
// plucked-string and drum timbres", Computer Music Journal 1983) with the extensions of Jaffe
// and Smith ("Extensions of the Karplus-Strong plucked-string algorithm", same journal, 1983):
// a lowpassed noise burst as the pluck, a comb for the plucking point, a decay stretched for
// low notes and shortened for high ones, and linear interpolation for the fractional length.
std::vector<double> PluckedString(double frequency, double seconds, std::mt19937& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double period = kRate / frequency - 0.5; // the averaging filter delays by half a sample
    const std::size_t length = static_cast<std::size_t>(period) + 2;
    const double fraction = period - std::floor(period);
    std::vector<double> loop(length);
    Biquad pick(Biquad::Kind::kLowPass, 4000.0, 0.7);
    for (double& v : loop) v = pick.Next(gauss(rng));
    const std::size_t point = length / 7; // plucked near the bridge
    for (std::size_t i = length; i-- > point;) loop[i] -= loop[i - point];
    const double decaySeconds = std::clamp(400.0 / frequency, 0.5, 2.0); // to -60 dB
    const double loss = std::pow(0.001, 1.0 / (frequency * decaySeconds)); // a pass round the loop
    std::vector<double> out(static_cast<std::size_t>(seconds * kRate));
    const double fadeFrom = seconds - 0.2; // the note is damped at its end, not cut
    std::size_t position = 0;
    double lastAverage = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t next = (position + 1) % length;
        const double average = 0.5 * (loop[position] + loop[next]);
        const double delayed = (1 - fraction) * average + fraction * lastAverage;
        lastAverage = average;
        const double t = static_cast<double>(i) / kRate;
        out[i] = loop[position] * std::min(1.0, (seconds - t) / (seconds - fadeFrom));
        loop[position] = loss * delayed;
        position = next;
    }
    return out;
}

} // namespace

std::vector<double> BandMusic(int seconds) {
    std::vector<double> mix = Silence(seconds);
    AddBandParts(mix);
    Reverberate(mix, 0.8, 0.15); // the studio's room, mostly on the drums' decays
    Master(mix, -16.0, -3.0);
    return mix;
}

std::vector<double> OrchestraMusic(int seconds) {
    std::vector<double> mix = Silence(seconds);
    AddOrchestraParts(mix);
    Reverberate(mix, 2.0, 0.8);
    ScaleToRms(mix, -24.0);
    return mix;
}

std::vector<double> PluckedMusic(int seconds) {
    std::vector<double> mix = Silence(seconds);
    std::mt19937 rng(41);
    // Arpeggios of five notes an eighth of a second apart, each followed by a pause.
    const double arpeggios[3][5] = {{196.0, 246.94, 293.66, 392.0, 493.88},
                                    {220.0, 261.63, 329.63, 440.0, 523.25},
                                    {146.83, 220.0, 293.66, 369.99, 440.0}};
    std::size_t group = 0;
    for (double start = 0.1; start < seconds; start += 1.9, ++group) {
        for (int n = 0; n < 5; ++n) {
            const double frequency = arpeggios[group % 3][n];
            const std::vector<double> note = PluckedString(frequency, 2.0, rng);
            const double onset = start + 0.13 * n;
            AddPanned(mix, note, static_cast<std::size_t>(onset * kRate), -0.3 + 0.15 * n, 1.0);
        }
    }
    Reverberate(mix, 1.2, 0.25);
    ScaleToPeak(mix, -6.0);
    return mix;
}

} // namespace lumisett::bench
