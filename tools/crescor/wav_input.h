#pragma once
// Where the samples of a 16-bit PCM WAV file lie, found by reading its chunk headers only, so
// that a file of any length is converted a piece at a time. A file is accepted and refused
// exactly as the plain WAV reader (formats/wav_file.h) accepts and refuses it, with the same
// reasons: "fmt " and "data" in any order, other chunks skipped, a stream's data chunk of
// unknown size running to the end of the file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace lumisett::tools {

struct WavInputLayout {
    int channels = 0;             // 1 or 2
    std::uint32_t sampleRate = 0; // Hz
    std::int64_t dataOffset = 0;  // the samples' first byte in the file
    std::int64_t dataBytes = 0;   // whole sample frames
};

// The layout of the open file `fd` (read with pread; its offset is left alone); nothing, with
// the reason in `error`, when it is not a WAV file the plain reader takes or cannot be read.
std::optional<WavInputLayout> ReadWavLayout(int fd, std::string& error);

// Takes a piece of interleaved stereo samples; false stops the reading.
using StereoPieceSink = std::function<bool(std::span<const std::int16_t>)>;

// Reads the samples of `fd` laid out as `wav` a piece at a time and hands each on as stereo
// pairs (a one-channel file's sample on both channels). False when `take` refused a piece, or
// when a read failed, with the reason in `error` (empty when `take` refused).
bool ReadStereoPieces(int fd, const WavInputLayout& wav, const StereoPieceSink& take, std::string& error);

} // namespace lumisett::tools
