#pragma once
// The file a render writes, as its name asks: ".wav" a 16-bit two-channel WAV file, ".cq" a
// Crescor file through our encoder, ".flac" a 16-bit FLAC file through libsndfile; "-" (standard
// output) and a device, FIFO or socket without one of those names take a WAV stream. The file is
// written with the safe-output rules (a temporary file renamed into place when complete; a
// device or pipe written directly), so a failed or cancelled render leaves nothing behind
// and keeps an existing file. Every type is written as the blocks come, so memory stays the
// same whatever the length.
//
// WAV: a file whose data would pass what the 32-bit sizes hold (4 GiB) is written as RF64
// (formats/rf64_header.h), decided at the start from the length the render expects. A stream's
// header cannot be completed afterwards: it carries the exact length when the render knows it
// at the start, else the "unknown" sizes, and a stream of unknown length stops at the limit.
// A Crescor file's header is completed at the end, so it is refused for a pipe or device.

#include "formats/rf64_header.h"
#include "platform/output_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumisett::formats {
class CrescorStreamEncoder;
}

namespace lumisett::host {

enum class RenderOutputType { Wav, Crescor, Flac };

// The type `path` asks for; nothing, with the reason in `error`, for a name of any other type
// and for a Crescor file named for a pipe or device.
std::optional<RenderOutputType> RenderOutputTypeFor(const std::string& path, std::string& error);

// What the render knows of its output before it starts.
struct RenderOutputPlan {
    // The pairs it expects to write; negative when it cannot tell.
    int64_t expectedPairs = -1;
    // Whether that is the exact length (the source states its length), not an estimate.
    bool exactLength = false;
    // The most bytes of samples a canonical WAV header may describe; tests lower it.
    uint64_t wavDataLimit = formats::WavDataLimit(formats::WavHeaderKind::Canonical);
};

class RenderOutput {
public:
    RenderOutput();
    ~RenderOutput();
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // Opens the output; false with the reason in error() (the type or the target is unusable,
    // or the expected length does not fit the type). Nothing is written to a target refused.
    bool Create(const std::string& path, int32_t sampleRate, const RenderOutputPlan& plan = {});
    // Appends interleaved stereo samples; false on a write error, when the file would pass its
    // format's limit, or when a stream would get more than its header announced.
    bool Append(std::span<const int16_t> samples);
    // Completes the file and moves it into place.
    bool Finish();
    // "PATH: reason" of the last failure.
    const std::string& error() const { return error_; }
    // What the user should know about a complete output ("PATH: written as RF64 ..."); empty
    // when nothing.
    const std::string& notice() const { return notice_; }

    struct FlacTarget; // libsndfile's view of the output file while a FLAC file is written

private:
    bool Fail(std::string reason);
    bool CreateWav(const RenderOutputPlan& plan);
    bool AppendWav(std::span<const int16_t> samples);
    bool FinishWav();
    bool CreateCrescor(const RenderOutputPlan& plan);
    bool AppendCrescor(std::span<const int16_t> samples);
    bool FinishCrescor();
    bool CreateFlac();
    bool AppendFlac(std::span<const int16_t> samples);
    bool FinishFlac();
    void CloseFlac();

    platform::OutputFile file_;
    RenderOutputType type_ = RenderOutputType::Wav;
    int32_t sampleRate_ = 0;
    uint64_t dataBytes_ = 0;
    // WAV: the header written, the data its sizes allow, and for a stream the data it announced
    // (negative: unknown).
    formats::WavHeaderKind wavKind_ = formats::WavHeaderKind::Canonical;
    uint64_t wavDataLimit_ = 0;
    int64_t announcedBytes_ = -1;
    std::unique_ptr<formats::CrescorStreamEncoder> crescor_;
    std::unique_ptr<FlacTarget> flacTarget_;
    void* flac_ = nullptr; // SNDFILE* while a FLAC file is written
    std::string error_;
    std::string notice_;
};

} // namespace lumisett::host
