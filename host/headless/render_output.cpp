#include "host/headless/render_output.h"

#include "host/source/crescor_encoder.h"

#include <array>
#include <bit>
#include <cctype>
#include <sys/stat.h>

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace lumisett::host {
namespace {

constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
// A stream's header is written before its length is known: the sizes say "as long as it goes",
// as streaming tools write them, and readers take the data to the end.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 44;

void Put(std::array<uint8_t, kHeaderSize>& header, std::size_t offset, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        header[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::array<uint8_t, kHeaderSize> WavHeader(int32_t rate, uint32_t riffSize, uint32_t dataSize) {
    std::array<uint8_t, kHeaderSize> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                       'f', 'm', 't', ' ', 16, 0, 0, 0};
    Put(h, 4, riffSize, 4);
    Put(h, 20, 1, 2); // PCM
    Put(h, 22, 2, 2);
    Put(h, 24, static_cast<uint32_t>(rate), 4);
    Put(h, 28, static_cast<uint32_t>(rate) * 4, 4);
    Put(h, 32, 4, 2);
    Put(h, 34, 16, 2);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    Put(h, 40, dataSize, 4);
    return h;
}

std::string LowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// Standard output, a descriptor's name (/dev/stdout), or an existing device, FIFO or socket.
bool IsStreamTarget(const std::string& path) {
    struct stat info {};
    return path == platform::kStandardStream || platform::IsDescriptorName(path) ||
           (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

} // namespace

std::optional<RenderOutputType> RenderOutputTypeFor(const std::string& path, std::string& error) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".wav") {
        return RenderOutputType::Wav;
    }
    if (extension == ".cq") {
        return RenderOutputType::Crescor;
    }
    if (extension.empty() && IsStreamTarget(path)) {
        return RenderOutputType::Wav;
    }
    error = path + ": cannot write " + (extension.empty() ? "a file without a type" : extension + " files") +
            "; the output must end in .wav (16-bit WAV) or .cq (Crescor), or be - for a WAV "
            "stream on standard output";
    return std::nullopt;
}

bool RenderOutput::Fail(std::string reason) {
    error_ = std::move(reason);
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
    const auto header = file_.canRewrite() ? WavHeader(sampleRate, 36, 0)
                                           : WavHeader(sampleRate, kUnknownSize, kUnknownSize);
    return file_.Write(header) || Fail(file_.error());
}

bool RenderOutput::Append(std::span<const int16_t> samples) {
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
    if (type_ == RenderOutputType::Crescor) {
        const auto encoded = EncodeCrescor(crescorSamples_, static_cast<uint32_t>(sampleRate_));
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
