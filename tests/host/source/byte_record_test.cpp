// The little-endian byte-record helper every file format of the suite reads and writes its
// numbers with: byte order, sign, widths, floating-point bit patterns and the bounds of the
// checked variants.

#include "formats/byte_record.h"
#include "tests/host/source/case_label.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace lumisett::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;
using AnyField = std::variant<std::uint16_t, std::int16_t, std::uint32_t, std::int32_t, std::uint64_t,
                              std::int64_t, float, double>;

// The helper is usable where the formats' constants are defined.
constexpr std::uint8_t kMagicBytes[4] = {0x67, 0x19, 0x04, 0x24};
static_assert(LoadLe<std::uint32_t>(kMagicBytes) == 0x24041967);

// A value and the bytes it lies as in a file.
struct Pattern {
    std::string label;
    AnyField value;
    Bytes bytes;
};

class ByteRecordPatternTest : public testing::TestWithParam<Pattern> {};

TEST_P(ByteRecordPatternTest, LoadsStoresAndAppendsTheFileBytes) {
    const Pattern& c = GetParam();
    std::visit(
        [&c](auto value) {
            using T = decltype(value);
            ASSERT_EQ(c.bytes.size(), sizeof(T));
            EXPECT_EQ(LoadLe<T>(c.bytes.data()), value);

            // Stores write their own bytes and nothing beyond them.
            constexpr std::uint8_t kUntouched = 0xA5;
            std::array<std::uint8_t, sizeof(T) + 1> stored;
            stored.fill(kUntouched);
            StoreLe(stored.data(), value);
            EXPECT_EQ(Bytes(stored.begin(), stored.end() - 1), c.bytes);
            EXPECT_EQ(stored.back(), kUntouched);

            Bytes appended = {kUntouched};
            AppendLe(appended, value);
            Bytes expected = {kUntouched};
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
            EXPECT_EQ(appended, expected);

            // The checked variants at an offset inside a larger record.
            Bytes record(sizeof(T) + 3, 0);
            ASSERT_TRUE(WriteLe(std::span(record), 2, value));
            EXPECT_EQ(Bytes(record.begin() + 2, record.begin() + 2 + sizeof(T)), c.bytes);
            EXPECT_EQ(ReadLe<T>(record, 2), value);
        },
        c.value);
}

