/*
 * Records silence for live mode: Open sizes a ring of periodPairs times periods pairs and starts
 * the pacer, Available reports that whole ring when unpaced or what the clock says has arrived,
 * and Read zero-fills that many pairs and tells the pacer they were taken.
 */
#include "platform/audio/null_input_device.h"

#include <algorithm>
#include <cstring>

namespace lumisett::platform {

NullInputDevice::NullInputDevice(InputPacing pacing, Clock& clock) : pacing_(pacing), clock_(clock) {}

bool NullInputDevice::SupportsRate(int32_t sampleRate) {
    return sampleRate >= kLowestNullRate && sampleRate <= kHighestNullRate;
}

bool NullInputDevice::Open(const InputStreamConfig& config) {
    if (!SupportsRate(config.sampleRate) || config.periodPairs <= 0 || config.periods <= 0) {
        return false;
    }
    capacity_ = config.periodPairs * config.periods;
    pacer_.Start(clock_.NowMicroseconds(), config.sampleRate, capacity_);
    open_ = true;
    return true;
}

int32_t NullInputDevice::Available() {
    if (!open_) {
        // Before Open or after Close, the device reports itself failed.
        return kInputFailed;
    }
    return pacing_ == InputPacing::Unpaced ? capacity_ : pacer_.Waiting(clock_.NowMicroseconds());
}

int32_t NullInputDevice::Read(int16_t* samples, int32_t pairs) {
    const int32_t waiting = Available();
    if (waiting < 0) {
        return waiting;
    }
    // A negative request reads nothing; each pair is two 16-bit samples, so four bytes are zeroed
    // per pair.
    const int32_t taken = std::clamp(pairs, 0, waiting);
    std::memset(samples, 0, 4 * static_cast<std::size_t>(taken));
    pacer_.Take(taken);
    return taken;
}

} // namespace lumisett::platform
