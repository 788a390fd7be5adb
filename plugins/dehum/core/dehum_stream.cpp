#include "plugins/dehum/core/dehum_stream.h"

#include <algorithm>
#include <cmath>

namespace lumisett::dehum {

DehumStream::DehumStream(const Settings& settings) : settings_(settings) {}

DehumStream::~DehumStream() {
    Close();
}

bool DehumStream::Open(std::int32_t blockPairs) {
    Close(); // a second Open without Close must not leak the first buffers
    if (blockPairs <= 0 || blockPairs > kMaxBlockPairs) return false;
    work_.assign(2 * static_cast<std::size_t>(blockPairs), 0.0f);
    if (!hum_.Open() || !rumble_.Open()) {
        Close();
        return false;
    }
    capacity_ = blockPairs;
    return true;
}

void DehumStream::Close() {
    rumble_.Close();
    hum_.Close();
    work_.clear();
    work_.shrink_to_fit();
    capacity_ = 0;
}

void DehumStream::Process(std::int32_t rate, std::int32_t mask, std::int32_t pairs, std::int16_t* block) noexcept {
    if (capacity_ == 0 || block == nullptr || pairs <= 0 || pairs > capacity_ || rate <= 0) return;
    const SettingsValues s = settings_.Snapshot();
    const std::size_t samples = 2 * static_cast<std::size_t>(pairs);
    for (std::size_t i = 0; i < samples; ++i) work_[i] = block[i];

    // The hum first: it learns from the sound as it came, where a steep high-pass would ring
    // ahead of every sudden start and teach it that ringing.
    const int channels = mask & 3;
    const HumChoices hum{.on = s.humOn, .mains = s.mains, .harmonics = s.harmonics, .widthHz = s.widthHz};
    hum_.Process(rate, hum, channels, work_.data(), pairs);
    const RumbleChoices rumble{.on = s.rumbleOn, .cornerHz = s.rumbleHz, .slope = s.rumbleSlope, .phase = s.phase};
    rumble_.Process(rate, rumble, channels, work_.data(), pairs);

    for (std::size_t i = 0; i < samples; ++i) {
        block[i] = static_cast<std::int16_t>(std::lrint(std::clamp(work_[i], -32768.0f, 32767.0f)));
    }
}

} // namespace lumisett::dehum
