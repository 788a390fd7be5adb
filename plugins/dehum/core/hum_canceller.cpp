#include "plugins/dehum/core/hum_canceller.h"

#include "dsp/fft/real_fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumisett::dehum {
namespace {

// Bins of the one-period histogram. Music at (kBins − k)·f0, 25.6 kHz and up for 50 Hz, would
// fold onto harmonic k; the linear split between bins damps it further.
constexpr int kBins = 512;
constexpr int kSegmentRing = 64;
constexpr int kChannels = 2;
constexpr int kTrackers = 2; // 50 Hz and 60 Hz
constexpr double kNominals[kTrackers] = {50.0, 60.0};
// How far the model may wander from its nominal frequency, and how much further the tracked
// fundamental may lie before the comb is no longer taken for hum.
constexpr double kMaxDriftHz = 0.6;
constexpr double kDriftFadeHz = 0.2;
// The phase tracker's gains per segment (an alpha-beta tracker: a critically damped
// second-order loop with a natural frequency near 0.7 Hz) and the share of its frequency the
// model takes over per segment.
constexpr double kTrackAlpha = 0.2;
constexpr double kTrackBeta = 0.01;
constexpr double kModelShare = 0.05;
// The largest phase step one segment may report, in radians of the fundamental.
constexpr double kMaxPhaseStep = 0.5;
// The residual power's share per point (a memory of about a second) and a floor under it
// (about -100 dBFS), so that a silent harmonic cannot take all the weight.
constexpr double kNoiseShare = 0.02;
constexpr double kNoiseFloor = 0.1;
// How far above chance a harmonic of the waveform must stand to be taken in full, and the
// whole waveform to be taken for hum at all (from the floor, in full a range higher), with the
// share per frame by which that judgement moves (a memory of about half a second).
constexpr double kChanceMargin = 6.0;
constexpr double kPresenceFloorDb = 10.0;
constexpr double kPresenceRangeDb = 6.0;
constexpr double kPresenceShare = 0.05;
// Points on each side of a frame whose phases the smoother fits.
constexpr int kMaxSmootherHalf = 24;
// Auto mains: the other tracker must find this many times the hum power to take over.
constexpr double kSwitchFactor = 2.0;
constexpr double kFullScale = 32768.0;

std::int32_t SegmentLength(double rate) {
    if (rate <= 50000) return 1024;
    if (rate <= 100000) return 2048;
    if (rate <= 200000) return 4096;
    return 8192;
}

using Harmonics = std::array<std::complex<float>, kMaxHarmonics>;

} // namespace

struct HumCanceller::Tracker {
    double nominal = 50;
    double hz = 50;   // the model fundamental of the segment being gathered
    double phase = 0; // the model phase at the next input pair, in cycles [0, 1)
    // Two histograms: the point finishing at this segment's end, and the next one, which takes
    // each sample's other share (a triangle two segments wide around every point).
    std::vector<float> fold;     // [channel][bin]
    std::vector<float> nextFold; // [channel][bin]
    // Per point (segment boundary), in a ring: the harmonics measured there, the phase the
    // tracker measured there and how much that measurement weighs, the model there.
    std::vector<Harmonics> points;                // [point % ring][channel]
    std::array<double, kSegmentRing> measuredPhase{};
    std::array<double, kSegmentRing> confidence{};
    std::array<double, kSegmentRing> startPhase{}; // model phase at the segment's start, cycles
    std::array<double, kSegmentRing> step{};       // model cycles per pair in the segment
    std::int64_t segmentsDone = 0;
    // The tracker: the hum's phase against the model (radians of the fundamental, not wrapped)
    // and its turn per segment.
    double trackedPhase = 0;
    double trackedTurn = 0;
    // The hum's waveform: each harmonic against the hum's own phase.
    std::array<std::array<std::complex<double>, kMaxHarmonics>, kChannels> waveform{};
    std::int64_t framesSeen = 0;
    std::int64_t learntUpTo = -1; // the newest point the waveform has learnt from
    double presence = 0; // how surely the waveform is hum, 0 .. 1
    // The hum's harmonics at the last two frames, and their periods as tables (built only for
    // the tracker in use): [frame & 1][channel].
    std::array<std::array<Harmonics, kChannels>, 2> framePhasors{};
    std::vector<float> tables; // [frame & 1][channel][bin], kBins + 1 each
    std::array<std::int64_t, 2> tableBuilt{-1, -1};
    std::int64_t framesBuilt = -1;
    double humPower = 0; // mean square of the hum's waveform, both channels together
    // Per channel and harmonic: the power of what is there besides the hum.
    std::array<std::array<double, kMaxHarmonics>, kChannels> noise{};

