#pragma once
// The encoder's gap record of a Layer III file: the "Xing" or "Info" frame at the start of the
// data, and the LAME tag that follows its fields. The tag records how many samples of silence
// the encoder put before the audio (its delay) and after it (the padding of the last frame),
// so that a player can give back exactly the samples that were encoded.
//
// Thread: the window thread, while a file is opened. Every byte read is distrusted.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace lumisett::host {

// Reads up to `size` bytes at `offset` into `dst`; returns how many it read (short at the end
// of the file, 0 or less on error).
using Layer3ReadAt = std::function<int64_t(int64_t offset, void* dst, int64_t size)>;

struct Layer3InfoTag {
    int64_t frameOffset = 0;  // where the tag's frame begins in the file
    int samplesPerFrame = 0;  // per channel: 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
    int64_t frames = 0;       // audio frames after the tag's own frame
    int encoderDelay = 0;     // per channel, before the first encoded sample
    int encoderPadding = 0;   // per channel, after the last encoded sample
};

// The tag in one frame that starts at `frame[0]`; `frame` may hold more bytes than the frame.
// Nothing unless the frame is a Layer III frame whose "Xing" or "Info" header counts the
// frames and is followed, inside the frame, by a LAME tag.
std::optional<Layer3InfoTag> ParseLayer3InfoTag(std::span<const std::uint8_t> frame);

// The tag of the first frame of the file, found where a decoder starts: after any ID3v2 tags,
// or at the "data" chunk of a RIFF/WAVE wrapper, at the first header that two more follow.
std::optional<Layer3InfoTag> FindLayer3InfoTag(const Layer3ReadAt& readAt);

// The decoder's own delay in samples per channel: the synthesis filter bank of a standard
// Layer III decoder puts its first output sample 528 + 1 samples late.
inline constexpr int kLayer3DecoderDelay = 529;

} // namespace lumisett::host
