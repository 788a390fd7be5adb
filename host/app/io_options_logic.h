#pragma once
// The I/O Options window's rules, without the window: the device lists, the input frequencies
// both chosen devices share, the buffer number and size spins with their limits, the delay
// they give, and the transform that must still fit a buffer; and live mode's ring (period and
// number) with the delay from input to output it gives. Every change goes straight into the
// settings record.
//
// Thread: the window thread, while nothing plays.

#include "host/settings/host_settings.h"
#include "platform/audio/device_catalog.h"

#include <functional>
#include <string>
#include <vector>

namespace lumisett::host {

// Lists the machine's audio devices (at start-up and by Refresh).
using DeviceLister = std::function<platform::DeviceTables()>;
// The chain's latency in pairs for a live period of `periodPairs`, as far as it is known while
// nothing plays (the loaded plug-ins' own delays, and one period for the spectral stage).
using ChainLatency = std::function<int32_t(int32_t periodPairs)>;

class IoOptionsLogic {
public:
    // `devices` are the lists found at start-up; `listDevices` makes new ones for Refresh.
    // `transformChanged` runs after every change of M or S (the spectral stage sets its
    // transform up again, the FFT Properties window shows the new size).
    // `chainLatency` gives the chain's share of live mode's delay (none: 0).
    IoOptionsLogic(HostSettings& settings, platform::DeviceTables devices,
                   std::function<void()> transformChanged = {}, DeviceLister listDevices = {},
                   ChainLatency chainLatency = {});

    // The lists as last found; playback takes its device from them (OutputDeviceName).
    const platform::DeviceTables& devices() const { return devices_; }
    // Lists the devices again (Refresh).
    void Refresh();
    void Refresh(platform::DeviceTables devices);

    // Both remember the device by its place in the list and by its name.
    void ChooseInput(int device);
    void ChooseOutput(int device);
    // Where the chosen input device is in the list now, found as shownOutput() finds the output.
    int shownInput() const;
    // Where the chosen output device is in the list now: found by its name when the settings
    // have one (-1 when it is not listed, being busy or gone), else by its number.
    int shownOutput() const;

    // The rates both selected devices accept, as the frequency list shows them; choosing the
    // devices keeps the sample rate when it is among them, else takes the first (the list may
    // be empty: then the rate stays).
    std::vector<int32_t> CommonRates() const;
    void ChooseRate(int32_t rate);

    // The spins: M by one within 4..16, S doubling and halving within 2048..8192.
    void BufferCountUp();
    void BufferCountDown();
    void BufferSizeUp();
    void BufferSizeDown();
    // "%5.3f" of 1000·M·S/fs: the queue's length in milliseconds, as its label says.
    std::string DelayText() const;

    // Live mode's ring: the period doubling and halving within 256..4096 pairs, the number of
    // periods by one within 2..8.
    void LivePeriodUp();
    void LivePeriodDown();
    void LivePeriodsUp();
    void LivePeriodsDown();
    // "%5.3f" of the delay from live input to output in milliseconds: what the input holds
    // back, the chain's latency and the output ring (LiveSession::DelayPairs), at the input
    // frequency.
    std::string LiveDelayText() const;

    void SetNotifyByWindow(bool byWindow) { settings_.notifyByWindow = byWindow ? 1 : 0; }
    void SetIgnoreOverflow(bool ignore) { settings_.overflowWatch = ignore ? 0 : 1; }

private:
    void KeepRateCommon();
    void BuffersChanged();
    void FollowChosenDevices();

    HostSettings& settings_;
    platform::DeviceTables devices_;
    std::function<void()> transformChanged_;
    DeviceLister listDevices_;
    ChainLatency chainLatency_;
};

} // namespace lumisett::host
