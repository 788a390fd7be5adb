// The encoder's gap record in the first Layer III frame, on crafted frames: where the "Xing" or
// "Info" header lies for each MPEG version and channel mode, which fields come before the LAME
// tag, and the frames and wrappers that carry no usable record.
#include "host/source/layer3_info_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lumisett::host {
namespace {

using Bytes = std::vector<uint8_t>;

// One crafted frame: the header bytes to write and, beside them, the length and tag offset those
// bytes imply, so each constant must keep its fields in step.
struct FrameKind {
    uint8_t versionByte; // second header byte: sync, version, layer, protection
    uint8_t rateByte;    // third: bitrate and sampling frequency
    bool mono;
    // Layer III length from bitrate and rate, e.g. MPEG-1 at 128 kbit/s and 44.1 kHz:
    // 144·128000/44100 = 417.96, cut to 417; MPEG-2 at 64 kbit/s, 22.05 kHz: 72·64000/22050 gives
    // 208.
    int length;          // the frame length these fields give
    // Four header bytes plus side information: 4 + 32 = 36 for MPEG-1 stereo, 4 + 17 = 21 for
    // MPEG-1 mono and MPEG-2 stereo, 4 + 9 = 13 for MPEG-2 mono; a CRC adds 2, giving 38.
    int tagOffset;       // header, CRC and side information
};

constexpr FrameKind kMpeg1Stereo{0xFB, 0x90, false, 417, 36};   // 128 kbit/s, 44.1 kHz
constexpr FrameKind kMpeg1Mono{0xFB, 0x90, true, 417, 21};
constexpr FrameKind kMpeg1StereoCrc{0xFA, 0x90, false, 417, 38};
constexpr FrameKind kMpeg2Stereo{0xF3, 0x80, false, 208, 21};   // 64 kbit/s, 22.05 kHz
constexpr FrameKind kMpeg2Mono{0xF3, 0x80, true, 208, 13};
constexpr FrameKind kMpeg25Mono{0xE3, 0x80, true, 417, 13};     // 64 kbit/s, 11.025 kHz
// Only 96 bytes long, while the tag written at 36 has its delay bytes end at 179.
constexpr FrameKind kMpeg1Short{0xFB, 0x14, false, 96, 36};     // 32 kbit/s, 48 kHz
// The header says MPEG-2, the tag lies where MPEG-1 side information would end.
constexpr FrameKind kMpeg2TagMisplaced{0xF3, 0x80, false, 208, 36};

// The defaults make a full Info header; each case changes only the fields it names through
// designated initialisers.
struct TagFields {
    const char* id = "Info";
    uint32_t flags = 0xF; // frames, bytes, seek table, quality
    uint32_t frames = 116;
    const char* encoder = "LAME3.100";
    int delay = 576;
    int padding = 756;
};

// Writes value most significant byte first into four bytes that must already exist, e.g. 0xF
// becomes 00 00 00 0F.
void PutBigEndian(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

Bytes Frame(const FrameKind& kind, const TagFields& fields) {
    Bytes frame(static_cast<std::size_t>(kind.length) + 512, 0);
    frame[0] = 0xFF;
    frame[1] = kind.versionByte;
    frame[2] = kind.rateByte;
    frame[3] = kind.mono ? 0xC0 : 0x00;
    std::size_t at = static_cast<std::size_t>(kind.tagOffset);
    std::memcpy(&frame[at], fields.id, 4);
    PutBigEndian(frame, at + 4, fields.flags);
    at += 8;
    // The frame count is written only when bit 0 is set, so flags 0xE leave the header without
    // one.
    if (fields.flags & 1) {
        PutBigEndian(frame, at, fields.frames);
        at += 4;
    }
    // With the default flags 0xF at offset 36 the encoder name starts at 36 + 8 + 4 + 4 + 100 + 4
    // = 156; the byte count, seek table and quality stay zero.
    at += (fields.flags & 2 ? 4 : 0) + (fields.flags & 4 ? 100 : 0) + (fields.flags & 8 ? 4 : 0);
    std::memcpy(&frame[at], fields.encoder, std::strlen(fields.encoder));
    // Delay and padding share three bytes as two 12-bit numbers: 576 = 0x240 and 756 = 0x2F4 give
    // 0x24, 0x02, 0xF4.
    frame[at + 21] = static_cast<uint8_t>(fields.delay >> 4);
    frame[at + 22] = static_cast<uint8_t>((fields.delay & 0xF) << 4 | fields.padding >> 8);
    frame[at + 23] = static_cast<uint8_t>(fields.padding & 0xFF);
    // The 512 spare bytes let kMpeg1Short's tag be written past its 96 bytes before being cut
    // away; an empty encoder name copies nothing and leaves those bytes zero.
    frame.resize(static_cast<std::size_t>(kind.length)); // the bytes beyond were room only
    return frame;
}

struct Expected {
    int samplesPerFrame;
    int64_t frames;
    int delay;
    int padding;
};

struct FrameCase {
    const char* name;
    Bytes frame;
    std::optional<Expected> expected;
};

// A size of 42 keeps the id and only two flag bytes; 156 + 30 keeps the delay bytes at 177 to 179
// but not the rest of the LAME tag.
Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Layer3InfoTag, ReadsTheGapRecordOfOneFrame) {
    const std::vector<FrameCase> cases = {
        {"Info, MPEG-1 stereo", Frame(kMpeg1Stereo, {}), Expected{1152, 116, 576, 756}},
        {"Xing, MPEG-1 stereo", Frame(kMpeg1Stereo, {.id = "Xing"}), Expected{1152, 116, 576, 756}},
        {"MPEG-1 mono", Frame(kMpeg1Mono, {.frames = 9}), Expected{1152, 9, 576, 756}},
        {"MPEG-1 with CRC", Frame(kMpeg1StereoCrc, {}), Expected{1152, 116, 576, 756}},
        {"MPEG-2 stereo", Frame(kMpeg2Stereo, {.flags = 1, .frames = 89}), Expected{576, 89, 576, 756}},
        {"MPEG-2 mono", Frame(kMpeg2Mono, {.flags = 3, .frames = 89, .padding = 688}),
         Expected{576, 89, 576, 688}},
        {"MPEG-2.5 mono", Frame(kMpeg25Mono, {.flags = 5}), Expected{576, 116, 576, 756}},
        {"every bit of both 12-bit fields", Frame(kMpeg1Stereo, {.delay = 0xABC, .padding = 0x123}),
         Expected{1152, 116, 0xABC, 0x123}},
        {"another encoder's name", Frame(kMpeg1Stereo, {.encoder = "Lavc60.31"}),
         Expected{1152, 116, 576, 756}},
        {"no LAME tag after the Xing fields", Frame(kMpeg1Stereo, {.encoder = ""}), std::nullopt},
        {"no frame count", Frame(kMpeg1Stereo, {.flags = 0xE}), std::nullopt},
        {"neither Xing nor Info", Frame(kMpeg1Stereo, {.id = "Xinf"}), std::nullopt},
        {"MPEG-2 side information read as MPEG-1", Frame(kMpeg2TagMisplaced, {}), std::nullopt},
        {"tag beyond the frame's length", Frame(kMpeg1Short, {}), std::nullopt},
        {"frame cut inside the LAME tag", Truncated(Frame(kMpeg1Stereo, {}), 156 + 30), std::nullopt},
        {"frame cut inside the Xing header", Truncated(Frame(kMpeg1Stereo, {}), 42), std::nullopt},
        {"header only", Truncated(Frame(kMpeg1Stereo, {}), 4), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"Layer II header", [] { Bytes f = Frame(kMpeg1Stereo, {}); f[1] = 0xFD; return f; }(), std::nullopt},
        {"free format", [] { Bytes f = Frame(kMpeg1Stereo, {}); f[2] = 0x00; return f; }(), std::nullopt},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tag = ParseLayer3InfoTag(c.frame);
        // ASSERT on presence first, so the expected fields are read only when both sides hold a
        // value.
        ASSERT_EQ(tag.has_value(), c.expected.has_value());
        if (tag) {
            EXPECT_EQ(tag->samplesPerFrame, c.expected->samplesPerFrame);
            EXPECT_EQ(tag->frames, c.expected->frames);
            EXPECT_EQ(tag->encoderDelay, c.expected->delay);
            EXPECT_EQ(tag->encoderPadding, c.expected->padding);
        }
    }
}

// An audio frame of the same stream: a header and silence.
Bytes AudioFrame(const FrameKind& kind) {
    // Same header and length as the tag frame but no Xing or Info id, so frames follow each other
    // at fixed distances.
    Bytes frame(static_cast<std::size_t>(kind.length), 0);
    frame[0] = 0xFF;
    frame[1] = kind.versionByte;
    frame[2] = kind.rateByte;
    frame[3] = kind.mono ? 0xC0 : 0x00;
    return frame;
}

// Concatenates the parts in order, so each part's start is the sum of the sizes before it.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// An ID3v2 header whose size keeps seven bits per byte, e.g. 300 = 2·128 + 44 gives 0, 0, 2, 44;
// the tag takes 10 + bodySize bytes, so Id3v2(300) puts the stream at 310.
Bytes Id3v2(uint32_t bodySize) {
    Bytes tag = {'I', 'D', '3', 4, 0, 0,
                 static_cast<uint8_t>(bodySize >> 21 & 0x7F), static_cast<uint8_t>(bodySize >> 14 & 0x7F),
                 static_cast<uint8_t>(bodySize >> 7 & 0x7F), static_cast<uint8_t>(bodySize & 0x7F)};
    tag.resize(10 + bodySize, 0xFF); // sync-like bytes inside the tag must not be taken for frames
    return tag;
}

// A 32-byte RIFF/WAVE header: an fmt chunk of size 3 whose body repeats kMpeg1Stereo's first three
// header bytes, padded to even length, then a data chunk header; the RIFF size stays zero.
Bytes RiffWrapper(std::size_t dataSize) {
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                  'f', 'm', 't', ' ', 3, 0, 0, 0, 0xFF, 0xFB, 0x90, 0 /* pad byte */,
                  'd', 'a', 't', 'a', 0, 0, 0, 0};
    // Only the two low bytes of the data size are set, enough for the 4·417 = 1668 bytes of stream
    // used here.
    riff[28] = static_cast<uint8_t>(dataSize & 0xFF);
    riff[29] = static_cast<uint8_t>(dataSize >> 8 & 0xFF);
    return riff;
}

