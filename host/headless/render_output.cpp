#include "host/headless/render_output.h"

#include "formats/crescor_encoder.h"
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
// a stream target cannot go back, and its header then keeps "length unknown". libsndfile does
// not pass a failed seek on to the encoder, which then writes the header's completion where it
// believes it is: so a stream takes bytes only at its end, and those written after a seek
// away from it are refused instead of being appended to the audio.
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
    if (wanted < 0 || wanted > target.length) {
        return -1;
    }
    target.position = wanted;
    return target.file->canRewrite() || wanted == target.length ? wanted : -1;
}

sf_count_t ReadNothing(void*, sf_count_t, void*) {
    return 0;
}

// Bytes over ones already written go back into place; the rest is appended. A stream refuses
// bytes anywhere but at its end (the encoder gives up completing the header; the output is
// whole and stays valid).
sf_count_t WriteTarget(const void* ptr, sf_count_t count, void* data) {
    FlacTarget& target = TargetOf(data);
    if (target.failed || count < 0 || (!target.file->canRewrite() && target.position != target.length)) {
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

constexpr int kChannels = 2;
constexpr int64_t kBytesPerPair = 4;

// The header of the two-channel 16-bit file we write, for `dataBytes` of samples.
std::vector<uint8_t> WavHeader(formats::WavHeaderKind kind, int32_t rate, uint64_t dataBytes) {
    return formats::WavHeader(kind, kChannels, static_cast<uint32_t>(rate), dataBytes);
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
        if (IsStreamTarget(path)) {
            error = path + ": cannot write a Crescor file to a pipe or device: its header is completed when "
                           "the audio has ended; write it to a file";
            return std::nullopt;
        }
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
    crescor_.reset();
    file_.Discard();
    return false;
}

bool RenderOutput::Create(const std::string& path, int32_t sampleRate, const RenderOutputPlan& plan) {
    error_.clear();
    notice_.clear();
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    crescor_.reset();
    const auto type = RenderOutputTypeFor(path, error_);
    if (!type) {
        return false;
    }
    type_ = *type;
    if (!file_.Open(path)) {
        return Fail(file_.error());
    }
    switch (type_) {
    case RenderOutputType::Crescor: return CreateCrescor(plan);
    case RenderOutputType::Flac: return CreateFlac();
    case RenderOutputType::Wav: break;
    }
    return CreateWav(plan);
}

bool RenderOutput::Append(std::span<const int16_t> samples) {
    switch (type_) {
    case RenderOutputType::Crescor: return AppendCrescor(samples);
    case RenderOutputType::Flac: return AppendFlac(samples);
    case RenderOutputType::Wav: break;
    }
    return AppendWav(samples);
}

bool RenderOutput::Finish() {
    bool finished = true;
    switch (type_) {
    case RenderOutputType::Crescor: finished = FinishCrescor(); break;
    case RenderOutputType::Flac: finished = FinishFlac(); break;
    case RenderOutputType::Wav: finished = FinishWav(); break;
    }
    return finished && (file_.Commit() || Fail(file_.error()));
}

// A file gets the header its expected length needs (a canonical one, completed at the end, or
// RF64); a stream the exact sizes when the length is known, else the "unknown" ones.
bool RenderOutput::CreateWav(const RenderOutputPlan& plan) {
    const bool expected = plan.expectedPairs >= 0;
    const uint64_t expectedBytes = expected ? static_cast<uint64_t>(plan.expectedPairs * kBytesPerPair) : 0;
    wavDataLimit_ = plan.wavDataLimit;
    wavKind_ = formats::WavHeaderKindFor(expectedBytes, wavDataLimit_);
    announcedBytes_ = -1;
    std::vector<uint8_t> header;
    if (file_.canRewrite()) {
        header = WavHeader(wavKind_, sampleRate_, 0);
    } else if (expected && plan.exactLength) {
        announcedBytes_ = static_cast<int64_t>(expectedBytes);
        header = WavHeader(wavKind_, sampleRate_, expectedBytes);
    } else {
        wavKind_ = formats::WavHeaderKind::Canonical;
        header = formats::UnknownLengthWavHeader(kChannels, static_cast<uint32_t>(sampleRate_));
    }
    if (wavKind_ == formats::WavHeaderKind::Rf64) {
        notice_ = formats::Rf64Notice(file_.path());
    }
    return file_.Write(header) || Fail(file_.error());
}

bool RenderOutput::AppendWav(std::span<const int16_t> samples) {
    const uint64_t after = dataBytes_ + samples.size_bytes();
    if (announcedBytes_ >= 0 && after > static_cast<uint64_t>(announcedBytes_)) {
        return Fail(file_.path() + ": the render gives more audio than the " + std::to_string(announcedBytes_) +
                    " bytes the stream's header announced");
    }
    if (wavKind_ != formats::WavHeaderKind::Rf64 && after > wavDataLimit_) {
        return Fail(file_.path() + (file_.canRewrite()
                                        ? ": the output would pass the format's 4 GiB limit"
                                        : ": a WAV stream whose length was not known at the start cannot pass the "
                                          "format's 4 GiB limit; write it to a file, or as FLAC"));
    }
    dataBytes_ = after;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return file_.Write({bytes, samples.size_bytes()}) || Fail(file_.error());
}

bool RenderOutput::FinishWav() {
    if (file_.canRewrite()) {
        return file_.WriteAt(WavHeader(wavKind_, sampleRate_, dataBytes_), 0) || Fail(file_.error());
    }
    if (announcedBytes_ >= 0 && dataBytes_ != static_cast<uint64_t>(announcedBytes_)) {
        return Fail(file_.path() + ": the render gave " + std::to_string(dataBytes_) +
                    " bytes of audio where the stream's header announced " + std::to_string(announcedBytes_));
    }
    return true;
}

namespace {

std::string TooLongForCrescor(const std::string& path) {
    return path + ": the audio is too long for a Crescor file (4 GiB at most)";
}

} // namespace

// The blocks follow a header left empty; Finish fills it in.
bool RenderOutput::CreateCrescor(const RenderOutputPlan& plan) {
    if (!file_.canRewrite()) {
        return Fail(file_.path() + ": cannot write a Crescor file to a pipe or device");
    }
    if (plan.exactLength && plan.expectedPairs >= 0 &&
        static_cast<uint64_t>(plan.expectedPairs * kBytesPerPair) > formats::kCrescorMaxBytes) {
        return Fail(TooLongForCrescor(file_.path()));
    }
    const std::array<uint8_t, formats::kCrescorHeaderSize> unfinishedHeader{};
    if (!file_.Write(unfinishedHeader)) {
        return Fail(file_.error());
    }
    crescor_ = std::make_unique<formats::CrescorStreamEncoder>(
        static_cast<uint32_t>(sampleRate_), [this](std::span<const uint8_t> blocks) { return file_.Write(blocks); });
    return true;
}

bool RenderOutput::AppendCrescor(std::span<const int16_t> samples) {
    if (crescor_ == nullptr || !crescor_->Add(samples)) {
        return Fail(file_.error().empty() ? TooLongForCrescor(file_.path()) : file_.error());
    }
    dataBytes_ += samples.size_bytes();
    return true;
}

bool RenderOutput::FinishCrescor() {
    const auto header = crescor_ != nullptr ? crescor_->Finish() : std::nullopt;
    crescor_.reset();
    if (!header) {
        return Fail(file_.error().empty() ? TooLongForCrescor(file_.path()) : file_.error());
    }
    return file_.WriteAt(*header, 0) || Fail(file_.error());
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
    // Closing flushes the last frames and completes the header (of a file; a stream keeps its
    // first one).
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
