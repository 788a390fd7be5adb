/*
 * Reads, checks and writes 16-bit PCM WAV data held whole in memory. ReadWavFile loads the file,
 * capped at the largest size 32-bit RIFF sizes can describe, and hands the bytes to ParseWav.
 * ParseWav walks the RIFF chunks, keeps the first "fmt " and "data" chunks, decodes the format
 * with ParseFormat, then judges it with CheckFormat only once both chunks are known, and converts
 * the data to interleaved int16 samples. For writing, WavFileBytes puts CanonicalWavHeader's 44
 * bytes before the little-endian samples, and WriteWavFile stores the result with an atomic write.
 */
#include "formats/wav_file.h"

#include "formats/byte_record.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumisett::formats {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// kPlainFmtSize covers the fields ParseFormat reads, through bits per sample at bytes 14..15;
// kExtensibleFmtSize ends where the 16-byte sub-format that begins at byte 24 ends.
constexpr std::size_t kPlainFmtSize = 16;
constexpr std::size_t kExtensibleFmtSize = 40;
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kRiffHeaderSize = 12;
constexpr int kBitsPerSample = 16;
// The data size a streaming writer puts in the header when the length is not known yet.
constexpr std::uint32_t kStreamedSize = 0xFFFFFFFF;
// The sub-format GUID of extensible PCM after its leading format tag:
// 0000xxxx-0000-0010-8000-00AA00389B71, stored little-endian.
constexpr std::uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// A WAV file cannot exceed what its 32-bit sizes describe.
constexpr std::size_t kLargestWav = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 8;

// Compares exactly four bytes and never the literal's terminator, so `p` needs four readable
// bytes.
bool HasTag(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

// The format chunk's fields; the extensible format's real format sits in its sub-format GUID.
std::string ParseFormat(std::span<const std::uint8_t> chunk, Format& format) {
    // Returns an error text, or an empty one on success; on error `format` may already hold some
    // fields.
    if (chunk.size() < kPlainFmtSize) {
        return "the fmt chunk is too short";
    }
    const std::uint8_t* p = chunk.data();
    // The byte rate at offset 8 is never read; CheckFormat judges the block align instead.
    format.tag = LoadLe<std::uint16_t>(p);
    format.channels = LoadLe<std::uint16_t>(p + 2);
    format.sampleRate = LoadLe<std::uint32_t>(p + 4);
    format.blockAlign = LoadLe<std::uint16_t>(p + 12);
    format.bits = LoadLe<std::uint16_t>(p + 14);
    if (format.tag == kFormatExtensible) {
        if (chunk.size() < kExtensibleFmtSize) {
            return "the extensible fmt chunk is too short";
        }
        // The sub-format's first two bytes carry a format code, and the remaining 14 must match
        // kPcmGuidTail.
        const std::uint8_t* guid = p + 24;
        bool pcm = LoadLe<std::uint16_t>(guid) == kFormatPcm &&
                   std::memcmp(guid + 2, kPcmGuidTail, sizeof kPcmGuidTail) == 0;
        // An extensible file with any other sub-format becomes tag 0, so CheckFormat rejects it as
        // "format tag 0".
        format.tag = pcm ? kFormatPcm : 0;
    }
    return {};
}

std::string CheckFormat(const Format& format) {
    // The checks run in this order and the first failure is the one reported, so a 24-bit float
    // file is reported as not PCM rather than as 24-bit.
    if (format.tag != kFormatPcm) {
        return "the samples are not PCM (format tag " + std::to_string(format.tag) + ")";
    }
    if (format.bits != kBitsPerSample) {
        return "the samples have " + std::to_string(format.bits) +
               " bits; only 16-bit samples are supported";
    }
    if (format.channels != 1 && format.channels != 2) {
        return "the file has " + std::to_string(format.channels) +
               " channels; only 1 or 2 are supported";
    }
    // 16-bit frames take 2 bytes per channel: 2 for mono, 4 for stereo.
    if (format.blockAlign != format.channels * 2) {
        return "the block alignment " + std::to_string(format.blockAlign) +
               " does not match 16-bit samples";
    }
    if (format.sampleRate == 0) {
        return "the sample rate is 0";
    }
    return {};
}

std::vector<std::int16_t> SamplesOf(std::span<const std::uint8_t> data) {
    // A trailing odd byte would be dropped by the halving, but ParseWav's whole-frame check leaves
    // only even sizes.
    std::vector<std::int16_t> samples(data.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = LoadLe<std::int16_t>(data.data() + 2 * i);
    }
    return samples;
}

WavReadResult Failure(std::string error) {
    WavReadResult result;
    result.error = std::move(error);
    return result;
}

} // namespace

