// libFuzzer target for the encoder's gap record of a Layer III file: the input is read once as
// one frame and once as a whole file, whose ID3v2 tags, RIFF chunks and frame headers steer the
// search. Besides crashes and sanitizer findings, a broken promise (a read outside the file, a
// tag outside it, fields beyond their 12 bits) aborts.

#include "host/source/layer3_info_tag.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using namespace lumisett::host;

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

void CheckTag(const Layer3InfoTag& tag) {
    Check(tag.samplesPerFrame == 576 || tag.samplesPerFrame == 1152);
    Check(tag.frames >= 0 && tag.frames <= 0xFFFFFFFFLL);
    Check(tag.encoderDelay >= 0 && tag.encoderDelay <= 4095);
    Check(tag.encoderPadding >= 0 && tag.encoderPadding <= 4095);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto tag = ParseLayer3InfoTag(std::span<const std::uint8_t>(data, size))) {
        CheckTag(*tag);
    }
    const auto held = static_cast<int64_t>(size);
    const Layer3ReadAt readAt = [&](int64_t offset, void* dst, int64_t wanted) -> int64_t {
        Check(wanted > 0 && wanted <= 1 << 20);
        // Offsets may lie past the end (a tag's size may say so); reads there find nothing.
        if (offset < 0 || offset >= held) {
            return 0;
        }
        const int64_t n = std::min(wanted, held - offset);
        std::memcpy(dst, data + offset, static_cast<std::size_t>(n));
        return n;
    };
    if (const auto tag = FindLayer3InfoTag(readAt)) {
        CheckTag(*tag);
        Check(tag->frameOffset >= 0 && tag->frameOffset < held);
    }
    return 0;
}
