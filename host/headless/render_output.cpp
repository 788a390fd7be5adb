#include "host/headless/render_output.h"

#include "formats/crescor_encoder.h"
#include "formats/wav_file.h"
#include "platform/file_io.h"

#include <sndfile.h>

#include <array>
#include <bit>
#include <algorithm>
#include <cctype>
#include <sys/stat.h>

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace lumisett::host {

// libsndfile writes a FLAC file through these callbacks into the output file, so the safe-output
// rules hold for it too. The encoder goes back to complete the stream's header at the end;
// a stream target cannot go back, and its header then keeps "length unknown".
struct RenderOutput::FlacTarget {
    platform::OutputFile* file = nullptr;
    int64_t length = 0;
    int64_t position = 0;
    bool failed = false;
};

namespace {

using FlacTarget = RenderOutput::FlacTarget;

FlacTarget& TargetOf(void* data) {
    return *static_cast<FlacTarget*>(data);
}

sf_count_t TargetLength(void* data) {
    return TargetOf(data).length;
}

sf_count_t SeekTarget(sf_count_t offset, int whence, void* data) {
    FlacTarget& target = TargetOf(data);
    const int64_t base = whence == SEEK_CUR ? target.position : whence == SEEK_END ? target.length : 0;
    const int64_t wanted = base + offset;
    const bool allowed = target.file->canRewrite() ? wanted >= 0 && wanted <= target.length
                                                   : wanted == target.position;
    if (!allowed) {
        return -1;
    }
    target.position = wanted;
    return wanted;
}

sf_count_t ReadNothing(void*, sf_count_t, void*) {
    return 0;
}

// Bytes over ones already written go back into place; the rest is appended.
sf_count_t WriteTarget(const void* ptr, sf_count_t count, void* data) {
    FlacTarget& target = TargetOf(data);
    if (target.failed || count < 0 || target.position > target.length) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(ptr);
    const int64_t over = std::min<int64_t>(count, target.length - target.position);
    if (over > 0 && !target.file->WriteAt({bytes, static_cast<std::size_t>(over)}, target.position)) {
        target.failed = true;
        return 0;
    }
    if (count > over && !target.file->Write({bytes + over, static_cast<std::size_t>(count - over)})) {
        target.failed = true;
        return 0;
    }
    target.position += count;
    target.length = std::max(target.length, target.position);
    return count;
}

sf_count_t TargetPosition(void* data) {
    return TargetOf(data).position;
}

SNDFILE* FlacOf(void* file) {
    return static_cast<SNDFILE*>(file);
}

constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
// A stream's header is written before its length is known: the sizes say "as long as it goes",
// as streaming tools write them, and readers take the data to the end.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
// The header of the two-channel 16-bit file we write, with the sizes as given.
std::array<uint8_t, formats::kCanonicalWavHeaderSize> WavHeader(int32_t rate, uint32_t riffSize, uint32_t dataSize) {
    return formats::CanonicalWavHeader(2, static_cast<uint32_t>(rate), riffSize, dataSize);
}

// Standard output, a descriptor's name (/dev/stdout), or an existing device, FIFO or socket.
bool IsStreamTarget(const std::string& path) {
    struct stat info {};
    return path == platform::kStandardStream || platform::IsDescriptorName(path) ||
           (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

} // namespace

std::optional<RenderOutputType> RenderOutputTypeFor(const std::string& path, std::string& error) {
    const std::string extension = platform::LowerCaseExtension(path);
    if (extension == ".wav") {
        return RenderOutputType::Wav;
    }
    if (extension == ".cq") {
        return RenderOutputType::Crescor;
    }
    if (extension == ".flac") {
        return RenderOutputType::Flac;
    }
    if (extension.empty() && IsStreamTarget(path)) {
        return RenderOutputType::Wav;
    }
    error = path + ": cannot write " + (extension.empty() ? "a file without a type" : extension + " files") +
            "; the output must end in .wav (16-bit WAV), .cq (Crescor) or .flac (16-bit FLAC), "
            "or be - for a WAV stream on standard output";
    return std::nullopt;
}

RenderOutput::RenderOutput() = default;

RenderOutput::~RenderOutput() {
    CloseFlac();
}

bool RenderOutput::Fail(std::string reason) {
    error_ = std::move(reason);
    CloseFlac();
    file_.Discard();
    return false;
}

bool RenderOutput::Create(const std::string& path, int32_t sampleRate) {
    error_.clear();
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    crescorSamples_.clear();
    const auto type = RenderOutputTypeFor(path, error_);
    if (!type) {
        return false;
    }
    type_ = *type;
    if (!file_.Open(path)) {
        return Fail(file_.error());
    }
    if (type_ == RenderOutputType::Crescor) {
        return true;
    }
    if (type_ == RenderOutputType::Flac) {
        return CreateFlac();
    }
    const auto header = file_.canRewrite() ? WavHeader(sampleRate, 36, 0)
                                           : WavHeader(sampleRate, kUnknownSize, kUnknownSize);
    return file_.Write(header) || Fail(file_.error());
}

bool RenderOutput::Append(std::span<const int16_t> samples) {
    if (type_ == RenderOutputType::Flac) {
        return AppendFlac(samples);
    }
    if (dataBytes_ + samples.size_bytes() > kMaxDataBytes) {
        return Fail(file_.path() + ": the output would pass the format's 4 GiB limit");
    }
    dataBytes_ += samples.size_bytes();
    if (type_ == RenderOutputType::Crescor) {
        crescorSamples_.insert(crescorSamples_.end(), samples.begin(), samples.end());
        return true;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return file_.Write({bytes, samples.size_bytes()}) || Fail(file_.error());
}

bool RenderOutput::Finish() {
    if (type_ == RenderOutputType::Flac) {
        if (!FinishFlac()) {
            return false;
        }
    } else if (type_ == RenderOutputType::Crescor) {
        const auto encoded = formats::EncodeCrescor(crescorSamples_, static_cast<uint32_t>(sampleRate_));
        std::vector<int16_t>().swap(crescorSamples_);
        if (!encoded) {
            return Fail(file_.path() + ": the audio is too long for a Crescor file");
        }
        if (!file_.Write(*encoded)) {
            return Fail(file_.error());
        }
    } else if (file_.canRewrite()) {
        const auto size = static_cast<uint32_t>(dataBytes_);
        if (!file_.WriteAt(WavHeader(sampleRate_, 36 + size, size), 0)) {
            return Fail(file_.error());
        }
    }
    return file_.Commit() || Fail(file_.error());
}

} // namespace lumisett::host

namespace lumisett::host {

bool RenderOutput::CreateFlac() {
    flacTarget_ = std::make_unique<FlacTarget>(FlacTarget{&file_, 0, 0, false});
    SF_VIRTUAL_IO io{TargetLength, SeekTarget, ReadNothing, WriteTarget, TargetPosition};
    SF_INFO format{};
    format.samplerate = sampleRate_;
    format.channels = 2;
    format.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (!sf_format_check(&format)) {
        return Fail(file_.path() + ": FLAC cannot hold " + std::to_string(sampleRate_) + " Hz");
    }
    flac_ = sf_open_virtual(&io, SFM_WRITE, &format, flacTarget_.get());
    if (flac_ == nullptr) {
        return Fail(file_.path() + ": " + (flacTarget_->failed ? file_.error() : sf_strerror(nullptr)));
    }
    return true;
}

bool RenderOutput::AppendFlac(std::span<const int16_t> samples) {
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    if (flac_ == nullptr || sf_writef_short(FlacOf(flac_), samples.data(), frames) != frames ||
        flacTarget_->failed) {
        return Fail(flacTarget_ && flacTarget_->failed ? file_.error()
                                                       : file_.path() + ": the FLAC encoder failed");
    }
    return true;
}

bool RenderOutput::FinishFlac() {
    if (flac_ == nullptr) {
        return Fail(file_.path() + ": the FLAC encoder failed");
    }
    // Closing flushes the last frames and completes the header.
    sf_close(FlacOf(flac_));
    flac_ = nullptr;
    return !flacTarget_->failed || Fail(file_.error());
}

void RenderOutput::CloseFlac() {
    if (flac_ != nullptr) {
        flacTarget_->failed = true; // nothing more reaches a file being given up
        sf_close(FlacOf(flac_));
        flac_ = nullptr;
    }
}

} // namespace lumisett::host
