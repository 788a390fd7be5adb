// The Crescor encoder: lossless round trips through the reader on varied signals, the choice
// of order and width per block and channel, and the streaming encoder's bytes, which are the
// whole-file encoder's whatever pieces the samples come in.

#include "formats/crescor_encoder.h"
#include "formats/crescor_reader.h"
#include "tests/host/source/case_label.h"
#include "tests/host/source/crescor_test_files.h"
#include "tests/host/source/test_signals.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace lumisett::host {
namespace {

using lumisett::test::Samples;

// Decodes a whole file the way the host does: header check, then reads through a file.
Samples DecodeThroughFile(const std::vector<std::uint8_t>& bytes, std::uint32_t expectedRate) {
    lumisett::test::TempDir dir;
    dir.Write("audio.cq", bytes);
    const int fd = ::open(dir.File("audio.cq").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<formats::CrescorHeader> header = formats::ReadCrescorHeader(fd);
    EXPECT_TRUE(header.has_value());
    Samples all;
    if (header) {
        EXPECT_EQ(header->sampleRate, expectedRate);
        auto reader = std::make_unique<formats::CrescorReader>(fd);
        Samples chunk(5000);
        for (int got; (got = reader->Read(chunk.data(), 5000)) > 0;) {
            all.insert(all.end(), chunk.begin(), chunk.begin() + got);
        }
        EXPECT_EQ(all.size() * 2, header->pcmLength);
    }
    ::close(fd);
    return all;
}

struct RoundTripCase {
    const char* label;
    std::function<Samples()> signal;
    int maxFramesPerBlock;
};

class CrescorRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CrescorRoundTrip, DecodesToTheSourceBitForBit) {
    const RoundTripCase& c = GetParam();
    const Samples source = c.signal();
    std::optional<std::vector<std::uint8_t>> file =
        formats::EncodeCrescor(source, 44100, formats::CrescorEncoderOptions{c.maxFramesPerBlock});
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(DecodeThroughFile(*file, 44100), source);
}

using namespace lumisett::test;

Samples Mixture() {
    Samples sine = Sine(20000, 20000.0);
    Samples noise = Noise(20000, 7);
    Samples square = FullScaleSquare(20000, 441);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<std::int16_t>(sine[i] / 2 + noise[i] / 64 + square[i] / 4);
    }
    return sine;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrescorRoundTrip,
    testing::Values(
        RoundTripCase{"silence", [] { return Silence(20000); }, 8192},
        RoundTripCase{"full-scale square", [] { return FullScaleSquare(20000, 50); }, 8192},
        // Every residual escapes: the largest blocks no longer fit and are split.
        RoundTripCase{"full-scale noise", [] { return Noise(20000); }, 8192},
        RoundTripCase{"sine", [] { return Sine(20000); }, 8192},
        RoundTripCase{"mixture", Mixture, 8192},
        RoundTripCase{"empty", [] { return Silence(0); }, 8192},
        RoundTripCase{"one pair", [] { return Samples{-32768, 32767}; }, 8192},
        RoundTripCase{"two pairs", [] { return Noise(2); }, 8192},
        RoundTripCase{"three pairs", [] { return Noise(3); }, 8192},
        RoundTripCase{"one pair past a block", [] { return Sine(8193); }, 8192},
        RoundTripCase{"one-pair blocks", [] { return Noise(50); }, 1},
        RoundTripCase{"short blocks", Mixture, 100}),
    lumisett::test::CaseLabel());

// The independent encoder of the tests (order 2, width 15, escapes) agrees with the reader on
// the same material, so the reader follows the format and not merely our own encoder.
TEST(CrescorIndependentEncoder, FilesDecodeToTheSourceBitForBit) {
    for (std::size_t blockPairs : {1u, 999u, 8192u}) {
        SCOPED_TRACE(blockPairs);
        const Samples source = Mixture();
        EXPECT_EQ(DecodeThroughFile(crescor::SimplyEncodedFile(source, blockPairs), 44100),
                  source);
    }
}

std::uint16_t FirstBlockParameters(const std::vector<std::uint8_t>& file) {
    return static_cast<std::uint16_t>(file[44] | (file[45] << 8));
}

// Both channels carry x(i) for i = 0 .. pairs - 1.
Samples BothChannels(int pairs, int (*x)(int)) {
    Samples out;
    for (int i = 0; i < pairs; ++i) {
        out.push_back(static_cast<std::int16_t>(x(i)));
        out.push_back(static_cast<std::int16_t>(x(i)));
    }
    return out;
}

TEST(CrescorEncoderChoice, TakesTheOrderAndWidthThatNeedTheFewestBits) {
    struct Case {
        const char* label;
        Samples signal;
        int width;
        bool order3;
    };
    const Case cases[] = {
        {"silence", Silence(30), 1, false},
        // Second and third differences are all zero: order 3 gains nothing, so order 2 stays.
        {"ramp", BothChannels(30, [](int i) { return 3 * i; }), 1, false},
        // Third differences are zero, second ones are all 2.
        {"parabola", BothChannels(30, [](int i) { return i * i - 400; }), 1, true},
        // Third differences are all 6 (width 4), second ones grow to 168.
        {"cubic", BothChannels(30, [](int i) { return i * i * i; }), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::uint16_t parameters = FirstBlockParameters(*formats::EncodeCrescor(c.signal, 8000));
        EXPECT_EQ((parameters & 0xF) + 1, c.width);
        EXPECT_EQ(((parameters >> 4) & 0xF) + 1, c.width);
        EXPECT_EQ((parameters & 0x100) != 0, c.order3);
        EXPECT_EQ((parameters & 0x200) != 0, c.order3);
    }
}

TEST(CrescorEncoderChoice, SilenceTakesOneBitPerSample) {
    // 8192 pairs of zeros: one block of 2·8192 one-bit fields, that is 512 words.
    std::optional<std::vector<std::uint8_t>> file = formats::EncodeCrescor(Silence(8192), 8000);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 40u + 4 * (512 + 1) + 4);
}

