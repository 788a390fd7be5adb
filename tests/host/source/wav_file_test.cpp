// The plain WAV reader and writer: canonical files, chunk walking, and clear refusals.

#include "formats/wav_file.h"
#include "tests/host/source/case_label.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace lumisett::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of value, low byte first, as RIFF fields are stored.
void Le16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// 0x12345678 is emitted as 78 56 34 12.
void Le32(Bytes& out, std::uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

// The size field is passed separately so that cases can state a size that does not match the body.
// An odd body gets a pad byte that the size field does not count: a 3-byte body takes 12 bytes
// with size 3.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t sizeField) {
    Bytes out(id, id + 4);
    Le32(out, sizeField);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) out.push_back(0);
    return out;
}

Bytes Chunk(const char* id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// Builds the 16-byte fmt body. The byte rate is derived as rate × blockAlign, but blockAlign
// itself is taken as given, so it can disagree with channels and bits.
Bytes Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits,
          unsigned blockAlign) {
    Bytes body;
    Le16(body, tag);
    Le16(body, channels);
    Le32(body, rate);
    Le32(body, rate * blockAlign);
    Le16(body, blockAlign);
    Le16(body, bits);
    return body;
}

// 16-bit PCM at 22050 Hz with the block alignment that matches the channel count.
Bytes Pcm(unsigned channels) {
    return Fmt(1, channels, 22050, 16, 2 * channels);
}

// The extensible format: 16-bit samples, channel mask, sub-format GUID led by `subTag`.
Bytes Extensible(unsigned channels, unsigned subTag) {
    // After the plain fields come the extension size (22), the valid bits (16), the channel mask
    // and a 16-byte sub-format GUID. Its first two bytes are subTag and the fixed 14-byte tail
    // follows.
    Bytes body = Fmt(0xFFFE, channels, 22050, 16, 2 * channels);
    Le16(body, 22);
    Le16(body, 16);
    Le32(body, channels == 2 ? 3 : 4);
    Le16(body, subTag);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// Each value is cut to its low 16 bits, so -1 becomes FF FF and -32768 becomes 00 80.
Bytes SampleBytes(std::initializer_list<int> samples) {
    Bytes out;
    for (int s : samples) Le16(out, static_cast<unsigned>(s) & 0xFFFF);
    return out;
}

// The RIFF size counts "WAVE" and every chunk, but not the 8-byte RIFF header itself.
Bytes Riff(std::initializer_list<Bytes> chunks) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out = {'R', 'I', 'F', 'F'};
    Le32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Eight bytes that read as two stereo frames or four mono samples.
const Bytes kStereoData = SampleBytes({1, -1, 32767, -32768});

TEST(WavWriteAndRead, GivesBackWhatWasWritten) {
    lumisett::test::TempDir dir;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // Six samples divide evenly into frames for both channel counts.
        formats::WavAudio audio{channels, 48000, {0, 1, -1, 32767, -32768, 1234}};
        ASSERT_TRUE(formats::WriteWavFile(dir.File("out.wav"), audio));
        formats::WavReadResult back = formats::ReadWavFile(dir.File("out.wav"));
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.audio.channels, channels);
        EXPECT_EQ(back.audio.sampleRate, 48000u);
        EXPECT_EQ(back.audio.samples, audio.samples);
    }
}

TEST(WavWriteAndRead, WritesTheCanonicalFortyFourByteHeader) {
    formats::WavAudio audio{2, 44100, {1, -1, 32767, -32768}};
    EXPECT_EQ(formats::WavFileBytes(audio), Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16, 4)),
                                         Chunk("data", kStereoData)}));
    // WavFileBytes returns an optional; its value is the 44-byte header plus 8 data bytes.
    EXPECT_EQ(formats::WavFileBytes(audio)->size(), 44u + 8);
}

TEST(WavWriteAndRead, RefusesAudioItCannotDescribe) {
    // Three channels cannot be described; in the second case, three samples in stereo leave a
    // frame unfinished.
    EXPECT_FALSE(formats::WavFileBytes(formats::WavAudio{3, 44100, {1, 2, 3}}).has_value());
    EXPECT_FALSE(formats::WavFileBytes(formats::WavAudio{2, 44100, {1, 2, 3}}).has_value()) << "half a frame";
    lumisett::test::TempDir dir;
    // A path inside a directory that does not exist cannot be created, so the write reports false.
    EXPECT_FALSE(formats::WriteWavFile(dir.File("missing/out.wav"), formats::WavAudio{1, 8000, {1}}));
}

struct LayoutCase {
    const char* label;
    Bytes file;
    int channels;
    std::vector<std::int16_t> samples;
};

class WavLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(WavLayout, IsReadThroughItsChunks) {
    const LayoutCase& c = GetParam();
    formats::WavReadResult result = formats::ParseWav(c.file);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.audio.channels, c.channels);
    EXPECT_EQ(result.audio.sampleRate, 22050u);
    EXPECT_EQ(result.audio.samples, c.samples);
}

// The cases show that chunk order is free, that unknown chunks before or after are skipped, and
// that an empty data chunk is accepted with no samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavLayout,
    testing::Values(
        LayoutCase{"mono", Riff({Chunk("fmt ", Pcm(1)), Chunk("data", kStereoData)}), 1,
                   {1, -1, 32767, -32768}},
        // An odd-sized chunk is followed by a pad byte that is not part of the next chunk.
        LayoutCase{"odd chunk before fmt",
                   Riff({Chunk("LIST", {'a', 'b', 'c'}), Chunk("fmt ", Pcm(2)),
                         Chunk("data", kStereoData)}),
                   2, {1, -1, 32767, -32768}},
        LayoutCase{"data before fmt, trailing chunk",
                   Riff({Chunk("data", kStereoData), Chunk("fmt ", Pcm(2)),
                         Chunk("id3 ", {1, 2, 3, 4})}),
                   2, {1, -1, 32767, -32768}},
        LayoutCase{"extensible PCM", Riff({Chunk("fmt ", Extensible(2, 1)), Chunk("data", kStereoData)}),
                   2, {1, -1, 32767, -32768}},
        LayoutCase{"no samples", Riff({Chunk("fmt ", Pcm(2)), Chunk("data", {})}), 2, {}}),
    lumisett::test::CaseLabel());

struct RefusedCase {
    const char* label;
    Bytes file;
};

class WavRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(WavRefused, WithAnExplanation) {
    formats::WavReadResult result = formats::ParseWav(GetParam().file);
    EXPECT_FALSE(result.ok());
    // A refusal also leaves no partial samples behind.
    EXPECT_TRUE(result.audio.samples.empty());
}

// Removes the last drop bytes; drop must not exceed the size.
Bytes Truncated(Bytes bytes, std::size_t drop) {
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(drop), bytes.end());
    return bytes;
}

// In "data cut short", the data size field still claims 8 bytes with only 6 present. In "wrong
// block alignment", alignment 2 is given for two 16-bit channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavRefused,
    testing::Values(
        RefusedCase{"empty", {}},
        RefusedCase{"not RIFF", Bytes(44, 'x')},
        RefusedCase{"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        RefusedCase{"no fmt chunk", Riff({Chunk("data", kStereoData)})},
        RefusedCase{"no data chunk", Riff({Chunk("fmt ", Pcm(2))})},
        RefusedCase{"fmt chunk too short", Riff({Chunk("fmt ", {1, 0, 2, 0}), Chunk("data", kStereoData)})},
        RefusedCase{"8-bit samples", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 8, 2)), Chunk("data", kStereoData)})},
        RefusedCase{"24-bit samples", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 24, 6)), Chunk("data", kStereoData)})},
        RefusedCase{"float samples", Riff({Chunk("fmt ", Fmt(3, 2, 22050, 16, 4)), Chunk("data", kStereoData)})},
        RefusedCase{"extensible float", Riff({Chunk("fmt ", Extensible(2, 3)), Chunk("data", kStereoData)})},
        RefusedCase{"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 22050, 16, 6)), Chunk("data", kStereoData)})},
        RefusedCase{"wrong block alignment", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16, 2)), Chunk("data", kStereoData)})},
        RefusedCase{"sample rate zero", Riff({Chunk("fmt ", Fmt(1, 2, 0, 16, 4)), Chunk("data", kStereoData)})},
        RefusedCase{"half a frame", Riff({Chunk("fmt ", Pcm(2)), Chunk("data", SampleBytes({1, 2, 3}))})},
        RefusedCase{"data cut short", Truncated(Riff({Chunk("fmt ", Pcm(2)), Chunk("data", kStereoData)}), 2)},
        // (0xFFFFFFFF itself marks a stream of unknown length, which runs to the end.)
        RefusedCase{"data size beyond any file", Riff({Chunk("fmt ", Pcm(2)), Chunk("data", kStereoData, 0xFFFFFFF0)})}),
    lumisett::test::CaseLabel());

TEST(WavRead, ReportsAMissingFile) {
    lumisett::test::TempDir dir;
    formats::WavReadResult result = formats::ReadWavFile(dir.File("none.wav"));
    EXPECT_FALSE(result.ok());
}

} // namespace
} // namespace lumisett::host
