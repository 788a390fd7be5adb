/*
 * Turns each spectral frame of two channels into reduced magnitudes and gains, with the noise
 * table that the gain rules read maintained beside it. The window thread changes the profile, the
 * kind, the recording and the loaded user profile under the `passes_` gate, rebuilding the working
 * table from the profile. Process runs per frame on the audio thread and only tries to enter that
 * gate. When it enters, it follows changes of rate, bin count and method, takes the auto trackers'
 * estimate and publishes the working table into the public one. It then applies the classic or
 * adaptive rule outside the gate and feeds the band levels.
 */
#include "plugins/denoise/core/denoiser.h"

#include "plugin_common/runtime/aligned_buffers.h"

#include "plugins/denoise/core/adaptive_rule.h"
#include "plugins/denoise/core/slider_scale.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace lumisett::denoise {
namespace {

// The smallest mean noise magnitude the auto profile reports (a digitally silent bin).
constexpr float kTrackerFloorMagnitude = 1e-6f;
// In frames between refreshes of the auto profile's table from the trackers; `autoTableDue_` skips
// the wait once.
constexpr std::int32_t kAutoTableInterval = 8;

} // namespace

Denoiser::~Denoiser() {
    // Exit nulls every pointer it frees, so a later Exit, for instance from Init, does nothing.
    Exit();
}

bool Denoiser::Init(std::int32_t n, double threshold, float reduction) {
    // A second Init first returns the earlier buffers, so it never leaks and all state below
    // starts over.
    Exit();
    if (n < 1 || n > kMaxProfileLength) {
        return false;
    }
    // Each per-bin buffer holds two channels of `n` floats, left then right.
    const std::size_t floats = 2 * static_cast<std::size_t>(n);
    profile_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    user_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    workTable_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    publicTable_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    bandEdges_ = static_cast<std::int32_t*>(plugin::AllocateAligned(kBandCount * sizeof(std::int32_t)));
    void* input = plugin::AllocateAligned(kBandCount * sizeof(std::atomic<float>));
    void* removed = plugin::AllocateAligned(kBandCount * sizeof(std::atomic<float>));
    threshold_ = static_cast<double*>(plugin::AllocateAligned(sizeof(double)));
    cleanPower_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    trackedPower_ = static_cast<float*>(plugin::AllocateAligned(floats * sizeof(float)));
    const std::size_t trackerFloats = NoiseTracker::FloatsNeeded(n);
    // Both trackers share one allocation; tracker c starts `c * trackerFloats` floats in, as the
    // Attach loop below places it.
    trackerMemory_ = static_cast<float*>(plugin::AllocateAligned(2 * trackerFloats * sizeof(float)));
    heardMemory_ = static_cast<float*>(plugin::AllocateAligned(kHeardFramesFloats * sizeof(float)));
    if (profile_ == nullptr || user_ == nullptr || workTable_ == nullptr || publicTable_ == nullptr ||
        bandEdges_ == nullptr || input == nullptr || removed == nullptr || threshold_ == nullptr ||
        cleanPower_ == nullptr || trackedPower_ == nullptr || trackerMemory_ == nullptr ||
        heardMemory_ == nullptr) {
        // The band level buffers are stored unconstructed here only so that Exit finds and frees
        // them like the others.
        inputLevels_ = static_cast<std::atomic<float>*>(input);
        removedLevels_ = static_cast<std::atomic<float>*>(removed);
        Exit();
        return false;
    }
    // Placement new makes the raw aligned memory into zeroed atomics; Exit frees it directly.
    inputLevels_ = new (input) std::atomic<float>[kBandCount]{};
    removedLevels_ = new (removed) std::atomic<float>[kBandCount]{};
    n_ = n;
    for (std::size_t c = 0; c < 2; ++c) {
        trackers_[c].Attach(trackerMemory_ + c * trackerFloats, n);
    }
    heard_.Attach(heardMemory_);
    std::fill_n(cleanPower_, floats, 0.0f);
    std::fill_n(user_, floats, 0.0f);
    std::fill_n(workTable_, floats, 0.0f);
    std::fill_n(publicTable_, floats, 0.0f);
    *threshold_ = threshold;
    thresholdFollows_.store(false);
    publishedThreshold_ = 0.0;
    reduction_.store(reduction);
    kind_.store(kWhite);
    method_.store(kClassic);
    activeMethod_ = kClassic;
    adaptiveFresh_ = true;
    trackedRate_ = 0;
    trackersRunning_ = false;
    framesSinceAutoTable_ = 0;
    autoTableDue_ = true;
    userAvailable_.store(false);
    recording_.store(false);
    frames_.store(0);
    listenerLag_.store(0);
    recordingLag_ = 0;
    running_.store(false);
    levelsValid_.store(false);
    rate_.store(kDefaultRate);
    bins_.store(kDefaultBins);
    previousRate_ = 0;
    previousBins_ = 0;
    userOrigin_ = {};
    // Until a frame arrives, the band edges and the table assume 44100 Hz and 1024 bins.
    BuildBandEdges(kDefaultRate, kDefaultBins, std::span<std::int32_t, kBandCount>(bandEdges_, kBandCount));
    LoadWhiteProfile(Profile());
    // The table cannot cover more bins than the profile length: with n = 512 it is built for 512
    // bins, not 1024.
    tableBins_ = std::min(kDefaultBins, n_);
    BuildNoiseTable(Profile(), tableBins_, {workTable_, floats});
    // The public table starts equal to the working one, in the classic scale (`activeMethod_` is
    // classic), so the analyzer reads a valid table before the first frame.
    std::copy_n(workTable_, floats, publicTable_);
    publicBins_ = tableBins_;
    tableChanged_ = false;
    return true;
}