    Harmonics& Point(std::int64_t j, int channel) {
        return points[static_cast<std::size_t>((j % kSegmentRing) * kChannels + channel)];
    }
    const Harmonics& Point(std::int64_t j, int channel) const {
        return points[static_cast<std::size_t>((j % kSegmentRing) * kChannels + channel)];
    }
    float* Table(std::int64_t frame, int channel) {
        return &tables[static_cast<std::size_t>(((frame & 1) * kChannels + channel) * (kBins + 1))];
    }
    const float* Table(std::int64_t frame, int channel) const {
        return &tables[static_cast<std::size_t>(((frame & 1) * kChannels + channel) * (kBins + 1))];
    }
    double FoundHz(double rate, std::int32_t segment) const {
        return hz + trackedTurn * rate / (2.0 * std::numbers::pi * segment);
    }
};

HumCanceller::HumCanceller() = default;
HumCanceller::~HumCanceller() = default;

bool HumCanceller::Open() {
    Close();
    fft_ = std::make_unique<dsp::fft::RealFft>();
    fft_->Setup(kBins);
    spectrum_.assign(kBins, 0.0f);
    input_.assign(2 * static_cast<std::size_t>(kLookahead), 0.0f);
    trackers_.resize(kTrackers);
    for (Tracker& t : trackers_) {
        t.fold.assign(kChannels * kBins, 0.0f);
        t.nextFold.assign(kChannels * kBins, 0.0f);
        t.points.assign(kSegmentRing * kChannels, Harmonics{});
        t.tables.assign(2 * kChannels * (kBins + 1), 0.0f);
    }
    rate_ = 0;
    return true;
}

void HumCanceller::Close() {
    fft_.reset();
    spectrum_.clear();
    input_.clear();
    input_.shrink_to_fit();
    trackers_.clear();
    trackers_.shrink_to_fit();
    readingHz_.store(0);
    readingLevel_.store(-150);
}

HumReading HumCanceller::reading() const noexcept {
    return {readingHz_.load(std::memory_order_relaxed), readingLevel_.load(std::memory_order_relaxed)};
}

void HumCanceller::Restart(double rate) noexcept {
    rate_ = rate;
    segment_ = SegmentLength(rate);
    written_ = 0;
    ringAt_ = 0;
    inOffset_ = 0;
    outSegment_ = 0;
    outOffset_ = 0;
    gain_ = 0;
    active_ = 0;
    std::fill(input_.begin(), input_.end(), 0.0f);
    for (int i = 0; i < kTrackers; ++i) {
        Tracker& t = trackers_[static_cast<std::size_t>(i)];
        t.nominal = kNominals[i];
        t.hz = t.nominal;
        t.phase = 0;
        std::fill(t.fold.begin(), t.fold.end(), 0.0f);
        std::fill(t.nextFold.begin(), t.nextFold.end(), 0.0f);
        std::fill(t.points.begin(), t.points.end(), Harmonics{});
        t.measuredPhase.fill(0);
        t.confidence.fill(0);
        t.startPhase.fill(0);
        t.step.fill(t.nominal / rate);
        t.segmentsDone = 0;
        t.trackedPhase = 0;
        t.trackedTurn = 0;
        t.waveform = {};
        t.framesSeen = 0;
        t.learntUpTo = -1;
        t.presence = 0;
        std::fill(t.tables.begin(), t.tables.end(), 0.0f);
        t.framePhasors = {};
        t.tableBuilt = {-1, -1};
        t.framesBuilt = -1;
        t.humPower = 0;
        t.noise = {};
    }
    readingHz_.store(0, std::memory_order_relaxed);
    readingLevel_.store(-150, std::memory_order_relaxed);
}

