#pragma once
// WAV headers for 16-bit PCM of any length.
//
// The canonical 44-byte header (wav_file.h) states the RIFF size and the data size in 32 bits,
// so its samples must stop short of 4 GiB. Past that a file is RF64 (EBU Tech 3306), which
// libsndfile, sox and ffmpeg read: "RF64" instead of "RIFF", a "ds64" chunk first after
// "WAVE" with the 64-bit RIFF size, data size and frame count, and 0xFFFFFFFF in the 32-bit
// fields. A writer that learns the length only as it goes (a live recording) starts with a
// "JUNK" chunk of ds64's size in its place, which every reader skips, and turns it into ds64
// when the data passes what the 32-bit sizes hold; the samples never move.
//
// Layouts (offsets in bytes):
//   Canonical  0 RIFF | 4 size | 8 WAVE | 12 fmt (24) | 36 data | 40 size | 44 samples
//   Reserved   0 RIFF | 4 size | 8 WAVE | 12 JUNK (36) | 48 fmt (24) | 72 data | 76 size | 80 samples
//   Rf64       0 RF64 | 4 -1   | 8 WAVE | 12 ds64 (36) | 48 fmt (24) | 72 data | 76 -1   | 80 samples

#include "formats/wav_file.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumisett::formats {

enum class WavHeaderKind { Canonical, Reserved, Rf64 };

// What a 32-bit size field holds when the size is not known (a stream) or lives in ds64.
inline constexpr std::uint32_t kWavUnknownSize = 0xFFFFFFFF;

inline constexpr std::size_t kWideWavHeaderSize = 80;

// The header's length: where the samples begin.
constexpr std::size_t WavHeaderSize(WavHeaderKind kind) {
    return kind == WavHeaderKind::Canonical ? kCanonicalWavHeaderSize : kWideWavHeaderSize;
}

// The most bytes of samples the kind's 32-bit sizes describe (the RIFF size counts the header
// after its first 8 bytes too); RF64 has no such limit.
constexpr std::uint64_t WavDataLimit(WavHeaderKind kind) {
    return kind == WavHeaderKind::Rf64 ? std::numeric_limits<std::uint64_t>::max()
                                       : std::uint64_t{kWavUnknownSize} - (WavHeaderSize(kind) - 8);
}

// The header a file of `dataBytes` of samples needs when its length is known at the start: the
// canonical one while the data stays within `canonicalLimit` (WavDataLimit(Canonical) unless a
// test lowers it), else RF64.
WavHeaderKind WavHeaderKindFor(std::uint64_t dataBytes, std::uint64_t canonicalLimit);

// The header of `kind` for `dataBytes` of 16-bit samples in `channels` (1 or 2) at `sampleRate`.
// Sizes a 32-bit field cannot hold are written as kWavUnknownSize; callers choose RF64 first.
std::vector<std::uint8_t> WavHeader(WavHeaderKind kind, int channels, std::uint32_t sampleRate,
                                    std::uint64_t dataBytes);

// What a program says when it writes `path` as RF64, so that nobody is surprised by a file some
// older readers refuse.
std::string Rf64Notice(const std::string& path);

// The canonical header of a stream whose length is not known: both sizes kWavUnknownSize, which
// readers take as "to the end of the stream".
std::vector<std::uint8_t> UnknownLengthWavHeader(int channels, std::uint32_t sampleRate);

} // namespace lumisett::formats
