// The library's C entry points. They forward to the stream handling and let nothing escape.
// Callers bind one stream per process, so the library keeps one decoder state, here and
// nowhere else; it is static so that nothing is allocated after the library is loaded.
#include "decoder/stream.h"

#include <new>

namespace {

// Made in static storage and never destroyed: a caller's own exit code may still close its
// stream after this library's destructors have run.
alignas(ulx3::DecoderState) unsigned char g_storage[sizeof(ulx3::DecoderState)];
ulx3::DecoderState& g_state = *new (g_storage) ulx3::DecoderState;

} // namespace

extern "C" {

ULX3_EXPORT int32_t InitUlx(const char* path, StreamInfo** info) {
    return ulx3::OpenStream(g_state, path, info);
}

ULX3_EXPORT int32_t Ulx(int16_t* pcm) {
    return ulx3::DecodeNext(g_state, pcm);
}

ULX3_EXPORT int32_t UlxOneBck(void) {
    return ulx3::StepBack(g_state);
}

ULX3_EXPORT int32_t SeekUlx(float fraction) {
    return ulx3::SeekTo(g_state, fraction);
}

ULX3_EXPORT int32_t ResetUlx(void) {
    return ulx3::Rewind(g_state);
}

ULX3_EXPORT int32_t ExitUlx(void) {
    return ulx3::CloseStream(g_state);
}

ULX3_EXPORT int32_t UlxFrameSamples(void) {
    return ulx3::LastFrameSamples(g_state);
}

} // extern "C"
