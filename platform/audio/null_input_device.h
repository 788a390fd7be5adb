#pragma once
// An input device without a sound card: it records silence, at the stream's rate by a clock
// (as a card would) or as fast as it is read (as ALSA's null and file plug-ins do). The live
// mode runs on it where the machine has no sound card to record from.

#include "platform/audio/input_device.h"

namespace lumisett::platform {

class NullInputDevice final : public InputDevice {
public:
    explicit NullInputDevice(InputPacing pacing, Clock& clock = SystemClock());

    std::string name() const override { return "null"; }
    bool SupportsRate(int32_t sampleRate) override; // any rate from 8000 to 192000
    bool Open(const InputStreamConfig& config) override;
    std::string openError() const override { return {}; }
    int32_t Available() override;
    int32_t Read(int16_t* samples, int32_t pairs) override;
    int64_t overruns() const override { return pacer_.overruns(); }
    void Close() override { open_ = false; }

private:
    const InputPacing pacing_;
    Clock& clock_;
    CapturePacer pacer_;
    int32_t capacity_ = 0;
    bool open_ = false;
};

} // namespace lumisett::platform