void Denoiser::Exit() {
    // Every pointer goes back; the table ignores nulls it never gave out.
    for (void* buffer : {static_cast<void*>(profile_), static_cast<void*>(user_),
                         static_cast<void*>(workTable_), static_cast<void*>(publicTable_),
                         static_cast<void*>(bandEdges_), static_cast<void*>(inputLevels_),
                         static_cast<void*>(removedLevels_), static_cast<void*>(threshold_),
                         static_cast<void*>(cleanPower_), static_cast<void*>(trackedPower_),
                         static_cast<void*>(trackerMemory_), static_cast<void*>(heardMemory_)}) {
        if (buffer != nullptr) {
            plugin::FreeAligned(buffer);
        }
    }
    // Nulling `profile_` is what makes initialised() false.
    profile_ = user_ = workTable_ = publicTable_ = nullptr;
    bandEdges_ = nullptr;
    inputLevels_ = removedLevels_ = nullptr;
    threshold_ = nullptr;
    cleanPower_ = trackedPower_ = trackerMemory_ = heardMemory_ = nullptr;
    heard_.Attach(nullptr);
    n_ = 0;
}

void Denoiser::Open() {
    // The frames of an earlier run were never heard in this one.
    heard_.Reset();
    // The band levels are zeroed with relaxed stores; the editor only reads them for display.
    for (int i = 1; i < kBandCount; ++i) {
        inputLevels_[i].store(0.0f, std::memory_order_relaxed);
        removedLevels_[i].store(0.0f, std::memory_order_relaxed);
    }
}

void Denoiser::Close() {
    // Resetting the accumulated level along with `running_` keeps a closed effect from showing a
    // stale sum.
    running_.store(false, std::memory_order_relaxed);
    levelSum_.store(0.0f, std::memory_order_relaxed);
}

void Denoiser::ClearLevels(int count) noexcept {
    // The count is clamped to the band count, and a count of zero or less clears nothing.
    for (int i = 0; i < std::min(count, kBandCount); ++i) {
        inputLevels_[i].store(0.0f, std::memory_order_relaxed);
        removedLevels_[i].store(0.0f, std::memory_order_relaxed);
    }
}

