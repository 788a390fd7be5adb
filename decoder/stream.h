// Stream handling: opening a file or bytes in memory, driving frames, stepping back, seeking,
// resetting and closing, each on the decoder state it is given. The entry points of
// ulx3_api.h forward here with the library's one state.
#pragma once

#include "decoder/byte_source.h"
#include "decoder/decoder_state.h"
#include "decoder/ulx3_api.h"

namespace ulx3 {

int32_t OpenStream(DecoderState& s, const char* path, StreamInfo** info);
// Decodes from `source`, which the caller keeps until CloseStream or the next open.
int32_t OpenStream(DecoderState& s, ByteSource& source, StreamInfo** info);
int32_t DecodeNext(DecoderState& s, int16_t* pcm);
int32_t StepBack(DecoderState& s);
int32_t SeekTo(DecoderState& s, float fraction);
int32_t Rewind(DecoderState& s);
int32_t CloseStream(DecoderState& s);
int32_t LastFrameSamples(const DecoderState& s);

} // namespace ulx3
