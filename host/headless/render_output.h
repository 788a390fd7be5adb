#pragma once
// The file a render writes, as its name asks: ".wav" a 16-bit two-channel WAV file, ".cq" a
// Crescor file through our encoder, ".flac" a 16-bit FLAC file through libsndfile; "-" (standard output) and a device, FIFO or socket without
// one of those names take a WAV stream, whose header cannot wait for the length. The file is
// written with the safe-output rules (a temporary file renamed into place when complete; a
// device or pipe written directly), so a failed or cancelled render leaves nothing behind
// and keeps an existing file.

#include "platform/output_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumisett::host {

enum class RenderOutputType { Wav, Crescor, Flac };

// The type `path` asks for; nothing, with the reason in `error`, for a name of any other type.
std::optional<RenderOutputType> RenderOutputTypeFor(const std::string& path, std::string& error);

class RenderOutput {
public:
    RenderOutput();
    ~RenderOutput();
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // Opens the output; false with the reason in error() (the type or the target is unusable).
    bool Create(const std::string& path, int32_t sampleRate);
    // Appends interleaved stereo samples; false on a write error or when the file would pass
    // its format's 4 GiB limit.
    bool Append(std::span<const int16_t> samples);
    // Completes the file and moves it into place.
    bool Finish();
    // "PATH: reason" of the last failure.
    const std::string& error() const { return error_; }

    struct FlacTarget; // libsndfile's view of the output file while a FLAC file is written

private:
    bool Fail(std::string reason);
    bool CreateFlac();
    bool AppendFlac(std::span<const int16_t> samples);
    bool FinishFlac();
    void CloseFlac();


    platform::OutputFile file_;
    RenderOutputType type_ = RenderOutputType::Wav;
    int32_t sampleRate_ = 0;
    uint64_t dataBytes_ = 0;
    std::vector<int16_t> crescorSamples_; // a Crescor file is encoded whole at the end
    std::unique_ptr<FlacTarget> flacTarget_;
    void* flac_ = nullptr; // SNDFILE* while a FLAC file is written
    std::string error_;
};

} // namespace lumisett::host
