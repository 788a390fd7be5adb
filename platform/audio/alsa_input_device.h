#pragma once
// Recording from an ALSA PCM ("default" or a name from the device hints): 16-bit stereo,
// interleaved, with a ring of the configured periods. The PCM is opened non-blocking and read
// from the output's completions, so no thread of its own waits on it and a device that hangs
// cannot stall the audio. An overrun (nobody read in time) is counted and recording goes on
// from the newest pairs; a PCM that breaks or goes away reports kInputFailed from then on.
//
// ALSA's null and file plug-ins do not pace: their whole ring is full all the time, and the
// file plug-in's "infile" gives its contents to every read, which makes a fixed input for tests.

#include "platform/audio/input_device.h"

#include <atomic>

typedef struct _snd_pcm snd_pcm_t;

namespace lumisett::platform {

class AlsaInputDevice final : public InputDevice {
public:
    explicit AlsaInputDevice(std::string pcmName);
    ~AlsaInputDevice() override;
    AlsaInputDevice(const AlsaInputDevice&) = delete;
    AlsaInputDevice& operator=(const AlsaInputDevice&) = delete;

    std::string name() const override { return pcmName_; }
    bool SupportsRate(int32_t sampleRate) override; // a query-only open of the PCM
    bool Open(const InputStreamConfig& config) override;
    std::string openError() const override { return openError_; }
    int32_t Available() override;
    int32_t Read(int16_t* samples, int32_t pairs) override;
    int64_t overruns() const override { return overruns_.load(std::memory_order_relaxed); }
    void Close() override;

    // What the PCM made of the ring, once open.
    int32_t periodFrames() const { return periodFrames_; }
    int32_t bufferFrames() const { return bufferFrames_; }

private:
    bool Configure(const InputStreamConfig& config);
    // After an overrun or a suspend: recording starts again. False when the PCM is broken.
    bool Recover(long error);
    int32_t Failed();

    const std::string pcmName_;
    snd_pcm_t* pcm_ = nullptr;
    std::string openError_;
    int32_t periodFrames_ = 0;
    int32_t bufferFrames_ = 0;
    bool failed_ = false;
    std::atomic<int64_t> overruns_{0};
};

} // namespace lumisett::platform
