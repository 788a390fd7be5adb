/*
 * Copies the eight settings between SettingsValues and the per-field atomics of Settings, with one
 * relaxed load or store per field, so neither side locks or allocates.
 */
#include "plugins/dehum/core/settings.h"

namespace lumisett::dehum {

SettingsValues Settings::Snapshot() const noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    return {.rumbleOn = rumbleOn_.load(relaxed),
            .rumbleHz = rumbleHz_.load(relaxed),
            .rumbleSlope = rumbleSlope_.load(relaxed),
            .phase = phase_.load(relaxed),
            .humOn = humOn_.load(relaxed),
            .mains = mains_.load(relaxed),
            .harmonics = harmonics_.load(relaxed),
            .widthHz = widthHz_.load(relaxed)};
}

void Settings::Store(const SettingsValues& values) noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    // Fields are stored one at a time with no ordering between them, so a Snapshot taken meanwhile
    // may see some new and some old values.
    rumbleOn_.store(values.rumbleOn, relaxed);
    rumbleHz_.store(values.rumbleHz, relaxed);
    rumbleSlope_.store(values.rumbleSlope, relaxed);
    phase_.store(values.phase, relaxed);
    humOn_.store(values.humOn, relaxed);
    mains_.store(values.mains, relaxed);
    harmonics_.store(values.harmonics, relaxed);
    widthHz_.store(values.widthHz, relaxed);
}

} // namespace lumisett::dehum
