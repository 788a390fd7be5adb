#include "formats/crescor_encoder.h"

#include "formats/byte_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace lumisett::formats {
namespace {

// The widths the encoder chooses from; width 16 is left out (see the header).
constexpr int kWidestChosen = 15;
// A residual's smallest width ranges over 1 .. 17; 16 and 17 escape at every chosen width.
constexpr int kWidthClasses = 18;

// Residuals of one channel, read from every second sample: the first sample, its first (and,
// for order 3, second) difference, then differences of the block's order. Arithmetic wraps at
// 16 bits, as the reader's running sums do, so every residual fits 16 bits.
void ComputeResiduals(const std::int16_t* channel, int n, bool order3, std::uint16_t* residuals) {
    auto x = [channel](int i) { return static_cast<int>(static_cast<std::uint16_t>(channel[2 * i])); };
    const int order = order3 ? 3 : 2;
    for (int i = 0; i < n; ++i) {
        int r = 0;
        switch (std::min(i, order)) {
        case 0: r = x(i); break;
        case 1: r = x(i) - x(i - 1); break;
        case 2: r = x(i) - 2 * x(i - 1) + x(i - 2); break;
        default: r = x(i) - 3 * x(i - 1) + 3 * x(i - 2) - x(i - 3); break;
        }
        residuals[i] = static_cast<std::uint16_t>(r);
    }
}

// The smallest width whose field holds the residual without escape: width b holds
// −(2^(b−1) − 1) .. 2^(b−1) − 1, so 0 needs 1 bit and −32768 needs 17 (always escaped).
int SmallestWidth(std::uint16_t residual) {
    const int value = static_cast<std::int16_t>(residual);
    const auto magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    return 1 + static_cast<int>(std::bit_width(magnitude));
}

struct ChannelChoice {
    int width = 1;
    bool order3 = false;
    std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
};

// Tries every chosen width for one order's residuals and keeps `best` when none is cheaper.
void ConsiderOrder(const std::uint16_t* residuals, int n, bool order3, ChannelChoice& best) {
    std::array<std::uint64_t, kWidthClasses> count{};
    for (int i = 0; i < n; ++i) {
        ++count[static_cast<std::size_t>(SmallestWidth(residuals[i]))];
    }
    std::uint64_t escapes = static_cast<std::uint64_t>(n) - count[1];
    for (int width = 1; width <= kWidestChosen; ++width) {
        const std::uint64_t bits = static_cast<std::uint64_t>(n) * width + escapes * kCrescorEscapeBits;
        if (bits < best.bits) {
            best = {width, order3, bits};
        }
        escapes -= count[static_cast<std::size_t>(width + 1)];
    }
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Least significant bit first; whole 32-bit words go out little-endian.
    void Put(std::uint32_t value, int width) {
        held_ |= static_cast<std::uint64_t>(value) << bitsHeld_;
        bitsHeld_ += width;
        while (bitsHeld_ >= 32) {
            EmitWord();
        }
    }

    void Finish() {
        if (bitsHeld_ > 0) {
            EmitWord();
        }
    }

private:
    void EmitWord() {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<std::uint8_t>(held_ >> (8 * i)));
        }
        held_ >>= 32;
        bitsHeld_ = std::max(bitsHeld_ - 32, 0);
    }

    std::vector<std::uint8_t>& out_;
    std::uint64_t held_ = 0;
    int bitsHeld_ = 0;
};

void PutResiduals(BitWriter& bits, const std::uint16_t* residuals, int n, int width) {
    const int half = 1 << (width - 1);
    for (int i = 0; i < n; ++i) {
        const int value = static_cast<std::int16_t>(residuals[i]);
        if (value > -half && value < half) {
            bits.Put(static_cast<std::uint32_t>(value + half), width);
        } else {
            bits.Put(0, width);
            bits.Put(residuals[i], kCrescorEscapeBits);
        }
    }
}

// Room for both orders' residuals of one channel of the largest block.
struct Scratch {
    explicit Scratch(int frames)
        : order2(static_cast<std::size_t>(frames)), order3(static_cast<std::size_t>(frames)) {}
    std::vector<std::uint16_t> order2;
    std::vector<std::uint16_t> order3;
};

ChannelChoice CheapestCoding(const std::int16_t* channel, int n, Scratch& scratch) {
    ComputeResiduals(channel, n, false, scratch.order2.data());
    ComputeResiduals(channel, n, true, scratch.order3.data());
    ChannelChoice best;
    ConsiderOrder(scratch.order2.data(), n, false, best);
    ConsiderOrder(scratch.order3.data(), n, true, best);
    return best;
}

