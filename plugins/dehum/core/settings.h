#pragma once
// The hum and rumble filter's settings: the rumble high-pass (on, corner, slope, phase) and the
// hum remover (on, mains, harmonics, notch width).
//
// The editor and the render's keys write them on the window thread while DoEffect reads them in
// the audio context, so each value is an atomic of its own; a block takes one snapshot at its
// start. A snapshot may mix values of two consecutive edits, which only ever affects one block.

#include <atomic>
#include <cstdint>

namespace lumisett::dehum {

enum class Phase : std::int32_t { kLinear = 0, kMinimum = 1 };

// The ranges the controls and keys offer.
inline constexpr double kMinRumbleHz = 10.0;
inline constexpr double kMaxRumbleHz = 120.0;
inline constexpr std::int32_t kMinHarmonics = 1;
inline constexpr std::int32_t kMaxHarmonicCount = 20;
inline constexpr double kMinWidthHz = 0.02;
inline constexpr double kMaxWidthHz = 2.0;
// Mains: 0 finds 50 or 60 Hz in the signal.
inline constexpr std::int32_t kMainsAuto = 0;

struct SettingsValues {
    bool rumbleOn = true;
    double rumbleHz = 33.0;
    std::int32_t rumbleSlope = 96; // dB per octave, one of kSlopes (rumble_design.h)
    Phase phase = Phase::kLinear;
    bool humOn = true;
    std::int32_t mains = kMainsAuto; // 0, 50 or 60
    std::int32_t harmonics = 10;
    double widthHz = 0.05; // the notches' width: how fast the hum's level and shape may change

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

class Settings {
public:
    SettingsValues Snapshot() const noexcept;
    void Store(const SettingsValues& values) noexcept;

private:
    std::atomic<bool> rumbleOn_{true};
    std::atomic<double> rumbleHz_{33.0};
    std::atomic<std::int32_t> rumbleSlope_{96};
    std::atomic<Phase> phase_{Phase::kLinear};
    std::atomic<bool> humOn_{true};
    std::atomic<std::int32_t> mains_{kMainsAuto};
    std::atomic<std::int32_t> harmonics_{10};
    std::atomic<double> widthHz_{0.05};
};

} // namespace lumisett::dehum
