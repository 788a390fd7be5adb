#include "host/source/layer3_info_tag.h"

#include "formats/byte_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace lumisett::host {
namespace {

// The decoder looks this far past the tags for its first frame.
constexpr int64_t kScanLength = 64 * 1024;
// The longest Layer III frame: 320 kbit/s at 32 kHz, with padding.
constexpr int64_t kMaxFrameLength = 1441;
// A header counts as the first frame only when this many frames follow on from it.
constexpr int kConfirmingFrames = 3;
// Bounds the walk over ID3v2 tags and RIFF chunks of a damaged or hostile file.
constexpr int kMostWrappers = 64;
// The LAME tag: a 9-byte encoder name, then fields up to the delay and padding at byte 21
// (12 bits each), 36 bytes in all.
constexpr std::size_t kLameTagSize = 36;
constexpr std::size_t kLameGapOffset = 21;

constexpr std::array<int, 15> kMpeg1Bitrates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kMpeg2Bitrates = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};

struct FrameHeader {
    int versionBits = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int rateIndex = 0;
    bool mono = false;
    bool crc = false;
    int length = 0;      // bytes, header included
    bool mpeg1() const { return versionBits == 3; }
};

uint32_t BigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// A Layer III header with a frame length (free format and reserved fields are refused).
std::optional<FrameHeader> ParseHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    FrameHeader header;
    header.versionBits = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitrateIndex = bytes[2] >> 4;
    header.rateIndex = (bytes[2] >> 2) & 3;
    if (header.versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
        header.rateIndex == 3) {
        return std::nullopt;
    }
    header.crc = (bytes[1] & 1) == 0;
    header.mono = (bytes[3] >> 6) == 3;
    const int rateDivisor = header.versionBits == 3 ? 1 : header.versionBits == 2 ? 2 : 4;
    const int rate = kMpeg1Rates[static_cast<std::size_t>(header.rateIndex)] / rateDivisor;
    const int kbits = (header.mpeg1() ? kMpeg1Bitrates : kMpeg2Bitrates)[static_cast<std::size_t>(bitrateIndex)];
    const int slotsPerKbit = header.mpeg1() ? 144000 : 72000;
    header.length = slotsPerKbit * kbits / rate + ((bytes[2] >> 1) & 1);
    return header;
}

int SideInfoSize(const FrameHeader& header) {
    if (header.mpeg1()) {
        return header.mono ? 17 : 32;
    }
    return header.mono ? 9 : 17;
}

