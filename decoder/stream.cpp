// Stream handling: locating the audio data, checking the first header, driving the frames,
// stepping back, seeking, resetting and closing.
#include "decoder/stream.h"

#include "decoder/decoder_state.h"
#include "decoder/stream_file.h"
#include "decoder/tables.h"
#include "formats/byte_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ulx3 {

namespace {

constexpr int kProbeLength = 4100;
constexpr int kSeekWindow = 2000;

int ReadAt(DecoderState& s, int64_t offset, uint8_t* buffer, int count) {
    if (s.source == nullptr || offset < 0 || count <= 0) {
        return 0;
    }
    return s.source->ReadAt(offset, buffer, count);
}

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A header this decoder can decode: Layer III with a listed bitrate and sampling frequency.
bool Decodable(const uint8_t* bytes, FrameHeader& header) {
    return ParseHeader(bytes, header) == 0 && header.layer == 1 && header.bitrateIndex > 0 &&
           header.bitrateIndex < 15 && header.samplingIndex < 3;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.id == b.id && a.mpeg25 == b.mpeg25 && a.samplingIndex == b.samplingIndex;
}

// The sync pattern matches headers of the first frame's stream whatever their bitrate,
// padding and mode extension: variable-bitrate streams change the bitrate every frame.
bool MatchesPattern(const DecoderState& s, const uint8_t* bytes) {
    const uint8_t* p = s.syncPattern;
    return bytes[0] == p[0] && bytes[1] == p[1] && (bytes[2] & 0x0D) == (p[2] & 0x0D) &&
           (bytes[3] & 0xCF) == (p[3] & 0xCF);
}

// A frame header at `offset` of the scan buffer that the next two headers confirm.
bool ConfirmedAt(const DecoderState& s, int offset, int available) {
    FrameHeader first;
    int at = offset;
    for (int n = 0; n < 3; ++n) {
        if (at + 4 > available) {
            return false;
        }
        FrameHeader header;
        if (!Decodable(s.scan + at, header)) {
            return false;
        }
        if (n == 0) {
            first = header;
        } else if (!SameStream(first, header)) {
            return false;
        }
        at += FrameLength(header);
    }
    return true;
}

// Skips ID3v2 tags by their own size fields.
int64_t SkipTags(DecoderState& s, int64_t offset) {
    uint8_t tag[10];
    while (ReadAt(s, offset, tag, 10) == 10 && std::memcmp(tag, "ID3", 3) == 0 &&
           tag[3] != 0xFF && ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0) {
        const int64_t size = static_cast<int64_t>(tag[6]) << 21 | tag[7] << 14 | tag[8] << 7 | tag[9];
        offset += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    return offset;
}

// The start of a RIFF/WAVE file's "data" chunk, found by walking its chunks; -1 if none.
int64_t RiffDataStart(DecoderState& s) {
    uint8_t chunk[12];
    if (ReadAt(s, 0, chunk, 12) < 12 || std::memcmp(chunk, "RIFF", 4) != 0 ||
        std::memcmp(chunk + 8, "WAVE", 4) != 0) {
        return -1;
    }
    int64_t offset = 12;
    while (offset + 8 <= s.sourceLength) {
        if (ReadAt(s, offset, chunk, 8) < 8) {
            break;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            return offset + 8;
        }
        const int64_t size = lumisett::formats::LoadLe<uint32_t>(chunk + 4);
        offset += 8 + size + (size & 1);
    }
    return 0;   // no data chunk: the header check at 0 refuses the file
}

// Where the frames begin: the RIFF data chunk, or the first confirmed header after any
// tags and junk; without a confirmed header, the place the header check then judges.
int64_t LocateData(DecoderState& s) {
    const int64_t riff = RiffDataStart(s);
    const int64_t base = riff >= 0 ? riff : SkipTags(s, 0);
    const int available = ReadAt(s, base, s.scan, static_cast<int>(sizeof s.scan));
    const int last = std::min(available, kScanLength);
    for (int offset = 0; offset < last; ++offset) {
        if (s.scan[offset] == 0xFF && ConfirmedAt(s, offset, available)) {
            return base + offset;
        }
    }
    return base;
}

// Reads the header at `offset` and its CRC word; 0, or the header check's code.
int ReadHeaderAt(DecoderState& s, int64_t offset) {
    uint8_t bytes[4];
    if (ReadAt(s, offset, bytes, 4) < 4) {
        return -1;
    }
    FrameHeader header;
    const int result = ParseHeader(bytes, header);
    if (result != 0) {
        return result;
    }
    s.header = header;
    s.headerOffset = offset;
    s.readPosition = offset + 4 + (header.protection == 0 ? 2 : 0);
    return 0;
}

// The next frame's header, accepted only when it continues the stream that was opened.
bool ReadFollowingHeader(DecoderState& s, int64_t offset) {
    uint8_t bytes[4];
    FrameHeader header;
    if (ReadAt(s, offset, bytes, 4) < 4 || !Decodable(bytes, header) ||
        !SameStream(header, s.openHeader)) {
        return false;
    }
    return ReadHeaderAt(s, offset) == 0;
}

int FrameDistance(DecoderState& s, int64_t start) {
    uint8_t probe[kProbeLength];
    const int got = ReadAt(s, start, probe, kProbeLength);
    for (int offset = 5; offset <= 1999 && offset + 4 <= got; ++offset) {
        if (MatchesPattern(s, probe + offset)) {
            return offset;
        }
    }
    return 0;
}

// Where a Xing or Info header lies in the frame at `start`: right after the side information.
int64_t XingOffset(const FrameHeader& header, int64_t start) {
    return start + 4 + (header.protection == 0 ? 2 : 0) + SideInfoSize(header);
}

bool IsXing(const uint8_t* bytes) {
    return std::memcmp(bytes, "Xing", 4) == 0 || std::memcmp(bytes, "Info", 4) == 0;
}

// Frames announced by a Xing or Info frame at the start; 0 when there is none.
int64_t XingFrames(DecoderState& s, const FrameHeader& header, int64_t start) {
    uint8_t bytes[16];
    if (ReadAt(s, XingOffset(header, start), bytes, 12) < 12 || !IsXing(bytes)) {
        return 0;
    }
    return (Be32(bytes + 4) & 1) ? Be32(bytes + 8) : 0;
}

// An encoder's tag frame at `start`: a Xing or Info header after the side information, or a
// VBRI header 32 bytes after the frame header. It carries no audio, and its header need not
// tell the stream's mode and flags: ffmpeg's says plain stereo and "not original" in front of
// joint-stereo frames marked original.
bool IsTagFrame(DecoderState& s, const FrameHeader& header, int64_t start) {
    uint8_t bytes[4];
    if (ReadAt(s, XingOffset(header, start), bytes, 4) == 4 && IsXing(bytes)) {
        return true;
    }
    return ReadAt(s, start + 36, bytes, 4) == 4 && std::memcmp(bytes, "VBRI", 4) == 0;
}

// The first frame that carries audio: the one at `start`, or the one after it when that is a
// tag frame followed by a frame of the same stream.
int64_t FirstAudioFrame(DecoderState& s, const FrameHeader& first, int64_t start) {
    if (!IsTagFrame(s, first, start)) {
        return start;
    }
    const int64_t next = start + FrameLength(first);
    uint8_t bytes[4];
    FrameHeader header;
    const bool continues =
        ReadAt(s, next, bytes, 4) == 4 && Decodable(bytes, header) && SameStream(header, first);
    return continues ? next : start;
}

// `first` is the header at the data start, which gives the bitrate and any frame count;
// `audio` is the first audio frame's, which gives the channels. Both share the version and
// sampling frequency.
void FillInfo(DecoderState& s, const FrameHeader& first, const FrameHeader& audio, int64_t start) {
    StreamInfo& info = s.info;
    info.version = static_cast<int16_t>(audio.id == 1 ? 1 : 2);
    info.layer = 3;
    info.channels = static_cast<int16_t>(audio.channels());
    info.bitrate = kBitrates[first.id][first.bitrateIndex];
    info.sampleRate = kSampleRates[audio.rateTable()][audio.samplingIndex];
    info.bitsPerSample = 16;
    info.samplesPerFrame = static_cast<int16_t>(audio.id == 1 ? 1152 : 576);
    const int64_t frames = XingFrames(s, first, start);
    double total = frames > 0 ? static_cast<double>(frames) * info.samplesPerFrame
                              : static_cast<double>(s.dataLength) * info.sampleRate /
                                    (info.bitrate * 125.0);
    info.totalSamples = static_cast<int32_t>(std::min(std::trunc(total), 2147483647.0));
}

void ResetDecoding(DecoderState& s) {
    ClearSignalMemories(s);
    s.frameCounter = 0;
    s.reservoir.fill = 0;
    s.reservoir.bitPosition = 0;
    s.history.count = 0;
    s.lastFrameSamples = 0;
    s.atEnd = false;
}

// Forgets the source, closing it when it is the file opened by path; 0, or -1 when closing
// the file failed.
int CloseSource(DecoderState& s) {
    const bool ownFile = s.source == &s.file;
    s.source = nullptr;
    return ownFile ? s.file.Close() : 0;
}

int Fail(DecoderState& s, int code) {
    CloseSource(s);
    return code;
}

void RememberFrame(DecoderState& s, int64_t offset) {
    FrameHistory& h = s.history;
    const Reservoir& r = s.reservoir;
    h.newest = (h.newest + 1) % kHistorySize;
    h.offsets[h.newest] = offset;
    h.reservoirFill[h.newest] = r.lastAppendStart;
    h.compactions[h.newest] = r.compactions;
    h.count = std::min(h.count + 1, kHistorySize);
}

// The header of the frame that ends where the current one begins, found backwards.
int64_t PreviousFrameByLength(DecoderState& s) {
    const int64_t current = s.headerOffset;
    const int64_t from = std::max(s.dataStart, current - 2 * kMaxFrameLength);
    const int span = static_cast<int>(current - from);
    if (ReadAt(s, from, s.scan, span) < span) {
        return -1;
    }
    for (int offset = span - 5; offset >= 0; --offset) {
        FrameHeader header;
        if (MatchesPattern(s, s.scan + offset) && Decodable(s.scan + offset, header) &&
            offset + FrameLength(header) == span) {
            return from + offset;
        }
    }
    return -1;
}

// Reads the stream's start from `s.source`: where the frames begin, the first header and the
// frame distance. A refusal closes the source.
int32_t OpenSource(DecoderState& s, StreamInfo** info) {
    s.sourceLength = s.source->Length();
    s.dataStart = LocateData(s);
    s.dataLength = s.sourceLength - s.dataStart;
    const int result = ReadHeaderAt(s, s.dataStart);
    if (result != 0) {
        return Fail(s, result);
    }
    const FrameHeader header = s.header;
    // Free format (no frame length), the reserved bitrate and sampling frequency, and other
    // layers cannot be decoded here.
    if (header.layer != 1 || header.bitrateIndex == 0 || header.bitrateIndex == 15 ||
        header.samplingIndex == 3) {
        return Fail(s, -6);
    }
    // The header fields every frame must share are the audio frames': a tag frame in front of
    // them decodes as silence, but its header's mode and flags may be its own.
    const int64_t audioStart = FirstAudioFrame(s, header, s.dataStart);
    uint8_t bytes[4];
    ReadAt(s, audioStart, bytes, 4);
    FrameHeader audio;
    ParseHeader(bytes, audio);
    std::memcpy(s.syncPattern, bytes, 4);
    s.frameDistance = FrameDistance(s, audioStart);
    if (s.frameDistance == 0) {
        return Fail(s, -6);
    }
    s.openHeader = audio;
    FillInfo(s, header, audio, s.dataStart);
    if (info != nullptr) {
        *info = &s.info;
    }
    return 0;
}

// Closes what an earlier open left and clears the decoding memories.
void BeginOpen(DecoderState& s) {
    PrepareTables();
    PrepareHuffman();
    CloseSource(s);
    ResetDecoding(s);
}

} // namespace

int ReadStream(DecoderState& s, uint8_t* buffer, int count) {
    const int got = ReadAt(s, s.readPosition, buffer, count);
    s.readPosition += got;
    return got;
}

int32_t OpenStream(DecoderState& s, const char* path, StreamInfo** info) {
    BeginOpen(s);
    if (path == nullptr || !s.file.Open(path)) {
        return -5;
    }
    s.source = &s.file;
    return OpenSource(s, info);
}

int32_t OpenStream(DecoderState& s, ByteSource& source, StreamInfo** info) {
    BeginOpen(s);
    s.source = &source;
    return OpenSource(s, info);
}

int32_t DecodeNext(DecoderState& s, int16_t* pcm) {
    if (s.source == nullptr || s.atEnd) {
        s.lastFrameSamples = 0;
        return -4;
    }
    const int64_t current = s.headerOffset;
    s.lastFrameSamples = DecodeFrame(s, pcm);
    RememberFrame(s, current);
    const int64_t next = current + FrameLength(s.header);
    ++s.frameCounter;
    if (!ReadFollowingHeader(s, next)) {
        s.atEnd = true;
        return -4;
    }
    return 0;
}

int32_t StepBack(DecoderState& s) {
    if (s.source == nullptr) {
        return 0;
    }
    FrameHistory& h = s.history;
    int64_t target = -1;
    if (h.count > 0) {
        target = h.offsets[h.newest];
        // Back to the reservoir before that frame, unless its bytes have moved since; then
        // the frame finds no main data and decodes as silence.
        Reservoir& r = s.reservoir;
        r.fill = h.compactions[h.newest] == r.compactions ? h.reservoirFill[h.newest] : 0;
        h.newest = (h.newest + kHistorySize - 1) % kHistorySize;
        --h.count;
    } else {
        target = PreviousFrameByLength(s);
    }
    if (target < 0 || ReadHeaderAt(s, target) != 0) {
        ReadHeaderAt(s, s.headerOffset);
        return 0;
    }
    --s.frameCounter;
    s.atEnd = false;
    return 0;
}

int32_t SeekTo(DecoderState& s, float fraction) {
    if (s.source == nullptr || !(fraction >= 0.0f && fraction <= 1.0f)) {
        return -3;
    }
    const int64_t target =
        s.dataStart + static_cast<int64_t>(static_cast<double>(s.dataLength) * fraction);
    uint8_t window[kSeekWindow];
    if (ReadAt(s, target, window, kSeekWindow) < kSeekWindow) {
        return -3;
    }
    for (int offset = 0; offset <= kSeekWindow - 5; ++offset) {
        FrameHeader header;
        if (MatchesPattern(s, window + offset) && Decodable(window + offset, header) &&
            SameStream(header, s.header)) {
            ReadHeaderAt(s, target + offset);
            s.frameCounter = 0;
            s.history.count = 0;
            s.atEnd = false;
            return 0;
        }
    }
    return -3;
}

int32_t Rewind(DecoderState& s) {
    if (s.source == nullptr) {
        return -1;
    }
    ResetDecoding(s);
    return ReadHeaderAt(s, s.dataStart);
}

int32_t CloseStream(DecoderState& s) {
    return CloseSource(s);
}

int32_t LastFrameSamples(const DecoderState& s) {
    return s.lastFrameSamples;
}

} // namespace ulx3
