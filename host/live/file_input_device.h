#pragma once
// A file played as if it were a live input: the null input's pacing, with the file's pairs
// instead of silence. Any file the player opens will do (WAV, FLAC, Crescor, Layer III, ...);
// the live session runs at the file's rate. At the end of the file the input has ended (or,
// looping, starts again from the beginning); a damaged file fails as a device would.
//
// Threads: as every input device (Open and Close on the controlling thread, the rest in the
// audio context).

#include "host/source/audio_source.h"
#include "platform/audio/input_device.h"

#include <string>

namespace lumisett::host {

class FileInputDevice final : public platform::InputDevice {
public:
    enum class AtTheEnd { Stop, Loop };
    FileInputDevice(std::string path, const decoder::DecoderLibrary* decoder, platform::InputPacing pacing,
                    platform::Clock& clock = platform::SystemClock(), AtTheEnd atTheEnd = AtTheEnd::Stop);

    // Opens the file (Open opens it again if it was closed): kSourceOpened or the refusal's
    // code, with the reason in openError().
    SourceOpenResult OpenFile();
    int32_t fileRate() const { return source_.sampleRate(); }

    std::string name() const override { return path_; }
    bool SupportsRate(int32_t sampleRate) override;
    bool Open(const platform::InputStreamConfig& config) override;
    std::string openError() const override { return openError_; }
    int32_t Available() override;
    int32_t Read(int16_t* samples, int32_t pairs) override;
    int64_t overruns() const override { return pacer_.overruns(); }
    void Close() override;
    std::string sourceFile() const override { return path_; }

private:
    int32_t ReadFromFile(int16_t* samples, int32_t pairs);

    const std::string path_;
    const decoder::DecoderLibrary* decoder_;
    const platform::InputPacing pacing_;
    platform::Clock& clock_;
    const AtTheEnd atTheEnd_;
    AudioSource source_;
    platform::CapturePacer pacer_;
    std::string openError_;
    int32_t capacity_ = 0;
    bool open_ = false;
    bool ended_ = false;
};

} // namespace lumisett::host