void Denoiser::LoadCurrentKind() {
    switch (kind_.load(std::memory_order_relaxed)) {
    case kWhite:
        LoadWhiteProfile(Profile());
        break;
    case kPink:
        LoadPinkProfile(Profile());
        break;
    case kUser:
        // The kUser case copies the stored average; the white and pink cases regenerate their
        // shapes into the profile.
        std::copy_n(user_, 2 * static_cast<std::size_t>(n_), profile_);
        break;
    case kAuto:
        // The white shape until the next frame puts the trackers' estimate in the table.
        LoadWhiteProfile(Profile());
        // Forces TakeTrackedTable on the next frame that enters the gate, regardless of
        // `framesSinceAutoTable_`.
        autoTableDue_ = true;
        break;
    default:
        break;
    }
    // Every kind, including an unknown one that leaves the profile untouched, ends with a rebuilt
    // table marked for publishing.
    RebuildWorkingTable();
}

void Denoiser::RebuildWorkingTable() {
    // Built for `tableBins_`, the last bin count seen under the gate, not for the current frame's
    // count; Publish waits until the two agree.
    BuildNoiseTable(Profile(), tableBins_, {workTable_, 2 * static_cast<std::size_t>(n_)});
    tableChanged_ = true;
}

bool Denoiser::SelectProfile(std::int32_t kind) {
    if (!initialised() || kind < kWhite || kind > kAuto || (kind == kUser && !userProfileAvailable())) {
        return false;
    }
    const plugin::AudioPassGate::WindowHold hold(passes_);
    kind_.store(kind, std::memory_order_relaxed);
    // While recording, the profile buffer holds the recording's sums, so only the kind is stored;
    // StopRecording loads it afterwards.
    if (!recording_.load(std::memory_order_relaxed)) {
        LoadCurrentKind();
    }
    FollowDefaultThreshold();
    return true;
}

bool Denoiser::SetMethod(std::int32_t method) {
    if (method != kClassic && method != kAdaptive) {
        return false;
    }
    // No gate is taken: the audio thread picks up the change at its next entered frame and then
    // resets the adaptive memory.
    method_.store(method, std::memory_order_relaxed);
    FollowDefaultThreshold();
    return true;
}

void Denoiser::FollowDefaultThreshold() noexcept {
    if (!initialised() || !thresholdFollows_.load(std::memory_order_relaxed)) {
        return;
    }
    const double decibels = DefaultThresholdDecibels(method(), profileKind());
    // A T already there keeps its bits: it goes back into the record as it came.
    if (!IsThresholdAt(threshold(), decibels)) {
        SetThreshold(ThresholdFromDecibels(decibels));
    }
}

void Denoiser::StartRecording() {
    if (!initialised() || recording_.load(std::memory_order_relaxed)) {
        return;
    }
    const plugin::AudioPassGate::WindowHold hold(passes_);
    // The profile is zeroed because Accumulate adds each recorded frame into it.
    std::fill_n(profile_, 2 * static_cast<std::size_t>(n_), 0.0f);
    frames_.store(0, std::memory_order_relaxed);
    // The lag is fixed for the whole recording; later SetListenerLag calls do not shift the frames
    // it takes.
    recordingLag_ = listenerLag();
    recording_.store(true, std::memory_order_relaxed);
}

bool Denoiser::StopRecording() {
    if (!initialised() || !recording_.load(std::memory_order_relaxed)) {
        return false;
    }
    const plugin::AudioPassGate::WindowHold hold(passes_);
    recording_.store(false, std::memory_order_relaxed);
    const std::int32_t frames = frames_.load(std::memory_order_relaxed);
    if (frames > 0) {
        const auto count = static_cast<float>(frames);
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(n_); ++i) {
            // The sums become mean magnitudes: 200 frames summing to 4.0 in an entry give 0.02.
            user_[i] = profile_[i] / count;
        }
        // The origin is the rate and bin count last seen under the gate, the format the frames
        // were recorded in.
        userOrigin_ = {previousRate_, previousBins_};
        userAvailable_.store(true, std::memory_order_relaxed);
        kind_.store(kUser, std::memory_order_relaxed);
        FollowDefaultThreshold();
    }
    // Also without a frame: the recording overwrote the noise profile with zeros.
    LoadCurrentKind();
    return frames > 0;
}

