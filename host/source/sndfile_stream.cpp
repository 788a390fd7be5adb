#include "host/source/sndfile_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::host {

struct SndfileStream::FileAccess {
    int fd = -1;
    int64_t length = 0;
    int64_t position = 0;
};

namespace {

using FileAccess = SndfileStream::FileAccess;

constexpr int64_t kChunkFrames = 2048;
// Far beyond any real file; keeps frames × channels × 2 bytes well inside 64 bits.
constexpr int64_t kMostFrames = INT64_MAX / 16;

FileAccess& AccessOf(void* data) {
    return *static_cast<FileAccess*>(data);
}

sf_count_t FileLength(void* data) {
    return AccessOf(data).length;
}

sf_count_t SeekFile(sf_count_t offset, int whence, void* data) {
    FileAccess& access = AccessOf(data);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = access.position;
    } else if (whence == SEEK_END) {
        base = access.length;
    }
    // A position before the start is refused; libsndfile asks for it on damaged headers.
    if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset)) {
        return -1;
    }
    access.position = base + offset;
    return access.position;
}

// Positioned reads: the descriptor's own offset belongs to nobody here.
sf_count_t ReadFile(void* ptr, sf_count_t count, void* data) {
    FileAccess& access = AccessOf(data);
    auto* bytes = static_cast<uint8_t*>(ptr);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(access.fd, bytes + done, static_cast<size_t>(count - done),
                                  access.position + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    access.position += done;
    return done;
}

sf_count_t RefuseWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t TellFile(void* data) {
    return AccessOf(data).position;
}

SF_VIRTUAL_IO ReadOnlyFileIo() {
    return {FileLength, SeekFile, ReadFile, RefuseWrite, TellFile};
}

bool IsMpeg(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || subtype == SF_FORMAT_MPEG_LAYER_I ||
           subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
}

// Encodings whose samples fit 16 bits: libsndfile hands them over as 16-bit values exactly
// (8-bit ones scaled by 256), so they need no dither. Every other one is wider or float.
bool FitsSixteenBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
        return true;
    default:
        return false;
    }
}

SNDFILE* FileOf(void* file) {
    return static_cast<SNDFILE*>(file);
}

// A stream written to a pipe (FLAC from an encoder's standard output, say) cannot state its
// length, and a FLAC file of no samples states its length as unknown too: it is counted by
// reading it through once, and the file is then read from the start.
int64_t CountFrames(SNDFILE* file, int channels) {
    std::vector<int16_t> scratch(static_cast<std::size_t>(kChunkFrames * channels));
    int64_t frames = 0;
    for (sf_count_t got = 0; (got = sf_readf_short(file, scratch.data(), kChunkFrames)) > 0;) {
        frames += got;
    }
    // An empty stream has nothing to go back over (and libsndfile cannot seek in one).
    return frames == 0 || sf_seek(file, 0, SEEK_SET) == 0 ? frames : -1;
}

} // namespace

std::unique_ptr<SndfileStream> SndfileStream::Open(int fd, SndfileProbe& probe) {
    probe = {};
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return nullptr;
    }
    auto access = std::make_unique<FileAccess>(FileAccess{fd, info.st_size, 0});
    SF_VIRTUAL_IO io = ReadOnlyFileIo();
    SF_INFO format{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &format, access.get());
    if (file == nullptr) {
        return nullptr;
    }
    if (format.frames > kMostFrames && format.channels > 0 && format.channels <= 2) {
        format.frames = CountFrames(file, format.channels);
    }
    if (IsMpeg(format.format) || format.channels <= 0 || format.frames < 0 || format.frames > kMostFrames) {
        sf_close(file);
        return nullptr;
    }
    probe = {true, format.channels, format.samplerate, format.frames};
    return std::unique_ptr<SndfileStream>(new SndfileStream(std::move(access), file, format.channels,
                                                            format.seekable != 0,
                                                            !FitsSixteenBits(format.format)));
}

SndfileStream::SndfileStream(std::unique_ptr<FileAccess> access, void* file, int channels,
                             bool seekable, bool dither)
    : access_(std::move(access)), file_(file), channels_(channels), seekable_(seekable), dither_(dither) {
    if (dither_) {
        wide_.resize(static_cast<std::size_t>(kChunkFrames * channels_));
    }
}

SndfileStream::~SndfileStream() {
    sf_close(FileOf(file_));
}

int64_t SndfileStream::Read(int16_t* dst, int64_t samples) {
    const int64_t frames = samples / channels_;
    const int64_t got = dither_ ? ReadDithered(dst, frames) : ReadExact(dst, frames);
    frame_ += got;
    return got * channels_;
}

int64_t SndfileStream::ReadExact(int16_t* dst, int64_t frames) {
    const sf_count_t got = sf_readf_short(FileOf(file_), dst, frames);
    return std::max<sf_count_t>(got, 0);
}

// Wider samples and floats are requantised to 16 bits with triangular (TPDF) dither of ±1 LSB
// added before rounding, which makes the error's first two moments independent of the signal
// (Lipshitz, Wannamaker & Vanderkooy, "Quantization and Dither: A Theoretical Survey",
// J. Audio Eng. Soc. 40(5), 1992). Values beyond full scale are clipped.
int64_t SndfileStream::ReadDithered(int16_t* dst, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = std::min(kChunkFrames, frames - done);
        const sf_count_t got = sf_readf_double(FileOf(file_), wide_.data(), want);
        if (got <= 0) {
            break;
        }
        int16_t* out = dst + done * channels_;
        for (int64_t i = 0; i < got * channels_; ++i) {
            const double value = wide_[static_cast<std::size_t>(i)];
            const double scaled = std::isfinite(value) ? value * 32768.0 : 0.0;
            const double rounded = std::floor(scaled + TriangularDither() + 0.5);
            out[i] = static_cast<int16_t>(std::clamp(rounded, -32768.0, 32767.0));
        }
        done += got;
        if (got < want) {
            break;
        }
    }
    return done;
}

// The sum of two independent uniform values on [0, 1), less one: a
// triangular density on (−1, 1) LSB. Xorshift32 (Marsaglia 2003) is plenty for dither.
double SndfileStream::TriangularDither() {
    const auto next = [this] {
        noiseState_ ^= noiseState_ << 13;
        noiseState_ ^= noiseState_ >> 17;
        noiseState_ ^= noiseState_ << 5;
        return static_cast<double>(noiseState_) * (1.0 / 4294967296.0);
    };
    const double first = next();
    return first + next() - 1.0;
}

bool SndfileStream::SeekToFrame(int64_t frame) {
    const sf_count_t landed = sf_seek(FileOf(file_), frame, SEEK_SET);
    if (landed < 0) {
        return false;
    }
    frame_ = landed;
    return landed == frame;
}

bool SndfileStream::StepBack(int64_t samples) {
    if (samples <= 0) {
        return samples == 0;
    }
    const int64_t frames = samples / channels_;
    if (!seekable_ || frames > frame_) {
        return false;
    }
    return SeekToFrame(frame_ - frames);
}

void SndfileStream::Reset() {
    SeekToFrame(0);
}

} // namespace lumisett::host
