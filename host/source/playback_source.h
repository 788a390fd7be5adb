#pragma once
// What the audio engine plays from: the chain's source, with the few things the engine asks of
// it at start, at stop and at a seek. A file (AudioSource) and the live input (LiveInput) are
// the two.

#include "host/chain/processing_chain.h"

#include <atomic>
#include <cstdint>

namespace lumisett::host {

class PlaybackSource : public BlockSource {
public:
    // Playback start, before the first block: the source sizes what it needs for blocks of
    // `blockPairs`.
    virtual void Start(int32_t blockPairs) = 0;
    // Playback stop, once no block is read any more.
    virtual void Close() = 0;
    // The device's count of queued pairs (a file's end is placed by it); null to forget it.
    virtual void SetDevicePairsWritten(const std::atomic<int64_t>* /*pairsWritten*/) {}
    // A seek carried out in the audio context; a source that cannot move ignores both.
    virtual void RequestRewind() {}
    virtual void RequestSeek(int64_t /*bytePosition*/) {}
};

} // namespace lumisett::host
