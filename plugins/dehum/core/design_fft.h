#pragma once
// A plain double-precision complex FFT for designing filters: the rumble filter's linear-phase
// kernel is drawn in the frequency domain and brought to the time domain with it. Iterative
// radix-2 with bit reversal and a table of twiddles; accuracy matters more than speed here.
//
// Threads: Setup allocates (window thread); Transform allocates nothing and takes no lock, so a
// kernel can be designed in the audio context at a bounded cost.

#include <complex>
#include <vector>

namespace lumisett::dehum {

class DesignFft {
public:
    // Tables for `size` points, a power of two (at least 2). False for any other size.
    bool Setup(std::size_t size);
    std::size_t size() const { return size_; }

    // In place, unnormalised: X(k) = sum over t of x[t]·e^(∓2πi·k·t/N), minus sign forward.
    // `data` holds size() values.
    void Transform(std::complex<double>* data, bool inverse) const noexcept;

private:
    std::size_t size_ = 0;
    std::vector<std::complex<double>> twiddles_; // e^(−2πi·k/N), k < N/2
};

} // namespace lumisett::dehum
