/*
 * Builds the input and output device tables the I/O options show, and turns a chosen entry back
 * into a device. EnumerateDevices asks a DeviceProbe for names in each direction. ListDevices puts
 * "default" first, drops duplicates and devices that take no listed rate, and shortens the shown
 * names. Rows of the same number are then tried together for full duplex, and the sound-card flag
 * is set. The Chosen functions map a remembered name or a row number to a device name, and the
 * Create functions build a null or ALSA device from that name.
 */
#include "platform/audio/device_catalog.h"

#include "platform/audio/alsa_input_device.h"
#include "platform/audio/alsa_output_device.h"
#include "platform/audio/null_input_device.h"
#include "platform/audio/alsa_query.h"
#include "platform/audio/null_output_device.h"

#include <algorithm>

namespace lumisett::platform {

namespace {

constexpr const char* kDefaultDevice = "default";
constexpr std::size_t kShownNameLength = 27;
constexpr const char* kFullDuplexMark = " *";

alsa::Direction AlsaDirection(DeviceProbe::Direction direction) {
    return direction == DeviceProbe::Direction::Output ? alsa::Direction::Playback : alsa::Direction::Capture;
}

class AlsaProbe final : public DeviceProbe {
public:
    std::vector<std::string> Names(Direction direction) override { return alsa::HintedNames(AlsaDirection(direction)); }
    uint16_t RateMask(const std::string& name, Direction direction) override {
        return alsa::RateMask(name, AlsaDirection(direction));
    }
    bool OpensTogether(const std::string& input, const std::string& output) override {
        return alsa::OpensTogether(input, output);
    }
    bool AnySoundCard() override { return alsa::AnySoundCard(); }
};

// The first 27 characters, never cutting a UTF-8 sequence in two.
std::string ShownName(const std::string& name) {
    if (name.size() <= kShownNameLength) {
        return name;
    }
    std::size_t length = kShownNameLength;
    // Index 27 is the first byte dropped; while it is a UTF-8 continuation byte (10xxxxxx), the
    // cut moves back so it lands before the lead byte: for a two-byte character at bytes 26 and 27
    // the result keeps 26 bytes.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
        --length;
    }
    return name.substr(0, length);
}

std::vector<DeviceCapabilities> ListDevices(DeviceProbe& probe, DeviceProbe::Direction direction) {
    // Seeding the list with "default" keeps it first and makes a probe's own "default" a duplicate
    // that the search below drops.
    std::vector<std::string> names{kDefaultDevice};
    for (std::string& name : probe.Names(direction)) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    std::vector<DeviceCapabilities> table;
    for (const std::string& name : names) {
        // The cap counts rows kept, not names probed, so devices skipped for an empty mask leave
        // room for later ones; once 10 rows are kept, no further name is probed.
        if (table.size() == static_cast<std::size_t>(kMaxListedDevices)) {
            break;
        }
        const uint16_t mask = probe.RateMask(name, direction);
        // ALSA's hints name many PCMs that cannot take 16-bit stereo (surround layouts, busy
        // hardware); a device that accepts no listed rate could not be chosen for anything.
        // "default" stays, so that the list is never empty.
        if (mask == 0 && name != kDefaultDevice) {
            continue;
        }
        // The row keeps the full name for opening and a shortened one for display; fullDuplex is
        // settled later in EnumerateDevices.
        table.push_back(DeviceCapabilities{ShownName(name), mask, false, name});
    }
    return table;
}

} // namespace

DeviceProbe& AlsaDeviceProbe() {
    static AlsaProbe probe;
    return probe;
}

std::vector<int32_t> RatesOfMask(uint16_t mask) {
    std::vector<int32_t> rates;
    // Bit i selects kListedRates[i] and bits above the table are ignored; since 8000 sits at bit 6
    // the bit order is not ascending, hence the sort: mask 0x41 gives {8000, 11025}.
    for (std::size_t i = 0; i < std::size(kListedRates); ++i) {
        if ((mask >> i) & 1u) {
            rates.push_back(kListedRates[i]);
        }
    }
    std::sort(rates.begin(), rates.end());
    return rates;
}

