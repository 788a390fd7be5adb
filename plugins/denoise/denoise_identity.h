#pragma once
// The names, files and record layout that make the de-noiser itself.

#include "plugin_common/runtime/plugin_runtime.h"

#include <cstdint>

namespace lumisett::denoise {

// denoise.par: magic, profile kind, 8 bytes kept as read, threshold factor T and reduction
// weight R as floats, the editor rectangle.
inline constexpr std::size_t kRecordSize = 40;
inline constexpr std::uint32_t kRecordMagic = 0x06031943;
inline constexpr std::size_t kKindOffset = 4;
inline constexpr std::size_t kThresholdOffset = 16;
inline constexpr std::size_t kReductionOffset = 20;
inline constexpr std::size_t kRectangleOffset = 24;

// Defaults for a missing or invalid file, inside what the sliders produce and chosen with the
// quality benchmark for a user who only loads the plug-in: with the white profile, a
// threshold of 30 dB (T = 1/31.62) and full reduction (R = 1, the square law) take hiss
// around -40 dBFS down by about 10 dB. A learned fingerprint wants a lower threshold (about
// 14 dB): it sits at the noise itself, where the presets sit well below typical hiss.
inline constexpr float kDefaultThreshold = 0.031622777f;
inline constexpr float kDefaultReduction = 1.0f;

void ApplyDefaults(plugin::ParameterRecord& record);

inline const plugin::PluginIdentity kIdentity{
    // The analyzer finds the de-noiser by its exact name.
    .descriptor = {.name = "Ve-Vidare", .status = "spectral noise reduction by noise profile",
                   .kind = KIND_SPECTRAL, .spectral = 1},
    .parameters = {.fileName = "denoise.par",
                   .size = kRecordSize,
                   .magic = kRecordMagic,
                   .rectangleOffset = kRectangleOffset},
    .applyDefaults = &ApplyDefaults,
    .helpFile = "denoise.hlp",
    .product = "Ve-Vidare 2.1",
    .editorTitle = " Ve-Vidare 2.1",
    .aboutMenuItem = "About Denoiser...",
    .aboutBlurb = "Spectral noise reduction with white, pink\n"
                  "and fingerprinted noise profiles.",
};

} // namespace lumisett::denoise
