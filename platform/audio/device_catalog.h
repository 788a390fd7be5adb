#pragma once
// The machine's audio devices as the I/O options show them: an input and an output table, each
// with the 16-bit stereo rates every device accepts and a mark for the devices that can record
// and play at the same time; and the output device behind a chosen name.

#include "platform/audio/input_device.h"
#include "platform/audio/output_device.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace lumisett::platform {

// The rates the lists offer, in the order of the bits of DeviceCapabilities::rateMask: the six
// of kDeviceRates first, with their bits, then the further rates ALSA devices commonly take,
// up to the highest rate the null device plays.
inline constexpr int32_t kListedRates[] = {11025, 16000, 22050, 32000, 44100, 48000,
                                           8000,  64000, 88200, 96000, 176400, 192000};
static_assert(std::size(kListedRates) <= 16, "one bit of a rate mask each");

// The rates of a mask, in ascending order.
std::vector<int32_t> RatesOfMask(uint16_t mask);

struct DeviceTables {
    std::vector<DeviceCapabilities> inputs;  // at most kMaxListedDevices; the index is the device number
    std::vector<DeviceCapabilities> outputs;
    // False only on a machine without any sound card (busy cards count): playback then goes to
    // the null device.
    bool hasSoundCard = true;
};

// What the catalog asks of the sound system: ALSA's answers in the program, a table in tests.
class DeviceProbe {
public:
    enum class Direction { Input, Output };
    virtual ~DeviceProbe() = default;
    // Device names in the system's order.
    virtual std::vector<std::string> Names(Direction direction) = 0;
    // The kListedRates the device accepts for 16-bit stereo (bit i for kListedRates[i]), asked
    // without opening a stream; 0 when it cannot be opened at all.
    virtual uint16_t RateMask(const std::string& name, Direction direction) = 0;
    // Whether `input` records and `output` plays at 44100 Hz, both open at once.
    virtual bool OpensTogether(const std::string& input, const std::string& output) = 0;
    // Whether the machine has a sound card, even one that is busy now.
    virtual bool AnySoundCard() = 0;
};

// ALSA's device hints and query-only opens.
DeviceProbe& AlsaDeviceProbe();

// Builds both tables: "default" first, then the other devices in the probe's order that accept
// at least one of the listed rates, at most kMaxListedDevices each. Input i and output i are
// opened together; when both open, " *" is appended to both names. A device busy at the time
// accepts nothing and is left out; the machine still counts as having a sound card.
DeviceTables EnumerateDevices(DeviceProbe& probe = AlsaDeviceProbe());

// The name under which the suite's own null device is found: it plays in real time by the clock
// and discards the audio.
inline constexpr const char* kNullDeviceName = "null";

// The position of the device `deviceName` in a list (inputs or outputs), or -1 when it is not
// listed; ListedOutput looks in the outputs.
int ListedDevice(const std::vector<DeviceCapabilities>& table, const std::string& deviceName);
int ListedOutput(const DeviceTables& devices, const std::string& deviceName);

// The device playback opens for the user's choice, remembered by its name and by its number in
// the list: the remembered name whether listed now or not (a device that is busy or gone then
// fails to open and is reported, never swapped for another); without a name, the listed device
// of that number, or "default" for a number outside the list. The null device only on a
// machine without any sound card.
std::string ChosenOutputDevice(const DeviceTables& devices, int number, const std::string& rememberedName);

// The same for the input device live mode records from.
std::string ChosenInputDevice(const DeviceTables& devices, int number, const std::string& rememberedName);

// The output device for a DeviceCapabilities::deviceName: kNullDeviceName gives the null device,
// any other name an ALSA device. Null when the name is empty or ALSA cannot open that PCM.
std::unique_ptr<OutputDevice> CreateOutputDevice(const std::string& deviceName, Clock& clock = SystemClock());

// The input device for a name: kNullDeviceName records silence in real time by `clock`, any
// other name (empty: "default") is an ALSA capture PCM, which may still fail to open.
std::unique_ptr<InputDevice> CreateInputDevice(const std::string& deviceName, Clock& clock = SystemClock());

} // namespace lumisett::platform
