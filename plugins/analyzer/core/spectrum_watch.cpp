/*
 * Implements the state shared between the audio callback and the window. Start allocates four
 * aligned buffers, the column map and three traces of atomic floats, and Stop withdraws the noise
 * source, waits for any Observe pass and frees them. The window side stores settings, plot size
 * and selections into atomics and bumps viewGeneration_ whenever the column map must change.
 * Observe runs inside an AudioPassGate pass and compares that generation with its own
 * mapGeneration_, rebuilding the map through FollowStream before it updates the traces whose
 * position matches and, at the last position, the noise curve.
 */
#include "plugins/analyzer/core/spectrum_watch.h"

#include "plugin_common/runtime/aligned_buffers.h"
#include "plugins/analyzer/core/stepping.h"

#include <algorithm>
#include <memory>

namespace lumisett::analyzer {
namespace {

// Map entries are int32 and trace entries are atomic<float>, both 4 bytes wide, so one size serves
// all four buffers.
constexpr std::size_t kBufferBytes = kMaxColumns * 4; // 4000 bytes: 1000 entries of 32 bits
// The traces live in raw aligned memory, so atomic<float> must be exactly a float wide and
// lock-free to be used from the audio thread.
static_assert(sizeof(std::atomic<float>) == 4 && std::atomic<float>::is_always_lock_free);

std::atomic<float>* StartTrace(void* memory) {
    auto* values = static_cast<std::atomic<float>*>(memory);
    for (int i = 0; i < kMaxColumns; ++i) {
        // construct_at starts each atomic's lifetime in the raw memory before any load or store
        // touches it.
        std::construct_at(values + i, 0.0f);
    }
    return values;
}

std::size_t Index(TraceId which) {
    return static_cast<std::size_t>(which);
}

} // namespace

SpectrumWatch::~SpectrumWatch() {
    Stop();
}

bool SpectrumWatch::Start(const DisplaySettings& settings, std::int32_t maxBins) {
    // Calling Start again first releases the previous buffers through Stop.
    Stop();
    void* buffers[4] = {};
    for (void*& buffer : buffers) {
        buffer = plugin::AllocateAligned(kBufferBytes);
        if (buffer == nullptr) {
            // All four slots are released, so a partial allocation keeps nothing.
            for (void* taken : buffers) {
                plugin::FreeAligned(taken);
            }
            return false;
        }
    }
    // buffers[0] becomes the map, and buffers 1 to 3 become the traces in TraceId order.
    map_ = static_cast<std::int32_t*>(buffers[0]);
    std::fill_n(map_, kMaxColumns, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        traces_[i] = StartTrace(buffers[i + 1]);
    }
    maxBins_ = maxBins;
    // viewGeneration_ starts at 1, so a map generation of 0 makes the first frame rebuild the map;
    // until then mapColumns_ 0 gives an empty map.
    mapGeneration_ = 0;
    mapColumns_ = 0;
    rate_.store(kInitialRate, std::memory_order_relaxed);
    bins_.store(kInitialBins, std::memory_order_relaxed);
    SetSettings(settings);
    // started_ is published last, after every buffer and setting is in place, so Observe never
    // sees it set with half-built state.
    started_.store(true, std::memory_order_release);
    return true;
}

void SpectrumWatch::Stop() {
    if (map_ == nullptr) {
        return;
    }
    // Both flags drop before the wait, so any pass that begins from now on returns before touching
    // the buffers.
    windowOpen_.store(false, std::memory_order_seq_cst);
    started_.store(false, std::memory_order_seq_cst);
    noise_.Forget(); // also waits until no frame is inside Observe
    plugin::FreeAligned(map_);
    map_ = nullptr;
    for (auto*& values : traces_) {
        plugin::FreeAligned(values); // atomic<float> is trivially destructible
        values = nullptr;
    }
}

void SpectrumWatch::SetWindowOpen(bool open) noexcept {
    windowOpen_.store(open, std::memory_order_seq_cst);
}

void SpectrumWatch::SetSettings(const DisplaySettings& settings) noexcept {
    decibel_.store(settings.decibel, std::memory_order_relaxed);
    // Decay is clamped here because Observe uses it directly on every frame.
    decay_.store(std::clamp(settings.decay, kMinDecay, kMaxDecay), std::memory_order_relaxed);
    depth_.store(settings.depth, std::memory_order_relaxed);
    top_.store(settings.top, std::memory_order_relaxed);
    // Only new frequency limits move the map; decibel, depth, top and decay are read fresh on
    // every frame.
    const bool newLimits = low_.load(std::memory_order_relaxed) != settings.low ||
                           high_.load(std::memory_order_relaxed) != settings.high;
    low_.store(settings.low, std::memory_order_relaxed);
    high_.store(settings.high, std::memory_order_relaxed);
    if (newLimits) {
        // The release pairs with FollowStream's acquire load, so a frame that sees the new
        // generation also sees the new limits.
        viewGeneration_.fetch_add(1, std::memory_order_release);
    }
}

DisplaySettings SpectrumWatch::settings() const noexcept {
    return {.decibel = decibel_.load(std::memory_order_relaxed),
            .decay = decay_.load(std::memory_order_relaxed),
            .depth = depth_.load(std::memory_order_relaxed),
            .top = top_.load(std::memory_order_relaxed),
            .low = low_.load(std::memory_order_relaxed),
            .high = high_.load(std::memory_order_relaxed)};
}

void SpectrumWatch::SetPlotArea(int columns, int height) noexcept {
    // For example, a width of 1500 is stored as 1000 and a width of 0 as 2; the height never drops
    // below 1.
    columns_.store(std::clamp(columns, 2, kMaxColumns), std::memory_order_relaxed);
    height_.store(std::max(height, 1), std::memory_order_relaxed);
    viewGeneration_.fetch_add(1, std::memory_order_release);
}

void SpectrumWatch::SetSelection(TraceId which, int selection) noexcept {
    // Any negative selection is stored as -1, the "none" value.
    selections_[Index(which)].store(selection < 0 ? -1 : selection, std::memory_order_relaxed);
}

int SpectrumWatch::selection(TraceId which) const noexcept {
    return selections_[Index(which)].load(std::memory_order_relaxed);
}

Trace SpectrumWatch::MutableTrace(TraceId which) const noexcept {
    std::atomic<float>* values = traces_[Index(which)];
    // Before Start or after Stop, the buffer is null and an empty Trace is returned.
    return values != nullptr ? Trace(values, kMaxColumns) : Trace();
}

ConstTrace SpectrumWatch::trace(TraceId which) const noexcept {
    return MutableTrace(which);
}

void SpectrumWatch::ClearTraces(bool noiseToo) noexcept {
    ClearTrace(MutableTrace(TraceId::kFirst));
    ClearTrace(MutableTrace(TraceId::kSecond));
    if (noiseToo) {
        ClearTrace(MutableTrace(TraceId::kNoise));
    }
    RequestRepaint();
}

LevelScale SpectrumWatch::CurrentScale() const noexcept {
    return {.decibel = decibel_.load(std::memory_order_relaxed),
            .depth = depth_.load(std::memory_order_relaxed),
            .top = top_.load(std::memory_order_relaxed),
            .height = static_cast<float>(height_.load(std::memory_order_relaxed))};
}

// A new rate or bin count, new frequency limits or a new plot width: the map follows.
void SpectrumWatch::FollowStream(std::int32_t rate, std::int32_t bins) noexcept {
    const bool newStream = rate != rate_.load(std::memory_order_relaxed) ||
                           bins != bins_.load(std::memory_order_relaxed);
    const std::uint32_t generation = viewGeneration_.load(std::memory_order_acquire);
    // If the stream is the same and there has been no new view since the last build, there is
    // nothing to rebuild.
    if (!newStream && generation == mapGeneration_) {
        return;
    }
    rate_.store(rate, std::memory_order_relaxed);
    bins_.store(bins, std::memory_order_relaxed);
    mapGeneration_ = generation;
    // Columns are read after the acquire load of the generation, so the map uses a width at least
    // as recent as that generation.
    mapColumns_ = columns_.load(std::memory_order_relaxed);
    BuildColumnMap({map_, static_cast<std::size_t>(mapColumns_)}, low_.load(std::memory_order_relaxed),
                   high_.load(std::memory_order_relaxed), bins, rate);
}

void SpectrumWatch::Observe(std::int32_t rate, std::int32_t bins, std::int32_t position,
                            const float* frame) noexcept {
    // The pass is entered before any flag is read, so Stop's wait covers everything below it.
    const plugin::AudioPassGate::Pass pass(passes_);
    if (!windowOpen_.load(std::memory_order_seq_cst) || !started_.load(std::memory_order_seq_cst)) {
        return;
    }
    // Frames the contract does not allow (no rate, fewer than two bins, more than K-max) are
    // not looked at: the map and the noise table are only valid up to K-max.
    if (rate <= 0 || bins < 2 || bins > maxBins_ || columns_.load(std::memory_order_relaxed) < 2) {
        // Rejecting bins above maxBins_ keeps the map and noise table from being indexed past the
        // K they were sized for.
        return;
    }
    FollowStream(rate, bins);
    const std::span<const std::int32_t> map(map_, static_cast<std::size_t>(mapColumns_));
    const LevelScale scale = CurrentScale();
    const int decay = decay_.load(std::memory_order_relaxed);
    for (TraceId which : {TraceId::kFirst, TraceId::kSecond}) {
        const int chosen = selection(which);
        // (chosen + 1) / 2 turns a selection into a position: -1 and 0 give 0, 1 and 2 give 1, and
        // 3 and 4 give 2.
        if (position == (chosen + 1) / 2) {
            // With no selection, the trace is updated at position 0 from a null frame.
            UpdateTrace(MutableTrace(which).first(map.size()), map, chosen == -1 ? nullptr : frame, scale, decay);
        }
    }
    // The noise curve and the repaint come on the frame at the last position of the chain.
    if (position == positions_.nameCount()) {
        // Without a source (none chosen, or withdrawn by DenoClose) the curve empties.
        const NoiseSource::View source =
            selection(TraceId::kNoise) == -1 ? NoiseSource::View{} : noise_.Read();
        UpdateNoiseCurve(MutableTrace(TraceId::kNoise).first(map.size()), map, source.table,
                         source.reference, scale);
        RequestRepaint();
    }
}

} // namespace lumisett::analyzer
