#pragma once
// The editor's two slider scales as plain arithmetic, so that they are tested without windows
// and the headless keys speak the editor's units. Positions run 0 .. 100 with 0 at the top.

#include "plugins/denoise/core/spectral_rules.h"

#include <cstdint>
#include <string>

namespace lumisett::denoise {

// Threshold: b := 10^((100 − p)·0.025) − 0.9, T := 1/b, shown as 20·log10(b) dB.
double ThresholdDivisor(int position);
double ThresholdFromDecibels(double decibels); // T for the shown value
double DecibelsOfThreshold(double t);          // the shown value for T
int ThresholdPosition(double t);               // where reopening puts the slider
// T shows `decibels`, up to what single precision and the slider's arithmetic leave between a
// value and itself (a few millionths of a dB).
bool IsThresholdAt(double t, double decibels);

// Reduction: R := (100 − q)·0.01, shown as the percentage.
float ReductionOf(int position);
int ReductionPosition(float r);

// "%4.2f" of a value.
std::string ValueText(double value);

inline constexpr double kMinThresholdDecibels = -20.0;
inline constexpr double kMaxThresholdDecibels = 49.98;

// The threshold (in the shown dB) each method starts with for each profile, chosen with the
// quality benchmark on music under hiss. The adaptive method assumes the measured noise at
// 30 dB, and its presets hiss around -40 dBFS there. The classic gate with the white or pink
// preset wants 30 dB for such hiss too, but a fingerprint or the auto profile measures the
// noise itself, and the gate is best about 10 dB above it (at 30 dB it takes music with the
// noise: 6 to 11 dB worse than the input).
double DefaultThresholdDecibels(std::int32_t method, std::int32_t kind);

} // namespace lumisett::denoise
