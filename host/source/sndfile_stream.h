#pragma once
// Every other audio file type the installed libsndfile reads (WAV of any sample width, RF64,
// W64, AIFF, FLAC, Ogg Vorbis and Opus, ...), delivered as 16-bit samples through the same
// sequential interface as the compressed sources. libsndfile's own MPEG decoding is never used:
// Layer III is the host decoder's alone.
//
// Thread: the audio context during playback; the window thread while none runs. The
// conversion buffer is allocated when the file is opened; reading allocates nothing of ours.

#include "host/source/sample_streams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumisett::host {

// What libsndfile found in a file, before it becomes a source.
struct SndfileProbe {
    bool readable = false; // a type libsndfile reads (and not MPEG)
    int channels = 0;
    int64_t sampleRate = 0;
    int64_t frames = 0;
};

class SndfileStream final : public SampleStream {
public:
    // Reads the file behind `fd` (positioned reads only: the descriptor's offset is never
    // used). The descriptor stays the caller's and must outlive the stream.
    static std::unique_ptr<SndfileStream> Open(int fd, SndfileProbe& probe);
    ~SndfileStream() override;
    SndfileStream(const SndfileStream&) = delete;
    SndfileStream& operator=(const SndfileStream&) = delete;

    int64_t Read(int16_t* dst, int64_t samples) override;
    bool StepBack(int64_t samples) override;
    void Reset() override;
    // Moves to `frame` (a pair for two channels); false when the file cannot seek there.
    bool SeekToFrame(int64_t frame);
    bool canSeek() const { return seekable_; }
    // Whether the samples are dithered down to 16 bits (wider integers and floats).
    bool dithers() const { return dither_; }

    struct FileAccess; // the descriptor and the file's length, handed to libsndfile

private:
    SndfileStream(std::unique_ptr<FileAccess> access, void* file, int channels, bool seekable,
                  bool dither);
    int64_t ReadExact(int16_t* dst, int64_t frames);
    int64_t ReadDithered(int16_t* dst, int64_t frames);
    double TriangularDither();

    std::unique_ptr<FileAccess> access_;
    void* file_; // SNDFILE*
    int channels_;
    bool seekable_;
    bool dither_;
    int64_t frame_ = 0;           // the next frame a read delivers
    std::vector<double> wide_;    // samples of one chunk before they become 16-bit
    uint32_t noiseState_ = 0x9E3779B9u;
};

} // namespace lumisett::host