bool Denoiser::LoadUserProfile(std::span<const float> values, ProfileOrigin origin) {
    if (!initialised() || values.empty() || values.size() % 2 != 0) {
        return false;
    }
    // Resampled outside the hold, so the audio thread's frames are never held up by it.
    std::vector<float> resampled(2 * static_cast<std::size_t>(n_));
    // ResampleProfile maps the M-entry-per-channel input onto this profile's 2·n_ entries.
    ResampleProfile(values, resampled);
    const plugin::AudioPassGate::WindowHold hold(passes_);
    std::copy(resampled.begin(), resampled.end(), user_);
    userOrigin_ = origin;
    userAvailable_.store(true, std::memory_order_relaxed);
    kind_.store(kUser, std::memory_order_relaxed);
    if (!recording_.load(std::memory_order_relaxed)) {
        LoadCurrentKind();
    }
    FollowDefaultThreshold();
    return true;
}

std::vector<float> Denoiser::UserProfile(ProfileOrigin* origin) {
    if (!initialised() || !userProfileAvailable()) {
        return {};
    }
    // Under the hold, a copy cannot interleave with the averaging at StopRecording.
    const plugin::AudioPassGate::WindowHold hold(passes_);
    if (origin != nullptr) {
        *origin = userOrigin_;
    }
    return std::vector<float>(user_, user_ + 2 * static_cast<std::size_t>(n_));
}

void Denoiser::RecordHeardFrame(std::int32_t bins, const float* frame) noexcept {
    if (recordingLag_ == 0) {
        // With no lag, the frame in hand is the one heard; its right magnitudes start 2·bins
        // floats on, past the left magnitudes and gains.
        Accumulate(bins, frame, 2 * static_cast<std::size_t>(bins));
        return;
    }
    // Beyond the memory's reach the oldest frame kept is the nearest to the one heard. A frame
    // from before the run (or before a change of bin count) was never heard: it is left out.
    const std::int32_t lag = std::min(recordingLag_, HeardFrames::Capacity(bins) - 1);
    if (const float* rows = heard_.Back(lag); rows != nullptr) {
        // Kept frames store the magnitude rows only, so the right row follows the left after
        // `bins` floats.
        Accumulate(bins, rows, static_cast<std::size_t>(bins));
    }
}

void Denoiser::Accumulate(std::int32_t bins, const float* rows, std::size_t stride) noexcept {
    const std::int32_t frames = frames_.load(std::memory_order_relaxed) + 1;
    frames_.store(frames, std::memory_order_relaxed);
    const auto n = static_cast<std::size_t>(n_);
    const auto count = static_cast<std::size_t>(bins);
    // Each bin spreads over `r` profile entries: with n = 4096 and 1024 bins, r = 4, and bin i
    // adds to entries 4i to 4i+3.
    const std::size_t r = n / count;
    for (std::size_t c = 0; c < 2; ++c) {
        const float* magnitudes = rows + c * stride;
        for (std::size_t i = 0; i < count; ++i) {
            float* entries = profile_ + c * n + i * r;
            for (std::size_t k = 0; k < r; ++k) {
                entries[k] += magnitudes[i];
            }
            // Frames divided by the sum is the reciprocal mean magnitude, the table's form: 3
            // frames summing to 0.6 give 5.
            const float entry = static_cast<float>(frames) / entries[0];
            workTable_[c * count + i] = entry;
            // Writing both tables at once lets the analyzer show the growing fingerprint during
            // the recording, while no rule reads it.
            publicTable_[c * count + i] = entry;
        }
    }
}

void Denoiser::TakeTrackedTable(std::int32_t bins) noexcept {
    // The table holds reciprocal mean magnitudes; for Rayleigh magnitudes of power P the mean
    // is sqrt(pi·P)/2.
    constexpr float kMeanPerRootPower = 0.88622693f; // sqrt(pi)/2
    const auto count = static_cast<std::size_t>(bins);
    for (std::size_t c = 0; c < 2; ++c) {
        float* power = trackedPower_ + c * count;
        for (std::size_t i = 0; i < count; ++i) {
            // Raw powers are kept in `trackedPower_` so that the smoothing can write its result
            // straight into the working table.
            power[i] = trackers_[c].NoisePower(static_cast<std::int32_t>(i));
        }
        SmoothAcrossBins(bins, power, workTable_ + c * count);
        for (std::size_t i = 0; i < count; ++i) {
            // A power of 4e-4 gives a mean magnitude of 0.886 × 0.02 ≈ 0.0177 and a table entry of
            // about 56.4.
            const float mean = kMeanPerRootPower * std::sqrt(workTable_[c * count + i]);
            // A silent bin has no noise to speak of; its reciprocal stays finite.
            workTable_[c * count + i] = 1.0f / std::max(mean, kTrackerFloorMagnitude);
        }
    }
    tableChanged_ = true;
}

