#include "plugins/declicker/core/ar_model.h"

#include <algorithm>
#include <cmath>

// The two loops that cost most are built twice on x86-64, for AVX2 and for any processor, and
// the loader picks the one the machine runs: twice the vector width, the same results (every
// sum keeps its order).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

namespace lumisett::declicker {
namespace {

constexpr std::int32_t p = kModelOrder;

// The prediction-error filter's coefficients: b[0] = 1, b[k] = -a[k-1].
void ErrorFilter(const double* a, double* b) noexcept {
    b[0] = 1.0;
    for (std::int32_t k = 1; k <= p; ++k) {
        b[k] = -a[k - 1];
    }
}

// In-place Cholesky factorisation and solution of the symmetric positive-definite system
// m y = rhs (m: count x count, row-major; rhs becomes y). False when a pivot is not positive.
bool SolvePositiveDefinite(double* m, double* rhs, std::int32_t count) noexcept {
    for (std::int32_t j = 0; j < count; ++j) {
        double* row_j = m + static_cast<std::ptrdiff_t>(j) * count;
        double pivot = row_j[j];
        for (std::int32_t k = 0; k < j; ++k) {
            pivot -= row_j[k] * row_j[k];
        }
        if (!(pivot > 0.0)) {
            return false;
        }
        const double root = std::sqrt(pivot);
        row_j[j] = root;
        for (std::int32_t i = j + 1; i < count; ++i) {
            double* row_i = m + static_cast<std::ptrdiff_t>(i) * count;
            double value = row_i[j];
            for (std::int32_t k = 0; k < j; ++k) {
                value -= row_i[k] * row_j[k];
            }
            row_i[j] = value / root;
        }
    }
    for (std::int32_t i = 0; i < count; ++i) { // L z = rhs
        const double* row = m + static_cast<std::ptrdiff_t>(i) * count;
        double value = rhs[i];
        for (std::int32_t k = 0; k < i; ++k) {
            value -= row[k] * rhs[k];
        }
        rhs[i] = value / row[i];
    }
    for (std::int32_t i = count - 1; i >= 0; --i) { // L^T y = z
        double value = rhs[i];
        for (std::int32_t k = i + 1; k < count; ++k) {
            value -= m[static_cast<std::ptrdiff_t>(k) * count + i] * rhs[k];
        }
        rhs[i] = value / m[static_cast<std::ptrdiff_t>(i) * count + i];
    }
    return true;
}

} // namespace

void MakeHann(double* hann, std::int32_t length) noexcept {
    const double step = 6.283185307179586 / length;
    for (std::int32_t i = 0; i < length; ++i) {
        hann[i] = 0.5 - 0.5 * std::cos(step * (i + 0.5));
    }
}

WIDE_VECTORS bool FitModel(const double* frame, std::int32_t length, const double* hann,
                           double* weighted, double* a) noexcept {
    std::fill(a, a + p, 0.0);
    for (std::int32_t i = 0; i < length; ++i) {
        weighted[i] = frame[i] * hann[i];
    }
    // Lag by lag in the inner loop, so that the sums vectorise without reordering any of them.
    double r[p + 1] = {};
    for (std::int32_t i = 0; i < length; ++i) {
        const double w = weighted[i];
        const std::int32_t lags = std::min(i, p);
        for (std::int32_t lag = 0; lag <= lags; ++lag) {
            r[lag] += w * weighted[i - lag];
        }
    }
    // Below about a tenth of an LSB of rms there is nothing to model. The slight lift of r[0]
    // (a noise floor 50 dB down) keeps the recursion well conditioned on pure tones.
    if (!(r[0] > 0.01 * length)) {
        return false;
    }
    r[0] *= 1.0 + 1e-5;

    double error = r[0];
    double previous[p];
    for (std::int32_t i = 1; i <= p; ++i) {
        double acc = r[i];
        for (std::int32_t j = 1; j < i; ++j) {
            acc -= a[j - 1] * r[i - j];
        }
        const double k = acc / error;
        std::copy(a, a + i - 1, previous);
        a[i - 1] = k;
        for (std::int32_t j = 1; j < i; ++j) {
            a[j - 1] = previous[j - 1] - k * previous[i - j - 1];
        }
        error *= 1.0 - k * k;
        if (!(error > 0.0)) {
            std::fill(a, a + p, 0.0);
            return false;
        }
    }
    return true;
}

WIDE_VECTORS void PredictionErrors(const double* x, std::int32_t from, std::int32_t to,
                                   const double* a, double* forward, double* backward) noexcept {
    // One coefficient at a time over the whole range: each pass is a plain multiply-subtract
    // over contiguous samples, which vectorises.
    std::copy(x + from, x + to, forward + from);
    std::copy(x + from, x + to, backward + from);
    for (std::int32_t k = 1; k <= p; ++k) {
        const double c = a[k - 1];
        for (std::int32_t t = from; t < to; ++t) {
            forward[t] -= c * x[t - k];
            backward[t] -= c * x[t + k];
        }
    }
}

bool Interpolate(double* x, const std::int32_t* missing, std::int32_t count, const double* a,
                 const InterpolationScratch& scratch) noexcept {
    if (count <= 0) {
        return true;
    }
    const std::int32_t first = missing[0];
    const std::int32_t span = missing[count - 1] - first + 1;
    if (count > scratch.capacity || span > scratch.capacity) {
        return false;
    }
    double b[p + 1];
    ErrorFilter(a, b);
    double c[p + 1]; // autocorrelation of the error filter
    for (std::int32_t d = 0; d <= p; ++d) {
        double sum = 0.0;
        for (std::int32_t k = 0; k + d <= p; ++k) {
            sum += b[k] * b[k + d];
        }
        c[d] = sum;
    }

    // The prediction error with the missing samples taken as zero, over every t they reach.
    for (std::int32_t i = 0; i < count; ++i) {
        scratch.kept[i] = x[missing[i]];
        x[missing[i]] = 0.0;
    }
    double* e0 = scratch.residual;
    for (std::int32_t t = 0; t < span + p; ++t) {
        const double* at = x + first + t;
        double value = 0.0;
        for (std::int32_t k = 0; k <= p; ++k) {
            value += b[k] * at[-k];
        }
        e0[t] = value;
    }

    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t u = missing[i] - first;
        double sum = 0.0;
        for (std::int32_t k = 0; k <= p; ++k) {
            sum += b[k] * e0[u + k];
        }
        scratch.rhs[i] = -sum;
        double* row = scratch.matrix + static_cast<std::ptrdiff_t>(i) * count;
        for (std::int32_t j = 0; j <= i; ++j) {
            const std::int32_t d = missing[i] - missing[j];
            row[j] = d <= p ? c[d] : 0.0;
        }
        row[i] *= 1.0 + 1e-9;
    }
    const bool solved = SolvePositiveDefinite(scratch.matrix, scratch.rhs, count);
    const double* values = solved ? scratch.rhs : scratch.kept;
    for (std::int32_t i = 0; i < count; ++i) {
        x[missing[i]] = values[i];
    }
    return solved;
}

} // namespace lumisett::declicker
