/*
 * Holds a lent noise table and its reference pointer as atomics shared between the window and
 * audio threads. Bind publishes both, Forget withdraws them and waits out any audio pass, and Read
 * gives the audio thread the table together with the reference's current value.
 */
#include "plugins/analyzer/core/noise_source.h"

#include <cstdint>
#include <cstring>

namespace lumisett::analyzer {
namespace {

// The lending plug-in may change the reference while we read it (the de-noiser's threshold
// slider); it does so atomically, and so do we.
double ReadReference(const double* reference) {
    // atomic_ref requires its alignment, so a misaligned reference is read with a plain byte copy
    // instead.
    if (reinterpret_cast<std::uintptr_t>(reference) % std::atomic_ref<double>::required_alignment != 0) {
        double value = 0;
        std::memcpy(&value, reference, sizeof value);
        return value;
    }
    return std::atomic_ref<double>(*const_cast<double*>(reference)).load(std::memory_order_relaxed);
}

} // namespace

void NoiseSource::Bind(const float* table, const double* reference) noexcept {
    Forget();
    if (table == nullptr || reference == nullptr) {
        return;
    }
    // The reference is stored before the table, and the table uses release, so a reader that sees
    // the table also sees its reference.
    reference_.store(reference, std::memory_order_relaxed);
    table_.store(table, std::memory_order_release);
}

void NoiseSource::Forget() noexcept {
    // Once the table is null, any pass that starts later returns early; the wait then covers the
    // pass already running.
    table_.store(nullptr, std::memory_order_seq_cst);
    passes_.WaitUntilNoPass();
    // The reference is cleared only after no pass can still read it.
    reference_.store(nullptr, std::memory_order_relaxed);
}

NoiseSource::View NoiseSource::Read() const noexcept {
    const float* table = table_.load(std::memory_order_seq_cst);
    if (table == nullptr) {
        return {};
    }
    // The reference is checked separately because Forget clears it on its own store.
    const double* reference = reference_.load(std::memory_order_relaxed);
    if (reference == nullptr) {
        return {};
    }
    return {table, ReadReference(reference)};
}

} // namespace lumisett::analyzer