void Denoiser::Publish(std::int32_t bins) noexcept {
    const auto count = 2 * static_cast<std::size_t>(bins);
    // Recording the T used lets Process republish when the slider moves under the adaptive method.
    publishedThreshold_ = threshold();
    // The adaptive rule reads the table scaled by the profile kind's factor and the threshold's
    // factor; the classic rule reads it unscaled.
    const float scale = activeMethod_ == kAdaptive ? AdaptiveTableScale(kind_.load(std::memory_order_relaxed)) *
                                                         AdaptiveThresholdFactor(publishedThreshold_)
                                                   : 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        publicTable_[i] = workTable_[i] * scale;
    }
    // ApplyMethod runs only while this matches the frame's bin count, so no rule reads a table
    // built for another count.
    publicBins_ = bins;
    tableChanged_ = false;
}

void Denoiser::ApplyMethod(std::int32_t mode, std::int32_t bins, float* frame, FollowingFrames following) noexcept {
    const auto t = static_cast<float>(threshold());
    const float r = reduction();
    const auto count = static_cast<std::size_t>(bins);
    for (std::size_t c = 0; c < 2; ++c) {
        // Bit 0 of `mode` selects the left channel and bit 1 the right; a cleared bit leaves that
        // channel's magnitudes and gains as the host sent them.
        if ((mode & (1 << c)) == 0) {
            continue;
        }
        const float* table = publicTable_ + c * count;
        // Each channel takes 2·bins floats: its magnitudes, then the gains the rule writes.
        float* magnitudes = frame + c * 2 * count;
        float* gains = magnitudes + count;
        if (activeMethod_ == kAdaptive) {
            // The adaptive memory keeps a stride of n_ per channel, so the right channel's clean
            // power does not move when the bin count changes.
            ApplyAdaptiveRule(bins, table, magnitudes, gains, cleanPower_ + c * static_cast<std::size_t>(n_),
                              adaptiveFresh_, t, r, {}, following, static_cast<int>(c));
        } else {
            ApplyGainRule(bins, table, magnitudes, gains, t, r);
        }
    }
    // Cleared after any call, so only the first frame after a reset starts the a-priori SNR from
    // the current frame.
    adaptiveFresh_ = false;
}