bool HasEncoderName(std::span<const uint8_t> tag) {
    // Encoders that write the tag put their name first ("LAME3.100", "Lavc60.3"); a Xing
    // header followed by anything else carries no gap record.
    return std::all_of(tag.begin(), tag.begin() + 4, [](uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// True when a header at `at` is followed by kConfirmingFrames - 1 more of the same stream.
bool ConfirmedAt(std::span<const uint8_t> window, std::size_t at) {
    const auto first = ParseHeader(window.subspan(at));
    std::size_t next = at;
    for (int n = 0; n < kConfirmingFrames; ++n) {
        const auto header = ParseHeader(window.subspan(std::min(next, window.size())));
        if (!first || !header || header->versionBits != first->versionBits ||
            header->rateIndex != first->rateIndex) {
            return false;
        }
        next += static_cast<std::size_t>(header->length);
    }
    return true;
}

int64_t SkipId3v2Tags(const Layer3ReadAt& readAt, int64_t offset) {
    for (int n = 0; n < kMostWrappers; ++n) {
        uint8_t tag[10];
        if (readAt(offset, tag, 10) != 10 || std::memcmp(tag, "ID3", 3) != 0 || tag[3] == 0xFF ||
            ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0) {
            break;
        }
        const int64_t size = int64_t{tag[6]} << 21 | int64_t{tag[7]} << 14 | int64_t{tag[8]} << 7 | tag[9];
        const bool footer = (tag[5] & 0x10) != 0;
        offset += 10 + size + (footer ? 10 : 0);
    }
    return offset;
}

// The start of a RIFF/WAVE file's "data" chunk; 0 when it has none; nothing when the file is
// no RIFF/WAVE file.
std::optional<int64_t> RiffDataStart(const Layer3ReadAt& readAt) {
    uint8_t chunk[12];
    if (readAt(0, chunk, 12) != 12 || std::memcmp(chunk, "RIFF", 4) != 0 ||
        std::memcmp(chunk + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    int64_t offset = 12;
    for (int n = 0; n < kMostWrappers && readAt(offset, chunk, 8) == 8; ++n) {
        if (std::memcmp(chunk, "data", 4) == 0) {
            return offset + 8;
        }
        const int64_t size = formats::LoadLe<uint32_t>(chunk + 4);
        offset += 8 + size + (size & 1);
    }
    return 0;
}

} // namespace

std::optional<Layer3InfoTag> ParseLayer3InfoTag(std::span<const uint8_t> frame) {
    const auto header = ParseHeader(frame);
    if (!header) {
        return std::nullopt;
    }
    // Only the frame's own bytes count: a tag cut off by the frame's end is no tag.
    const auto bytes = frame.first(std::min(frame.size(), static_cast<std::size_t>(header->length)));
    std::size_t at = 4 + (header->crc ? 2 : 0) + static_cast<std::size_t>(SideInfoSize(*header));
    if (at + 8 > bytes.size() ||
        (std::memcmp(&bytes[at], "Xing", 4) != 0 && std::memcmp(&bytes[at], "Info", 4) != 0)) {
        return std::nullopt;
    }
    const uint32_t flags = BigEndian32(&bytes[at + 4]);
    at += 8;
    // Without the frame count the end of the audio cannot be placed.
    if ((flags & 1) == 0 || at + 4 > bytes.size()) {
        return std::nullopt;
    }
    Layer3InfoTag tag;
    tag.frames = BigEndian32(&bytes[at]);
    at += 4;
    at += (flags & 2) != 0 ? 4 : 0;   // byte count
    at += (flags & 4) != 0 ? 100 : 0; // seek table
    at += (flags & 8) != 0 ? 4 : 0;   // quality
    if (at + kLameTagSize > bytes.size() || !HasEncoderName(bytes.subspan(at, kLameTagSize))) {
        return std::nullopt;
    }
    const uint8_t* gap = &bytes[at + kLameGapOffset];
    tag.encoderDelay = gap[0] << 4 | gap[1] >> 4;
    tag.encoderPadding = (gap[1] & 0x0F) << 8 | gap[2];
    tag.samplesPerFrame = header->mpeg1() ? 1152 : 576;
    return tag;
}

std::optional<Layer3InfoTag> FindLayer3InfoTag(const Layer3ReadAt& readAt) {
    const auto riff = RiffDataStart(readAt);
    const int64_t base = riff ? *riff : SkipId3v2Tags(readAt, 0);
    std::vector<uint8_t> window(static_cast<std::size_t>(kScanLength + kConfirmingFrames * kMaxFrameLength + 8));
    const int64_t got = readAt(base, window.data(), static_cast<int64_t>(window.size()));
    if (got <= 0) {
        return std::nullopt;
    }
    window.resize(static_cast<std::size_t>(std::min<int64_t>(got, static_cast<int64_t>(window.size()))));
    const std::size_t last = std::min(window.size(), static_cast<std::size_t>(kScanLength));
    for (std::size_t at = 0; at < last; ++at) {
        if (window[at] == 0xFF && ConfirmedAt(window, at)) {
            auto tag = ParseLayer3InfoTag(std::span<const uint8_t>(window).subspan(at));
            if (tag) {
                tag->frameOffset = base + static_cast<int64_t>(at);
            }
            return tag;
        }
    }
    return std::nullopt;
}

} // namespace lumisett::host