void HumCanceller::EndSegment(Tracker& t, const HumChoices& choices) noexcept {
    const int harmonics = std::clamp(choices.harmonics, 1, kMaxHarmonics);
    // Bin k of the histogram's transform is harmonic k; the triangle sums to one segment.
    const float scale = 2.0f / static_cast<float>(segment_);
    const std::int64_t j = t.segmentsDone;
    for (int c = 0; c < kChannels; ++c) {
        fft_->Forward(&t.fold[static_cast<std::size_t>(c * kBins)], spectrum_.data());
        Harmonics& point = t.Point(j, c);
        for (int k = 0; k < kMaxHarmonics; ++k) {
            const auto bin = static_cast<std::size_t>(2 * (k + 1));
            point[static_cast<std::size_t>(k)] =
                k < harmonics ? std::complex<float>(spectrum_[bin] * scale, spectrum_[bin + 1] * scale) : 0.0f;
        }
    }
    t.fold.swap(t.nextFold);
    std::fill(t.nextFold.begin(), t.nextFold.end(), 0.0f);
    Track(t, harmonics, j);

    ++t.segmentsDone;
    const auto next = static_cast<std::size_t>(t.segmentsDone % kSegmentRing);
    t.startPhase[next] = t.phase;
    t.step[next] = t.hz / rate_;
}

void HumCanceller::Track(Tracker& t, int harmonics, std::int64_t j) noexcept {
    // The point's phase against the waveform found so far, all harmonics and both channels
    // together: one Newton step from the predicted phase on Re Σ conj(W_k)·a_k·e^(−i·k·φ).
    const double predicted = t.trackedPhase + t.trackedTurn;
    // Each harmonic weighs by its strength against what else is heard there (its residual
    // power, learnt as it goes), so that a harmonic crowded by music steers the phase little.
    double slope = 0;
    double curvature = 0;
    const std::complex<double> back = std::polar(1.0, -predicted);
    for (int c = 0; c < kChannels; ++c) {
        const Harmonics& point = t.Point(j, c);
        std::complex<double> turn = 1.0;
        for (int k = 0; k < harmonics; ++k) {
            turn *= back; // e^(−i·(k+1)·predicted)
            const auto ck = static_cast<std::size_t>(k);
            const std::complex<double> w = t.waveform[static_cast<std::size_t>(c)][ck];
            const std::complex<float> af = point[ck];
            const std::complex<double> a(af.real(), af.imag());
            double& noise = t.noise[static_cast<std::size_t>(c)][ck];
            const double weight = 1.0 / (noise + kNoiseFloor);
            const std::complex<double> z = std::conj(w) * a * turn;
            slope += weight * (k + 1) * z.imag();
            curvature += weight * (k + 1) * (k + 1) * std::norm(w);
            noise += kNoiseShare * (std::norm(a - w * std::conj(turn)) - noise);
        }
    }
    const double shift = curvature > 0 ? std::clamp(slope / curvature, -kMaxPhaseStep, kMaxPhaseStep) : 0.0;
    const auto slot = static_cast<std::size_t>(j % kSegmentRing);
    t.measuredPhase[slot] = predicted + shift;
    t.confidence[slot] = curvature;
    t.trackedPhase = predicted + kTrackAlpha * shift;
    t.trackedTurn += kTrackBeta * shift;

    // The model takes over part of the tracked turn, so that segments are gathered near the
    // hum's own frequency; the tracker's turn gives up as much.
    const double radiansPerHz = 2.0 * std::numbers::pi * segment_ / rate_;
    const double wanted = std::clamp(t.hz + kModelShare * t.trackedTurn / radiansPerHz, t.nominal - kMaxDriftHz,
                                     t.nominal + kMaxDriftHz);
    t.trackedTurn -= (wanted - t.hz) * radiansPerHz;
    t.hz = wanted;
}