void Denoiser::Process(std::int32_t rate, std::int32_t mode, std::int32_t bins, float* frame,
                       FollowingFrames following) noexcept {
    // Rate, bin count and running state are stored before the checks, so the editor sees them even
    // for a frame that passes untouched.
    rate_.store(rate, std::memory_order_relaxed);
    bins_.store(bins, std::memory_order_relaxed);
    running_.store(true, std::memory_order_relaxed);
    // More bins than the profile length would leave the bin ratio at 0 and every table entry
    // undefined: such a frame (the host prevents it) passes untouched.
    if (frame == nullptr || profile_ == nullptr || bins < 1 || bins > n_ || rate < 1) {
        levelsValid_.store(false, std::memory_order_relaxed);
        return;
    }
    // While the window holds the gate, the frame uses the public table as it is and leaves the
    // profile and the levels alone.
    const plugin::AudioPassGate::TryPass pass(passes_);
    // A frame that did not enter skips all table and recording work below but is still processed
    // with the last public table.
    const bool entered = pass.entered();
    bool recordingNow = recording_.load(std::memory_order_relaxed);
    // The frames the listener has yet to hear are kept while the host reckons a lag; outside
    // the gate, so that none goes missing while the window holds it.
    if (recordingNow || listenerLag() > 0) {
        heard_.Keep(bins, frame);
    } else {
        heard_.Reset();
    }
    // The trackers follow the frames only while the auto profile is chosen (they cost about as
    // much as the adaptive rule); each choice of it starts them over.
    const bool tracking = !recordingNow && kind_.load(std::memory_order_relaxed) == kAuto;
    // Comparing against the trackers' own bin count catches a change of bins even when the rate
    // stays the same.
    const bool formatChanged = rate != trackedRate_ || bins != trackers_[0].bins();
    if (formatChanged || (tracking && !trackersRunning_)) {
        for (NoiseTracker& tracker : trackers_) {
            // The trackers restart on a format change, and when the auto profile is chosen again
            // after a pause, as `trackersRunning_` shows.
            tracker.Reset(bins, TrackerWindowFrames(rate, bins), TrackerFramesPerSecond(rate, bins));
        }
        trackedRate_ = rate;
    }
    if (formatChanged) {
        // The clean-power memory refers to the old bins, so the adaptive rule starts over.
        adaptiveFresh_ = true;
    }
    trackersRunning_ = tracking;
    if (tracking) {
        trackers_[0].Update(frame);
        trackers_[1].Update(frame + 2 * static_cast<std::size_t>(bins));
    }
    if (entered) {
        if (rate != previousRate_ || bins != previousBins_) {
            BuildBandEdges(rate, bins, std::span<std::int32_t, kBandCount>(bandEdges_, kBandCount));
            // While recording, the profile holds sums and is not rebuilt into the table; the new
            // bin count still becomes the table's target.
            tableBins_ = bins;
            if (!recordingNow) {
                RebuildWorkingTable();
            }
            autoTableDue_ = true;
            previousRate_ = rate;
            previousBins_ = bins;
        }
        const std::int32_t method = method_.load(std::memory_order_relaxed);
        if (method != activeMethod_) {
            activeMethod_ = method;
            adaptiveFresh_ = true;
            // The public table must be rescaled for the new method even when the working table is
            // unchanged.
            tableChanged_ = true;
        }
        // The adaptive method's table carries the threshold's scale (AdaptiveThresholdFactor).
        if (activeMethod_ == kAdaptive && threshold() != publishedThreshold_) {
            tableChanged_ = true;
        }
        // The tracked floor moves slowly: every eighth frame (a quarter second at the default
        // transform) is soon enough for the table.
        if (!recordingNow && kind_.load(std::memory_order_relaxed) == kAuto && tableBins_ == bins &&
            (autoTableDue_ || ++framesSinceAutoTable_ >= kAutoTableInterval)) {
            TakeTrackedTable(bins);
            framesSinceAutoTable_ = 0;
            autoTableDue_ = false;
        }
        // A table built for another bin count stays unpublished until a matching rebuild.
        if (tableChanged_ && tableBins_ == bins) {
            Publish(bins);
        }
        if (recordingNow) {
            RecordHeardFrame(bins, frame);
            // During a recording the public table holds the frame's bin count from Accumulate.
            publicBins_ = bins;
        }
    }
    // While recording, frames pass unchanged, so the fingerprint is not taken from audio the rules
    // have already reduced.
    if (!recordingNow && publicBins_ == bins) {
        ApplyMethod(mode, bins, frame, following);
    }
    if (mode != 0 && entered) {
        // The band levels are taken from the left channel's magnitudes and its gains.
        const LevelUpdate update = UpdateBandLevels(
            bins, frame, frame + bins, std::span<const std::int32_t, kBandCount>(bandEdges_, kBandCount),
            std::span<std::atomic<float>, kBandCount>(inputLevels_, kBandCount),
            std::span<std::atomic<float>, kBandCount>(removedLevels_, kBandCount));
        if (update.updated) {
            levelSum_.store(levelSum_.load(std::memory_order_relaxed) + update.removed,
                            std::memory_order_relaxed);
        }
        levelCount_.store(levelCount_.load(std::memory_order_relaxed) + update.bands,
                          std::memory_order_relaxed);
        levelsValid_.store(true, std::memory_order_relaxed);
    } else if (mode == 0) {
        levelsValid_.store(false, std::memory_order_relaxed);
    }
}

} // namespace lumisett::denoise
