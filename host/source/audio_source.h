#pragma once
// The host's one audio source: recognising a WAV, Crescor or Layer III file, and filling each
// block from it at the player's speed, forward or backward. Positions are counted in bytes of
// 16-bit PCM as it would lie in a WAV file (2 bytes per sample and channel), whatever the type.
//
// Threads: Open, Close, Start, Seek and Rewind run on the window thread while no block is
// being read; ReadBlock runs in the audio context and allocates nothing. The transport (mode
// and speed) is written by the player at any time and read once per block.

#include "host/chain/processing_chain.h"
#include "host/source/playback_source.h"
#include "host/settings/host_settings.h"
#include "host/settings/message_codes.h"
#include "formats/crescor_reader.h"
#include "decoder/client/decoder_library.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumisett::host {

// Results of AudioSource::Open: opened, or the code of the host's message for the refusal.
enum class SourceOpenResult : int {
    kSourceOpened = 1,
    kSourceCannotOpen = CodeOf(MessageCode::InputFileNotOpened),
    kSourceReadError = CodeOf(MessageCode::ReadError),
    kSourceNotRecognised = CodeOf(MessageCode::FileTypeNotRecognised),
    kSourceNot16Bit = CodeOf(MessageCode::SampleWidthNot16Bit),
};
using enum SourceOpenResult;

// The plain number: 1, or a code of the message table.
constexpr int CodeOf(SourceOpenResult result) {
    return static_cast<int>(result);
}

inline constexpr int32_t kMaxCueSpeed = 16;

// What the player sets: play mode reads straight at speed 1; cue mode reads at `speed`
// (−16 .. 16, 0 = stop).
struct SourceTransport {
    std::atomic<bool> cue{false};
    std::atomic<float> speed{1.0f};
};

// Why the last AudioSource::Open refused a file that a reader took for its own type, beyond
// the message code (all unset when none did). The command line names the cause.
struct SourceRefusalCause {
    int channels = 0;                       // more than two channels
    int64_t sampleRate = 0;                 // a rate above kHighestSourceRate
    std::optional<int64_t> cutShortCrescor; // a Crescor file cut short before its first whole
                                            // block: the pairs its header promises
};

class SampleStream; // a sequential reader of a compressed source
class SndfileStream; // any other type, through libsndfile

class AudioSource final : public PlaybackSource {
public:
    AudioSource();
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Opens `path` and recognises its type: Crescor, then WAV, then Layer III when `decoder`
    // is available, then whatever libsndfile reads. Returns kSourceOpened or an error code; on
    // error nothing stays open.
    SourceOpenResult Open(const std::string& path, const decoder::DecoderLibrary* decoder);
    void Close() override;
    bool isOpen() const { return fd_ >= 0; }

    // Playback start: sizes the interpolation buffer for blocks of `blockPairs` at any speed.
    void Start(int32_t blockPairs) override;

    void ReadBlock(int16_t* block, int32_t pairs, int channelMode) override;
    int channels() const override { return channels_; }
    int32_t sampleRate() const override { return sampleRate_; }

    // Window thread while nothing plays: move the position at once.
    void Seek(int64_t bytePosition);
    void Rewind();
    // Any thread while playing: the move happens at the start of the next ReadBlock, in the
    // audio context, so the reader is never moved under the audio thread's feet. The end flag
    // is cleared at once.
    void RequestSeek(int64_t bytePosition) override {
        endReached_ = false;
        pendingSeek_.store(bytePosition);
    }
    void RequestRewind() override;
    // Crescor sources cannot be repositioned.
    bool canSeek() const;

    // The channel mode on a block of pairs: 1 both halves the mean (rounded toward minus
    // infinity), 2 both the left, 3 both the right; 0 leaves it.
    static void ApplyChannelMode(int16_t* block, int32_t pairs, int channelMode);