TEST(CrescorEncoderChoice, SplitsABlockWhereShorterBlocksAreSmaller) {
    // Silence, then quiet noise whose second differences need 10 bits. As one block of 8192
    // pairs, the cheapest coding is 1-bit fields escaping every noise residual (about 18 KB);
    // split, the silence takes 1 bit per sample and the noise 10 (about 11 KB).
    Samples source = Silence(4096);
    for (std::int16_t sample : Noise(4096)) {
        source.push_back(static_cast<std::int16_t>(sample / 512));
    }
    std::optional<std::vector<std::uint8_t>> file = formats::EncodeCrescor(source, 8000);
    ASSERT_TRUE(file.has_value());
    EXPECT_LT(file->size(), 14000u);
    EXPECT_EQ(DecodeThroughFile(*file, 8000), source);
}

// Samples handed over in pieces of `piece` samples (the last one shorter); the file the
// streaming encoder makes of them, its header in front of its blocks.
std::optional<std::vector<std::uint8_t>> EncodeInPieces(const Samples& samples, std::size_t piece,
                                                        int maxFramesPerBlock) {
    std::vector<std::uint8_t> blocks;
    formats::CrescorStreamEncoder encoder(
        44100,
        [&blocks](std::span<const std::uint8_t> bytes) {
            blocks.insert(blocks.end(), bytes.begin(), bytes.end());
            return true;
        },
        formats::CrescorEncoderOptions{maxFramesPerBlock});
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t size = std::min(piece, samples.size() - at);
        if (!encoder.Add(std::span<const std::int16_t>(samples.data() + at, size))) {
            return std::nullopt;
        }
    }
    const auto header = encoder.Finish();
    if (!header) {
        return std::nullopt;
    }
    EXPECT_EQ(encoder.blockBytes(), blocks.size());
    std::vector<std::uint8_t> file(header->begin(), header->end());
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// The blocks fall on the same spans whatever the pieces: pieces of one sample (half a pair),
// odd sizes, a block's worth exactly and one sample either side of it, and more than a block.
TEST(CrescorStreamEncoder, GivesTheWholeFileEncodersBytesForAnyPieces) {
    struct Case {
        const char* label;
        Samples signal;
        int maxFramesPerBlock;
    };
    const Case cases[] = {
        {"mixture", Mixture(), 8192},
        // Full-scale noise: blocks too large for the reader are split.
        {"noise", Noise(20000), 8192},
        {"one pair past a block", Sine(8193), 8192},
        {"short blocks", Mixture(), 100},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<std::uint8_t>> whole =
            formats::EncodeCrescor(c.signal, 44100, formats::CrescorEncoderOptions{c.maxFramesPerBlock});
        ASSERT_TRUE(whole.has_value()) << c.label;
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4095}, std::size_t{16383},
                                  std::size_t{16384}, std::size_t{16385}, std::size_t{50000}}) {
            const auto streamed = EncodeInPieces(c.signal, piece, c.maxFramesPerBlock);
            ASSERT_TRUE(streamed.has_value()) << c.label << " in pieces of " << piece;
            EXPECT_TRUE(*streamed == *whole) << c.label << " in pieces of " << piece << ": " << streamed->size()
                                             << " bytes against " << whole->size();
        }
    }
}

// Blocks leave as soon as a span of them is complete, so the encoder holds no more than one.
TEST(CrescorStreamEncoder, HandsOverTheBlocksOfEachSpanAtOnce) {
    std::size_t handedOver = 0;
    formats::CrescorStreamEncoder encoder(44100, [&](std::span<const std::uint8_t> blocks) {
        handedOver += blocks.size();
        return true;
    });
    const Samples signal = Mixture();
    const std::size_t span = 2 * formats::kCrescorMaxFramesPerBlock;
    ASSERT_TRUE(encoder.Add(std::span<const std::int16_t>(signal.data(), span - 1)));
    EXPECT_EQ(handedOver, 0u) << "a span is encoded whole";
    ASSERT_TRUE(encoder.Add(std::span<const std::int16_t>(signal.data() + span - 1, 1)));
    EXPECT_GT(handedOver, 0u);
    EXPECT_EQ(handedOver, encoder.blockBytes());
}

TEST(CrescorStreamEncoder, StopsForGoodWhenTheSinkFails) {
    int calls = 0;
    formats::CrescorStreamEncoder encoder(44100, [&calls](std::span<const std::uint8_t>) {
        ++calls;
        return false;
    });
    const Samples signal = Mixture();
    EXPECT_FALSE(encoder.Add(signal));
    EXPECT_FALSE(encoder.Add(Silence(10)));
    EXPECT_FALSE(encoder.Finish().has_value());
    EXPECT_EQ(calls, 1) << "nothing is encoded after the failure";
}

TEST(CrescorEncoderLimits, RefusesWhatTheFormatCannotHold) {
    EXPECT_FALSE(formats::EncodeCrescor(Samples{1, 2, 3}, 44100).has_value()) << "half a pair";
    EXPECT_FALSE(formats::EncodeCrescor(Silence(4), 44100, {0}).has_value());
    EXPECT_FALSE(formats::EncodeCrescor(Silence(4), 44100, {8193}).has_value());
    EXPECT_FALSE(EncodeInPieces(Samples{1, 2, 3}, 2, 8192).has_value()) << "half a pair in pieces";
    EXPECT_FALSE(EncodeInPieces(Silence(4), 2, 0).has_value());
}

} // namespace
} // namespace lumisett::host