bool HumCanceller::Heard(const Tracker& t, std::int64_t point) noexcept {
    if (point < 0 || point >= t.segmentsDone) return false;
    for (int c = 0; c < kChannels; ++c) {
        for (const std::complex<float>& a : t.Point(point, c)) {
            if (a != std::complex<float>{}) return true;
        }
    }
    return false;
}

void HumCanceller::LearnAhead(Tracker& t, int harmonics, std::int64_t first) noexcept {
    for (std::int64_t j = first; j < t.segmentsDone; ++j) {
        if (!Heard(t, j)) continue;
        ++t.framesSeen;
        const double share = 1.0 / static_cast<double>(t.framesSeen);
        const std::complex<double> back = std::polar(1.0, -t.measuredPhase[static_cast<std::size_t>(j % kSegmentRing)]);
        for (int c = 0; c < kChannels; ++c) {
            const Harmonics& point = t.Point(j, c);
            std::complex<double> turn = 1.0;
            for (int k = 0; k < harmonics; ++k) {
                turn *= back;
                const std::complex<float> a = point[static_cast<std::size_t>(k)];
                std::complex<double>& waveform = t.waveform[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
                waveform += share * (std::complex<double>(a.real(), a.imag()) * turn - waveform);
            }
        }
    }
    t.learntUpTo = t.segmentsDone - 1;
}

void HumCanceller::EstimateFrame(Tracker& t, const HumChoices& choices, std::int64_t frame) noexcept {
    const int harmonics = std::clamp(choices.harmonics, 1, kMaxHarmonics);
    // The hum's phase at the frame: a weighted quadratic fitted to the points' phases around
    // it (a Savitzky-Golay smoother: A. Savitzky, M. J. E. Golay, "Smoothing and
    // differentiation of data by simplified least squares procedures", Anal. Chem. 36, 1964),
    // so that a drifting phase is followed without lag and the noise of single points is
    // averaged away.
    const int half = std::clamp(kLookahead / segment_ - 3, 1, kMaxSmootherHalf);
    double s0 = 0, s2 = 0, m0 = 0, m2 = 0, m4 = 0;
    for (int i = -half; i <= half; ++i) {
        const std::int64_t j = frame + i;
        if (j < 0 || j >= t.segmentsDone) continue;
        const auto slot = static_cast<std::size_t>(j % kSegmentRing);
        const double w = 0.5 * (1.0 + std::cos(std::numbers::pi * i / (half + 1))) * t.confidence[slot];
        const double i2 = static_cast<double>(i) * i;
        s0 += w * t.measuredPhase[slot];
        s2 += w * i2 * t.measuredPhase[slot];
        m0 += w;
        m2 += w * i2;
        m4 += w * i2 * i2;
    }
    const double determinant = m4 * m0 - m2 * m2;
    double phase = 0;
    if (m0 > 0 && std::abs(determinant) > 1e-12 * m4 * m0) {
        phase = (m4 * s0 - m2 * s2) / determinant;
    } else if (m0 > 0) {
        phase = s0 / m0;
    } else if (frame >= 0 && frame < t.segmentsDone) {
        phase = t.measuredPhase[static_cast<std::size_t>(frame % kSegmentRing)];
    }

    // The waveform takes a small share of the point's harmonics, turned back by that phase.
    // Silence before the music (a delay line filling, a lead-in) teaches nothing: the running
    // mean at the start counts only points that hold sound. The first point that holds sound
    // starts it with every point the look-ahead already holds, so that the hum is known from
    // the first pair that leaves.
    const bool startsNow = t.framesSeen == 0 && Heard(t, frame);
    if (startsNow) LearnAhead(t, harmonics, frame);
    const bool learnsNow = !startsNow && frame > t.learntUpTo && Heard(t, frame);
    if (learnsNow) {
        t.framesSeen = std::min<std::int64_t>(t.framesSeen + 1, std::int64_t{1} << 40);
        t.learntUpTo = frame;
    }
    if (t.framesSeen == 0) {
        t.framesBuilt = frame;
        t.tableBuilt[static_cast<std::size_t>(frame & 1)] = -1;
        t.framePhasors[static_cast<std::size_t>(frame & 1)] = {};
        t.humPower = 0;
        return;
    }
    const double width = std::clamp(choices.widthHz, 0.01, 100.0);
    const double share = std::max(std::numbers::pi * width * segment_ / rate_, 1.0 / static_cast<double>(t.framesSeen));
    const bool measured = frame >= 0 && frame < t.segmentsDone;
    // Without hum the waveform still holds what chance leaves in an average of the music
    // around each harmonic (about share / 2 of its power). Only a waveform that stands clearly
    // above that, as a whole and harmonic by harmonic, is taken for hum, so that music without
    // hum keeps its own sound.
    std::array<std::array<double, kMaxHarmonics>, kChannels> chance{};
    double standingSum = 0; // each harmonic's strength against its chance, added up
    int standingCount = 0;
    for (int c = 0; c < kChannels; ++c) {
        const Harmonics* point = measured ? &t.Point(frame, c) : nullptr;
        std::complex<double> turn = 1.0;
        const std::complex<double> forward = std::polar(1.0, phase);
        for (int k = 0; k < kMaxHarmonics; ++k) {
            turn *= forward; // e^(i·(k+1)·phase)
            const auto ck = static_cast<std::size_t>(k);
            std::complex<double>& waveform = t.waveform[static_cast<std::size_t>(c)][ck];
            if (k >= harmonics) {
                waveform = {};
                continue;
            }
            if (learnsNow) {
                const std::complex<float> a = (*point)[ck];
                waveform += share * (std::complex<double>(a.real(), a.imag()) * std::conj(turn) - waveform);
            }
            chance[static_cast<std::size_t>(c)][ck] = 0.5 * share * t.noise[static_cast<std::size_t>(c)][ck];
            if (chance[static_cast<std::size_t>(c)][ck] > 0) {
                standingSum += std::norm(waveform) / chance[static_cast<std::size_t>(c)][ck];
                ++standingCount;
            }
        }
    }
    // The mean of the harmonics' own ratios: a harmonic crowded by music (large chance) does not
    // hide the hum on the others.
    const double standing = standingSum > 0 ? 10 * std::log10(standingSum / standingCount) : 0.0;
    // A steady comb further from the mains than drift takes it is a held note (a low G is
    // 49 Hz), not hum: the tracker follows it there, the model cannot.
    const double away = std::abs(t.FoundHz(rate_, segment_) - t.nominal);
    const double nearMains = std::clamp((kMaxDriftHz + kDriftFadeHz - away) / kDriftFadeHz, 0.0, 1.0);
    const double present = nearMains * std::clamp((standing - kPresenceFloorDb) / kPresenceRangeDb, 0.0, 1.0);
    // At the start the judgement is taken as it stands; later it moves slowly.
    t.presence = startsNow ? present : t.presence + kPresenceShare * (present - t.presence);

    double power = 0;
    const std::complex<double> forward = std::polar(1.0, phase);
    for (int c = 0; c < kChannels; ++c) {
        Harmonics& shown = t.framePhasors[static_cast<std::size_t>(frame & 1)][static_cast<std::size_t>(c)];
        std::complex<double> turn = 1.0;
        for (int k = 0; k < kMaxHarmonics; ++k) {
            turn *= forward;
            const auto ck = static_cast<std::size_t>(k);
            const std::complex<double> waveform = t.waveform[static_cast<std::size_t>(c)][ck];
            const double strength = std::norm(waveform);
            const double keep = strength > 0
                                    ? t.presence * std::max(0.0, 1.0 - kChanceMargin * chance[static_cast<std::size_t>(c)][ck] / strength)
                                    : 0.0;
            const std::complex<double> amplitude = keep * waveform * turn;
            shown[ck] = {static_cast<float>(amplitude.real()), static_cast<float>(amplitude.imag())};
            power += std::norm(amplitude) / 2;
        }
    }
    t.framesBuilt = frame;
    t.tableBuilt[static_cast<std::size_t>(frame & 1)] = -1;
    t.humPower = power;
}

void HumCanceller::BuildTable(Tracker& t, std::int64_t frame) noexcept {
    const auto slot = static_cast<std::size_t>(frame & 1);
    if (t.tableBuilt[slot] == frame) return;
    // One period of the hum at the frame: the inverse transform of its harmonics (bin k holds
    // half of harmonic k's amplitude, its mirror the other half).
    for (int c = 0; c < kChannels; ++c) {
        std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);
        const Harmonics& phasors = t.framePhasors[slot][static_cast<std::size_t>(c)];
        for (int k = 0; k < kMaxHarmonics; ++k) {
            const auto bin = static_cast<std::size_t>(2 * (k + 1));
            spectrum_[bin] = 0.5f * phasors[static_cast<std::size_t>(k)].real();
            spectrum_[bin + 1] = 0.5f * phasors[static_cast<std::size_t>(k)].imag();
        }
        float* table = t.Table(frame, c);
        fft_->Inverse(spectrum_.data(), table);
        table[kBins] = table[0];
    }
    t.tableBuilt[slot] = frame;
}

