#pragma once
// Writing Crescor (".cq") files. Per block and channel the encoder picks the difference order
// (2 or 3) and the residual width (1 .. 15 bits) that need the fewest bits, escaping residuals
// that do not fit. It never writes width 16, whose stored offset is irregular.

#include "formats/crescor_format.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lumisett::formats {

struct CrescorEncoderOptions {
    // Blocks hold up to this many pairs (1 .. 8192); shorter ones where that saves bytes, or
    // where a block would not fit the reader's block buffer (incompressible noise).
    int maxFramesPerBlock = kCrescorMaxFramesPerBlock;
};

// The audio a Crescor file can hold: its header states the decoded length, and the file's own,
// in 32 bits.
inline constexpr std::uint64_t kCrescorMaxBytes = 0xFFFFFFFF;

// Takes the encoder's blocks as they are made, whole and in file order; false (a write that
// failed) stops the encoder.
using CrescorSink = std::function<bool(std::span<const std::uint8_t> blocks)>;

// Encodes a Crescor file as its samples come, holding one block's worth of them whatever the
// length, and gives the same bytes as EncodeCrescor for the same samples. The header states the
// file's size and its largest block, so it is known only at the end: the caller leaves 40
// bytes for it in front of the blocks and fills them in then (or, for a target that cannot go
// back, encodes twice and writes the header first).
class CrescorStreamEncoder {
public:
    // Options out of range make every Add fail. Throws std::bad_alloc.
    CrescorStreamEncoder(std::uint32_t sampleRate, CrescorSink sink, const CrescorEncoderOptions& options = {});
    ~CrescorStreamEncoder();
    CrescorStreamEncoder(const CrescorStreamEncoder&) = delete;
    CrescorStreamEncoder& operator=(const CrescorStreamEncoder&) = delete;

    // Interleaved stereo samples (left, right), in pieces of any size: a pair may be split
    // between two calls. False, and nothing more is taken, when the sink failed, when the audio
    // or the file would pass the header's 32-bit sizes, or when the options are out of range.
    bool Add(std::span<const std::int16_t> interleavedStereo);

    // Encodes the samples still held and returns the header for everything added. Nothing
    // when an Add failed, the sample count is odd, or the sink failed now.
    std::optional<std::array<std::uint8_t, kCrescorHeaderSize>> Finish();

    // Bytes handed to the sink so far: the file's length, less the header.
    std::uint64_t blockBytes() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The complete file for interleaved stereo samples (left, right) at `sampleRate`. Nothing when
// the sample count is odd, the options are out of range, or the audio is too long for the
// header's 32-bit sizes.
std::optional<std::vector<std::uint8_t>> EncodeCrescor(
    std::span<const std::int16_t> interleavedStereo, std::uint32_t sampleRate,
    const CrescorEncoderOptions& options = {});

} // namespace lumisett::formats
