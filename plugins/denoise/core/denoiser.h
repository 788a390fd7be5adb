#pragma once
// The de-noiser's processing state: the noise profile and its kinds, the noise table the gain
// rule reads, the fingerprint recording, and the band levels the editor draws.
//
// Threads. Process runs in the audio context; everything else runs on the window thread.
// The profile, the user profile and the working table belong to whichever side has the
// `passes_` gate. The window thread holds it for a whole operation (a profile switch, the
// start or stop of a recording, a loaded profile), waiting at most for the frame in progress;
// each frame only tries to enter it and never waits: when the window thread holds it, that
// frame is processed with the table of the frame before. The table the gain rule reads (the
// public one, whose address the analyzer keeps) is written by the audio thread alone, from the
// working table, at the start of a frame that entered the gate, so no frame ever meets a
// half-written table and no accumulation interleaves with the averaging at stop.
//
// The adaptive method's memory (each bin's clean power of the frame before) and the noise
// trackers of the auto profile belong to the audio thread alone; it starts them over itself
// when the method, the bin count or the rate changes. The trackers follow the frames while the
// auto profile is chosen and start over each time it is chosen again.

#include "plugin_common/runtime/audio_pass.h"
#include "plugins/denoise/core/adaptive_rule.h"
#include "plugins/denoise/core/heard_frames.h"
#include "plugins/denoise/core/noise_tracker.h"
#include "plugins/denoise/core/spectral_rules.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace lumisett::denoise {

inline constexpr std::int32_t kDefaultRate = 44100;
inline constexpr std::int32_t kDefaultBins = 1024;
inline constexpr std::int32_t kMaxProfileLength = 16384;

// Where a user profile came from: the rate and bin count it was recorded with.
struct ProfileOrigin {
    std::int32_t rate = 0;
    std::int32_t bins = 0;
};

class Denoiser {
public:
    Denoiser() = default;
    ~Denoiser();
    Denoiser(const Denoiser&) = delete;
    Denoiser& operator=(const Denoiser&) = delete;

    // InitEffect: takes every buffer from the plug-in's aligned table for the profile length
    // `n` (1 .. kMaxProfileLength), loads the white profile and builds the table for 1024 bins.
    // False when `n` is out of range or memory ran out (nothing is then kept).
    bool Init(std::int32_t n, double threshold, float reduction);
    // ExitEffect: returns the buffers. Harmless when not initialised.
    void Exit();
    bool initialised() const { return profile_ != nullptr; }
    std::int32_t profileLength() const { return n_; }

    // OpenEffect and CloseEffect.
    void Open();
    void Close();

    // --- window thread: the operations of the editor and the headless keys -------------
    // 0 white, 1 pink, 2 user, 3 auto. The user kind is refused (false) until a user profile
    // exists; any other value is refused too.
    bool SelectProfile(std::int32_t kind);
    // kClassic or kAdaptive; any other value is refused (false). Takes effect at the next frame.
    bool SetMethod(std::int32_t method);
    // A recording takes the frames the listener hears from the start to the stop: each frame
    // the listener lag (SetListenerLag, as it stood at the start) before the one in hand.
    void StartRecording();
    // True when the recording captured at least one frame and is now the selected user profile.
    bool StopRecording();
    // How many frames the listener is behind the frames handed to Process (the host's
    // reckoning while playing; 0, the default, in renders). Limited to what the memory of
    // heard frames reaches at the bin count in hand.
    void SetListenerLag(std::int32_t frames) noexcept {
        listenerLag_.store(std::max<std::int32_t>(0, frames), std::memory_order_relaxed);
    }
    std::int32_t listenerLag() const noexcept { return listenerLag_.load(std::memory_order_relaxed); }
    // Takes `values` (2·M entries, any M) as the user profile, resampled to this profile
    // length, and selects it. False (nothing changed) when the size is odd or zero.
    bool LoadUserProfile(std::span<const float> values, ProfileOrigin origin);
    // The user profile (2·N entries), empty before the first one.
    std::vector<float> UserProfile(ProfileOrigin* origin = nullptr);

    // T lives in a plain double because the analyzer reads it through the address GetNoiseTab
    // hands out; our own threads reach it atomically.
    void SetThreshold(double t) noexcept {
        std::atomic_ref<double>(*threshold_).store(t, std::memory_order_relaxed);
    }
    double threshold() const noexcept {
        return std::atomic_ref<double>(*threshold_).load(std::memory_order_relaxed);
    }
    // While set, T takes the default of each method and profile chosen from then on
    // (DefaultThresholdDecibels), so that a user who never moved the slider starts each one
    // where it helps. Set by whoever knows T is still a default; cleared when a user chooses T.
    void SetThresholdFollowsDefault(bool follows) noexcept {
        thresholdFollows_.store(follows, std::memory_order_relaxed);
    }
    bool thresholdFollowsDefault() const noexcept { return thresholdFollows_.load(std::memory_order_relaxed); }
    void SetReduction(float r) noexcept { reduction_.store(r, std::memory_order_relaxed); }
    float reduction() const noexcept { return reduction_.load(std::memory_order_relaxed); }

    std::int32_t profileKind() const noexcept { return kind_.load(std::memory_order_relaxed); }
    std::int32_t method() const noexcept { return method_.load(std::memory_order_relaxed); }
    bool userProfileAvailable() const noexcept { return userAvailable_.load(std::memory_order_relaxed); }
    bool recording() const noexcept { return recording_.load(std::memory_order_relaxed); }
    std::int32_t recordedFrames() const noexcept { return frames_.load(std::memory_order_relaxed); }
    bool running() const noexcept { return running_.load(std::memory_order_relaxed); }
    bool levelsValid() const noexcept { return levelsValid_.load(std::memory_order_relaxed); }
    std::int32_t currentRate() const noexcept { return rate_.load(std::memory_order_relaxed); }
    std::int32_t currentBins() const noexcept { return bins_.load(std::memory_order_relaxed); }

