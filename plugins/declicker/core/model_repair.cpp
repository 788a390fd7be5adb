#include "plugins/declicker/core/model_repair.h"

#include "plugin_common/runtime/aligned_buffers.h"

#include <algorithm>
#include <cmath>

namespace lumisett::declicker {
namespace {

constexpr std::int32_t p = kModelOrder;

// The model is refitted every kSegment samples, on kFitLength samples centred on the segment:
// about 23 ms at 44.1 kHz, over which music is close to stationary.
constexpr std::int32_t kSegment = 512;
constexpr std::int32_t kFitLength = 1024;

// The local level of the prediction errors: the mean absolute error (scaled to a standard
// deviation) per block of kLevelBlock samples, and the upper quartile of those over kLevelReach
// blocks either side. It follows the music's loudness within a few milliseconds, yet a click,
// which fills only a few of the blocks, does not raise it. The quartile rather than the median:
// music whose partials the model does not follow completely leaves an error peak on every
// period, and those peaks belong in the level.
constexpr std::int32_t kLevelBlock = 32;
constexpr std::int32_t kLevelReach = 12;
// Blocks left out of the second measure around each block with damage: a model order's worth.
constexpr std::int32_t kExclusionReach = (kModelOrder + kLevelBlock - 1) / kLevelBlock;
constexpr double kMeanToDeviation = 1.2533; // for normally distributed errors
// Quieter than this (in 16-bit steps) the errors count as this loud: dither and rounding are
// not clicks.
constexpr double kLevelFloor = 2;

// Dropouts: at least kShortestDropout samples within kDropoutLevel of zero, with the music on
// both sides at least kDropoutLoudness loud on average over kDropoutContext samples. A tone
// that loud stays so near zero for only a few samples as it crosses it, even at 20 Hz.
constexpr double kDropoutLevel = 1.0;
constexpr std::int32_t kShortestDropout = 8;
constexpr std::int32_t kDropoutContext = 64;
constexpr double kDropoutLoudness = 100.0;
constexpr double kDropoutScore = 1e6; // far above any multiple, equal both ways

// A rebuilt run whose largest change is below this share of the detection multiple (times the
// local level) was music the detector mistook, not damage: it is put back as it was. Damage
// that passed the threshold changes the samples by about as much as it stood out.
constexpr double kWorthyShare = 0.85;

// Samples added on either side of a run: a click's edges often hide under the threshold. Two
// for a click standing out beyond kFadingMultiple, whose padding also shows whether it fades on
// (see FollowFading); one for the rest.
constexpr std::int32_t kClickPad = 2;
constexpr std::int32_t kCracklePad = 1;

// Around every repair longer than kShortGroup, detection runs once more over kSecondLookReach
// samples either side, with the model fitted to the repaired music: the segment's model was
// fitted to the damage, and a loud click hides the rest of itself and smaller ones beside it.
constexpr std::int32_t kSecondLookReach = 256;
constexpr std::int32_t kMostSecondLooks = 32;

// Groups of up to this many samples are rebuilt with their segment's model.
constexpr std::int32_t kShortGroup = 8;

// How often a run that fades out is doubled at most, and how far, in multiples of the local
// level, the samples in its padding must stray for the click to count as going on: never less
// than at the default sensitivity, as music the detector mistook strays a little too.
constexpr std::int32_t kFadingSteps = 3;
constexpr double kFadingMultiple = 7.0;

// Fits of a group's model: without the missing samples, then with them rebuilt.
constexpr std::int32_t kFitPasses = 2;

// The most samples one interpolation rebuilds at once, and the span they may cover.
constexpr std::int32_t kMostMissing = 384;

// The sliders' ends. The sensitive ends stay where music without damage is hardly touched; the
// insensitive end of the crackle slider lies above the click multiple's, so that by default the
// crackle slider adds nothing.
constexpr double kMostSensitiveClick = 3.5;
constexpr double kLeastSensitiveClick = 18.1;
constexpr double kMostSensitiveCrackle = 4.0;
constexpr double kLeastSensitiveCrackle = 16.0;

// Slider position (0 = most sensitive, 100 = least) to multiple: flat near the sensitive end,
// where a small step already finds much more, and steep towards the other.
double MultipleAt(double position, double most, double least) noexcept {
    const double u = position / 100.0;
    return most * std::pow(least / most, u * u * u);
}

} // namespace

double ClickMultipleOf(double declick) noexcept {
    // The classic slider's position: D = 10^(0.025 position) + 25. Its default, 75, gives 7.
    return MultipleAt(40.0 * std::log10(declick - 25.0), kMostSensitiveClick, kLeastSensitiveClick);
}

double CrackleMultipleOf(double decrackle) noexcept {
    // K = 10^(0.02 position). The default, 100, is above the click multiple: no more than the
    // clicks' threshold finds.
    return MultipleAt(50.0 * std::log10(decrackle), kMostSensitiveCrackle, kLeastSensitiveCrackle);
}

ModelShape ModelShapeOf(const SettingsValues& settings) noexcept {
    const std::int32_t longest =
        settings.mergeGap == kPlopGap ? kLongestPlopRun : kLongestClickRun;
    return {.clickMultiple = ClickMultipleOf(settings.declick),
            .crackleMultiple = CrackleMultipleOf(settings.decrackle),
            .mergeGap = std::clamp<std::int32_t>(settings.mergeGap, 0, 16),
            .clickBridge = std::clamp<std::int32_t>(3 * settings.mergeGap, 0, 48),
            .longestRun = std::clamp<std::int32_t>(settings.maxEvent - 1, 0, longest)};
}

ModelRepair::~ModelRepair() {
    Close();
}

bool ModelRepair::Open(std::int32_t windowLength) {
    Close();
    if (windowLength <= 0) {
        return false;
    }
    // One block from the plug-in's buffer table for all of it: the table has few entries.
    Layout measure;
    Lay(measure, windowLength);
    block_ = static_cast<std::byte*>(plugin::AllocateAligned(measure.used));
    if (block_ == nullptr) {
        return false;
    }
    Layout place{.base = block_};
    Lay(place, windowLength);
    capacity_ = windowLength;
    hannLength_ = 0;
    return true;
}

void ModelRepair::Close() {
    if (block_ != nullptr) {
        plugin::FreeAligned(block_);
        block_ = nullptr;
    }
    Layout none;
    Lay(none, 0); // every buffer back to null
    capacity_ = 0;
}

void ModelRepair::Lay(Layout& layout, std::int32_t windowLength) noexcept {
    const auto n = static_cast<std::size_t>(windowLength);
    const std::size_t segments = n / kSegment + 1;
    const std::size_t blocks = n / kLevelBlock + 1;
    x_ = layout.Take<double>(n);
    forward_ = layout.Take<double>(n);
    backward_ = layout.Take<double>(n);
    forwardScore_ = layout.Take<double>(n);
    backwardScore_ = layout.Take<double>(n);
    runs_ = layout.Take<Run>(n);
    forwardSpread_ = layout.Take<double>(blocks);
    backwardSpread_ = layout.Take<double>(blocks);
    measured_ = layout.Take<double>(blocks);
    forwardLevels_ = layout.Take<double>(blocks);
    backwardLevels_ = layout.Take<double>(blocks);
    excluded_ = layout.Take<std::uint8_t>(blocks);
    sorted_ = layout.Take<double>(kLevelReach + 1);
    models_ = layout.Take<double>(segments * p);
    hann_ = layout.Take<double>(kFitLength);
    weighted_ = layout.Take<double>(kFitLength);
    frame_ = layout.Take<double>(kFitLength);
    groupModel_ = layout.Take<double>(p);
    secondLookSpans_ = layout.Take<Run>(kMostSecondLooks);
    secondLookModels_ = layout.Take<double>(static_cast<std::size_t>(kMostSecondLooks) * p);
    missing_ = layout.Take<std::int32_t>(kMostMissing);
    interpolation_ = {
        .matrix = layout.Take<double>(static_cast<std::size_t>(kMostMissing) * kMostMissing),
        .rhs = layout.Take<double>(kMostMissing),
        .kept = layout.Take<double>(kMostMissing),
        .residual = layout.Take<double>(kMostMissing + p),
        .capacity = layout.base != nullptr ? kMostMissing : 0};
}

ModelCounts ModelRepair::Process(std::int32_t* samples, std::int32_t length,
                                 const ModelShape& shape) noexcept {
    ModelCounts counts;
    if (x_ == nullptr || length > capacity_ || length < 4 * p) {
        return counts;
    }
    length_ = length;
    for (std::int32_t i = 0; i < length; ++i) {
        x_[i] = samples[i];
    }
    FitSegments(length);
    MeasureLevels(length, shape);
    secondLooks_ = 0;
    RebuildAll(samples, length, FindRuns(p, length - p, length, shape), shape, counts);

    const std::int32_t looks = secondLooks_;
    secondLooks_ = kMostSecondLooks; // a second look starts no further ones
    for (std::int32_t i = 0; i < looks; ++i) {
        const Run& around = secondLookSpans_[i];
        const std::int32_t from = std::max(p, around.first - kSecondLookReach);
        const std::int32_t to = std::min(length - p, around.last + 1 + kSecondLookReach);
        PredictionErrors(x_, from, to, secondLookModels_ + static_cast<std::ptrdiff_t>(i) * p,
                         forward_, backward_);
        ScoreErrors(from, to);
        ModelCounts again;
        RebuildAll(samples, length, FindRuns(from, to, length, shape), shape, again);
        counts.repaired += again.repaired; // the same clicks: not counted twice
    }
    return counts;
}

void ModelRepair::RebuildAll(std::int32_t* samples, std::int32_t length, std::int32_t found,
                             const ModelShape& shape, ModelCounts& counts) noexcept {
    for (std::int32_t i = 0; i < found;) {
        // Runs closer than the model's reach are rebuilt together: each one's errors involve
        // the other's samples.
        std::int32_t j = i;
        while (j + 1 < found && runs_[j + 1].first - runs_[j].last <= p &&
               runs_[j + 1].last - runs_[i].first < kMostMissing) {
            ++j;
        }
        const Run span{.first = runs_[i].first, .last = runs_[j].last, .click = true, .strong = true};
        const bool fitted = span.last - span.first + 1 > kShortGroup;
        if (Rebuild(runs_ + i, j - i + 1, length) && Worthwhile(samples, runs_ + i, j - i + 1, shape)) {
            FollowFading(samples, length, i, j, found, shape);
            if (fitted && secondLooks_ < kMostSecondLooks) {
                secondLookSpans_[secondLooks_] = span;
                std::copy(groupModel_, groupModel_ + p,
                          secondLookModels_ + static_cast<std::ptrdiff_t>(secondLooks_) * p);
                ++secondLooks_;
            }
            for (std::int32_t k = i; k <= j; ++k) {
                ++(runs_[k].click ? counts.clicks : counts.crackles);
                counts.repaired += runs_[k].last - runs_[k].first + 1;
                for (std::int32_t t = runs_[k].first; t <= runs_[k].last; ++t) {
                    samples[t] = static_cast<std::int32_t>(
                        std::lround(std::clamp(x_[t], -32768.0, 32767.0)));
                }
            }
        }
        i = j + 1;
    }
}

void ModelRepair::FitSegments(std::int32_t length) noexcept {
    const std::int32_t fit = std::min(kFitLength, length);
    if (fit != hannLength_) {
        MakeHann(hann_, fit);
        hannLength_ = fit;
    }
    for (std::int32_t start = 0; start < length; start += kSegment) {
        const std::int32_t from =
            std::clamp(start + kSegment / 2 - fit / 2, 0, length - fit);
        double* a = models_ + static_cast<std::ptrdiff_t>(start / kSegment) * p;
        FitModel(x_ + from, fit, hann_, weighted_, a);
        const std::int32_t first = std::max(start, p);
        const std::int32_t end = std::min(start + kSegment, length - p);
        if (first < end) {
            PredictionErrors(x_, first, end, a, forward_, backward_);
        }
    }
}

void ModelRepair::MeasureLevels(std::int32_t length, const ModelShape& shape) noexcept {
    const std::int32_t low = p;
    const std::int32_t high = length - p; // errors exist on [low, high)
    const std::int32_t blocks = (high - low + kLevelBlock - 1) / kLevelBlock;
    const double* errors[2] = {forward_, backward_};
    double* spreads[2] = {forwardSpread_, backwardSpread_};
    double* levels[2] = {forwardLevels_, backwardLevels_};
    std::fill(excluded_, excluded_ + blocks, std::uint8_t{0});
    for (int side = 0; side < 2; ++side) {
        for (std::int32_t b = 0; b < blocks; ++b) {
            const std::int32_t from = low + b * kLevelBlock;
            const std::int32_t end = std::min(high, from + kLevelBlock);
            double sum = 0.0;
            for (std::int32_t t = from; t < end; ++t) {
                sum += std::abs(errors[side][t]);
            }
            spreads[side][b] = kMeanToDeviation * sum / (end - from);
        }
        LevelsOf(spreads[side], blocks, levels[side]);
    }
    ScoreErrors(low, high);

    // Long damage raises the level around itself: a dropout's errors fill many blocks, and
    // then its quieter middle passes for music. So the levels are measured once more without
    // the blocks where the first measure found damage, and those a model's reach around them.
    const double suspect = std::min(shape.clickMultiple, shape.crackleMultiple);
    bool any = false;
    for (std::int32_t b = 0; b < blocks; ++b) {
        const std::int32_t from = low + b * kLevelBlock;
        const std::int32_t end = std::min(high, from + kLevelBlock);
        for (std::int32_t t = from; t < end; ++t) {
            if (std::max(forwardScore_[t], backwardScore_[t]) > suspect) {
                const std::int32_t first = std::max(0, b - kExclusionReach);
                const std::int32_t last = std::min(blocks - 1, b + kExclusionReach);
                std::fill(excluded_ + first, excluded_ + last + 1, std::uint8_t{1});
                any = true;
                break;
            }
        }
    }
    if (!any) {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        LevelsOf(spreads[side], blocks, levels[side]);
    }
    ScoreErrors(low, high);
}

void ModelRepair::LevelsOf(const double* spread, std::int32_t blocks, double* levels) noexcept {
    // The louder of the stretch before and the stretch after: at an onset the errors rise with
    // the music, and the level must rise with them before, not after, it. The stretch after
    // one block is the stretch before another, so each is measured once. Where every block of
    // both stretches is left out, the level stays as it was.
    double* before = measured_;
    for (std::int32_t b = 0; b < blocks; ++b) {
        before[b] = QuartileOfBlocks(spread, std::max(0, b - kLevelReach), b);
    }
    for (std::int32_t b = 0; b < blocks; ++b) {
        const double after = b + kLevelReach < blocks ? before[b + kLevelReach]
                                                      : QuartileOfBlocks(spread, b, blocks - 1);
        const double level = std::max(before[b], after);
        if (level >= 0.0) {
            levels[b] = std::max(kLevelFloor, level);
        }
    }
}

void ModelRepair::ScoreErrors(std::int32_t from, std::int32_t to) noexcept {
    for (std::int32_t t = from; t < to; ++t) {
        const std::int32_t b = LevelBlockOf(t);
        forwardScore_[t] = std::abs(forward_[t]) / forwardLevels_[b];
        backwardScore_[t] = std::abs(backward_[t]) / backwardLevels_[b];
    }
    MarkDropouts(from, to);
}

void ModelRepair::MarkDropouts(std::int32_t from, std::int32_t to) noexcept {
    // A dropout is perfectly predictable inside: only its edges show in the errors. Digital
    // silence in the middle of music is marked as damage outright, so that the run goes from
    // the way in to the way out.
    for (std::int32_t t = from; t < to;) {
        if (std::abs(x_[t]) > kDropoutLevel) {
            ++t;
            continue;
        }
        std::int32_t end = t;
        while (end < to && std::abs(x_[end]) <= kDropoutLevel) {
            ++end;
        }
        if (end - t >= kShortestDropout && LoudAround(t, end)) {
            for (std::int32_t k = t; k < end; ++k) {
                forwardScore_[k] = kDropoutScore;
                backwardScore_[k] = kDropoutScore;
            }
        }
        t = end;
    }
}

bool ModelRepair::LoudAround(std::int32_t first, std::int32_t end) const noexcept {
    if (first < kDropoutContext || end + kDropoutContext > length_) {
        return false;
    }
    double before = 0.0;
    double after = 0.0;
    for (std::int32_t k = 1; k <= kDropoutContext; ++k) {
        before += std::abs(x_[first - k]);
        after += std::abs(x_[end - 1 + k]);
    }
    const double loud = kDropoutLoudness * kDropoutContext;
    return before >= loud && after >= loud;
}

std::int32_t ModelRepair::LevelBlockOf(std::int32_t t) noexcept {
    return (t - p) / kLevelBlock;
}

double ModelRepair::QuartileOfBlocks(const double* spread, std::int32_t first,
                                     std::int32_t last) noexcept {
    // At most 2 * kLevelReach + 1 values: kept in order as they come in.
    std::int32_t count = 0;
    for (std::int32_t b = first; b <= last; ++b) {
        if (excluded_[b] != 0) {
            continue;
        }
        std::int32_t k = count++;
        for (; k > 0 && sorted_[k - 1] > spread[b]; --k) {
            sorted_[k] = sorted_[k - 1];
        }
        sorted_[k] = spread[b];
    }
    return count == 0 ? -1.0 : sorted_[(3 * count) / 4];
}

std::int32_t ModelRepair::FindRuns(std::int32_t from, std::int32_t to, std::int32_t length,
                                   const ModelShape& shape) noexcept {
    const double suspect = std::min(shape.clickMultiple, shape.crackleMultiple);
    std::int32_t count = 0;
    bool open = false;
    Run run;
    std::int32_t quiet = 0;  // unmarked samples since the run's last mark
    std::int32_t enter = 0;  // the run's first forward mark: where the damage begins
    std::int32_t leave = 0;  // its last backward mark: where the damage ends
    bool entered = false;    // a mark of the run looked like the way into a click
    bool left = false;       // and a later one like the way out
    for (std::int32_t t = from; t < to; ++t) {
        // A NaN multiple (only a corrupt file gives one) marks nothing.
        const double score = std::max(forwardScore_[t], backwardScore_[t]);
        if (score > suspect) {
            if (!open) {
                open = true;
                run = {.first = t, .last = t, .click = false, .strong = false};
                enter = -1;
                leave = -1;
                entered = false;
                left = false;
            }
            run.last = t;
            run.click = run.click || score > shape.clickMultiple;
            run.strong = run.strong || score > kFadingMultiple;
            if (enter < 0 && forwardScore_[t] > suspect) {
                enter = t;
            }
            if (backwardScore_[t] > suspect) {
                leave = t;
            }
            if (forwardScore_[t] > backwardScore_[t]) {
                entered = true;
            } else if (entered) {
                left = true;
            }
            quiet = 0;
            continue;
        }
        // A click with a smooth middle is predictable there: between the forward error's
        // burst where it begins and the backward error's burst where it ends lies a quiet
        // stretch, bridged as long as the way out has not been seen.
        if (!open || ++quiet <= (entered && !left ? shape.clickBridge : shape.mergeGap)) {
            continue;
        }
        open = false; // a run still open at the end is left for the next call
        // The forward error rings on after the damage and the backward error before it: the
        // damage itself lies from the first forward mark to the last backward one.
        if (enter >= 0 && leave >= enter) {
            run.first = enter;
            run.last = leave;
        }
        const std::int32_t pad = run.click && run.strong ? kClickPad : kCracklePad;
        const Run padded{.first = run.first - pad, .last = run.last + pad, .click = run.click,
                         .strong = run.strong};
        const std::int32_t span = padded.last - padded.first + 1;
        const bool fits = padded.first >= p && padded.last + p < length;
        const bool wanted = run.click ? span <= shape.longestRun : span <= kCrackleRun + 2 * pad;
        if (!fits || !wanted) {
            continue;
        }
        if (count > 0 && padded.first <= runs_[count - 1].last) {
            runs_[count - 1].last = padded.last; // the paddings met
            runs_[count - 1].click = runs_[count - 1].click || padded.click;
            runs_[count - 1].strong = runs_[count - 1].strong || padded.strong;
        } else {
            runs_[count++] = padded;
        }
    }
    return count;
}

void ModelRepair::FollowFading(const std::int32_t* samples, std::int32_t length, std::int32_t i,
                               std::int32_t j, std::int32_t found, const ModelShape& shape) noexcept {
    Run& run = runs_[j];
    if (!run.click || !run.strong) {
        return;
    }
    // A click that decays smoothly is predictable after its first samples, so the errors only
    // show its beginning. While the music rebuilt in the run's padding still lies far from the
    // damaged samples there, the click goes on: the run doubles and is rebuilt again. The whole
    // padding, because a ringing click passes through zero every other sample.
    const std::int32_t limit = std::min({j + 1 < found ? runs_[j + 1].first - 2 : length - p - 1,
                                         length - p - 1, run.first + shape.longestRun - 1,
                                         runs_[i].first + kMostMissing - 1});
    for (std::int32_t step = 0; step < kFadingSteps && run.last < limit; ++step) {
        double stray = 0.0;
        for (std::int32_t t = run.last - kClickPad + 1; t <= run.last; ++t) {
            stray = std::max(stray, std::abs(samples[t] - x_[t]));
        }
        const double multiple = std::max(shape.clickMultiple, kFadingMultiple);
        if (!(stray > multiple * forwardLevels_[LevelBlockOf(run.last)])) {
            return;
        }
        const Run before = run;
        run.last = std::min(limit, run.last + (run.last - run.first + 1));
        if (!Rebuild(runs_ + i, j - i + 1, length)) {
            for (std::int32_t t = before.last + 1; t <= run.last; ++t) {
                x_[t] = samples[t];
            }
            run = before;
            return;
        }
    }
}

bool ModelRepair::Worthwhile(const std::int32_t* samples, const Run* runs, std::int32_t count,
                             const ModelShape& shape) noexcept {
    double change = 0.0;
    for (std::int32_t k = 0; k < count; ++k) {
        for (std::int32_t t = runs[k].first; t <= runs[k].last; ++t) {
            change = std::max(change, std::abs(x_[t] - samples[t]));
        }
    }
    const std::int32_t centre = (runs[0].first + runs[count - 1].last) / 2;
    const double suspect = std::min(shape.clickMultiple, shape.crackleMultiple);
    if (change >= kWorthyShare * suspect * forwardLevels_[LevelBlockOf(centre)]) {
        return true;
    }
    for (std::int32_t k = 0; k < count; ++k) { // as it was, for the next round
        for (std::int32_t t = runs[k].first; t <= runs[k].last; ++t) {
            x_[t] = samples[t];
        }
    }
    return false;
}

bool ModelRepair::Rebuild(const Run* runs, std::int32_t count, std::int32_t length) noexcept {
    std::int32_t missing = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        for (std::int32_t t = runs[k].first; t <= runs[k].last; ++t) {
            missing_[missing++] = t;
        }
    }
    const std::int32_t centre = (runs[0].first + runs[count - 1].last) / 2;
    if (runs[count - 1].last - runs[0].first + 1 <= kShortGroup) {
        // A few samples hardly bend the segment's model.
        return Interpolate(x_, missing_, missing, models_ + (centre / kSegment) * p, interpolation_);
    }
    // A model fitted to the damage would rebuild the damage: the group's own model is fitted
    // with the missing samples left out (taken as zero), then once more with them rebuilt,
    // as Janssen, Veldhuis and Vries iterate.
    const std::int32_t fit = hannLength_;
    const std::int32_t from = std::clamp(centre - fit / 2, 0, length - fit);
    std::copy(x_ + from, x_ + from + fit, frame_);
    for (std::int32_t i = 0; i < missing; ++i) {
        frame_[missing_[i] - from] = 0.0;
    }
    for (std::int32_t pass = 0; pass < kFitPasses; ++pass) {
        FitModel(frame_, fit, hann_, weighted_, groupModel_);
        if (!Interpolate(x_, missing_, missing, groupModel_, interpolation_)) {
            return false;
        }
        for (std::int32_t i = 0; i < missing; ++i) {
            frame_[missing_[i] - from] = x_[missing_[i]];
        }
    }
    return true;
}

} // namespace lumisett::declicker
