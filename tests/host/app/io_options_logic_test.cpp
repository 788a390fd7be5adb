#include "host/app/io_options_logic.h"
#include "tests/support/comma_locale.h"

#include <gtest/gtest.h>

namespace lumisett::host {
namespace {

platform::DeviceTables TwoDevices() {
    platform::DeviceTables tables;
    tables.inputs = {{"card *", 0b110000, true, "hw:0"}, {"usb", 0b010000, false, "hw:1"}};
    tables.outputs = {{"card *", 0b111111, true, "hw:0"}, {"hdmi", 0b100000, false, "hw:2"}};
    return tables;
}

TEST(IoOptions, SpinsStopAtTheirLimits) {
    HostSettings settings;
    settings.bufferCount = 16;
    settings.bufferPairs = 2048;
    settings.halfTransform = 1024;
    IoOptionsLogic logic(settings, TwoDevices());
    logic.BufferCountUp();
    EXPECT_EQ(settings.bufferCount, 16);
    logic.BufferSizeDown();
    EXPECT_EQ(settings.bufferPairs, 2048);
    logic.BufferCountDown();
    EXPECT_EQ(settings.bufferCount, 15);
    logic.BufferSizeUp();
    EXPECT_EQ(settings.bufferPairs, 4096);
}

TEST(IoOptions, ASmallerBufferShrinksTheTransform) {
    HostSettings settings;
    settings.bufferPairs = 8192;
    settings.halfTransform = 4096; // an FFT size of 8192
    int changes = 0;
    IoOptionsLogic logic(settings, TwoDevices(), [&] { ++changes; });
    logic.BufferSizeDown();
    EXPECT_EQ(settings.bufferPairs, 4096);
    EXPECT_EQ(settings.halfTransform, 2048);
    EXPECT_EQ(changes, 1);
}

// The field is labelled "delay [ms]": the queue's length in milliseconds, with a point as the
// decimal mark under any locale.
TEST(IoOptions, DelayIsTheQueueLengthInMilliseconds) {
    const struct {
        int16_t count;
        int16_t pairs;
        int32_t rate;
        const char* shown;
    } cases[] = {
        {4, 4096, 44100, "371.519"}, {16, 8192, 8000, "16384.000"}, {4, 2048, 192000, "42.667"},
    };
    for (const auto& c : cases) {
        HostSettings settings;
        settings.bufferCount = c.count;
        settings.bufferPairs = c.pairs;
        settings.sampleRate = c.rate;
        IoOptionsLogic logic(settings, TwoDevices());
        EXPECT_EQ(logic.DelayText(), c.shown);
        test::CommaLocale german;
        if (german.active()) {
            EXPECT_EQ(logic.DelayText(), c.shown) << "under de_DE";
        }
    }
}

TEST(IoOptions, AnOutputWithoutTheRateTakesTheFirstCommonOne) {
    HostSettings settings; // 44100 Hz, devices 0 and 0
    IoOptionsLogic logic(settings, TwoDevices());
    EXPECT_EQ(logic.CommonRates(), (std::vector<int32_t>{44100, 48000}));
    logic.ChooseOutput(1); // hdmi: 48000 only
    EXPECT_EQ(logic.CommonRates(), (std::vector<int32_t>{48000}));
    EXPECT_EQ(settings.sampleRate, 48000);
    logic.ChooseInput(1); // usb: 44100 only: nothing in common, the rate stays
    EXPECT_TRUE(logic.CommonRates().empty());
    EXPECT_EQ(settings.sampleRate, 48000);
}

// The output device is remembered by its name too: when the lists change (Refresh, or the next
// start), the number follows the device; a device that is no longer listed is shown as none
// and keeps its name, and choosing one remembers both.
TEST(IoOptions, TheChosenOutputIsFollowedByItsName) {
    HostSettings settings;
    settings.outputDevice = 1;
    IoOptionsLogic logic(settings, TwoDevices());
    EXPECT_EQ(settings.outputDeviceName, "hw:2"); // an older settings file: the number names it

    platform::DeviceTables renumbered = TwoDevices();
    renumbered.outputs.insert(renumbered.outputs.begin() + 1, {"usb", 0b010000, false, "hw:1"});
    logic.Refresh(renumbered);
    EXPECT_EQ(settings.outputDevice, 2);
    EXPECT_EQ(logic.shownOutput(), 2);

    platform::DeviceTables gone = TwoDevices();
    gone.outputs.pop_back();
    logic.Refresh(gone);
    EXPECT_EQ(logic.shownOutput(), -1);
    EXPECT_EQ(settings.outputDeviceName, "hw:2");
    EXPECT_TRUE(logic.CommonRates().empty());

    logic.ChooseOutput(0);
    EXPECT_EQ(settings.outputDevice, 0);
    EXPECT_EQ(settings.outputDeviceName, "hw:0");
    logic.ChooseOutput(5); // not in the list: nothing changes
    EXPECT_EQ(settings.outputDeviceName, "hw:0");
}

TEST(IoOptions, RefreshListsTheDevicesAgain) {
    HostSettings settings;
    int listings = 0;
    IoOptionsLogic logic(settings, TwoDevices(), {}, [&] {
        ++listings;
        platform::DeviceTables more = TwoDevices();
        more.outputs.push_back({"hdmi 2", 0b111111111111, false, "hw:3"});
        return more;
    });
    logic.Refresh();
    EXPECT_EQ(listings, 1);
    ASSERT_EQ(logic.devices().outputs.size(), 3u);
    logic.ChooseOutput(2);
    // The card's input takes only 44100 and 48000.
    EXPECT_EQ(logic.CommonRates(), (std::vector<int32_t>{44100, 48000}));
}

TEST(IoOptions, RatesAbove48000AreOffered) {
    HostSettings settings;
    platform::DeviceTables tables;
    tables.inputs = {{"card", 0b111111111111, false, "hw:0"}};
    tables.outputs = {{"card", 0b111100110000, false, "hw:0"}};
    IoOptionsLogic logic(settings, tables);
    EXPECT_EQ(logic.CommonRates(), (std::vector<int32_t>{44100, 48000, 88200, 96000, 176400, 192000}));
}

} // namespace
} // namespace lumisett::host