    // The level accumulator: read, decay and reset race harmlessly with the audio thread's
    // additions (a lost addition only disturbs one display value).
    std::atomic<float>& levelSum() noexcept { return levelSum_; }
    std::atomic<std::int32_t>& levelCount() noexcept { return levelCount_; }
    std::span<const std::atomic<float>, kBandCount> inputLevels() const noexcept {
        return std::span<const std::atomic<float>, kBandCount>(inputLevels_, kBandCount);
    }
    std::span<const std::atomic<float>, kBandCount> removedLevels() const noexcept {
        return std::span<const std::atomic<float>, kBandCount>(removedLevels_, kBandCount);
    }
    // Clears the band levels 0 .. count-1 (the scope's set-up).
    void ClearLevels(int count) noexcept;

    // GetNoiseTab: addresses that stay the same from Init to Exit.
    float* noiseTable() noexcept { return publicTable_; }
    double* thresholdAddress() noexcept { return threshold_; }

    // --- audio context ------------------------------------------------------------------
    // `following`: the frames after this one, as far as the host hands them along.
    void Process(std::int32_t rate, std::int32_t mode, std::int32_t bins, float* frame,
                 FollowingFrames following = {}) noexcept;

    // For tests: the band edges last built.
    std::span<const std::int32_t, kBandCount> bandEdges() const noexcept {
        return std::span<const std::int32_t, kBandCount>(bandEdges_, kBandCount);
    }

private:
    std::span<float> Profile() { return {profile_, 2 * static_cast<std::size_t>(n_)}; }
    std::span<float> User() { return {user_, 2 * static_cast<std::size_t>(n_)}; }
    // Under the gate: the profile of the current kind into the noise profile, and the working
    // table rebuilt from it for the last known bin count.
    void LoadCurrentKind();
    void RebuildWorkingTable();
    // Adds one frame's magnitude rows (left at `rows`, right `stride` floats on) to the recording.
    void Accumulate(std::int32_t bins, const float* rows, std::size_t stride) noexcept;
    // Audio thread, inside the gate, while recording: the frame heard now into the recording.
    void RecordHeardFrame(std::int32_t bins, const float* frame) noexcept;
    // Audio thread, inside the gate: the trackers' estimate into the working table.
    void TakeTrackedTable(std::int32_t bins) noexcept;
    // Audio thread, inside the gate: the working table into the public one, in the scale the
    // active method reads.
    void Publish(std::int32_t bins) noexcept;
    void ApplyMethod(std::int32_t mode, std::int32_t bins, float* frame, FollowingFrames following) noexcept;
    // Window thread: T to the default of the current method and kind, if it follows defaults.
    void FollowDefaultThreshold() noexcept;

    std::int32_t n_ = 0;
    float* profile_ = nullptr;
    float* user_ = nullptr;
    float* workTable_ = nullptr;
    float* publicTable_ = nullptr;
    std::int32_t* bandEdges_ = nullptr;
    std::atomic<float>* inputLevels_ = nullptr;
    std::atomic<float>* removedLevels_ = nullptr;
    double* threshold_ = nullptr;
    float* cleanPower_ = nullptr;    // 2·N: the adaptive method's memory, left then right
    float* trackedPower_ = nullptr;  // 2·N: the trackers' estimate before smoothing across bins
    float* trackerMemory_ = nullptr; // both trackers' state
    float* heardMemory_ = nullptr;   // kHeardFramesFloats: the frames the listener is behind
    NoiseTracker trackers_[2];
    HeardFrames heard_;

    plugin::AudioPassGate passes_;
    // Under the gate: the window's hold or a frame that entered.
    std::int32_t previousRate_ = 0;
    std::int32_t previousBins_ = 0;
    std::int32_t tableBins_ = kDefaultBins; // the bin count the working table is built for
    bool tableChanged_ = false;             // the working table waits to be published
    bool autoTableDue_ = true;              // the auto profile's table is to be taken at once
    ProfileOrigin userOrigin_;
    std::int32_t recordingLag_ = 0; // the listener lag when the recording started
    // The audio thread's own.
    std::int32_t publicBins_ = kDefaultBins;
    std::int32_t activeMethod_ = kClassic; // the method the public table is scaled for
    std::int32_t trackedRate_ = 0;         // the rate the trackers were started for
    bool trackersRunning_ = false;         // the trackers followed the frame before
    std::int32_t framesSinceAutoTable_ = 0;
    bool adaptiveFresh_ = true;            // the adaptive memory holds nothing yet
    double publishedThreshold_ = 0.0;      // the T the public table was last scaled for

    std::atomic<float> reduction_{0.0f};
    std::atomic<bool> thresholdFollows_{false};
    std::atomic<std::int32_t> kind_{kWhite};
    std::atomic<std::int32_t> method_{kClassic};
    std::atomic<bool> userAvailable_{false};
    std::atomic<bool> recording_{false};
    std::atomic<std::int32_t> frames_{0};
    std::atomic<std::int32_t> listenerLag_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> levelsValid_{false};
    std::atomic<std::int32_t> rate_{kDefaultRate};
    std::atomic<std::int32_t> bins_{kDefaultBins};
    std::atomic<float> levelSum_{0.0f};
    std::atomic<std::int32_t> levelCount_{0};
};

} // namespace lumisett::denoise
