// libFuzzer target for the Layer III decoder: the input is a stream decoded from memory,
// stepped back and sought at places taken from its own bytes. Any crash, hang or access
// outside a buffer is a finding.

#include "decoder/stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One state for all inputs, as the library keeps one: what an input leaves behind must
    // not harm the next open.
    static const std::unique_ptr<ulx3::DecoderState> state = std::make_unique<ulx3::DecoderState>();
    ulx3::MemorySource source(data, size);
    StreamInfo* info = nullptr;
    if (ulx3::OpenStream(*state, source, &info) == 0) {
        static int16_t pcm[1152 * 2];
        const std::uint8_t control = size > 0 ? data[size - 1] : 0;
        for (int frame = 0; frame < 400; ++frame) {
            if (ulx3::DecodeNext(*state, pcm) != 0) {
                break;
            }
            if (frame % 7 == (control & 7)) {
                ulx3::StepBack(*state);
            }
            if (frame == 50) {
                ulx3::SeekTo(*state, static_cast<float>(control) / 255.0f);
            }
            if (frame == 120) {
                ulx3::Rewind(*state);
            }
        }
    }
    ulx3::CloseStream(*state);
    return 0;
}
