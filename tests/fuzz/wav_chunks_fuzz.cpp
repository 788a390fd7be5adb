// libFuzzer target for the WAV chunk walk: the input is a file's bytes, recognised three ways —
// as the whole file; as the start of a sparse file beyond 4 GiB whose rest reads as zeros (the
// walk must stay bounded and its 64-bit sizes must not wrap); and as a file that claims that
// length but whose reads come up short. Besides crashes and sanitizer findings, a broken
// promise of the walker (a read outside the file or into more than a small buffer, too many
// reads, a layout outside the file) aborts.

#include "formats/wav_chunks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace lumisett::formats;

constexpr int64_t kSparseExtension = 5'000'000'000LL;
// One header read, and per chunk a header and at most one fmt body.
constexpr int64_t kMostReads = 1 + 2 * static_cast<int64_t>(kWavMaxChunks);
constexpr int64_t kLargestRead = 64;

void Check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

void Recognise(const std::uint8_t* data, std::size_t size, int64_t fileLength, bool zerosBeyond) {
    const auto held = static_cast<int64_t>(size);
    int64_t reads = 0;
    const lumisett::formats::WavReadAt readAt = [&](int64_t offset, void* dst, int64_t wanted) -> int64_t {
        ++reads;
        Check(offset >= 0 && wanted > 0 && wanted <= kLargestRead && offset + wanted <= fileLength);
        const int64_t fromData = std::clamp<int64_t>(held - offset, 0, wanted);
        if (fromData > 0) {
            std::memcpy(dst, data + offset, static_cast<std::size_t>(fromData));
        }
        if (!zerosBeyond) {
            return fromData;
        }
        std::memset(static_cast<std::uint8_t*>(dst) + fromData, 0, static_cast<std::size_t>(wanted - fromData));
        return wanted;
    };
    const lumisett::formats::WavRecognition result = lumisett::formats::RecogniseWavChunks(readAt, fileLength);
    Check(reads <= kMostReads);
    if (result.verdict != lumisett::formats::WavVerdict::Wav) {
        return;
    }
    const lumisett::formats::WavLayout& layout = result.layout;
    Check(layout.channels == 1 || layout.channels == 2);
    Check(layout.dataOffset >= 20 && layout.dataOffset - 8 < lumisett::formats::kWavDataSearchLimit);
    Check(layout.dataLength >= 0 && layout.dataLength <= fileLength - layout.dataOffset);
    Check(layout.dataLength <= 0xFFFFFFFFLL);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto held = static_cast<int64_t>(size);
    Recognise(data, size, held, false);
    Recognise(data, size, held + kSparseExtension, true);
    Recognise(data, size, held + kSparseExtension, false);
    return 0;
}
