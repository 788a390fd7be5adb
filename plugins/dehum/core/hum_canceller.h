#pragma once
// Mains hum removal by tracking and subtraction: the hum's fundamental is followed in phase,
// the hum's waveform (each harmonic's amplitude and phase against the fundamental) is learnt
// over seconds, and exactly that periodic waveform is subtracted. Music between the harmonics is
// untouched, and music on a harmonic loses only what stays in step with the hum for as long as
// the waveform remembers (the notch width).
//
// How (the waveform per channel, the fundamental shared):
//   1. Points. Every ~23 ms segment, each sample is added into a histogram over one period of
//      the model phase, split between the two points around it by a triangle (synchronous
//      averaging: S. Braun, "The extraction of periodic waveforms by time domain averaging",
//      Acustica 32, 1975). A short DFT of each histogram gives every harmonic's complex amplitude
//      at that point, at a cost that does not grow with the harmonic count.
//   2. Tracking. Each point's phase against the waveform learnt so far is measured with all
//      harmonics at once (one Newton step on their correlation) and followed by an alpha-beta
//      tracker, whose frequency the model takes over bit by bit: the model follows drift.
//   3. Smoothing. Looking ahead as far as back, a weighted quadratic through the points' phases
//      (Savitzky-Golay) gives the hum's phase at each point without lag.
//   4. Waveform and synthesis. The waveform takes a small share of each point's harmonics,
//      turned back by that phase: an exponential average whose bandwidth is the notch width.
//      One period of it at the point's phase is tabulated; the hum at every sample is read from
//      the two tables around it at the model phase and subtracted.
// With mains "auto", a 50 Hz and a 60 Hz tracker run side by side and the one whose waveform is
// stronger is used.
//
// The output is kLookahead pairs late in every mode.
//
// Threads: Open and Close on the window thread; Process in the audio context, where it
// allocates nothing and takes no lock. The published readings are atomics for the editor.

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumisett::dsp::fft {
class RealFft;
}

namespace lumisett::dehum {

inline constexpr int kMaxHarmonics = 20;
inline constexpr std::int32_t kLookahead = 28672;

struct HumChoices {
    bool on = true;
    int mains = 0;          // 0 automatic, else 50 or 60
    int harmonics = 10;     // 1 .. kMaxHarmonics
    double widthHz = 0.05;  // the notch's width: the waveform remembers about 1 / (π·width) s
};

// What the canceller found, for the editor: the fundamental in Hz (0 while none is found) and
// the hum's level in dB against full scale (its rms over both channels).
struct HumReading {
    double hz = 0;
    double levelDb = -150;
};

class HumCanceller {
public:
    HumCanceller();
    ~HumCanceller();
    HumCanceller(const HumCanceller&) = delete;
    HumCanceller& operator=(const HumCanceller&) = delete;

    bool Open();
    void Close();
    bool isOpen() const { return !input_.empty(); }

    // `pairs` stereo pairs of `data` (floats, full scale ±32768) in place, kLookahead pairs late.
    // `channels` bit 1 left, bit 2 right: the channels cleaned; the others are only delayed.
    void Process(double rate, const HumChoices& choices, int channels, float* data,
                 std::int32_t pairs) noexcept;

    HumReading reading() const noexcept;

private:
    struct Tracker;
    void Restart(double rate) noexcept;
    // One pair into the histograms; the segment's end when it comes.
    void Gather(const float* in, const HumChoices& choices) noexcept;
    // The hum at the pair leaving now taken out of `result` (stereo), the frames it needs made.
    void Subtract(const HumChoices& choices, int channels, float* result) noexcept;
    void EndSegment(Tracker& tracker, const HumChoices& choices) noexcept;
    void Track(Tracker& tracker, int harmonics, std::int64_t point) noexcept;
    void EstimateFrame(Tracker& tracker, const HumChoices& choices, std::int64_t frame) noexcept;
    static bool Heard(const Tracker& tracker, std::int64_t point) noexcept;
    // The waveform's start: the running mean over every point from `first` the look-ahead holds.
    static void LearnAhead(Tracker& tracker, int harmonics, std::int64_t first) noexcept;
    void BuildTable(Tracker& tracker, std::int64_t frame) noexcept;
    void Choose(const HumChoices& choices) noexcept;
    void HumAt(const Tracker& tracker, std::int64_t segment, std::int32_t offset, float* hum) const noexcept;

    std::unique_ptr<dsp::fft::RealFft> fft_; // one period of the model phase
    std::vector<float> spectrum_;
    std::vector<float> input_; // the delay line, stereo
    std::vector<Tracker> trackers_;
    int active_ = 0;
    double rate_ = 0;
    std::int32_t segment_ = 1024;
    std::int64_t written_ = 0; // pairs taken in since the restart
    std::int32_t ringAt_ = 0;    // where the next pair goes in the delay line
    std::int32_t inOffset_ = 0;  // the next pair's place in its segment
    std::int64_t outSegment_ = 0; // the segment of the pair leaving next, once pairs leave
    std::int32_t outOffset_ = 0;  // and its place in it
    float gain_ = 0;     // the subtraction's ramp for switching on and off
    std::atomic<double> readingHz_{0};
    std::atomic<double> readingLevel_{-150};
};

} // namespace lumisett::dehum
