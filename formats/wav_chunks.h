#pragma once
// Recognising a 16-bit PCM WAV by walking its RIFF chunks: where the "fmt " and "data" chunks
// lie, what the format says, and how many bytes of sample frames the file really holds.
//
// The walk reads only small pieces through a read-at callback (files can be gigabytes), uses
// 64-bit arithmetic throughout, so that no size field can wrap a position, and is bounded:
// every chunk moves it on by at least 8 bytes and it looks at no more than kWavMaxChunks
// chunks.

#include <cstdint>
#include <functional>

namespace lumisett::formats {

// Reads up to `size` bytes at `offset` into `dst`; returns how many it read (short at the
// end of the file, 0 or less on error).
using WavReadAt = std::function<int64_t(int64_t offset, void* dst, int64_t size)>;

// The WAV test reads this much first; fewer bytes are a read error.
inline constexpr int64_t kWavHeaderBytes = 44;
// The "data" chunk's header must begin before this byte (the window the recogniser has always
// searched: ten reads of 1024 positions); one beyond it is not recognised here (the host then
// offers the file to libsndfile).
inline constexpr int64_t kWavDataSearchLimit = 10240;
// The most chunks one walk looks at.
inline constexpr int kWavMaxChunks = 4096;

inline constexpr uint16_t kWavFormatPcm = 1;
inline constexpr uint16_t kWavFormatExtensible = 0xFFFE;

// What the walk saw, whether or not it makes a playable WAV.
struct WavChunkWalk {
    bool fmtFound = false;
    int64_t fmtSize = 0;           // the fmt chunk's size field
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    bool pcmSubFormat = false;     // extensible: cbSize >= 22 and the PCM sub-format GUID

    bool dataFound = false;
    int64_t dataOffset = 0;        // the data chunk's body
    int64_t dataSize = 0;          // its size field
    bool dataRunsPastEnd = false;  // the data chunk claims more bytes than the file holds
};

// Walks the chunks of a RIFF/WAVE file of `fileLength` bytes from byte 12. It stops once both
// "fmt " and "data" are known, at a chunk that does not fit in the file, at a short read, when
// the "data" chunk has not begun before kWavDataSearchLimit, or after kWavMaxChunks chunks.
// The first "fmt " and the first "data" chunk count; "fmt " may follow "data".
WavChunkWalk WalkWavChunks(const WavReadAt& readAt, int64_t fileLength);

enum class WavVerdict {
    Wav,       // a 16-bit PCM WAV: the layout holds its data
    NotWav,    // not a WAV we can play (no RIFF/WAVE, sizes wrong, not PCM, no data, ...)
    TooShort,  // fewer than kWavHeaderBytes bytes could be read
    Not16Bit,  // a WAV whose fmt chunk gives a sample width other than 16 bits
};

struct WavLayout {
    int channels = 0;             // 1 or 2
    uint32_t sampleRate = 0;      // as the fmt chunk says (the caller judges whether it plays)
    int64_t dataOffset = 0;       // the data chunk's body
    int64_t dataLength = 0;       // bytes of samples; dataOffset + dataLength <= file length
};

struct WavRecognition {
    WavVerdict verdict = WavVerdict::NotWav;
    WavLayout layout;             // meaningful for WavVerdict::Wav only
};

// The WAV test of the host's source reader, with the chunks walked: "RIFF" at 0 and "WAVE" at
// 8 (the RIFF size is not used: writers leave it wrong, unknown or short, and bytes may follow
// the RIFF chunk); 16 bits per sample, else Not16Bit; format tag 1, or 0xFFFE with the PCM
// sub-format; 1 or 2 channels with a block align of 2 bytes per channel; a data chunk.
//
// The data chunk's own size gives the data length, bounded by the file, except that the file's
// samples are read to its end (in whole frames) when
// - the size runs past the end of the file (a file cut off, a stream's 0xFFFFFFFF), or
// - the size is 0 or at least 4096 bytes smaller than the samples that follow (a recorder
//   stopped before it brought the header up to date: 0 before the first update; a stream's
//   0; fewer bytes are strays after a complete chunk), unless what follows the
//   data chunk begins a chunk ("LIST", "id3 ", or any chunk with a printable name and a size
//   that fits in the file) or an ID3 tag ("ID3", "TAG"), a pad byte before it or not.
// An ID3v1 tag that ends the file (128 bytes from "TAG") is never audio, and the data length
// never exceeds what a data size can state (4 GiB less a byte).
WavRecognition RecogniseWavChunks(const WavReadAt& readAt, int64_t fileLength);

} // namespace lumisett::formats
