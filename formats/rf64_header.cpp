/*
 * Builds 16-bit PCM WAV headers: WavHeaderKindFor picks canonical or RF64 by data size, and
 * WavHeader emits the bytes. WideHeader builds both wide layouts by moving the canonical header's
 * fmt chunk and data chunk head behind a 36-byte JUNK or ds64 chunk. For RF64 the 32-bit sizes
 * hold kWavUnknownSize and ds64 holds the 64-bit values.
 */
#include "formats/rf64_header.h"

#include "formats/byte_record.h"
#include "formats/wav_file.h"

#include <cstring>

namespace lumisett::formats {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::uint32_t kDs64BodySize = 28; // RIFF size, data size, frame count, table length
constexpr std::size_t kRiffHeadSize = 12;        // "RIFF" or "RF64", the size, "WAVE"
// Where the canonical header's chunks (fmt, then data's head) begin in the wide layouts.
constexpr std::size_t kWideFmtOffset = kRiffHeadSize + kChunkHeaderSize + kDs64BodySize;
// 12 + 8 + 28 puts fmt at 48, and 48 + 44 − 12 = 80 bytes, the wide header size.
static_assert(kWideFmtOffset + kCanonicalWavHeaderSize - kRiffHeadSize == kWideWavHeaderSize);

std::uint32_t SizeField(std::uint64_t size) {
    // Clamps rather than truncates, so a size of 5 GiB is stored as 0xFFFFFFFF, not as its low 32
    // bits.
    return size > kWavUnknownSize ? kWavUnknownSize : static_cast<std::uint32_t>(size);
}

// The wide layouts: the canonical header's fmt and data chunks moved behind a 36-byte chunk.
std::vector<std::uint8_t> WideHeader(const char* riffId, std::uint32_t riffSize, const char* chunkId, int channels,
                                     std::uint32_t sampleRate, std::uint32_t dataSize) {
    const auto canonical = CanonicalWavHeader(channels, sampleRate, riffSize, dataSize);
    std::vector<std::uint8_t> header(kWideWavHeaderSize, 0);
    std::memcpy(header.data(), canonical.data(), kRiffHeadSize);
    // The RIFF size and "WAVE" come from the canonical head; only the leading id is overwritten.
    std::memcpy(header.data(), riffId, 4);
    std::memcpy(header.data() + kRiffHeadSize, chunkId, 4);
    StoreLe<std::uint32_t>(header.data() + kRiffHeadSize + 4, kDs64BodySize);
    // The canonical bytes from 12 to 43 (fmt chunk and data chunk head) land at 48 to 79, leaving
    // the samples at 80.
    std::memcpy(header.data() + kWideFmtOffset, canonical.data() + kRiffHeadSize,
                kCanonicalWavHeaderSize - kRiffHeadSize);
    return header;
}

} // namespace

WavHeaderKind WavHeaderKindFor(std::uint64_t dataBytes, std::uint64_t canonicalLimit) {
    return dataBytes > canonicalLimit ? WavHeaderKind::Rf64 : WavHeaderKind::Canonical;
}

std::vector<std::uint8_t> WavHeader(WavHeaderKind kind, int channels, std::uint32_t sampleRate,
                                    std::uint64_t dataBytes) {
    // The RIFF size counts everything after its own first 8 bytes: 1000 data bytes in a canonical
    // header give 1000 + 44 − 8 = 1036.
    const std::uint64_t riffSize = dataBytes + WavHeaderSize(kind) - kChunkHeaderSize;
    switch (kind) {
    case WavHeaderKind::Canonical: {
        const auto header = CanonicalWavHeader(channels, sampleRate, SizeField(riffSize), SizeField(dataBytes));
        return {header.begin(), header.end()};
    }
    case WavHeaderKind::Reserved:
        return WideHeader("RIFF", SizeField(riffSize), "JUNK", channels, sampleRate, SizeField(dataBytes));
    case WavHeaderKind::Rf64:
        break;
    }
    std::vector<std::uint8_t> header =
        WideHeader("RF64", kWavUnknownSize, "ds64", channels, sampleRate, kWavUnknownSize);
    std::uint8_t* ds64 = header.data() + kRiffHeadSize + kChunkHeaderSize;
    StoreLe<std::uint64_t>(ds64, riffSize);
    StoreLe<std::uint64_t>(ds64 + 8, dataBytes);
    // One frame is 2 bytes per channel, so 8 bytes of stereo give 2 frames; zero channels write 0
    // instead of dividing by zero.
    StoreLe<std::uint64_t>(ds64 + 16, channels > 0 ? dataBytes / (2 * static_cast<std::uint64_t>(channels)) : 0);
    // Its last 4 bytes, the length of a table of other chunks' 64-bit sizes, stay 0.
    return header;
}

std::string Rf64Notice(const std::string& path) {
    return path + ": written as RF64 (a WAV file with 64-bit sizes): its audio passes the 4 GiB that a plain WAV "
                  "file's sizes can state";
}

std::vector<std::uint8_t> UnknownLengthWavHeader(int channels, std::uint32_t sampleRate) {
    const auto header = CanonicalWavHeader(channels, sampleRate, kWavUnknownSize, kWavUnknownSize);
    return {header.begin(), header.end()};
}

} // namespace lumisett::formats