struct FileCase {
    const char* name;
    Bytes file;
    std::optional<int64_t> frameOffset;
};

TEST(Layer3InfoTag, FindsTheFirstFrameWhereTheDecoderStarts) {
    const Bytes info = Frame(kMpeg1Stereo, {});
    const Bytes audio = AudioFrame(kMpeg1Stereo);
    const Bytes stream = Join({info, audio, audio, audio});
    // Offsets add up as in Join: Id3v2(20) and Id3v2(5) take 30 and 15 bytes, so the stream starts
    // at 45.
    const std::vector<FileCase> cases = {
        {"at the start", stream, 0},
        {"after an ID3v2 tag", Join({Id3v2(300), stream}), 310},
        {"after two ID3v2 tags", Join({Id3v2(20), Id3v2(5), stream}), 45},
        {"after junk", Join({Bytes(7, 0x00), stream}), 7},
        {"in a RIFF/WAVE data chunk", Join({RiffWrapper(stream.size()), stream}), 32},
        {"MPEG-2 mono", Join({Frame(kMpeg2Mono, {}), AudioFrame(kMpeg2Mono), AudioFrame(kMpeg2Mono)}), 0},
        {"an audio frame first", Join({audio, info, audio, audio}), std::nullopt},
        {"no frames follow the tag", info, std::nullopt},
        {"followed by another stream", Join({info, AudioFrame(kMpeg2Stereo), AudioFrame(kMpeg2Stereo)}),
         std::nullopt},
        {"after an empty ID3v2 tag", Join({Id3v2(0), stream}), 10},
        {"an ID3v2 size beyond the file", Join({Bytes{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, stream}),
         std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& file = c.file;
        // Copies at most size bytes from offset, gives a short count near the end, and gives 0
        // before the start or past the end, as with the oversized ID3v2 size.
        const Layer3ReadAt readAt = [&file](int64_t offset, void* dst, int64_t size) -> int64_t {
            if (offset < 0 || offset >= static_cast<int64_t>(file.size())) {
                return 0;
            }
            const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(file.size()) - offset);
            std::memcpy(dst, file.data() + offset, static_cast<std::size_t>(n));
            return n;
        };
        const auto tag = FindLayer3InfoTag(readAt);
        ASSERT_EQ(tag.has_value(), c.frameOffset.has_value());
        if (tag) {
            EXPECT_EQ(tag->frameOffset, *c.frameOffset);
            // Every found case carries the default delay of 576, so a zero delay shows a misread
            // tag.
            EXPECT_GT(tag->encoderDelay, 0);
        }
    }
}

} // namespace
} // namespace lumisett::host