constexpr auto kI16Min = std::numeric_limits<std::int16_t>::min();
constexpr auto kI16Max = std::numeric_limits<std::int16_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Fields, ByteRecordPatternTest,
    testing::Values(
        Pattern{"U16LowByteFirst", std::uint16_t{0x0201}, {0x01, 0x02}},
        Pattern{"U16HighBitIsNoSign", std::uint16_t{0xFFFE}, {0xFE, 0xFF}},
        Pattern{"I16Minimum", kI16Min, {0x00, 0x80}},
        Pattern{"I16Maximum", kI16Max, {0xFF, 0x7F}},
        Pattern{"I16MinusOne", std::int16_t{-1}, {0xFF, 0xFF}},
        Pattern{"U32LowByteFirst", std::uint32_t{0x04030201}, {0x01, 0x02, 0x03, 0x04}},
        Pattern{"U32Largest", std::uint32_t{0xFFFFFFFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        Pattern{"I32Minimum", kI32Min, {0x00, 0x00, 0x00, 0x80}},
        Pattern{"I32Maximum", kI32Max, {0xFF, 0xFF, 0xFF, 0x7F}},
        Pattern{"I32MinusTwo", std::int32_t{-2}, {0xFE, 0xFF, 0xFF, 0xFF}},
        Pattern{"U64LowByteFirst", std::uint64_t{0x0807060504030201},
                {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        Pattern{"U64HighByteOnly", std::uint64_t{0xF0} << 56, {0, 0, 0, 0, 0, 0, 0, 0xF0}},
        Pattern{"I64Minimum", kI64Min, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        Pattern{"I64Maximum", kI64Max, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        Pattern{"FloatOne", 1.0f, {0x00, 0x00, 0x80, 0x3F}},
        Pattern{"FloatHalf", 0.5f, {0x00, 0x00, 0x00, 0x3F}},
        Pattern{"DoubleMinusTwoAndAHalf", -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}}),
    test::CaseLabel{});

// Values stored and loaded again come back unchanged, at every width and sign.
template <typename T>
class ByteRecordRoundTripTest : public testing::Test {};

using RoundTripTypes = testing::Types<std::uint16_t, std::int16_t, std::uint32_t, std::int32_t,
                                      std::uint64_t, std::int64_t>;
TYPED_TEST_SUITE(ByteRecordRoundTripTest, RoundTripTypes);

TYPED_TEST(ByteRecordRoundTripTest, EveryValueComesBack) {
    using T = TypeParam;
    using Limits = std::numeric_limits<T>;
    // The extremes, the values beside them and around zero, and every single-byte pattern
    // at every byte position (which shows each byte lands where it belongs).
    std::vector<T> values = {Limits::min(), static_cast<T>(Limits::min() + 1), static_cast<T>(Limits::max() - 1),
                             Limits::max(), T{0}, T{1}, static_cast<T>(-1)};
    for (std::size_t position = 0; position < sizeof(T); ++position) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            using Unsigned = std::make_unsigned_t<T>;
            values.push_back(static_cast<T>(static_cast<Unsigned>(byte) << (8 * position)));
        }
    }
    for (T value : values) {
        std::uint8_t bytes[sizeof(T)];
        StoreLe(bytes, value);
        EXPECT_EQ(LoadLe<T>(bytes), value) << +value;
    }
}

// The checked variants refuse a field that does not lie wholly inside the record, and a
// refused write leaves the record as it was.
struct Bounds {
    std::string label;
    std::size_t recordSize;
    std::size_t offset;
    bool fits; // for a 32-bit field
};

class ByteRecordBoundsTest : public testing::TestWithParam<Bounds> {};

TEST_P(ByteRecordBoundsTest, ReadsAndWritesOnlyInside) {
    const Bounds& c = GetParam();
    Bytes record(c.recordSize, 0x11);
    const Bytes before = record;

    const std::optional<std::uint32_t> read = ReadLe<std::uint32_t>(record, c.offset);
    EXPECT_EQ(read.has_value(), c.fits);
    if (read) {
        EXPECT_EQ(*read, 0x11111111u);
    }

    EXPECT_EQ(WriteLe(std::span(record), c.offset, std::uint32_t{0xDDCCBBAA}), c.fits);
    if (!c.fits) {
        EXPECT_EQ(record, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ByteRecordBoundsTest,
    testing::Values(Bounds{"ExactlyTheField", 4, 0, true},
                    Bounds{"LastFieldOfARecord", 10, 6, true},
                    Bounds{"OneBytePastTheEnd", 10, 7, false},
                    Bounds{"StartsAtTheEnd", 10, 10, false},
                    Bounds{"StartsBeyondTheEnd", 10, 11, false},
                    Bounds{"EmptyRecord", 0, 0, false},
                    Bounds{"OffsetThatWouldWrapAround", 10, std::numeric_limits<std::size_t>::max() - 1, false}),
    test::CaseLabel{});

TEST(ByteRecordWidthTest, NarrowerFieldsFitWhereWiderOnesDoNot) {
    const Bytes record = {0x01, 0x02, 0x03};
    EXPECT_EQ(ReadLe<std::uint16_t>(record, 1), std::uint16_t{0x0302});
    EXPECT_FALSE(ReadLe<std::uint32_t>(record, 0).has_value());
    EXPECT_FALSE(ReadLe<std::uint64_t>(record, 0).has_value());
}

} // namespace
} // namespace lumisett::formats