void HumCanceller::Choose(const HumChoices& choices) noexcept {
    if (choices.mains == 50 || choices.mains == 60) {
        active_ = choices.mains == 50 ? 0 : 1;
        return;
    }
    const int other = 1 - active_;
    if (trackers_[static_cast<std::size_t>(other)].humPower >
        kSwitchFactor * trackers_[static_cast<std::size_t>(active_)].humPower) {
        active_ = other;
    }
}

void HumCanceller::HumAt(const Tracker& t, std::int64_t segment, std::int32_t offset, float* hum) const noexcept {
    const auto slot = static_cast<std::size_t>(segment % kSegmentRing);
    double phase = t.startPhase[slot] + static_cast<double>(offset) * t.step[slot];
    phase -= static_cast<double>(static_cast<std::int64_t>(phase)); // never negative
    const double position = phase * kBins;
    const int bin = std::min(static_cast<int>(position), kBins - 1);
    const auto fraction = static_cast<float>(position - bin);
    // Between the tables of the frames on either side.
    const float along = static_cast<float>(offset) / static_cast<float>(segment_);
    for (int c = 0; c < kChannels; ++c) {
        const float* a = t.Table(segment, c);
        const float* b = t.Table(segment + 1, c);
        hum[c] = (1.0f - along) * (a[bin] + fraction * (a[bin + 1] - a[bin])) +
                 along * (b[bin] + fraction * (b[bin + 1] - b[bin]));
    }
}

