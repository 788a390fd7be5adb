#pragma once
// The names, files and record layout that make the de-noiser itself.

#include "plugin_common/runtime/plugin_runtime.h"

#include <cstdint>

namespace lumisett::denoise {

// denoise.par: magic, profile kind (white or pink only), 8 bytes of choices, threshold factor
// T and reduction weight R as floats, the editor rectangle.
inline constexpr std::size_t kRecordSize = 40;
inline constexpr std::uint32_t kRecordMagic = 0x06031943;
inline constexpr std::size_t kKindOffset = 4;
// The 8 bytes at offset 8 were spare in older versions, which write back whatever they read
// there. Ours, when they begin with kChoicesTag (the letters "LMAD"): the method (0 classic,
// 1 adaptive) at offset 12, 1 at offset 13 when the auto profile is chosen (the kind at
// offset 4 is then white, for older readers), and 1 at offset 14 when T was saved on the
// adaptive threshold's present scale (AdaptiveThresholdFactor; an earlier one moved the noise a
// whole dB per dB of threshold); offset 15 is kept. Without the tag the record means classic
// and not auto, and the 8 bytes are written back as read until the record has to say
// adaptive or auto.
inline constexpr std::size_t kChoicesOffset = 8;
inline constexpr std::uint32_t kChoicesTag = 0x44414D4Cu; // 'L' 'M' 'A' 'D', little-endian
inline constexpr std::size_t kMethodOffset = 12;
inline constexpr std::size_t kAutoOffset = 13;
inline constexpr std::size_t kThresholdScaleOffset = 14;
inline constexpr std::uint8_t kQuarterDecibelScale = 1;
inline constexpr std::size_t kChoicesSpareOffset = 15; // zero when we write the tag
inline constexpr std::size_t kThresholdOffset = 16;
inline constexpr std::size_t kReductionOffset = 20;
inline constexpr std::size_t kRectangleOffset = 24;

// Defaults for a missing or invalid file, inside what the sliders produce and chosen with the
// quality benchmark for a user who only loads the plug-in: with the white profile, a
// threshold of 30 dB (T = 1/31.62) and full reduction (R = 1, the square law) take hiss
// around -40 dBFS down by about 10 dB. Until the user moves the slider, T follows the default
// of each method and profile chosen (DefaultThresholdDecibels): a learned fingerprint wants
// about 10 dB in the classic method.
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