DeviceTables EnumerateDevices(DeviceProbe& probe) {
    DeviceTables tables;
    tables.inputs = ListDevices(probe, DeviceProbe::Direction::Input);
    tables.outputs = ListDevices(probe, DeviceProbe::Direction::Output);
    // Only rows of the same number are tried together: input 0 with output 0 (both "default"),
    // input 1 with output 1, and so on; rows beyond the shorter table are never marked.
    const std::size_t pairs = std::min(tables.inputs.size(), tables.outputs.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (probe.OpensTogether(tables.inputs[i].deviceName, tables.outputs[i].deviceName)) {
            for (DeviceCapabilities* entry : {&tables.inputs[i], &tables.outputs[i]}) {
                // The mark is appended after ShownName has shortened the name, so it is never cut
                // off.
                entry->name += kFullDuplexMark;
                entry->fullDuplex = true;
            }
        }
    }
    // ALSA lists its own "null" PCM, which takes every rate, also where there is no card; a
    // machine whose card is busy has one all the same. A device that plays without a card
    // (a sound server's "default") counts as one.
    const bool playableDevice = std::any_of(tables.outputs.begin(), tables.outputs.end(), [](const DeviceCapabilities& d) {
        return d.rateMask != 0 && d.deviceName != kNullDeviceName;
    });
    tables.hasSoundCard = probe.AnySoundCard() || playableDevice;
    return tables;
}

int ListedDevice(const std::vector<DeviceCapabilities>& table, const std::string& deviceName) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const DeviceCapabilities& d) { return d.deviceName == deviceName; });
    return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}

int ListedOutput(const DeviceTables& devices, const std::string& deviceName) {
    return ListedDevice(devices.outputs, deviceName);
}

namespace {

std::string ChosenDevice(const DeviceTables& devices, const std::vector<DeviceCapabilities>& list, int number,
                         const std::string& rememberedName) {
    // Without a sound card the null device wins even over a remembered name; otherwise a
    // remembered name wins whether listed or not, and only then does the number count.
    if (!devices.hasSoundCard) {
        return kNullDeviceName;
    }
    if (!rememberedName.empty()) {
        return rememberedName;
    }
    // A number of -1, or 10 in a four-row list, falls back to "default".
    if (number < 0 || static_cast<std::size_t>(number) >= list.size()) {
        return kDefaultDevice;
    }
    return list[static_cast<std::size_t>(number)].deviceName;
}

} // namespace

std::string ChosenOutputDevice(const DeviceTables& devices, int number, const std::string& rememberedName) {
    return ChosenDevice(devices, devices.outputs, number, rememberedName);
}

std::string ChosenInputDevice(const DeviceTables& devices, int number, const std::string& rememberedName) {
    return ChosenDevice(devices, devices.inputs, number, rememberedName);
}

std::unique_ptr<OutputDevice> CreateOutputDevice(const std::string& deviceName, Clock& clock) {
    if (deviceName == kNullDeviceName) {
        return std::make_unique<NullOutputDevice>(NullPacing::RealTime, clock);
    }
    // Only the output side tries the PCM here, so a device that cannot open gives a null pointer;
    // the input side leaves that failure to InputDevice::Open.
    if (deviceName.empty() || !alsa::Opens(deviceName, alsa::Direction::Playback)) {
        return nullptr;
    }
    return std::make_unique<AlsaOutputDevice>(deviceName, clock);
}

std::unique_ptr<InputDevice> CreateInputDevice(const std::string& deviceName, Clock& clock) {
    if (deviceName == kNullDeviceName) {
        return std::make_unique<NullInputDevice>(InputPacing::RealTime, clock);
    }
    // An empty name means "default"; this function always returns a device.
    return std::make_unique<AlsaInputDevice>(deviceName.empty() ? std::string("default") : deviceName);
}

} // namespace lumisett::platform
