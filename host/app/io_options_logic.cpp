#include "host/app/io_options_logic.h"

#include "platform/decimal_text.h"

#include <algorithm>

namespace lumisett::host {
namespace {

constexpr int16_t kFewestBuffers = 4;
constexpr int16_t kMostBuffers = 16;
constexpr int16_t kSmallestBuffer = 2048;
constexpr int16_t kLargestBuffer = 8192;

uint16_t RateMaskOf(const std::vector<platform::DeviceCapabilities>& table, int device) {
    return device >= 0 && static_cast<std::size_t>(device) < table.size()
               ? table[static_cast<std::size_t>(device)].rateMask
               : 0;
}

} // namespace

IoOptionsLogic::IoOptionsLogic(HostSettings& settings, platform::DeviceTables devices,
                               std::function<void()> transformChanged, DeviceLister listDevices)
    : settings_(settings),
      devices_(std::move(devices)),
      transformChanged_(std::move(transformChanged)),
      listDevices_(std::move(listDevices)) {
    FollowChosenOutput();
}

void IoOptionsLogic::Refresh() {
    if (listDevices_) {
        Refresh(listDevices_());
    }
}

void IoOptionsLogic::Refresh(platform::DeviceTables devices) {
    devices_ = std::move(devices);
    FollowChosenOutput();
}

// The number follows the name when the device has moved in the list; a settings file that
// names no device (an older one) gets the name of the device its number shows.
void IoOptionsLogic::FollowChosenOutput() {
    const auto& outputs = devices_.outputs;
    if (!settings_.outputDeviceName.empty()) {
        const int listed = platform::ListedOutput(devices_, settings_.outputDeviceName);
        if (listed >= 0) {
            settings_.outputDevice = static_cast<int16_t>(listed);
        }
    } else if (settings_.outputDevice >= 0 && static_cast<std::size_t>(settings_.outputDevice) < outputs.size()) {
        settings_.outputDeviceName = outputs[static_cast<std::size_t>(settings_.outputDevice)].deviceName;
    }
}

int IoOptionsLogic::shownOutput() const {
    if (!settings_.outputDeviceName.empty()) {
        return platform::ListedOutput(devices_, settings_.outputDeviceName);
    }
    const bool listed = settings_.outputDevice >= 0 &&
                        static_cast<std::size_t>(settings_.outputDevice) < devices_.outputs.size();
    return listed ? settings_.outputDevice : -1;
}

void IoOptionsLogic::ChooseInput(int device) {
    settings_.inputDevice = static_cast<int16_t>(device);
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
    return platform::RatesOfMask(RateMaskOf(devices_.inputs, settings_.inputDevice) &
                                 RateMaskOf(devices_.outputs, shownOutput()));
}

void IoOptionsLogic::KeepRateCommon() {
    const std::vector<int32_t> rates = CommonRates();
    if (!rates.empty() && std::find(rates.begin(), rates.end(), settings_.sampleRate) == rates.end()) {
        settings_.sampleRate = rates.front();
    }
}

void IoOptionsLogic::ChooseRate(int32_t rate) {
    settings_.sampleRate = rate;
}

void IoOptionsLogic::BufferCountUp() {
    settings_.bufferCount = std::min<int16_t>(kMostBuffers, settings_.bufferCount + 1);
    BuffersChanged();
}

void IoOptionsLogic::BufferCountDown() {
    settings_.bufferCount = std::max<int16_t>(kFewestBuffers, settings_.bufferCount - 1);
    BuffersChanged();
}

void IoOptionsLogic::BufferSizeUp() {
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
        settings_.halfTransform = static_cast<int16_t>(settings_.bufferPairs / 2);
    }
    if (transformChanged_) {
        transformChanged_();
    }
}

std::string IoOptionsLogic::DelayText() const {
    const double milliseconds = 1000.0 * settings_.bufferCount * settings_.bufferPairs /
                                std::max(1, settings_.sampleRate);
    return platform::DecimalText("%5.3f", milliseconds);
}

} // namespace lumisett::host
