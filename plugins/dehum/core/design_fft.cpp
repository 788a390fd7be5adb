/*
 * Builds the twiddle table once per size, then transforms in place: a bit-reversal reordering
 * followed by butterfly passes of doubling length, all reading the one N/2-entry table.
 */
#include "plugins/dehum/core/design_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace lumisett::dehum {

bool DesignFft::Setup(std::size_t size) {
    if (size < 2 || (size & (size - 1)) != 0) return false;
    size_ = size;
    twiddles_.resize(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
        twiddles_[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size));
    }
    return true;
}

void DesignFft::Transform(std::complex<double>* data, bool inverse) const noexcept {
    const std::size_t n = size_;
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // Counts j up in reversed bit order, so j is i with its bits reversed; swapping only when
        // i < j moves each pair once.
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        // The stride picks e^(−2πi·k/length) from the N-point table: for n 8 and length 4, k 1
        // reads entry 2.
        const std::size_t stride = n / length;
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> w = inverse ? std::conj(twiddles_[k * stride]) : twiddles_[k * stride];
                const std::complex<double> odd = data[start + k + half] * w;
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

} // namespace lumisett::dehum
