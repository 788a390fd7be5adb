#pragma once
// Autoregressive (linear-prediction) modelling of one channel, for the model method: fitting a
// short-term model of the music, its forward and backward prediction errors, and the
// least-squares interpolation of missing samples with that model.
//
// The detection follows Vaseghi and Rayner (a click is where the music's own short-term
// prediction fails) as described in Godsill and Rayner, "Digital Audio Restoration" (1998);
// the interpolation is the least-squares AR interpolator of Janssen, Veldhuis and Vries,
// "Adaptive interpolation of discrete-time signals that can be modeled as autoregressive
// processes" (IEEE Trans. ASSP, 1986).
//
// Everything here runs in the audio context: no allocation, the caller's buffers only.

#include <cstdint>

namespace lumisett::declicker {

// Model order: enough for the partials of music at 44.1 or 48 kHz to be predicted well, short
// enough that a click's trace in the prediction error stays a few samples long.
inline constexpr std::int32_t kModelOrder = 48;

// x[t] ~ sum over k = 1 .. order of a[k-1] * x[t-k], fitted to `frame` by the autocorrelation
// method (Hann-weighted, so the model is stable) and the Levinson-Durbin recursion. `weighted`
// holds `length` entries of scratch. A frame without signal gives all-zero coefficients and
// false.
bool FitModel(const double* frame, std::int32_t length, const double* hann, double* weighted,
              double* a) noexcept;

// The Hann weights FitModel uses for frames of `length` samples.
void MakeHann(double* hann, std::int32_t length) noexcept;

// Prediction errors for t in [from, to): forward, from the `kModelOrder` samples before t, and
// backward, from those after it (a stationary model predicts both ways with the same
// coefficients). The caller keeps kModelOrder samples of x on either side of the range.
void PredictionErrors(const double* x, std::int32_t from, std::int32_t to, const double* a,
                      double* forward, double* backward) noexcept;

// Working space of Interpolate for up to `capacity` missing samples.
struct InterpolationScratch {
    double* matrix = nullptr;   // capacity * capacity
    double* rhs = nullptr;      // capacity
    double* kept = nullptr;     // capacity: the samples as they were, for a failed solve
    double* residual = nullptr; // capacity + kModelOrder (the span the errors cover)
    std::int32_t capacity = 0;
};

// Replaces x at the `count` sorted positions `missing` by the values that minimise the model's
// summed squared prediction error over the span they influence. x needs kModelOrder known
// samples before the first and after the last missing one. False, and nothing changed, when
// the missing samples span more than the scratch's capacity or the system cannot be solved.
bool Interpolate(double* x, const std::int32_t* missing, std::int32_t count, const double* a,
                 const InterpolationScratch& scratch) noexcept;

} // namespace lumisett::declicker
