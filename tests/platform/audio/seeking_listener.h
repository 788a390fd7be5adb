#pragma once
// Drives an output device like the engine at a seek: a ring of M buffers refilled from inside
// BufferDone with the next block of the test sequence, except at one chosen completion, where
// it resets the device from inside BufferDone and refills the whole ring with blocks of a
// second sequence (Block(kSeekBlock + k)), which then goes on.

#include "tests/platform/audio/ring_listener.h"

namespace lumisett::platform {

inline constexpr int kSeekBlock = 100;

class SeekingListener final : public BufferDoneListener {
public:
    // Plays `total` blocks in all; the `seekAt`-th buffer to come back (from 1) triggers the seek.
    SeekingListener(int32_t pairs, int periods, int seekAt, int total)
        : pairs_(pairs), seekAt_(seekAt), total_(total), ring_(static_cast<std::size_t>(periods)) {}

    void Start(OutputDevice& device) {
        std::lock_guard lock(mutex_);
        device_ = &device;
        for (std::size_t k = 0; k < ring_.size(); ++k) {
            QueueNext();
        }
    }

    void BufferDone() override {
        std::lock_guard lock(mutex_);
        positions_.push_back(device_->PlayedPairs());
        ++done_;
        if (done_ == seekAt_) {
            device_->Reset(); // the rest of the ring is ours again
            next_ = kSeekBlock;
            for (std::size_t k = 0; k < ring_.size(); ++k) {
                QueueNext();
            }
        } else {
            QueueNext();
        }
        changed_.notify_all();
    }

    bool WaitForDone(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done_ >= count; });
    }
    int done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::vector<int64_t> positions() {
        std::lock_guard lock(mutex_);
        return positions_;
    }
    int refused() {
        std::lock_guard lock(mutex_);
        return refused_;
    }

    // What the listener hears when the seek drops exactly the buffers still queued at it.
    std::vector<int16_t> ExpectedHeard() const {
        std::vector<int16_t> heard = Blocks(seekAt_, pairs_);
        for (int k = 0; seekAt_ + k < total_; ++k) {
            const auto block = Block(kSeekBlock + k, pairs_);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        return heard;
    }

private:
    // Like the engine: the slots are refilled in ring order, which is the order they come back.
    void QueueNext() {
        if (queued_ - dropped() >= total_) {
            return;
        }
        const std::size_t slot = slot_;
        slot_ = (slot_ + 1) % ring_.size();
        ring_[slot] = Block(next_++, pairs_);
        ++queued_;
        if (!device_->Queue(ring_[slot].data())) {
            ++refused_;
        }
    }
    // Buffers queued before the seek that were dropped unplayed.
    int dropped() const { return done_ >= seekAt_ ? static_cast<int>(ring_.size()) - 1 : 0; }

    const int32_t pairs_;
    const int seekAt_;
    const int total_;
    std::mutex mutex_;
    std::condition_variable changed_;
    OutputDevice* device_ = nullptr;
    std::vector<std::vector<int16_t>> ring_;
    std::vector<int64_t> positions_;
    std::size_t slot_ = 0; // the next slot to refill
    int next_ = 0;
    int queued_ = 0;
    int done_ = 0;
    int refused_ = 0;
};

} // namespace lumisett::platform
