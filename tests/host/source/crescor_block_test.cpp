// Decoding single Crescor blocks: residual fields, escapes, fields across word boundaries, the
// integration passes, and blocks that must be refused.

#include "formats/crescor_reader.h"
#include "tests/host/source/case_label.h"
#include "tests/host/source/crescor_test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lumisett::host {
namespace {

using namespace lumisett::test::crescor;

// One residual field of the left channel: its stored value at its width, the 16 bits that follow
// when the field is zero, and the sample it must decode to. At width 4 a field v decodes to v - 8,
// so 9 gives 1 and 1 gives -7; a zero field instead takes the next 16 bits as a signed sample, so
// 0x8000 gives -32768.
struct FieldCase {
    const char* label;
    int width;
    std::uint32_t field;
    std::uint32_t escaped; // the 16 bits after a zero field
    std::int16_t expected;
};

class CrescorResidualField : public testing::TestWithParam<FieldCase> {};

// A block of one pair is not integrated: its samples are the residuals themselves.
TEST_P(CrescorResidualField, DecodesToTheSampleOfAOnePairBlock) {
    const FieldCase& c = GetParam();
    BitList bits;
    // A zero field marks an escape, so the 16 raw bits are appended only in that case.
    bits.Put(c.field, c.width);
    if (c.field == 0) {
        bits.Put(c.escaped, 16);
    }
    bits.Put(9, 4); // right: width 4, residual 1
    std::array<std::int16_t, 2> pair{};
    // One frame, left width c.width, right width 4, and both third-order flags set, which a
    // one-pair block must leave without effect since there is nothing to integrate.
    auto frames = formats::DecodeCrescorBlock(BlockBody(1, Parameters(c.width, 4, true, true), bits.Words()),
                                     pair);
    // The decoder returns the number of frames it decoded.
    ASSERT_EQ(frames, 1);
    EXPECT_EQ(pair[0], c.expected);
    EXPECT_EQ(pair[1], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrescorResidualField,
    testing::Values(FieldCase{"width 4 value 9", 4, 9, 0, 1},
                    FieldCase{"width 4 value 1", 4, 1, 0, -7},
                    FieldCase{"width 4 value 15", 4, 15, 0, 7},
                    FieldCase{"width 4 escape", 4, 0, 0x8000, -32768},
                    FieldCase{"width 1 value 1", 1, 1, 0, 0},
                    FieldCase{"width 1 escape", 1, 0, 0x1234, 0x1234},
                    FieldCase{"width 15 lowest", 15, 1, 0, -16383},
                    FieldCase{"width 15 highest", 15, 32767, 0, 16383},
                    FieldCase{"width 15 escape", 15, 0, 0x7FFF, 32767},
                    // Stored width-16 fields are offset by 65535: v - 65535 wraps to v + 1.
                    FieldCase{"width 16 highest", 16, 65535, 0, 0},
                    FieldCase{"width 16 value 1", 16, 1, 0, 2},
                    FieldCase{"width 16 value 32767", 16, 32767, 0, -32768},
                    FieldCase{"width 16 escape", 16, 0, 0xFFFF, -1}),
    lumisett::test::CaseLabel());

// Built by hand, bit for bit: four left fields of width 7 fill bits 0 .. 27, so the first right
// field starts at bit 28 and takes bits 28 .. 31 of word 0 and bits 0 .. 2 of word 1.
TEST(CrescorBlock, FieldAcrossAWordBoundaryTakesItsHighBitsFromTheNextWord) {
    const std::uint32_t zeroResidual = 64; // width 7: 64 - 2^6 = 0
    const std::uint32_t straddling = 0b1011010; // 90 - 64 = 26
    const std::uint32_t word0 = zeroResidual | zeroResidual << 7 | zeroResidual << 14 |
                                zeroResidual << 21 | (straddling & 0xF) << 28;
    const std::uint32_t word1 = straddling >> 4 | zeroResidual << 3 | zeroResidual << 10 |
                                zeroResidual << 17;
    std::vector<std::uint8_t> stream;
    PutLe32(stream, word0);
    PutLe32(stream, word1);
    std::array<std::int16_t, 8> pairs{};
    // Both widths are 7 and both channels use order 2, so the all-zero left residuals stay zero.
    ASSERT_EQ(formats::DecodeCrescorBlock(BlockBody(4, Parameters(7, 7, false, false), stream), pairs), 4);
    // Right: residuals 26, 0, 0, 0 of order 2 integrate to a constant 26.
    EXPECT_EQ(pairs, (std::array<std::int16_t, 8>{0, 26, 0, 26, 0, 26, 0, 26}));
}

// The flags pick third instead of second differences per channel; the pair count comes from the
// left list alone, so both lists must have the same length.
struct IntegrationCase {
    const char* label;
    bool leftOrder3;
    bool rightOrder3;
    std::vector<int> leftResiduals;
    std::vector<int> rightResiduals;
    std::vector<std::int16_t> expectedPairs;
};

class CrescorIntegration : public testing::TestWithParam<IntegrationCase> {};

// Order 2 rebuilds x0 = r0, x1 = x0 + r1, then x(i) = 2x(i-1) - x(i-2) + r(i); order 3 switches to
// 3x(i-1) - 3x(i-2) + x(i-3) + r(i) from the fourth pair on. For the first case's left channel: 5,
// 6, then 2·6 - 5 + 1 = 8, then 2·8 - 6 + 1 = 11.
TEST_P(CrescorIntegration, RestoresTheSamplesOfEachChannelByItsOrder) {
    const IntegrationCase& c = GetParam();
    BitList bits;
    // Width-15 fields hold r + 16384, so every residual must stay above -16384; a field of zero
    // would be read as an escape.
    for (int r : c.leftResiduals) bits.Put(static_cast<std::uint32_t>(r + 16384), 15);
    for (int r : c.rightResiduals) bits.Put(static_cast<std::uint32_t>(r + 16384), 15);
    const auto n = static_cast<unsigned>(c.leftResiduals.size());
    std::vector<std::int16_t> pairs(2 * n);
    auto body = BlockBody(n, Parameters(15, 15, c.leftOrder3, c.rightOrder3), bits.Words());
    // The output span is exactly 2·n samples, matching the frame count in the body.
    ASSERT_EQ(formats::DecodeCrescorBlock(body, pairs), static_cast<int>(n));
    EXPECT_EQ(pairs, c.expectedPairs);
}

// In the wrap case the third left sample is 2·32766 - 16383 + 16383 = 65532, which wraps at 16
// bits to -4; the right channel mirrors this to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrescorIntegration,
    testing::Values(
        // Left: second differences; right: third differences of the same residuals.
        IntegrationCase{"order 2 left and 3 right", false, true, {5, 1, 1, 1, 1, 1},
                        {5, 1, 1, 1, 1, 1}, {5, 5, 6, 6, 8, 8, 11, 12, 15, 19, 20, 30}},
        IntegrationCase{"order 3 left and 2 right", true, false, {5, 1, 1, 1, 1, 1},
                        {5, 1, 1, 1, 1, 1}, {5, 5, 6, 6, 8, 8, 12, 11, 19, 15, 30, 20}},
        IntegrationCase{"two pairs: first difference only", true, false, {100, -3}, {-7, 7},
                        {100, -7, 97, 0}},
        IntegrationCase{"three pairs: no third-order pass", true, true, {10, 2, 1}, {0, 0, -1},
                        {10, 0, 12, 0, 15, -1}},
        IntegrationCase{"sums wrap at 16 bits", false, false, {16383, 16383, 16383},
                        {-16383, -16383, -16383}, {16383, -16383, 32766, -32766, -4, 4}}),
    lumisett::test::CaseLabel());

// A block body the decoder must refuse, with room giving the output span's size in samples.
struct DamagedCase {
    const char* label;
    std::vector<std::uint8_t> body;
    std::size_t room; // samples of output space
};

class CrescorDamagedBlock : public testing::TestWithParam<DamagedCase> {};

TEST_P(CrescorDamagedBlock, IsRefusedWithoutTouchingMemoryOutsideItsSpans) {
    const DamagedCase& c = GetParam();
    // The output holds exactly room samples, so a block needing more than that has to be refused
    // rather than written.
    std::vector<std::int16_t> out(c.room);
    // Refusal is reported as an empty optional instead of a frame count.
    EXPECT_EQ(formats::DecodeCrescorBlock(c.body, out), std::nullopt);
}

// Packs (value, width) fields one after another into the word stream that BlockBody takes.
std::vector<std::uint8_t> Stream(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
    BitList bits;
    for (auto [value, width] : fields) bits.Put(value, width);
    return bits.Words();
}

// 8193 frames is one more than a block holds; two pairs need 4 samples against a room of 3; the
// escape case ends right after a zero right field, with no 16 escape bits left to read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrescorDamagedBlock,
    testing::Values(
        DamagedCase{"empty", {}, 16},
        DamagedCase{"only the frame count", {1, 0}, 16},
        DamagedCase{"no frames", BlockBody(0, 0, Stream({{1, 16}})), 16},
        DamagedCase{"more frames than a block holds", BlockBody(8193, 0, Stream({{1, 1}})),
                    20000},
        // Two pairs of width 16 need 64 bits; one word holds 32.
        DamagedCase{"stream ends inside the fields", BlockBody(2, Parameters(16, 16, false, false),
                                                               Stream({{1, 32}})), 4},
        DamagedCase{"stream ends inside an escape", BlockBody(1, Parameters(16, 16, false, false),
                                                              Stream({{1, 16}, {0, 16}})), 2},
        DamagedCase{"no room for the pairs", BlockBody(2, Parameters(1, 1, false, false),
                                                       Stream({{0xF, 4}})), 3}),
    lumisett::test::CaseLabel());

} // namespace
} // namespace lumisett::host