    SourceTransport& transport() { return transport_; }
    // The device's count of queued pairs, read when the end of the source is reached.
    void SetDevicePairsWritten(const std::atomic<int64_t>* pairsWritten) override { devicePairsWritten_ = pairsWritten; }

    SourceType type() const { return type_; }
    int64_t dataOffset() const { return dataOffset_; }
    int64_t dataLength() const { return dataLength_; }
    int64_t position() const { return position_.load(std::memory_order_relaxed); }
    bool endReached() const { return endReached_.load(std::memory_order_relaxed); }
    // True when play reached the end of a Crescor source before its length (the header's, or
    // that of the whole blocks of a file cut short): a damaged file, whose blocks stop where
    // they can no longer be trusted. Kept until the next Open, so a rewind at the end does not
    // hide it.
    bool damaged() const { return damaged_.load(std::memory_order_relaxed); }
    int64_t endMark() const { return endMark_.load(std::memory_order_relaxed); }
    // The stream properties of a Layer III source (null otherwise).
    const StreamInfo* streamInfo() const { return streamInfo_; }
    const SourceRefusalCause& refusalCause() const { return refusal_; }
    // The channel count of a file the last Open refused for having more than two (else 0).
    int refusedChannels() const { return refusal_.channels; }
    // Why the last Open returned kSourceCannotOpen (an errno value or platform::kNotRegularFile).
    int openError() const { return openError_; }

private:
    // Nothing when the file is no WAV file this reader can use (another reader may take it).
    bool RecogniseCrescor(int64_t fileLength);
    std::optional<SourceOpenResult> RecogniseWav(int64_t fileLength);
    bool RecogniseLayer3(const std::string& path, const decoder::DecoderLibrary& decoder);
    bool RecogniseOther();
    void SeekOther(int64_t target);
    // Whether a recognised file can play; notes the cause when it has too many channels or too
    // high a rate.
    bool Playable(int channels, int64_t rate);

    int64_t ReadUnitsAt(int64_t bytePosition, int16_t* dst, int64_t units);
    bool MoveStreamTo(int64_t bytePosition);
    void ApplyPendingMove();
    void ReadStraight(int16_t* block, int32_t pairs);
    void ReadCueForward(int16_t* block, int32_t pairs, int64_t consumedBytes);
    void ReadCueBackward(int16_t* block, int32_t pairs, int64_t consumedBytes);
    void Interpolate(int16_t* block, int32_t pairs, double start, double step, int64_t lastUnit);
    void WidenMonoUnits(int16_t* block, int32_t pairs);

    int fd_ = -1;
    SourceType type_ = SourceType::Wav;
    int channels_ = 2;
    int32_t sampleRate_ = 44100;
    int64_t dataOffset_ = 0;
    int64_t dataLength_ = 0;
    std::atomic<int64_t> position_{0};
    int64_t streamPosition_ = 0; // where a sequential stream stands, in the same bytes
    std::atomic<bool> endReached_{false};
    std::atomic<bool> damaged_{false};
    std::atomic<int64_t> endMark_{0};
    const std::atomic<int64_t>* devicePairsWritten_ = nullptr;
    SourceTransport transport_;
    std::unique_ptr<SampleStream> stream_;
    const StreamInfo* streamInfo_ = nullptr;
    // A Layer III source delivers only the recording: the decoded samples (all channels)
    // before it, and the whole decoded stream's length in bytes, place seeks in the decoder.
    int64_t layer3Lead_ = 0;
    int64_t layer3DecodedBytes_ = 0;
    SndfileStream* other_ = nullptr; // stream_ itself when the type is Other
    SourceRefusalCause refusal_;
    int openError_ = 0;
    static constexpr int64_t kNoMove = -1;
    static constexpr int64_t kMoveToStart = -2;
    std::atomic<int64_t> pendingSeek_{kNoMove};
    std::vector<int16_t> interpolation_; // source units for one block at up to 16× speed
};

} // namespace lumisett::host
