#pragma once
// Sequential readers of compressed sources, as the audio source drives them: read on, step
// back, start again. Counts are 16-bit samples (a pair is two).
//
// Thread: the audio context during playback; the window thread while none runs. Nothing here
// allocates after construction.

#include "formats/crescor_reader.h"
#include "decoder/client/decoder_library.h"

#include <array>
#include <cstdint>

namespace lumisett::host {

// The host's decoder buffer: one frame of the largest kind (1152 pairs).
inline constexpr int kLayer3BufferSamples = 2304;

class SampleStream {
public:
    virtual ~SampleStream() = default;
    // Delivers up to `samples` samples; fewer at the end of the stream.
    virtual int64_t Read(int16_t* dst, int64_t samples) = 0;
    // Moves back by `samples`; false when that is impossible (the position is then unchanged).
    virtual bool StepBack(int64_t samples) = 0;
    // Back to the first sample.
    virtual void Reset() = 0;
};

class CrescorStream final : public SampleStream {
public:
    explicit CrescorStream(int fd) : reader_(fd) {}
    int64_t Read(int16_t* dst, int64_t samples) override;
    bool StepBack(int64_t samples) override;
    void Reset() override { reader_.Reset(); }

private:
    formats::CrescorReader reader_;
};

// The part of a decoded Layer III stream that is the recording, in samples of all channels
// counted from the first decoded one: `lead` samples before it are dropped, and `kept` samples
// are delivered (all that follow when negative).
struct Layer3Span {
    int64_t lead = 0;
    int64_t kept = -1;
};

// Decodes through the six entry points of the decoder library, one frame at a time, into a
// buffer whose undelivered samples sit at its front. Two samples of headroom before the buffer
// take back the last delivered pair after the buffer has been refilled.
class Layer3Stream final : public SampleStream {
public:
    // `info` is the decoder's record for the opened stream; `span` the part that is delivered.
    Layer3Stream(const decoder::DecoderEntryPoints& decoder, const StreamInfo& info, Layer3Span span = {});
    ~Layer3Stream() override;

    int64_t Read(int16_t* dst, int64_t samples) override;
    bool StepBack(int64_t samples) override;
    void Reset() override;
    // Repositions the decoder at `fraction` of the data, which is where sample `decodedSample`
    // of the whole decoded stream lies; buffered samples are still delivered first.
    void SeekTo(float fraction, int64_t decodedSample);

private:
    static constexpr int kHeadroom = 2;
    bool DecodeFrame();
    void DropLeadIn();
    bool PutBackDelivered(int64_t samples);
    bool RebuildBefore(int64_t samples);
    void StepBackOneFrame();

    decoder::DecoderEntryPoints decoder_;
    int frameSamples_;   // samples of a full frame, all channels
    int channels_;
    int mpegVersion_;
    int64_t totalFrames_;
    int64_t nextFrame_ = 0; // the frame the decoder decodes next, as far as we can tell
    Layer3Span span_;
    int64_t decodedPosition_ = 0; // of the first undelivered sample, in the whole decoded stream
    std::array<int16_t, kHeadroom + kLayer3BufferSamples> buffer_{};
    int start_ = kHeadroom; // first undelivered sample
    int count_ = 0;         // undelivered samples
    std::array<int16_t, kHeadroom> lastDelivered_{};
    int delivered_ = 0;     // how many of lastDelivered_ are valid
    bool ended_ = false;
};

} // namespace lumisett::host