void HumCanceller::Process(double rate, const HumChoices& choices, int channels, float* data,
                           std::int32_t pairs) noexcept {
    if (!isOpen() || data == nullptr || pairs <= 0 || !(rate > 0)) return;
    if (rate != rate_) Restart(rate);
    const auto ringPairs = static_cast<std::int32_t>(input_.size() / 2);
    const float target = choices.on ? 1.0f : 0.0f;
    const float ramp = 1.0f / static_cast<float>(segment_);
    for (std::int32_t i = 0; i < pairs; ++i) {
        const float in[2] = {data[2 * i], data[2 * i + 1]};
        const auto at = static_cast<std::size_t>(2 * ringAt_);
        // The pair leaving now came in kLookahead pairs ago.
        float result[2] = {input_[at], input_[at + 1]};
        input_[at] = in[0];
        input_[at + 1] = in[1];
        if (++ringAt_ == ringPairs) ringAt_ = 0;
        Gather(in, choices);
        ++written_;
        if (written_ > ringPairs) {
            Subtract(choices, channels, result);
            gain_ += std::clamp(target - gain_, -ramp, ramp);
        }
        data[2 * i] = result[0];
        data[2 * i + 1] = result[1];
    }
    const Tracker& t = trackers_[static_cast<std::size_t>(active_)];
    const double level = t.humPower > 0 ? 10.0 * std::log10(t.humPower / kChannels / (kFullScale * kFullScale)) : -150.0;
    readingLevel_.store(std::max(level, -150.0), std::memory_order_relaxed);
    readingHz_.store(level > -100.0 ? t.FoundHz(rate_, segment_) : 0.0, std::memory_order_relaxed);
}

