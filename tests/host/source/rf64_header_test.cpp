// WAV headers for output of any length: which header a length needs, and where each layout
// states its sizes. (libsndfile reading RF64 files back is checked where the render writes
// them, in the host's render tests.)

#include "formats/byte_record.h"
#include "formats/rf64_header.h"
#include "formats/wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumisett::host {
namespace {

using formats::WavHeaderKind;
using Bytes = std::vector<std::uint8_t>;

// Returns the four bytes at `offset` as text, for comparing chunk identifiers.
std::string Tag(const Bytes& bytes, std::size_t offset) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + 4));
}

std::uint32_t U32(const Bytes& bytes, std::size_t offset) {
    return formats::LoadLe<std::uint32_t>(bytes.data() + offset);
}

std::uint64_t U64(const Bytes& bytes, std::size_t offset) {
    return formats::LoadLe<std::uint64_t>(bytes.data() + offset);
}

TEST(WavHeaderKindFor, IsRf64ExactlyWhenTheCanonicalSizesCannotStateTheData) {
    const std::uint64_t limit = formats::WavDataLimit(WavHeaderKind::Canonical);
    // The canonical RIFF size is 36 plus the data size, so the data must fit within 0xFFFFFFFF −
    // 36. The reserved layout's 80-byte header takes 72 of that room.
    EXPECT_EQ(limit, 0xFFFFFFFFull - 36) << "the RIFF size counts 36 bytes of header";
    EXPECT_EQ(formats::WavDataLimit(WavHeaderKind::Reserved), 0xFFFFFFFFull - 72);
    struct Case {
        std::uint64_t dataBytes;
        std::uint64_t limit;
        WavHeaderKind kind;
    };
    const Case cases[] = {
        {0, limit, WavHeaderKind::Canonical},
        {limit, limit, WavHeaderKind::Canonical},
        {limit + 1, limit, WavHeaderKind::Rf64},
        {6'000'000'000, limit, WavHeaderKind::Rf64},
        {4000, 4000, WavHeaderKind::Canonical}, // a lowered limit, as tests use it
        {4004, 4000, WavHeaderKind::Rf64},
    };
    // The kind is canonical up to and including the limit and RF64 beyond it. A lowered limit of
    // 4000 shows that 4004 already needs RF64.
    for (const Case& c : cases) {
        EXPECT_EQ(formats::WavHeaderKindFor(c.dataBytes, c.limit), c.kind) << c.dataBytes << " of " << c.limit;
    }
}

// The fmt chunk is the canonical header's in every layout; only what lies around it differs.
TEST(WavHeader, EachLayoutStatesItsSizesWhereReadersLookForThem) {
    // 1036 is the RIFF size for 1000 data bytes: 36 + 1000. Bytes 12 to 35 are the complete fmt
    // chunk, 8 bytes of id and size and a 16-byte body.
    const auto canonical = formats::CanonicalWavHeader(2, 48000, 1036, 1000);
    const Bytes fmt(canonical.begin() + 12, canonical.begin() + 36);
    const auto fmtAt = [](const Bytes& header, std::size_t offset) {
        return Bytes(header.begin() + static_cast<std::ptrdiff_t>(offset),
                     header.begin() + static_cast<std::ptrdiff_t>(offset + 24));
    };

    const Bytes plain = formats::WavHeader(WavHeaderKind::Canonical, 2, 48000, 1000);
    EXPECT_EQ(plain, Bytes(canonical.begin(), canonical.end()));

    const Bytes reserved = formats::WavHeader(WavHeaderKind::Reserved, 2, 48000, 1000);
    // The JUNK chunk's 8 bytes plus 28 zero bytes fill exactly the room the ds64 chunk takes in
    // the RF64 layout. So both layouts keep fmt at 48 and data at 72, and the RIFF size is 72 +
    // 1000 = 1072.
    ASSERT_EQ(reserved.size(), 80u);
    EXPECT_EQ(Tag(reserved, 0), "RIFF");
    EXPECT_EQ(U32(reserved, 4), 1072u);
    EXPECT_EQ(Tag(reserved, 8), "WAVE");
    EXPECT_EQ(Tag(reserved, 12), "JUNK");
    EXPECT_EQ(U32(reserved, 16), 28u);
    EXPECT_EQ(Bytes(reserved.begin() + 20, reserved.begin() + 48), Bytes(28, 0));
    EXPECT_EQ(fmtAt(reserved, 48), fmt);
    EXPECT_EQ(Tag(reserved, 72), "data");
    EXPECT_EQ(U32(reserved, 76), 1000u);

    constexpr std::uint64_t kLong = 6'000'000'000; // past 4 GiB
    const Bytes rf64 = formats::WavHeader(WavHeaderKind::Rf64, 2, 48000, kLong);
    ASSERT_EQ(rf64.size(), 80u);
    EXPECT_EQ(Tag(rf64, 0), "RF64");
    // RF64 sets its 32-bit sizes to all ones and states the real sizes as 64-bit values in ds64.
    // The frame count is the data size over 4, because each stereo frame is two 16-bit samples.
    EXPECT_EQ(U32(rf64, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Tag(rf64, 8), "WAVE");
    EXPECT_EQ(Tag(rf64, 12), "ds64");
    EXPECT_EQ(U32(rf64, 16), 28u);
    EXPECT_EQ(U64(rf64, 20), kLong + 72) << "RIFF size";
    EXPECT_EQ(U64(rf64, 28), kLong) << "data size";
    EXPECT_EQ(U64(rf64, 36), kLong / 4) << "sample frames";
    EXPECT_EQ(U32(rf64, 44), 0u) << "no table of other sizes";
    EXPECT_EQ(fmtAt(rf64, 48), fmt);
    EXPECT_EQ(Tag(rf64, 72), "data");
    EXPECT_EQ(U32(rf64, 76), 0xFFFFFFFFu);

    // With the length unknown, both 32-bit size fields, the RIFF size at 4 and the data size at
    // 40, are all ones.
    const Bytes stream = formats::UnknownLengthWavHeader(2, 48000);
    EXPECT_EQ(U32(stream, 4), 0xFFFFFFFFu);
    EXPECT_EQ(U32(stream, 40), 0xFFFFFFFFu);
}

// A reader that knows no JUNK chunk by name skips it like any other, as the plain reader does.
TEST(WavHeader, TheReservedLayoutReadsAsAPlainWavFile) {
    const std::vector<std::int16_t> samples = {1, -1, 32767, -32768, 0, 7};
    // Six 16-bit samples make the 12 data bytes stated in the header.
    Bytes file = formats::WavHeader(WavHeaderKind::Reserved, 2, 22050, 12);
    for (std::int16_t sample : samples) {
        formats::AppendLe(file, sample);
    }
    const formats::WavReadResult read = formats::ParseWav(file);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.audio.channels, 2);
    EXPECT_EQ(read.audio.sampleRate, 22050u);
    EXPECT_EQ(read.audio.samples, samples);
}

} // namespace
} // namespace lumisett::host
