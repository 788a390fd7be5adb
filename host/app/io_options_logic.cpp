/*
 * Holds the I/O Options window's rules, working directly on the shared HostSettings record.
 * Devices are remembered both by list index and by name; FollowChosen brings the index up to date
 * whenever the lists are built or refreshed, and Shown finds the current place from them. Choosing
 * a device keeps the sample rate among the rates both devices share. The spin methods clamp buffer
 * and live-ring values to fixed limits, and the delay texts turn the settings into milliseconds.
 * Changes to buffer count or size also cap the transform size and then notify through the
 * transformChanged callback.
 */
#include "host/app/io_options_logic.h"

#include "host/app/main_window_logic.h"
#include "host/live/live_session.h"
#include "platform/decimal_text.h"

#include <algorithm>
#include <iterator>

namespace lumisett::host {
namespace {

// The spin limits: the buffer count moves by one within 4..16 and the buffer size, in pairs,
// doubles or halves within 2048..8192.
constexpr int16_t kFewestBuffers = 4;
constexpr int16_t kMostBuffers = 16;
constexpr int16_t kSmallestBuffer = 2048;
constexpr int16_t kLargestBuffer = 8192;

// The live period's limits are the first and last entries of kLivePeriodChoices.
constexpr int16_t kShortestLivePeriod = kLivePeriodChoices[0];
constexpr int16_t kLongestLivePeriod = kLivePeriodChoices[std::size(kLivePeriodChoices) - 1];

// The number follows the name when the device has moved in the list; a settings file that
// names no device (an older one) gets the name of the device its number shows.
void FollowChosen(const std::vector<platform::DeviceCapabilities>& table, int16_t& number, std::string& name) {
    // The name wins: when it is listed, the index follows it. When it is not listed, the stored
    // index is left as it was.
    if (!name.empty()) {
        if (const int listed = platform::ListedDevice(table, name); listed >= 0) {
            number = static_cast<int16_t>(listed);
        }
    } else if (number >= 0 && static_cast<std::size_t>(number) < table.size()) {
        // An empty name with an index in range takes that device's name, so later refreshes can
        // follow the device by name.
        name = table[static_cast<std::size_t>(number)].deviceName;
    }
}

// With a name set, this returns ListedDevice's answer, which is -1 when the name is not listed;
// without a name, the index is shown only when it is in range.
int Shown(const std::vector<platform::DeviceCapabilities>& table, int16_t number, const std::string& name) {
    if (!name.empty()) {
        return platform::ListedDevice(table, name);
    }
    return number >= 0 && static_cast<std::size_t>(number) < table.size() ? number : -1;
}

// A device that is not shown (-1 or out of range) gives mask 0, so CommonRates' AND clears every
// rate.
uint16_t RateMaskOf(const std::vector<platform::DeviceCapabilities>& table, int device) {
    return device >= 0 && static_cast<std::size_t>(device) < table.size()
               ? table[static_cast<std::size_t>(device)].rateMask
               : 0;
}

} // namespace

IoOptionsLogic::IoOptionsLogic(HostSettings& settings, platform::DeviceTables devices,
                               std::function<void()> transformChanged, DeviceLister listDevices,
                               ChainLatency chainLatency)
    : settings_(settings),
      devices_(std::move(devices)),
      transformChanged_(std::move(transformChanged)),
      listDevices_(std::move(listDevices)),
      chainLatency_(std::move(chainLatency)) {
    // Done at construction, so the stored indices match the lists before the window shows
    // anything.
    FollowChosenDevices();
}

void IoOptionsLogic::Refresh() {
    // Without a lister, Refresh does nothing and the old lists stay.
    if (listDevices_) {
        Refresh(listDevices_());
    }
}

void IoOptionsLogic::Refresh(platform::DeviceTables devices) {
    // The new lists replace the old ones and the chosen devices are found again by name.
    devices_ = std::move(devices);
    FollowChosenDevices();
}

void IoOptionsLogic::FollowChosenDevices() {
    FollowChosen(devices_.inputs, settings_.inputDevice, settings_.inputDeviceName);
    FollowChosen(devices_.outputs, settings_.outputDevice, settings_.outputDeviceName);
}

int IoOptionsLogic::shownInput() const {
    return Shown(devices_.inputs, settings_.inputDevice, settings_.inputDeviceName);
}

int IoOptionsLogic::shownOutput() const {
    return Shown(devices_.outputs, settings_.outputDevice, settings_.outputDeviceName);
}

void IoOptionsLogic::ChooseInput(int device) {
    // An index outside the list is ignored and the settings stay unchanged.
    if (device < 0 || static_cast<std::size_t>(device) >= devices_.inputs.size()) {
        return;
    }
    settings_.inputDevice = static_cast<int16_t>(device);
    settings_.inputDeviceName = devices_.inputs[static_cast<std::size_t>(device)].deviceName;
    // Runs after both index and name are stored, because CommonRates finds the devices through
    // them.
    KeepRateCommon();
}

void IoOptionsLogic::ChooseOutput(int device) {
    if (device < 0 || static_cast<std::size_t>(device) >= devices_.outputs.size()) {
        return;
    }
    settings_.outputDevice = static_cast<int16_t>(device);
    settings_.outputDeviceName = devices_.outputs[static_cast<std::size_t>(device)].deviceName;
    KeepRateCommon();
}

std::vector<int32_t> IoOptionsLogic::CommonRates() const {
    // Example: an input that accepts 44100 and 48000 with an output that accepts 48000 and 96000
    // gives {48000}.
    return platform::RatesOfMask(RateMaskOf(devices_.inputs, shownInput()) &
                                 RateMaskOf(devices_.outputs, shownOutput()));
}

void IoOptionsLogic::KeepRateCommon() {
    const std::vector<int32_t> rates = CommonRates();
    // Example: common rates {44100, 48000} with a stored 96000 switch to 44100; an empty list
    // leaves the rate alone.
    if (!rates.empty() && std::find(rates.begin(), rates.end(), settings_.sampleRate) == rates.end()) {
        settings_.sampleRate = rates.front();
    }
}

void IoOptionsLogic::ChooseRate(int32_t rate) {
    settings_.sampleRate = rate;
}

void IoOptionsLogic::BufferCountUp() {
    // The clamp applies after the step, so a value read from settings outside the range is brought
    // back into it by the first press.
    settings_.bufferCount = std::min<int16_t>(kMostBuffers, settings_.bufferCount + 1);
    BuffersChanged();
}

void IoOptionsLogic::BufferCountDown() {
    settings_.bufferCount = std::max<int16_t>(kFewestBuffers, settings_.bufferCount - 1);
    BuffersChanged();
}

void IoOptionsLogic::BufferSizeUp() {
    // Example: an odd stored 3000 becomes 6000 and then 8192, the cap; downward, 8192 goes to
    // 4096, then 2048, and stays there.
    settings_.bufferPairs = std::min<int16_t>(kLargestBuffer, settings_.bufferPairs * 2);
    BuffersChanged();
}

void IoOptionsLogic::BufferSizeDown() {
    settings_.bufferPairs = std::max<int16_t>(kSmallestBuffer, settings_.bufferPairs / 2);
    BuffersChanged();
}

void IoOptionsLogic::BuffersChanged() {
    // A transform larger than a buffer could never be filled by one block.
    if (settings_.bufferPairs < 2 * settings_.halfTransform) {
        // Example: a buffer of 2048 pairs with halfTransform 2048 drops it to 1024, so the whole
        // transform is 2048.
        settings_.halfTransform = static_cast<int16_t>(settings_.bufferPairs / 2);
    }
    // Runs on every spin press, even when the value was already at its limit.
    if (transformChanged_) {
        transformChanged_();
    }
}

std::string IoOptionsLogic::DelayText() const {
    // Example: M 8, S 4096 at 44100 Hz gives 32768000/44100, shown as "743.039"; a rate of 0 is
    // treated as 1 so nothing divides by zero.
    const double milliseconds = 1000.0 * settings_.bufferCount * settings_.bufferPairs /
                                std::max(1, settings_.sampleRate);
    return platform::DecimalText("%5.3f", milliseconds);
}

void IoOptionsLogic::LivePeriodUp() {
    // The live spins change only the settings; they do not call transformChanged.
    settings_.livePeriodPairs = std::min<int16_t>(kLongestLivePeriod, settings_.livePeriodPairs * 2);
}

void IoOptionsLogic::LivePeriodDown() {
    settings_.livePeriodPairs = std::max<int16_t>(kShortestLivePeriod, settings_.livePeriodPairs / 2);
}

void IoOptionsLogic::LivePeriodsUp() {
    settings_.livePeriods = std::min<int16_t>(kMaxLivePeriods, settings_.livePeriods + 1);
}

void IoOptionsLogic::LivePeriodsDown() {
    settings_.livePeriods = std::max<int16_t>(kMinLivePeriods, settings_.livePeriods - 1);
}

std::string IoOptionsLogic::LiveDelayText() const {
    const LiveConfig config = LiveConfigOf(settings_);
    // Without a chainLatency callback the chain adds nothing; the delay is then only what
    // LiveSession::DelayPairs gives for the ring.
    const int32_t chainLatency = chainLatency_ ? chainLatency_(config.periodPairs) : 0;
    const double milliseconds = 1000.0 * LiveSession::DelayPairs(config, chainLatency) /
                                std::max(1, config.sampleRate);
    return platform::DecimalText("%5.3f", milliseconds);
}

} // namespace lumisett::host
