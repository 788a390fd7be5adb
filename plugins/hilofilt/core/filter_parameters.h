#pragma once
// The filter's four parameters, their defaults, the "Flat" setting and the ranges the editor
// (and the headless keys) keep them in; a parameter file is held to the same ranges.

#include <optional>
#include <string>
#include <string_view>

namespace lumisett::hilofilt {

struct FilterParameters {
    float highPassHz = 30.0f;     // f_hp
    float highPassSlope = 12.0f;  // s_hp, dB per octave
    float lowPassHz = 13000.0f;   // f_lp
    float lowPassSlope = 12.0f;   // s_lp, dB per octave
    friend bool operator==(const FilterParameters&, const FilterParameters&) = default;
};

// A missing or invalid parameter file starts here.
inline constexpr FilterParameters kDefaultParameters{};
// "Flat": both corners at the ends of their ranges, both slopes 0, so every gain is 1.
inline constexpr FilterParameters kFlatParameters{20.0f, 0.0f, 20000.0f, 0.0f};

struct ParameterRange {
    float low;
    float high;
    bool Contains(double value) const { return value >= low && value <= high; }
    float Limit(double value) const;
};

inline constexpr ParameterRange kHighPassRange{20.0f, 180.0f};
inline constexpr ParameterRange kLowPassRange{2000.0f, 20000.0f};
inline constexpr ParameterRange kSlopeRange{0.0f, 24.0f};

// The headless keys: "hp_freq", "hp_slope", "lp_freq", "lp_slope" in Hz and dB/oct within the
// editor's ranges, and "flat" = "1". The parameters after the change, or nothing for an
// unknown key or a value that is refused; for a refused value `why` (when given) says why
// ("is outside 20..180"), for an unknown key it is left empty.
std::optional<FilterParameters> WithSetting(FilterParameters parameters, std::string_view key,
                                            std::string_view value, std::string* why = nullptr);

} // namespace lumisett::hilofilt
