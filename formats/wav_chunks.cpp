#include "formats/wav_chunks.h"

#include "formats/byte_record.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumisett::formats {
namespace {

constexpr int64_t kRiffHeaderBytes = 12; // "RIFF", size, "WAVE"
constexpr int64_t kChunkHeaderBytes = 8;  // id, little-endian size
constexpr int64_t kFmtMinimumBytes = 16;
constexpr int64_t kFmtExtensibleBytes = 40;
constexpr uint16_t kExtensiblePcmExtraBytes = 22;
// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, as it lies in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool ReadExactly(const WavReadAt& readAt, int64_t offset, void* dst, int64_t size) {
    return readAt(offset, dst, size) == size;
}

// Reads the fmt chunk's body (at most its first 40 bytes) into `walk`; false when it is too
// short to be one or cannot be read.
bool ReadFormat(const WavReadAt& readAt, int64_t body, int64_t size, WavChunkWalk& walk) {
    if (size < kFmtMinimumBytes) {
        return false;
    }
    uint8_t fmt[kFmtExtensibleBytes] = {};
    const int64_t wanted = std::min(size, kFmtExtensibleBytes);
    if (!ReadExactly(readAt, body, fmt, wanted)) {
        return false;
    }
    walk.fmtFound = true;
    walk.fmtSize = size;
    walk.formatTag = LoadLe<uint16_t>(fmt);
    walk.channels = LoadLe<uint16_t>(fmt + 2);
    walk.sampleRate = LoadLe<uint32_t>(fmt + 4);
    walk.blockAlign = LoadLe<uint16_t>(fmt + 12);
    walk.bitsPerSample = LoadLe<uint16_t>(fmt + 14);
    walk.pcmSubFormat = wanted >= kFmtExtensibleBytes && LoadLe<uint16_t>(fmt + 16) >= kExtensiblePcmExtraBytes &&
                        std::memcmp(fmt + 24, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
    return true;
}


// Bytes after a complete data chunk below this count are stray bytes, not samples a recorder
// wrote after its last header update (23 ms at 44.1 kHz stereo).
constexpr int64_t kLeastHeaderLag = 4096;

// An ID3v1 tag: "TAG" and 125 bytes of fields, at the very end of a file.
constexpr int64_t kId3v1Bytes = 128;

bool Begins(const uint8_t* bytes, int64_t held, const char* tag) {
    const auto size = static_cast<int64_t>(std::strlen(tag));
    return held >= size && std::memcmp(bytes, tag, static_cast<std::size_t>(size)) == 0;
}

// A chunk name as writers choose them: four printable characters, the first no blank.
bool IsChunkName(const uint8_t* id) {
    return id[0] != ' ' && std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Whether the bytes at `at` (the end of a complete data chunk) begin something other than
// samples: an ID3 tag, or a chunk, named as taggers name them or with a size that fits in the
// file; a pad byte may come first. Audio a recorder wrote there is taken for neither: it would
// need these very bytes, or four printable bytes followed by a small size.
bool MetadataFollows(const WavReadAt& readAt, int64_t at, int64_t fileLength) {
    uint8_t probe[1 + kChunkHeaderBytes] = {};
    const int64_t held = readAt(at, probe, std::min<int64_t>(sizeof probe, fileLength - at));
    for (int64_t skip = 0; skip <= 1 && skip < held; ++skip) {
        if (skip == 1 && probe[0] != 0) {
            break; // no pad byte
        }
        const uint8_t* p = probe + skip;
        const int64_t rest = held - skip;
        if (Begins(p, rest, "ID3") || Begins(p, rest, "TAG") || Begins(p, rest, "LIST") || Begins(p, rest, "id3 ")) {
            return true;
        }
        if (rest >= kChunkHeaderBytes && IsChunkName(p) &&
            LoadLe<uint32_t>(p + 4) <= fileLength - (at + skip + kChunkHeaderBytes)) {
            return true;
        }
    }
    return false;
}

// Where the samples of a data chunk read to the end of the file would end: the file's end, or
// the start of an ID3v1 tag that ends it.
int64_t EndOfSamples(const WavReadAt& readAt, int64_t dataOffset, int64_t fileLength) {
    uint8_t tag[3];
    const int64_t tagAt = fileLength - kId3v1Bytes;
    if (tagAt >= dataOffset && ReadExactly(readAt, tagAt, tag, sizeof tag) && Begins(tag, sizeof tag, "TAG")) {
        return tagAt;
    }
    return fileLength;
}

// The bytes of sample frames the data chunk holds, by the rules in the header. Never more than
// a data size can state: longer files are RF64 or W64, which libsndfile reads.
int64_t DataLength(const WavReadAt& readAt, const WavChunkWalk& walk, int64_t fileLength) {
    const int64_t dataEnd = walk.dataOffset + walk.dataSize;
    const int64_t held = std::min<int64_t>(EndOfSamples(readAt, walk.dataOffset, fileLength) - walk.dataOffset,
                                           std::numeric_limits<uint32_t>::max());
    const int64_t wholeHeld = held - held % walk.blockAlign;
    if (walk.dataRunsPastEnd) {
        return std::min(walk.dataSize, wholeHeld);
    }
    // More whole frames follow than the size says: a header left behind, unless they are the
    // chunks or tags that follow a complete data chunk. A few stray bytes after a complete
    // chunk are no recording's lag: a header that was written at all is at most a fraction of
    // a second behind, and reading them would end the audio with a click.
    const bool behind = walk.dataSize == 0 || wholeHeld - walk.dataSize >= kLeastHeaderLag;
    if (wholeHeld > walk.dataSize && behind && !MetadataFollows(readAt, dataEnd, fileLength)) {
        return wholeHeld;
    }
    return walk.dataSize;
}

} // namespace

WavChunkWalk WalkWavChunks(const WavReadAt& readAt, int64_t fileLength) {
    WavChunkWalk walk;
    int64_t position = kRiffHeaderBytes;
    for (int chunk = 0; chunk < kWavMaxChunks; ++chunk) {
        if (walk.fmtFound && walk.dataFound) {
            break;
        }
        // The data chunk must begin in the recogniser's search window.
        if (!walk.dataFound && position >= kWavDataSearchLimit) {
            break;
        }
        if (position > fileLength - kChunkHeaderBytes) {
            break;
        }
        uint8_t header[kChunkHeaderBytes];
        if (!ReadExactly(readAt, position, header, kChunkHeaderBytes)) {
            break;
        }
        // At most 2^32 - 1 and the position below 2^63 - 2^33: nothing here can wrap.
        const int64_t size = LoadLe<uint32_t>(header + 4);
        const int64_t body = position + kChunkHeaderBytes;
        const bool fits = size <= fileLength - body;
        if (std::memcmp(header, "data", 4) == 0 && !walk.dataFound) {
            walk.dataFound = true;
            walk.dataOffset = body;
            walk.dataSize = size;
            walk.dataRunsPastEnd = !fits;
        } else if (!fits) {
            break; // a chunk that does not fit in the file: nothing after it can be trusted
        } else if (std::memcmp(header, "fmt ", 4) == 0 && !walk.fmtFound) {
            if (!ReadFormat(readAt, body, size, walk)) {
                break;
            }
        }
        if (!fits) {
            break; // a data chunk running past the end is the last chunk
        }
        // Odd sizes are followed by one pad byte. A pad byte missing at the very end of the
        // file simply ends the walk at the next turn.
        position = body + size + (size & 1);
    }
    return walk;
}

WavRecognition RecogniseWavChunks(const WavReadAt& readAt, int64_t fileLength) {
    WavRecognition result;
    uint8_t header[kWavHeaderBytes];
    if (fileLength < kWavHeaderBytes || !ReadExactly(readAt, 0, header, kWavHeaderBytes)) {
        result.verdict = WavVerdict::TooShort;
        return result;
    }
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return result;
    }
    const WavChunkWalk walk = WalkWavChunks(readAt, fileLength);
    if (!walk.fmtFound) {
        return result;
    }
    if (walk.bitsPerSample != 16) {
        result.verdict = WavVerdict::Not16Bit;
        return result;
    }
    const bool pcm = walk.formatTag == kWavFormatPcm ||
                     (walk.formatTag == kWavFormatExtensible && walk.pcmSubFormat);
    if (!pcm || !walk.dataFound || (walk.channels != 1 && walk.channels != 2) ||
        walk.blockAlign != 2 * walk.channels) {
        return result;
    }
    WavLayout& layout = result.layout;
    layout.channels = walk.channels;
    layout.sampleRate = walk.sampleRate;
    layout.dataOffset = walk.dataOffset;
    layout.dataLength = DataLength(readAt, walk, fileLength);
    result.verdict = WavVerdict::Wav;
    return result;
}

} // namespace lumisett::formats