WavReadResult ParseWav(std::span<const std::uint8_t> bytes) {
    // Only the 12-byte RIFF header is needed; the RIFF size at byte 4 is never used.
    if (bytes.size() < kRiffHeaderSize || !HasTag(bytes.data(), "RIFF") ||
        !HasTag(bytes.data() + 8, "WAVE")) {
        return Failure("not a RIFF WAVE file");
    }
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    // Positions are 64-bit so that hostile chunk sizes cannot wrap around.
    std::uint64_t pos = kRiffHeaderSize;
    // The walk goes on while a whole 8-byte chunk header fits in the buffer.
    while (pos + kChunkHeaderSize <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint64_t size = LoadLe<std::uint32_t>(chunk + 4);
        const std::uint64_t bodyStart = pos + kChunkHeaderSize;
        // The sum is 64-bit, so a size of 0xFFFFFFFF cannot wrap to a small value.
        const bool complete = bodyStart + size <= bytes.size();
        // A chunk that runs past the end gets an empty body; for chunks other than fmt and data
        // this does no harm, because `pos` then moves beyond the buffer and the walk ends.
        const auto body = bytes.subspan(static_cast<std::size_t>(bodyStart),
                                        complete ? static_cast<std::size_t>(size) : 0);
        // Only the first fmt chunk counts; later ones are skipped like any other chunk.
        if (HasTag(chunk, "fmt ") && !format) {
            if (!complete) {
                return Failure("the fmt chunk runs past the end of the file");
            }
            Format parsed;
            if (std::string error = ParseFormat(body, parsed); !error.empty()) {
                return Failure(error);
            }
            format = parsed;
        } else if (HasTag(chunk, "data") && !data) {
            // A cut-off data chunk is an error unless its size is the streaming marker.
            if (!complete && size != kStreamedSize) {
                return Failure("the data chunk runs past the end of the file (truncated?)");
            }
            // A stream's writer could not know the length: the data runs to the end.
            data = complete ? body : bytes.subspan(static_cast<std::size_t>(bodyStart));
        }
        // Example: a 5-byte chunk whose body starts at 20 puts the next header at 26. After an
        // incomplete streamed data chunk `pos` lies past the buffer, so a fmt chunk placed after
        // it is never seen.
        pos = bodyStart + size + (size & 1); // chunks are padded to even sizes
    }
    if (!format) {
        return Failure("the file has no fmt chunk");
    }
    if (!data) {
        return Failure("the file has no data chunk");
    }
    if (std::string error = CheckFormat(*format); !error.empty()) {
        return Failure(error);
    }
    // CheckFormat has already held blockAlign to 2 or 4, so this never divides by zero.
    if (data->size() % format->blockAlign != 0) {
        return Failure("the data chunk does not hold whole sample frames");
    }
    WavReadResult result;
    result.audio.channels = format->channels;
    result.audio.sampleRate = format->sampleRate;
    result.audio.samples = SamplesOf(*data);
    return result;
}

WavReadResult ReadWavFile(const std::string& path) {
    int error = 0;
    // kLargestWav is the largest RIFF size plus the 8-byte RIFF header.
    std::optional<std::vector<std::uint8_t>> bytes = platform::ReadWholeFile(path, kLargestWav, &error);
    if (!bytes) {
        return Failure(platform::ReadErrorText(error));
    }
    return ParseWav(*bytes);
}

std::array<std::uint8_t, kCanonicalWavHeaderSize> CanonicalWavHeader(int channels, std::uint32_t sampleRate,
                                                                     std::uint32_t riffSize, std::uint32_t dataSize) {
    // 2 for mono and 4 for stereo.
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    // Stored field by field into the fixed array: nothing to allocate, and the offsets are the format's.
    std::array<std::uint8_t, kCanonicalWavHeaderSize> header{};
    std::uint8_t* p = header.data();
    std::memcpy(p, "RIFF", 4);
    StoreLe<std::uint32_t>(p + 4, riffSize);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    StoreLe<std::uint32_t>(p + 16, kPlainFmtSize);
    StoreLe<std::uint16_t>(p + 20, kFormatPcm);
    StoreLe<std::uint16_t>(p + 22, static_cast<std::uint16_t>(channels));
    StoreLe<std::uint32_t>(p + 24, sampleRate);
    // The byte rate is rate times block align: 44100 Hz stereo gives 176400.
    StoreLe<std::uint32_t>(p + 28, sampleRate * blockAlign);
    StoreLe<std::uint16_t>(p + 32, blockAlign);
    StoreLe<std::uint16_t>(p + 34, kBitsPerSample);
    std::memcpy(p + 36, "data", 4);
    StoreLe<std::uint32_t>(p + 40, dataSize);
    return header;
}

std::optional<std::vector<std::uint8_t>> WavFileBytes(const WavAudio& audio) {
    if (audio.channels != 1 && audio.channels != 2) {
        return std::nullopt;
    }
    // Computed in 64 bits so that the range check below can see an overflow. Example: 1000 stereo
    // samples give a data size of 2000 and a RIFF size of 2036, which makes a 2044-byte file.
    const std::uint64_t dataSize = audio.samples.size() * sizeof(std::int16_t);
    const std::uint64_t riffSize = dataSize + kCanonicalWavHeaderSize - 8;
    // The sample count must be whole frames, and the RIFF size must fit its 32-bit field.
    if (audio.samples.size() % static_cast<std::size_t>(audio.channels) != 0 ||
        riffSize > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    const auto header = CanonicalWavHeader(audio.channels, audio.sampleRate, static_cast<std::uint32_t>(riffSize),
                                           static_cast<std::uint32_t>(dataSize));
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Reserves the whole file's size so that the appends below do not reallocate.
    out.reserve(static_cast<std::size_t>(riffSize + 8));
    for (std::int16_t sample : audio.samples) {
        // The cast keeps the two's-complement bit pattern: -1 is stored as 0xFFFF.
        AppendLe<std::uint16_t>(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

bool WriteWavFile(const std::string& path, const WavAudio& audio) {
    std::optional<std::vector<std::uint8_t>> bytes = WavFileBytes(audio);
    // When WavFileBytes refuses the audio, no write is attempted.
    return bytes && platform::WriteFileAtomically(path, *bytes);
}

} // namespace lumisett::formats
