#include "host/source/audio_source.h"

#include "host/source/layer3_info_tag.h"
#include "host/source/sample_streams.h"
#include "host/source/sndfile_stream.h"
#include "host/settings/host_settings.h"
#include "formats/wav_chunks.h"
#include "platform/file_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "PCM is read straight into samples");

namespace lumisett::host {
namespace {

// Reads up to `size` bytes at `offset`, as many as the file holds.
int64_t ReadAt(int fd, void* dst, int64_t size, int64_t offset) {
    auto* bytes = static_cast<uint8_t*>(dst);
    int64_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int16_t ClipToSample(double value) {
    return static_cast<int16_t>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

struct Layer3Extent {
    Layer3Span span;
    int64_t decodedSamples = 0; // all channels, the whole decoded stream
};

// Which decoded samples of a Layer III file are the recording. An encoder that records its gap
// in the first frame makes the file gapless: that frame decodes to no audio, the encoder's
// delay and the decoder's own delay come before the first sample, and the padding, less the
// decoder's delay, after the last. Without the record every decoded sample is delivered.
// `fd` is the source's own descriptor of the file.
Layer3Extent Layer3ExtentOf(int fd, const StreamInfo& info) {
    const int64_t channels = info.channels;
    Layer3Extent whole{{}, int64_t{info.totalSamples} * channels};
    const auto tag = FindLayer3InfoTag(
        [fd](int64_t offset, void* dst, int64_t size) { return ReadAt(fd, dst, size, offset); });
    // The decoder counts the same frames when it read the same first frame.
    if (!tag || tag->samplesPerFrame != info.samplesPerFrame ||
        tag->frames * tag->samplesPerFrame != info.totalSamples) {
        return whole;
    }
    const int64_t decoded = (tag->frames + 1) * tag->samplesPerFrame;
    const int64_t lead = tag->samplesPerFrame + tag->encoderDelay + kLayer3DecoderDelay;
    const int64_t kept = std::min(decoded - lead, tag->frames * tag->samplesPerFrame -
                                                      tag->encoderDelay - tag->encoderPadding);
    if (kept <= 0) {
        return whole;
    }
    return {{lead * channels, kept * channels}, decoded * channels};
}

} // namespace

AudioSource::AudioSource() = default;

AudioSource::~AudioSource() {
    Close();
}

SourceOpenResult AudioSource::Open(const std::string& path, const decoder::DecoderLibrary* decoder) {
    Close();
    refusal_ = {};
    openError_ = 0;
    damaged_ = false;
    // Never blocks: a FIFO, socket or device is refused before anything waits on it.
    fd_ = platform::OpenFileForReading(path, &openError_);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        openError_ = fd_ < 0 ? openError_ : errno;
        Close();
        return kSourceCannotOpen;
    }
    const int64_t fileLength = info.st_size;
    endReached_ = false;
    endMark_ = 0;

    if (RecogniseCrescor(fileLength)) {
        return kSourceOpened;
    }
    const std::optional<SourceOpenResult> wavResult = RecogniseWav(fileLength);
    if (wavResult == kSourceOpened) {
        return kSourceOpened;
    }
    if (decoder != nullptr && decoder->available() && RecogniseLayer3(path, *decoder)) {
        return kSourceOpened;
    }
    if (RecogniseOther()) {
        return kSourceOpened;
    }
    Close();
    // Too many channels or too high a rate is the file-type message whatever the width: the
    // width is not the fault.
    const bool widthIsTheFault = refusal_.channels == 0 && refusal_.sampleRate == 0;
    return wavResult == kSourceNot16Bit && widthIsTheFault ? kSourceNot16Bit : kSourceNotRecognised;
}

bool AudioSource::Playable(int channels, int64_t rate) {
    if (channels > 2) {
        refusal_.channels = channels;
    }
    if (rate > kHighestSourceRate) {
        refusal_.sampleRate = rate;
    }
    return (channels == 1 || channels == 2) && rate > 0 && rate <= kHighestSourceRate;
}

bool AudioSource::RecogniseCrescor(int64_t fileLength) {
    const auto header = formats::ReadCrescorHeader(fd_, formats::CrescorCutShort::Accept);
    if (!header || !Playable(header->channels, header->sampleRate)) {
        return false;
    }
    int64_t dataLength = header->pcmLength;
    if (header->fileSize > fileLength) {
        // A file cut short plays its whole blocks, as a cut-off WAV file plays what it holds;
        // its length is theirs, so that its end is no damage.
        const int64_t pairs = formats::CrescorPairsHeld(fd_, fileLength);
        if (pairs == 0) {
            refusal_.cutShortCrescor = header->pcmLength / (2 * int64_t{header->channels});
            return false;
        }
        dataLength = pairs * 2 * header->channels;
    }
    type_ = SourceType::Crescor;
    channels_ = header->channels;
    sampleRate_ = static_cast<int32_t>(header->sampleRate);
    dataOffset_ = static_cast<int64_t>(formats::kCrescorHeaderSize);
    dataLength_ = dataLength;
    stream_ = std::make_unique<CrescorStream>(fd_);
    Rewind();
    return true;
}

std::optional<SourceOpenResult> AudioSource::RecogniseWav(int64_t fileLength) {
    const int fd = fd_;
    const formats::WavRecognition wav = formats::RecogniseWavChunks(
        [fd](int64_t offset, void* dst, int64_t size) { return ReadAt(fd, dst, size, offset); },
        fileLength);
    switch (wav.verdict) {
    case formats::WavVerdict::TooShort:
        return kSourceReadError;
    case formats::WavVerdict::Not16Bit:
        return kSourceNot16Bit;
    case formats::WavVerdict::NotWav:
        return std::nullopt;
    case formats::WavVerdict::Wav:
        break;
    }
    const formats::WavLayout& layout = wav.layout;
    // A header that claims a rate nothing can play is no WAV we can use.
    if (!Playable(layout.channels, layout.sampleRate)) {
        return std::nullopt;
    }
    type_ = SourceType::Wav;
    channels_ = layout.channels;
    sampleRate_ = static_cast<int32_t>(layout.sampleRate);
    dataOffset_ = layout.dataOffset;
    dataLength_ = layout.dataLength;
    stream_.reset();
    Rewind();
    return kSourceOpened;
}

bool AudioSource::RecogniseLayer3(const std::string& path, const decoder::DecoderLibrary& decoder) {
    const decoder::DecoderEntryPoints& d = decoder.entryPoints();
    StreamInfo* info = nullptr;
    if (d.initUlx(path.c_str(), &info) != 0 || info == nullptr) {
        return false;
    }
    if (!Playable(info->channels, info->sampleRate) || info->samplesPerFrame <= 0 ||
        info->samplesPerFrame * info->channels > kLayer3BufferSamples || info->totalSamples < 0) {
        d.exitUlx();
        return false;
    }
    // The first frame is decoded once, as the decoder expects, then the stream starts over.
    int16_t firstFrame[kLayer3BufferSamples];
    d.ulx(firstFrame);
    type_ = SourceType::LayerIII;
    channels_ = info->channels;
    sampleRate_ = info->sampleRate;
    dataOffset_ = 0;
    const Layer3Extent extent = Layer3ExtentOf(fd_, *info);
    layer3Lead_ = extent.span.lead;
    layer3DecodedBytes_ = 2 * extent.decodedSamples;
    dataLength_ = extent.span.kept >= 0 ? 2 * extent.span.kept : layer3DecodedBytes_;
    streamInfo_ = info;
    stream_ = std::make_unique<Layer3Stream>(d, *info, extent.span);
    Rewind();
    return true;
}

// Last of all, any type libsndfile reads, converted to 16 bits as it is read.
bool AudioSource::RecogniseOther() {
    SndfileProbe probe;
    auto stream = SndfileStream::Open(fd_, probe);
    if (!stream) {
        return false;
    }
    // A 16-bit PCM WAV file our reader refused (its data beyond the search window, a wrong
    // block align) plays too when libsndfile reads it.
    if (!Playable(probe.channels, probe.sampleRate)) {
        return false;
    }
    type_ = SourceType::Other;
    channels_ = probe.channels;
    sampleRate_ = static_cast<int32_t>(probe.sampleRate);
    dataOffset_ = 0;
    dataLength_ = probe.frames * probe.channels * 2;
    other_ = stream.get();
    stream_ = std::move(stream);
    Rewind();
    return true;
}

void AudioSource::Close() {
    other_ = nullptr;
    stream_.reset(); // a Layer III stream ends the decoder's stream
    streamInfo_ = nullptr;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    channels_ = 2;
}

void AudioSource::Start(int32_t blockPairs) {
    pendingSeek_.store(kNoMove);
    // One block at up to 16 times the speed, plus room for the extra unit each read takes.
    interpolation_.assign(2 * (static_cast<std::size_t>(blockPairs) * kMaxCueSpeed + 160), 0);
    endReached_ = false;
    endMark_ = 0;
}

bool AudioSource::canSeek() const {
    if (type_ == SourceType::Other) {
        return other_ != nullptr && other_->canSeek();
    }
    return type_ != SourceType::Crescor;
}

void AudioSource::Seek(int64_t bytePosition) {
    if (!isOpen() || !canSeek()) {
        return;
    }
    const int64_t target = std::clamp(bytePosition, dataOffset_, dataOffset_ + dataLength_);
    if (type_ == SourceType::Other) {
        SeekOther(target);
        return;
    }
    position_ = target;
    if (type_ == SourceType::LayerIII && dataLength_ > 0) {
        // The decoder is placed by a fraction of everything it decodes, lead-in included.
        const int64_t decodedByte = target + 2 * layer3Lead_;
        static_cast<Layer3Stream&>(*stream_).SeekTo(
            static_cast<float>(decodedByte) / static_cast<float>(layer3DecodedBytes_), decodedByte / 2);
        streamPosition_ = target;
    }
}

// The stream moves with the position, to the start of the unit the target lies in.
void AudioSource::SeekOther(int64_t target) {
    const int64_t unitBytes = 2 * channels_;
    const int64_t frame = target / unitBytes;
    if (!other_->SeekToFrame(frame)) {
        other_->SeekToFrame(streamPosition_ / unitBytes); // where the reads expect it
        return;
    }
    position_ = frame * unitBytes;
    streamPosition_ = position_;
}

void AudioSource::RequestRewind() {
    endReached_ = false;
    pendingSeek_.store(kMoveToStart);
}

void AudioSource::ApplyPendingMove() {
    const int64_t target = pendingSeek_.exchange(kNoMove);
    if (target == kMoveToStart) {
        Rewind();
    } else if (target != kNoMove) {
        Seek(target);
    }
}

void AudioSource::Rewind() {
    position_ = dataOffset_;
    streamPosition_ = dataOffset_;
    endReached_ = false;
    if (stream_) {
        stream_->Reset();
    }
}

bool AudioSource::MoveStreamTo(int64_t bytePosition) {
    if (bytePosition == streamPosition_) {
        return true;
    }
    // Sequential streams only go back; every forward read starts where the last one ended.
    if (bytePosition > streamPosition_ || !stream_->StepBack((streamPosition_ - bytePosition) / 2)) {
        return false;
    }
    streamPosition_ = bytePosition;
    return true;
}

int64_t AudioSource::ReadUnitsAt(int64_t bytePosition, int16_t* dst, int64_t units) {
    const int64_t unitBytes = 2 * channels_;
    if (!stream_) {
        // Never past the data chunk: whatever follows it (a LIST chunk, say) is no audio.
        const int64_t dataEnd = dataOffset_ + dataLength_;
        if (bytePosition < 0 || bytePosition >= dataEnd) {
            return 0;
        }
        const int64_t available = (dataEnd - bytePosition) / unitBytes;
        return ReadAt(fd_, dst, std::min(units, available) * unitBytes, bytePosition) / unitBytes;
    }
    if (!MoveStreamTo(bytePosition)) {
        return 0;
    }
    const int64_t samples = stream_->Read(dst, units * channels_);
    streamPosition_ += 2 * samples;
    return samples / channels_;
}

void AudioSource::ReadBlock(int16_t* block, int32_t pairs, int channelMode) {
    const std::size_t neededUnits = static_cast<std::size_t>(pairs) * kMaxCueSpeed + 2;
    if (!isOpen() || pairs <= 0 || interpolation_.size() < neededUnits * channels_) {
        std::fill_n(block, 2 * std::max(pairs, 0), int16_t{0});
        return;
    }
    ApplyPendingMove();
    const bool cue = transport_.cue.load(std::memory_order_relaxed);
    float speed = transport_.speed.load(std::memory_order_relaxed);
    speed = std::isfinite(speed) ? std::clamp(speed, -16.0f, 16.0f) : 0.0f;

    if (!cue || speed == 1.0f) {
        ReadStraight(block, pairs);
    } else if (speed == 0.0f) {
        std::fill_n(block, 2 * pairs, int16_t{0});
    } else {
        const int64_t unitBytes = 2 * channels_;
        const int64_t consumed =
            static_cast<int64_t>(std::trunc(static_cast<double>(pairs) * std::fabs(speed) * unitBytes)) /
            unitBytes * unitBytes;
        if (speed > 0) {
            ReadCueForward(block, pairs, consumed);
        } else {
            ReadCueBackward(block, pairs, consumed);
        }
    }
    if (channels_ == 2) {
        ApplyChannelMode(block, pairs, channelMode);
    }
}

void AudioSource::ReadStraight(int16_t* block, int32_t pairs) {
    int16_t* target = channels_ == 2 ? block : interpolation_.data();
    const int64_t got = ReadUnitsAt(position_, target, pairs);
    position_ += got * 2 * channels_;
    const bool firstEndInPlay =
        got < pairs && !transport_.cue.load(std::memory_order_relaxed) && !endReached_;
    // The audio of the last partial block is kept (for one-channel sources too: silencing
    // it would lose the end of the recording); the rest of it, and every block after it, is
    // silence.
    const int32_t kept = got == pairs || firstEndInPlay ? static_cast<int32_t>(got) : 0;
    if (channels_ == 1) {
        WidenMonoUnits(block, kept);
    }
    std::fill(block + 2 * kept, block + 2 * pairs, int16_t{0});
    if (firstEndInPlay) {
        endMark_ = devicePairsWritten_ != nullptr ? devicePairsWritten_->load() : 0;
        // A Crescor header states the decoded length exactly; a WAV's data chunk may claim
        // more than a cut-off file holds, and that file still plays what it has.
        damaged_ = type_ == SourceType::Crescor && position_ < dataOffset_ + dataLength_;
        endReached_ = true;
    }
}

void AudioSource::ReadCueForward(int16_t* block, int32_t pairs, int64_t consumedBytes) {
    const int64_t units = consumedBytes / (2 * channels_);
    if (ReadUnitsAt(position_, interpolation_.data(), units + 1) < units + 1) {
        std::fill_n(block, 2 * pairs, int16_t{0});
        return;
    }
    // The last unit read is read again by the next block, so consecutive blocks join.
    position_ += consumedBytes;
    const double step = static_cast<double>(units) / pairs;
    Interpolate(block, pairs, 0.0, step, units);
}

void AudioSource::ReadCueBackward(int16_t* block, int32_t pairs, int64_t consumedBytes) {
    const int64_t unitBytes = 2 * channels_;
    const int64_t units = consumedBytes / unitBytes;
    const int64_t start = position_ - consumedBytes - unitBytes;
    // Never before the first sample: a WAV's header is no audio.
    if (start < dataOffset_ || ReadUnitsAt(start, interpolation_.data(), units + 1) < units + 1) {
        std::fill_n(block, 2 * pairs, int16_t{0});
        return;
    }
    position_ -= consumedBytes;
    const double step = static_cast<double>(units) / pairs;
    // The first pair lies one step beyond the last unit read (extrapolated from the last two),
    // so consecutive backward blocks join without a gap.
    Interpolate(block, pairs, static_cast<double>(units) + step, -step, units);
}

void AudioSource::Interpolate(int16_t* block, int32_t pairs, double start, double step,
                              int64_t lastUnit) {
    const int16_t* units = interpolation_.data();
    // Each pair lies between unit n and unit n + 1; n never passes the last unit read but one,
    // so the first backward pair, one step beyond the last unit, is extrapolated from the last
    // two units.
    const int64_t highestN = std::max<int64_t>(0, lastUnit - 1);
    double t = start;
    for (int32_t i = 0; i < pairs; ++i, t += step) {
        const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(t), 0, highestN);
        const double f = t - static_cast<double>(n);
        for (int c = 0; c < channels_; ++c) {
            const double here = units[n * channels_ + c];
            const double next = n < lastUnit ? units[(n + 1) * channels_ + c] : here;
            block[2 * i + c] = ClipToSample(next * f + here * (1.0 - f));
        }
        if (channels_ == 1) {
            block[2 * i + 1] = block[2 * i];
        }
    }
}

void AudioSource::WidenMonoUnits(int16_t* block, int32_t pairs) {
    // Backwards, so that the widening could even run in place.
    for (int32_t i = pairs - 1; i >= 0; --i) {
        const int16_t sample = interpolation_[static_cast<std::size_t>(i)];
        block[2 * i] = sample;
        block[2 * i + 1] = sample;
    }
}

void AudioSource::ApplyChannelMode(int16_t* block, int32_t pairs, int channelMode) {
    for (int32_t i = 0; i < 2 * pairs; i += 2) {
        switch (channelMode) {
        case 1: // mono: the mean, rounded toward minus infinity
            block[i] = block[i + 1] = static_cast<int16_t>((block[i] + block[i + 1]) >> 1);
            break;
        case 2:
            block[i + 1] = block[i];
            break;
        case 3:
            block[i] = block[i + 1];
            break;
        default:
            break;
        }
    }
}

} // namespace lumisett::host