struct BlockCoding {
    ChannelChoice left;
    ChannelChoice right;
    std::uint64_t words = 0; // the block's W: the bit stream's words and one more
};

BlockCoding CodeBlock(const std::int16_t* pairs, int n, Scratch& scratch) {
    BlockCoding coding;
    coding.left = CheapestCoding(pairs, n, scratch);
    coding.right = CheapestCoding(pairs + 1, n, scratch);
    coding.words = (coding.left.bits + coding.right.bits + 31) / 32 + 1;
    return coding;
}

// Blocks are not split below this length for size alone: shorter ones gain little more than
// they pay in heads and trailers.
constexpr int kShortestSplitBlock = 256;

// Plans the blocks for n pairs and returns their bytes: one block, or each half planned the
// same way when two halves are smaller (a transient then widens only its own block's fields)
// or when one block would exceed what the reader accepts (incompressible noise at 8192 pairs).
std::uint64_t PlanBlocks(const std::int16_t* pairs, int n, Scratch& scratch,
                         std::vector<int>& lengths) {
    const BlockCoding whole = CodeBlock(pairs, n, scratch);
    const bool fits = whole.words <= static_cast<std::uint64_t>(kCrescorMaxBlockWords);
    const auto wholeBytes = static_cast<std::uint64_t>(4 * whole.words + 4);
    if (!fits || n >= 2 * kShortestSplitBlock) {
        // A single pair always fits, so a block that does not fit has two halves.
        const int first = n / 2;
        std::vector<int> halves;
        const std::uint64_t splitBytes = PlanBlocks(pairs, first, scratch, halves) +
                                         PlanBlocks(pairs + 2 * first, n - first, scratch, halves);
        if (!fits || splitBytes < wholeBytes) {
            lengths.insert(lengths.end(), halves.begin(), halves.end());
            return splitBytes;
        }
    }
    lengths.push_back(n);
    return wholeBytes;
}

std::uint16_t ParameterWord(const ChannelChoice& left, const ChannelChoice& right) {
    unsigned word = static_cast<unsigned>(left.width - 1) |
                    (static_cast<unsigned>(right.width - 1) << kCrescorRightWidthShift);
    if (left.order3) {
        word |= kCrescorLeftOrder3Bit;
    }
    if (right.order3) {
        word |= kCrescorRightOrder3Bit;
    }
    return static_cast<std::uint16_t>(word);
}

void PutChannel(BitWriter& bits, const std::int16_t* channel, int n, const ChannelChoice& choice,
                Scratch& scratch) {
    ComputeResiduals(channel, n, choice.order3, scratch.order2.data());
    PutResiduals(bits, scratch.order2.data(), n, choice.width);
}

// Appends one block of n pairs that the plan found to fit.
void AppendBlock(std::vector<std::uint8_t>& out, const std::int16_t* pairs, int n,
                 Scratch& scratch) {
    const BlockCoding coding = CodeBlock(pairs, n, scratch);
    const auto words = static_cast<std::uint16_t>(coding.words);
    AppendLe<std::uint16_t>(out, words);
    AppendLe<std::uint16_t>(out, static_cast<std::uint16_t>(n));
    AppendLe<std::uint16_t>(out, ParameterWord(coding.left, coding.right));
    BitWriter bits(out);
    PutChannel(bits, pairs, n, coding.left, scratch);
    PutChannel(bits, pairs + 1, n, coding.right, scratch);
    bits.Finish();
    AppendLe<std::uint16_t>(out, words);
}

std::array<std::uint8_t, kCrescorHeaderSize> Header(std::uint64_t fileSize, std::uint64_t pcmLength, int maxFrames,
                                                  std::uint32_t sampleRate) {
    std::array<std::uint8_t, kCrescorHeaderSize> header{};
    std::uint8_t* p = header.data();
    StoreLe<std::uint32_t>(p, kCrescorMagic);
    StoreLe<std::uint32_t>(p + 4, static_cast<std::uint32_t>(fileSize));
    StoreLe<std::uint32_t>(p + 8, static_cast<std::uint32_t>(pcmLength));
    StoreLe<std::uint32_t>(p + 12, static_cast<std::uint32_t>(maxFrames));
    StoreLe<std::uint32_t>(p + 16, sampleRate);
    StoreLe<std::uint16_t>(p + 20, kCrescorBitsPerSample);
    StoreLe<std::uint16_t>(p + 22, kCrescorChannels);
    // Bytes 24 .. 39 are reserved and stay zero.
    return header;
}

