#include "host/live/live_input.h"

#include "host/source/audio_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumisett::host {

void LiveInput::SetDevice(platform::InputDevice* device, int32_t sampleRate, int32_t devicePeriodPairs) {
    device_ = device;
    sampleRate_ = sampleRate;
    devicePeriod_ = std::max(devicePeriodPairs, 1);
}

void LiveInput::Start(int32_t blockPairs) {
    scratch_.assign(2 * (static_cast<std::size_t>(blockPairs) + 1), 0);
    correction_ = 0;
    pairsSinceCorrection_ = 0;
    settleBlocks_ = 0;
    referenceSum_ = 0;
    referenceCount_ = 0;
    reference_ = averageLevel_ = 0;
    state_ = LiveInputState::Gathering;
    dropped_ = repeated_ = underruns_ = captured_ = 0;
}

void LiveInput::Close() {
    if (device_ != nullptr) {
        device_->Close();
    }
    scratch_ = {};
}

void LiveInput::Silence(int16_t* block, int32_t pairs) {
    std::fill_n(block, 2 * static_cast<std::size_t>(std::max(pairs, 0)), int16_t{0});
}

void LiveInput::Stop(LiveInputState state) {
    state_.store(state, std::memory_order_relaxed);
}

void LiveInput::ReadBlock(int16_t* block, int32_t pairs, int channelMode) {
    const LiveInputState state = state_.load(std::memory_order_relaxed);
    if (device_ == nullptr || pairs <= 0 || scratch_.size() < 2 * (static_cast<std::size_t>(pairs) + 1) ||
        state == LiveInputState::Ended || state == LiveInputState::Failed) {
        Silence(block, pairs);
        return;
    }
    const int32_t waiting = device_->Available();
    if (waiting < 0) {
        Stop(waiting == platform::kInputEnded ? LiveInputState::Ended : LiveInputState::Failed);
        Silence(block, pairs);
        return;
    }
    if (state == LiveInputState::Gathering) {
        // One period of the input's own beyond this block, before anything is taken.
        if (waiting < pairs + devicePeriod_) {
            Silence(block, pairs);
            return;
        }
        state_.store(LiveInputState::Running, std::memory_order_relaxed);
        settleBlocks_ = std::max(1, static_cast<int>(std::lround(kAveragingSeconds * sampleRate_ / pairs)));
    }
    TakeFromDevice(block, pairs, waiting);
    AudioSource::ApplyChannelMode(block, pairs, channelMode);
}

int32_t LiveInput::PairsToTake(int32_t pairs) const {
    return pairs + correction_;
}

void LiveInput::TakeFromDevice(int16_t* block, int32_t pairs, int32_t waiting) {
    if (correction_ > 0 && waiting <= pairs) {
        correction_ = 0; // nothing to spare for a drop this time
    }
    const int32_t wanted = PairsToTake(pairs);
    const int32_t got = device_->Read(scratch_.data(), std::min(wanted, waiting));
    if (got < 0) {
        Stop(got == platform::kInputEnded ? LiveInputState::Ended : LiveInputState::Failed);
        Silence(block, pairs);
        return;
    }
    captured_.fetch_add(got, std::memory_order_relaxed);
    rawRecorder_.Use([&](RecordingWriter& writer) { writer.PushRaw(scratch_.data(), got); });

    if (got < wanted) {
        // Short: the end of a finite input, or an input that fell behind the output.
        std::memcpy(block, scratch_.data(), 4 * static_cast<std::size_t>(std::min(got, pairs)));
        Silence(block + 2 * std::min(got, pairs), pairs - std::min(got, pairs));
        if (device_->Available() == platform::kInputEnded) {
            Stop(LiveInputState::Ended);
        } else {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            state_.store(LiveInputState::Gathering, std::memory_order_relaxed);
        }
        correction_ = 0;
        return;
    }
    if (correction_ > 0) {
        // Dropped: the block is the first `pairs` of what came; the last pair goes.
        std::memcpy(block, scratch_.data(), 4 * static_cast<std::size_t>(pairs));
        dropped_.fetch_add(1, std::memory_order_relaxed);
    } else if (correction_ < 0) {
        // Repeated: the last pair that came is heard twice.
        std::memcpy(block, scratch_.data(), 4 * static_cast<std::size_t>(got));
        std::memcpy(block + 2 * got, scratch_.data() + 2 * (got - 1), 4);
        repeated_.fetch_add(1, std::memory_order_relaxed);
    } else {
        std::memcpy(block, scratch_.data(), 4 * static_cast<std::size_t>(pairs));
    }
    if (correction_ != 0) {
        averageLevel_ -= correction_; // what is left waiting moved by the pair at once
        pairsSinceCorrection_ = 0;
        correction_ = 0;
    }
    FollowLevel(waiting - got, pairs);
}

// Measures where the level settles in the first second, then follows its average and decides
// the next block's correction.
void LiveInput::FollowLevel(int32_t level, int32_t pairs) {
    pairsSinceCorrection_ += pairs;
    if (settleBlocks_ > 0) {
        referenceSum_ += level;
        ++referenceCount_;
        if (--settleBlocks_ == 0) {
            reference_ = averageLevel_ = referenceSum_ / referenceCount_;
        }
        return;
    }
    const double weight = std::min(1.0, static_cast<double>(pairs) / (kAveragingSeconds * sampleRate_));
    averageLevel_ += weight * (level - averageLevel_);
    const double drift = averageLevel_ - reference_;
    const double softBand = std::max(8.0, devicePeriod_ / 4.0);
    const double hardBand = devicePeriod_;
    const bool spaced = pairsSinceCorrection_ >= static_cast<int64_t>(kCorrectionSpacingSeconds * sampleRate_);
    if (std::abs(drift) > hardBand || (std::abs(drift) > softBand && spaced)) {
        correction_ = drift > 0 ? 1 : -1;
    }
}

} // namespace lumisett::host
