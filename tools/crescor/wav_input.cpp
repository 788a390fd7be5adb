#include "wav_input.h"

#include "formats/byte_record.h"
#include "formats/wav_file.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumisett::tools {
namespace {

constexpr std::int64_t kRiffHeaderSize = 12;
constexpr std::int64_t kChunkHeaderSize = 8;
// The plain reader looks at no more of a format chunk than the extensible format's 40 bytes.
constexpr std::int64_t kFmtBytesLooked = 40;
// A stream's writer could not know the length: its data runs to the end of the file.
constexpr std::uint32_t kStreamedSize = 0xFFFFFFFF;

bool ReadExactly(int fd, std::int64_t offset, void* dst, std::int64_t size, std::string& error) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(dst) + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? platform::ReadErrorText(errno) : "the file ended while it was read";
            return false;
        }
        done += n;
    }
    return true;
}

struct ChunkWalk {
    std::vector<std::uint8_t> fmt; // the format chunk's header and (at most 40 bytes of) body
    bool dataFound = false;
    std::int64_t dataOffset = 0;
    std::int64_t dataBytes = 0;
};

// The first "fmt " and the first "data" chunk, walked as the plain reader walks them.
bool WalkChunks(int fd, std::int64_t fileLength, ChunkWalk& walk, std::string& error) {
    for (std::int64_t pos = kRiffHeaderSize; pos + kChunkHeaderSize <= fileLength;) {
        if (!walk.fmt.empty() && walk.dataFound) {
            break; // later chunks of either kind do not count
        }
        std::uint8_t header[kChunkHeaderSize];
        if (!ReadExactly(fd, pos, header, kChunkHeaderSize, error)) {
            return false;
        }
        const std::int64_t size = formats::LoadLe<std::uint32_t>(header + 4);
        const std::int64_t body = pos + kChunkHeaderSize;
        const bool complete = body + size <= fileLength;
        if (std::memcmp(header, "fmt ", 4) == 0 && walk.fmt.empty()) {
            if (!complete) {
                error = "the fmt chunk runs past the end of the file";
                return false;
            }
            const std::int64_t looked = std::min(size, kFmtBytesLooked);
            walk.fmt.assign(header, header + kChunkHeaderSize);
            formats::StoreLe(walk.fmt.data() + 4, static_cast<std::uint32_t>(looked));
            walk.fmt.resize(static_cast<std::size_t>(kChunkHeaderSize + looked + (looked & 1)));
            if (!ReadExactly(fd, body, walk.fmt.data() + kChunkHeaderSize, looked, error)) {
                return false;
            }
        } else if (std::memcmp(header, "data", 4) == 0 && !walk.dataFound) {
            if (!complete && size != kStreamedSize) {
                error = "the data chunk runs past the end of the file (truncated?)";
                return false;
            }
            walk.dataFound = true;
            walk.dataOffset = body;
            walk.dataBytes = complete ? size : fileLength - body;
        }
        pos = body + size + (size & 1); // chunks are padded to even sizes
    }
    return true;
}

// The format chunk judged by the plain reader itself: a file of that chunk and no samples.
formats::WavReadResult CheckFormat(const std::vector<std::uint8_t>& fmt) {
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    file.insert(file.end(), fmt.begin(), fmt.end());
    for (char c : {'d', 'a', 't', 'a', '\0', '\0', '\0', '\0'}) {
        file.push_back(static_cast<std::uint8_t>(c));
    }
    formats::StoreLe(file.data() + 4, static_cast<std::uint32_t>(file.size() - 8));
    return formats::ParseWav(file);
}

} // namespace

std::optional<WavInputLayout> ReadWavLayout(int fd, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = platform::ReadErrorText(errno);
        return std::nullopt;
    }
    const std::int64_t fileLength = info.st_size;
    std::uint8_t riff[kRiffHeaderSize];
    if (fileLength < kRiffHeaderSize || !ReadExactly(fd, 0, riff, kRiffHeaderSize, error) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return std::nullopt;
    }
    ChunkWalk walk;
    if (!WalkChunks(fd, fileLength, walk, error)) {
        return std::nullopt;
    }
    if (walk.fmt.empty()) {
        error = "the file has no fmt chunk";
        return std::nullopt;
    }
    if (!walk.dataFound) {
        error = "the file has no data chunk";
        return std::nullopt;
    }
    const formats::WavReadResult format = CheckFormat(walk.fmt);
    if (!format.ok()) {
        error = format.error;
        return std::nullopt;
    }
    const std::int64_t frameBytes = 2 * format.audio.channels;
    if (walk.dataBytes % frameBytes != 0) {
        error = "the data chunk does not hold whole sample frames";
        return std::nullopt;
    }
    return WavInputLayout{format.audio.channels, format.audio.sampleRate, walk.dataOffset, walk.dataBytes};
}

bool ReadStereoPieces(int fd, const WavInputLayout& wav, const StereoPieceSink& take, std::string& error) {
    constexpr std::int64_t kPieceFrames = 16384;
    const std::int64_t frameBytes = 2 * wav.channels;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kPieceFrames * frameBytes));
    std::vector<std::int16_t> stereo(static_cast<std::size_t>(2 * kPieceFrames));
    error.clear();
    for (std::int64_t done = 0; done < wav.dataBytes;) {
        const std::int64_t frames = std::min(kPieceFrames, (wav.dataBytes - done) / frameBytes);
        if (frames == 0) {
            break; // a part of a frame at the end: the layout has whole frames only
        }
        if (!ReadExactly(fd, wav.dataOffset + done, bytes.data(), frames * frameBytes, error)) {
            return false;
        }
        for (std::int64_t i = 0; i < frames; ++i) {
            // The left sample first, the right one last: the same one in a one-channel frame.
            const std::uint8_t* frame = bytes.data() + i * frameBytes;
            const auto at = static_cast<std::size_t>(2 * i);
            stereo[at] = formats::LoadLe<std::int16_t>(frame);
            stereo[at + 1] = formats::LoadLe<std::int16_t>(frame + frameBytes - 2);
        }
        if (!take({stereo.data(), static_cast<std::size_t>(2 * frames)})) {
            return false;
        }
        done += frames * frameBytes;
    }
    return true;
}

} // namespace lumisett::tools
