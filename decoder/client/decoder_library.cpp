/*
 * Loads the decoder plug-in from a directory and looks up its entry points by name; it counts as
 * available only when the six required ones resolve. Unload clears the flag and pointers before
 * releasing the library.
 */
#include "decoder/client/decoder_library.h"

namespace lumisett::decoder {

void DecoderLibrary::Bind(const std::string& pluginDirectory) {
    // A second Bind first drops the earlier library and its pointers.
    Unload();
    library_ = platform::DynamicLibrary::Open(pluginDirectory + kDecoderLibraryFile);
    if (!library_) {
        return;
    }
    DecoderEntryPoints& e = entryPoints_;
    e.initUlx = library_->Function<InitUlxFn>("InitUlx");
    e.ulx = library_->Function<UlxFn>("Ulx");
    e.ulxOneBck = library_->Function<UlxOneBckFn>("UlxOneBck");
    e.seekUlx = library_->Function<SeekUlxFn>("SeekUlx");
    e.resetUlx = library_->Function<ResetUlxFn>("ResetUlx");
    e.exitUlx = library_->Function<ExitUlxFn>("ExitUlx");
    e.ulxFrameSamples = library_->Function<UlxFrameSamplesFn>("UlxFrameSamples");
    // ulxFrameSamples is left out, so a library without it is still available.
    available_ = e.initUlx && e.ulx && e.ulxOneBck && e.seekUlx && e.resetUlx && e.exitUlx;
}

void DecoderLibrary::Unload() {
    available_ = false;
    entryPoints_ = {};
    library_.reset();
}

} // namespace lumisett::decoder
