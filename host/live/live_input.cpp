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
    scratch_.assign(2 * static_cast<std::size_t>(blockPairs + MostPairsPerBlock(blockPairs)), 0);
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
    if (device_ == nullptr || pairs <= 0 ||
        scratch_.size() < 2 * static_cast<std::size_t>(pairs + MostPairsPerBlock(pairs)) ||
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

// The largest correction of one block: a pair per 1024, so that cards up to about 0.1 % apart
// are held together at every period size.
int32_t LiveInput::MostPairsPerBlock(int32_t pairs) {
    return std::max(1, pairs / 1024);
}

// `got` pairs of the input spread over the block's `pairs`: each pair of the block is the
// input's nearest pair, so the pairs dropped or repeated lie evenly apart, one at a time, and
// never at the block's edges.
void LiveInput::SpreadOver(const int16_t* input, int32_t got, int16_t* block, int32_t pairs) {
    if (got == pairs) {
        std::memcpy(block, input, 4 * static_cast<std::size_t>(pairs));
        return;
    }
    for (int32_t i = 0; i < pairs; ++i) {
        const int64_t from = (static_cast<int64_t>(i) * got + got / 2) / pairs;
        block[2 * i] = input[2 * from];
        block[2 * i + 1] = input[2 * from + 1];
    }
}

void LiveInput::TakeFromDevice(int16_t* block, int32_t pairs, int32_t waiting) {
    if (correction_ > 0 && waiting < pairs + correction_) {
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
        const int32_t kept = std::min(got, pairs);
        std::memcpy(block, scratch_.data(), 4 * static_cast<std::size_t>(kept));
        Silence(block + 2 * kept, pairs - kept);
        if (device_->Available() == platform::kInputEnded) {
            Stop(LiveInputState::Ended);
        } else {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            state_.store(LiveInputState::Gathering, std::memory_order_relaxed);
        }
        correction_ = 0;
        return;
    }
    SpreadOver(scratch_.data(), got, block, pairs);
    if (correction_ != 0) {
        (correction_ > 0 ? dropped_ : repeated_).fetch_add(std::abs(correction_), std::memory_order_relaxed);
        averageLevel_ -= correction_; // what is left waiting moved by the correction at once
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
    const double hardBand = devicePeriod_ / 2.0;
    const bool spaced = pairsSinceCorrection_ >= static_cast<int64_t>(kCorrectionSpacingSeconds * sampleRate_);
    const int sign = drift > 0 ? 1 : -1;
    if (std::abs(drift) > hardBand) {
        correction_ = sign * MostPairsPerBlock(pairs);
    } else if (std::abs(drift) > softBand && spaced) {
        correction_ = sign;
    }
}

} // namespace lumisett::host