void HumCanceller::Subtract(const HumChoices& choices, int channels, float* result) noexcept {
    if (outOffset_ == 0) {
        // A new segment leaves: the frames on either side of it are needed.
        const std::int64_t needed = outSegment_ + 1;
        bool built = false;
        for (Tracker& t : trackers_) {
            while (t.framesBuilt < needed) {
                EstimateFrame(t, choices, t.framesBuilt + 1);
                built = true;
            }
        }
        if (built) Choose(choices);
        // The tables of the frames on either side, for the tracker in use.
        Tracker& t = trackers_[static_cast<std::size_t>(active_)];
        BuildTable(t, outSegment_);
        BuildTable(t, outSegment_ + 1);
    }
    if (gain_ > 0) {
        const Tracker& t = trackers_[static_cast<std::size_t>(active_)];
        float hum[kChannels];
        HumAt(t, outSegment_, outOffset_, hum);
        for (int c = 0; c < kChannels; ++c) {
            if ((channels & (1 << c)) != 0) result[c] -= gain_ * hum[c];
        }
    }
    if (++outOffset_ == segment_) {
        outOffset_ = 0;
        ++outSegment_;
    }
}

void HumCanceller::Gather(const float* in, const HumChoices& choices) noexcept {
    // The pair's place in its segment splits it between the two points around it.
    const float along = static_cast<float>(inOffset_) / static_cast<float>(segment_);
    const bool ends = inOffset_ == segment_ - 1;
    inOffset_ = ends ? 0 : inOffset_ + 1;
    for (Tracker& t : trackers_) {
        // The segment's own step: a correction of the model waits for the next segment.
        const double step = t.step[static_cast<std::size_t>(t.segmentsDone % kSegmentRing)];
        const double position = t.phase * kBins;
        const int bin = std::min(static_cast<int>(position), kBins - 1);
        const auto fraction = static_cast<float>(position - bin);
        const int next = (bin + 1) & (kBins - 1);
        for (int c = 0; c < kChannels; ++c) {
            const float toThis = (1.0f - along) * in[c];
            const float toNext = along * in[c];
            float* fold = &t.fold[static_cast<std::size_t>(c * kBins)];
            float* nextFold = &t.nextFold[static_cast<std::size_t>(c * kBins)];
            fold[bin] += (1.0f - fraction) * toThis;
            fold[next] += fraction * toThis;
            nextFold[bin] += (1.0f - fraction) * toNext;
            nextFold[next] += fraction * toNext;
        }
        t.phase += step;
        if (t.phase >= 1.0) t.phase -= 1.0;
        if (ends) EndSegment(t, choices);
    }
}

} // namespace lumisett::dehum
