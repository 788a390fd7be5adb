#pragma once
// The model method on one channel of the work window: a short-term autoregressive model of the
// music is fitted piece by piece, a sample is suspect where its forward or its backward
// prediction error stands far above its local level, suspect samples close together make one
// run, and every run is rebuilt by least-squares interpolation with the model (ar_model.h).
//
// Runs that reach too close to the window's end for the model to see past them are left for
// the next call, which sees them again in its history; the history is long enough that no run
// is ever left near a sample about to leave.
//
// Open and Close on the window thread; Process in the audio context, where it allocates nothing.

#include "plugins/declicker/core/ar_model.h"
#include "plugins/declicker/core/settings.h"

#include <cstddef>
#include <cstdint>

namespace lumisett::declicker {

// The sliders, for the model method: how many times its local level a prediction error must be
// to count as a click (declick) or, in a run of at most kCrackleRun samples, as crackle
// (decrackle). The slider positions are those of the classic factors (editor_math.h).
double ClickMultipleOf(double declick) noexcept;
double CrackleMultipleOf(double decrackle) noexcept;

inline constexpr std::int32_t kCrackleRun = 8;
// The longest run rebuilt: about 5.8 ms at 44.1 kHz with de-plop, 2.2 ms without.
inline constexpr std::int32_t kLongestPlopRun = 256;
inline constexpr std::int32_t kLongestClickRun = 96;

struct ModelShape {
    double clickMultiple = 7.0;
    double crackleMultiple = 16.0;
    std::int32_t mergeGap = 8;     // unmarked samples bridged inside one run
    std::int32_t clickBridge = 24; // the same once a click has begun and not yet ended
    std::int32_t longestRun = kLongestPlopRun;
};

ModelShape ModelShapeOf(const SettingsValues& settings) noexcept;

struct ModelCounts {
    std::int32_t clicks = 0;
    std::int32_t crackles = 0;
    std::int64_t repaired = 0; // samples rebuilt
};

class ModelRepair {
public:
    ModelRepair() = default;
    ~ModelRepair();
    ModelRepair(const ModelRepair&) = delete;
    ModelRepair& operator=(const ModelRepair&) = delete;

    // Buffers for windows of up to `windowLength` samples. False when they cannot be had.
    bool Open(std::int32_t windowLength);
    void Close();
    bool isOpen() const { return block_ != nullptr; }

    // Finds and rebuilds the runs in samples[0 .. length); only rebuilt samples change.
    ModelCounts Process(std::int32_t* samples, std::int32_t length, const ModelShape& shape) noexcept;

private:
    struct Run {
        std::int32_t first = 0;
        std::int32_t last = 0;
        bool click = false;  // some sample passed the click threshold
        bool strong = false; // and stood out beyond the default one
    };

    // Where each buffer lies in the one block: measured with no base, placed with one.
    struct Layout {
        std::byte* base = nullptr;
        std::size_t used = 0;
        template <typename T>
        T* Take(std::size_t count) noexcept {
            constexpr std::size_t kAlign = 32;
            const std::size_t at = used;
            used += (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
            return base != nullptr ? reinterpret_cast<T*>(base + at) : nullptr;
        }
    };
    void Lay(Layout& layout, std::int32_t windowLength) noexcept;

    void FitSegments(std::int32_t length) noexcept;
    // The local levels of both errors over the window, and the errors' scores.
    void MeasureLevels(std::int32_t length, const ModelShape& shape) noexcept;
    // Levels from the blocks' spreads, leaving out the excluded blocks.
    void LevelsOf(const double* spread, std::int32_t blocks, double* levels) noexcept;
    // The scores on [from, to): the errors' sizes in multiples of their local level.
    void ScoreErrors(std::int32_t from, std::int32_t to) noexcept;
    static std::int32_t LevelBlockOf(std::int32_t t) noexcept;
    // Scores the samples of dropouts on [from, to) as damage.
    void MarkDropouts(std::int32_t from, std::int32_t to) noexcept;
    // Whether the music before sample first and from sample end on is loud.
    bool LoudAround(std::int32_t first, std::int32_t end) const noexcept;
    // The upper quartile of the spreads of the blocks first .. last not excluded; -1 if none.
    double QuartileOfBlocks(const double* spread, std::int32_t first, std::int32_t last) noexcept;
    // The runs of suspect samples on [from, to), into runs_; their number.
    std::int32_t FindRuns(std::int32_t from, std::int32_t to, std::int32_t length,
                          const ModelShape& shape) noexcept;
    // Rebuilds one group of runs close together; false when it could not.
    bool Rebuild(const Run* runs, std::int32_t count, std::int32_t length) noexcept;
    // Whether a rebuilt group changed enough to be damage; if not, x_ gets its samples back.
    bool Worthwhile(const std::int32_t* samples, const Run* runs, std::int32_t count,
                    const ModelShape& shape) noexcept;
    // Rebuilds every run found and writes the rebuilt samples back.
    void RebuildAll(std::int32_t* samples, std::int32_t length, std::int32_t found,
                    const ModelShape& shape, ModelCounts& counts) noexcept;
    // Lengthens the last run of the rebuilt group runs_[i..j] while a fading click goes on.
    void FollowFading(const std::int32_t* samples, std::int32_t length, std::int32_t i,
                      std::int32_t j, std::int32_t found, const ModelShape& shape) noexcept;

    std::byte* block_ = nullptr; // every buffer below lies in it
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;    // of the window in hand
    double* x_ = nullptr;        // the channel, capacity_
    double* forward_ = nullptr;  // prediction errors, capacity_
    double* backward_ = nullptr;
    double* forwardScore_ = nullptr; // and their scores
    double* backwardScore_ = nullptr;
    double* sorted_ = nullptr;   // the level quartile's scratch
    double* forwardSpread_ = nullptr; // each level block's own spread of the errors
    double* backwardSpread_ = nullptr;
    double* measured_ = nullptr;      // scratch of the level measure
    std::uint8_t* excluded_ = nullptr; // blocks left out of the second level measure
    double* models_ = nullptr;   // kModelOrder coefficients per segment
    double* hann_ = nullptr;     // for the fitting frame
    double* weighted_ = nullptr;
    double* frame_ = nullptr;      // a group's fitting frame
    double* forwardLevels_ = nullptr;  // the errors' levels, per level block
    double* backwardLevels_ = nullptr;
    Run* secondLookSpans_ = nullptr;     // repairs to look around once more
    double* secondLookModels_ = nullptr; // and the models they were rebuilt with
    std::int32_t secondLooks_ = 0;
    double* groupModel_ = nullptr; // kModelOrder coefficients
    std::int32_t hannLength_ = 0;
    Run* runs_ = nullptr;
    std::int32_t* missing_ = nullptr;
    InterpolationScratch interpolation_;
};

} // namespace lumisett::declicker