bool ValidOptions(const CrescorEncoderOptions& options) {
    return options.maxFramesPerBlock >= 1 && options.maxFramesPerBlock <= kCrescorMaxFramesPerBlock;
}

} // namespace

// The samples of the block span not yet encoded, and what the header will state.
struct CrescorStreamEncoder::State {
    State(std::uint32_t rate, CrescorSink blockSink, const CrescorEncoderOptions& options)
        : sampleRate(rate),
          sink(std::move(blockSink)),
          framesPerSpan(ValidOptions(options) ? options.maxFramesPerBlock : 1),
          failed(!ValidOptions(options)),
          held(2 * static_cast<std::size_t>(framesPerSpan)),
          scratch(framesPerSpan) {}

    // Plans and encodes the held pairs as one span of the whole-file encoder (every span but
    // the last has the full length, so the blocks fall where they would there) and hands the
    // blocks to the sink.
    bool EncodeHeld() {
        const int pairs = static_cast<int>(heldSamples / 2);
        blocks.clear();
        lengths.clear();
        PlanBlocks(held.data(), pairs, scratch, lengths);
        int done = 0;
        for (int length : lengths) {
            AppendBlock(blocks, held.data() + 2 * done, length, scratch);
            largestBlock = std::max(largestBlock, length);
            done += length;
        }
        heldSamples = 0;
        blockBytes += blocks.size();
        if (kCrescorHeaderSize + blockBytes > kCrescorMaxBytes || !sink(blocks)) {
            failed = true;
        }
        return !failed;
    }

    std::uint32_t sampleRate;
    CrescorSink sink;
    int framesPerSpan;
    bool failed;
    std::vector<std::int16_t> held;
    std::size_t heldSamples = 0;
    Scratch scratch;
    std::vector<int> lengths;
    std::vector<std::uint8_t> blocks; // one span's blocks, handed on whole
    std::uint64_t pcmLength = 0;
    std::uint64_t blockBytes = 0;
    int largestBlock = 0;
};

CrescorStreamEncoder::CrescorStreamEncoder(std::uint32_t sampleRate, CrescorSink sink,
                                           const CrescorEncoderOptions& options)
    : state_(std::make_unique<State>(sampleRate, std::move(sink), options)) {}

CrescorStreamEncoder::~CrescorStreamEncoder() = default;

bool CrescorStreamEncoder::Add(std::span<const std::int16_t> interleavedStereo) {
    State& s = *state_;
    if (s.failed || s.pcmLength + interleavedStereo.size_bytes() > kCrescorMaxBytes) {
        s.failed = true;
        return false;
    }
    s.pcmLength += interleavedStereo.size_bytes();
    while (!interleavedStereo.empty()) {
        const std::size_t room = s.held.size() - s.heldSamples;
        const std::size_t taken = std::min(room, interleavedStereo.size());
        std::copy_n(interleavedStereo.begin(), taken, s.held.begin() + static_cast<std::ptrdiff_t>(s.heldSamples));
        s.heldSamples += taken;
        interleavedStereo = interleavedStereo.subspan(taken);
        if (s.heldSamples == s.held.size() && !s.EncodeHeld()) {
            return false;
        }
    }
    return true;
}

std::optional<std::array<std::uint8_t, kCrescorHeaderSize>> CrescorStreamEncoder::Finish() {
    State& s = *state_;
    if (s.failed || s.heldSamples % 2 != 0 || (s.heldSamples > 0 && !s.EncodeHeld())) {
        s.failed = true;
        return std::nullopt;
    }
    return Header(kCrescorHeaderSize + s.blockBytes, s.pcmLength, s.largestBlock, s.sampleRate);
}

std::uint64_t CrescorStreamEncoder::blockBytes() const {
    return state_->blockBytes;
}

std::optional<std::vector<std::uint8_t>> EncodeCrescor(
    std::span<const std::int16_t> interleavedStereo, std::uint32_t sampleRate,
    const CrescorEncoderOptions& options) {
    std::vector<std::uint8_t> out(kCrescorHeaderSize, 0);
    CrescorStreamEncoder encoder(
        sampleRate,
        [&out](std::span<const std::uint8_t> blocks) {
            out.insert(out.end(), blocks.begin(), blocks.end());
            return true;
        },
        options);
    if (!encoder.Add(interleavedStereo)) {
        return std::nullopt;
    }
    const auto header = encoder.Finish();
    if (!header) {
        return std::nullopt;
    }
    std::copy(header->begin(), header->end(), out.begin());
    return out;
}

} // namespace lumisett::formats
