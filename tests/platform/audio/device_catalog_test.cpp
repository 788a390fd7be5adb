/*
 * Checks how audio devices are listed and chosen, first against TableProbe, a fake sound system
 * kept in plain tables, then against ALSA itself under a private configuration. EnumerateDevices
 * asks a probe for names, rate masks, duplex pairs and whether any card exists, and builds
 * DeviceTables holding outputs, inputs and hasSoundCard. ChosenOutputDevice and ListedOutput read
 * those tables back to find the device a user picked. RatesOfMask turns a rate bitmask into hertz.
 * The last test sends stderr to a file around a scan to prove ALSA prints nothing.
 */
#include "platform/audio/device_catalog.h"
#include "platform/audio/alsa_query.h"
#include "tests/support/private_alsa_config.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace lumisett::platform {
namespace {

// A sound system given as tables.
class TableProbe final : public DeviceProbe {
public:
    // Anything other than Direction::Input gets the output table, and each call returns a copy, so
    // a test may change the vectors between scans.
    std::vector<std::string> Names(Direction direction) override {
        return direction == Direction::Input ? inputs : outputs;
    }
    uint16_t RateMask(const std::string& name, Direction) override {
        const auto found = masks.find(name);
        // A name missing from masks answers 0x3F, six rates from 11025 to 48000, so only names
        // given a mask of 0 read as busy.
        return found != masks.end() ? found->second : 0x3F;
    }
    bool OpensTogether(const std::string& input, const std::string& output) override {
        // Every question is logged in order, so a test can check which input/output pairs the scan
        // pairs up, even ones it does not mark.
        asked.emplace_back(input, output);
        return duplex.count({input, output}) != 0;
    }
    bool AnySoundCard() override { return card; }

    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::map<std::string, uint16_t> masks;
    std::set<std::pair<std::string, std::string>> duplex;
    std::vector<std::pair<std::string, std::string>> asked;
    bool card = true;
};

// Keeps the shown names, which carry the 27-character cut and the " *" duplex mark; deviceName
// keeps the full name.
std::vector<std::string> Shown(const std::vector<DeviceCapabilities>& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) {
        names.push_back(entry.name);
    }
    return names;
}

TEST(DeviceCatalogTest, ListsDefaultFirstThenUsableDevicesUpToTen) {
    TableProbe probe;
    probe.outputs = {"null", "default", "surround71"};
    for (int i = 1; i <= 12; ++i) {
        probe.outputs.push_back("out" + std::to_string(i));
    }
    probe.inputs = {"mic"};
    probe.masks = {{"default", 0}, {"surround71", 0}, {"out1", 0x10}};

    // The scan lists default first although the probe names it second, drops surround71 for its
    // zero mask and stops at ten: default, null, out1 to out8.
    const DeviceTables tables = EnumerateDevices(probe);
    EXPECT_EQ(Shown(tables.outputs), (std::vector<std::string>{"default", "null", "out1", "out2", "out3", "out4", "out5",
                                                               "out6", "out7", "out8"}));
    // default is kept with mask 0 so the list is never empty; surround71, also 0, is dropped.
    EXPECT_EQ(tables.outputs[0].rateMask, 0);    // kept although it accepts nothing: never an empty list
    EXPECT_EQ(tables.outputs[2].rateMask, 0x10); // 44100 only
    EXPECT_EQ(Shown(tables.inputs), (std::vector<std::string>{"default", "mic"}));
}

TEST(DeviceCatalogTest, CutsNamesTo27CharactersAndMarksDevicesThatRecordAndPlayTogether) {
    TableProbe probe;
    const std::string longName = "plughw:CARD=USBAudioInterface,DEV=0"; // 35 characters
    probe.outputs = {"hdmi", longName, "spdif"};
    probe.inputs = {"mic", longName};
    // default/default is marked even though the probe never names default, so the scan adds
    // default to both tables itself.
    probe.duplex = {{"default", "default"}, {longName, longName}, {"mic", longName}};

    const DeviceTables tables = EnumerateDevices(probe);
    // 35 characters cut to 27, then " *" is added because the pair opens together.
    const std::string shortName = longName.substr(0, 27);
    EXPECT_EQ(Shown(tables.outputs), (std::vector<std::string>{"default *", "hdmi", shortName + " *", "spdif"}));
    EXPECT_EQ(Shown(tables.inputs), (std::vector<std::string>{"default *", "mic", shortName + " *"}));
    EXPECT_EQ(tables.outputs[2].deviceName, longName); // the whole name still opens it
    EXPECT_TRUE(tables.inputs[2].fullDuplex);
    EXPECT_FALSE(tables.outputs[1].fullDuplex);
    // Input i goes with output i, as far as both tables reach.
    EXPECT_EQ(probe.asked, (std::vector<std::pair<std::string, std::string>>{
                               {"default", "default"}, {"mic", "hdmi"}, {longName, longName}}));
}

// The user chose hw:B, third in the list then (default, hw:A, hw:B, hw:C). At the next start
// the machine has changed; playback must open hw:B or nothing, never its neighbour.
TEST(DeviceCatalogTest, TheChosenOutputIsFoundByItsNameWhateverTheListLooksLikeNow) {
    // A rate mask of 0 is how this table marks a device as unusable now.
    const uint16_t busy = 0;
    struct Case {
        const char* label;
        std::vector<std::string> outputs;     // what ALSA names now
        std::map<std::string, uint16_t> masks; // 0: busy
        bool card;
        const char* remembered;                // the name kept with the number 2
        const char* opened;
        int listedAt;                          // where the chosen device is listed now
    };
    // Tracing two rows: in renumbered hw:B follows default at index 1; with no remembered name the
    // number 2 is used, which is hw:B in a three-device list but past the end of default, hw:A, so
    // default opens.
    const Case cases[] = {
        {"unchanged", {"hw:A", "hw:B", "hw:C"}, {}, true, "hw:B", "hw:B", 2},
        {"busy", {"hw:A", "hw:B", "hw:C"}, {{"hw:B", busy}}, true, "hw:B", "hw:B", -1},
        {"gone", {"hw:A", "hw:C"}, {}, true, "hw:B", "hw:B", -1},
        {"renumbered", {"hw:B", "hw:C"}, {}, true, "hw:B", "hw:B", 1},
        {"the only card busy", {"null", "hw:B"}, {{"default", busy}, {"hw:B", busy}}, true, "hw:B", "hw:B", -1},
        {"no card at all", {"null"}, {{"default", busy}}, false, "hw:B", "null", -1},
        {"a file without names", {"hw:A", "hw:B", "hw:C"}, {}, true, "", "hw:B", 2},
        {"no name, the number off the list", {"hw:A"}, {}, true, "", "default", -1},
    };
    for (const Case& c : cases) {
        TableProbe probe;
        probe.outputs = c.outputs;
        probe.masks = c.masks;
        probe.card = c.card;
        const DeviceTables tables = EnumerateDevices(probe);
        // Each case remembers index 2 and a name; a non-empty name wins even when that device is
        // gone or busy, so a neighbour is never opened.
        EXPECT_EQ(ChosenOutputDevice(tables, 2, c.remembered), c.opened) << c.label;
        EXPECT_EQ(ListedOutput(tables, "hw:B"), c.listedAt) << c.label;
        EXPECT_EQ(tables.hasSoundCard, c.card) << c.label;
    }
}

TEST(DeviceCatalogTest, ADeviceThatPlaysWithoutACardCountsAsOne) {
    // With no kernel card, the added default still has the 0x3F mask and plays, so hasSoundCard
    // comes back true.
    TableProbe probe; // a sound server's "default", no card of the kernel's
    probe.card = false;
    probe.outputs = {"null"};
    EXPECT_TRUE(EnumerateDevices(probe).hasSoundCard);
    EXPECT_EQ(ChosenOutputDevice(EnumerateDevices(probe), 0, ""), "default");
}

TEST(DeviceCatalogTest, RateMasksGoBeyond48000) {
    // Bits 0 to 5 are 11025 to 48000, bit 6 is 8000 (0x41 gives 8000 and 11025) and bits 7 to 11
    // are 64000 to 192000, so 0xFB0 gives the seven rates from 44100 up.
    EXPECT_EQ(RatesOfMask(0x3F), (std::vector<int32_t>{11025, 16000, 22050, 32000, 44100, 48000}));
    EXPECT_EQ(RatesOfMask(0xFB0), (std::vector<int32_t>{44100, 48000, 64000, 88200, 96000, 176400, 192000}));
    EXPECT_EQ(RatesOfMask(0x41), (std::vector<int32_t>{8000, 11025}));
}

// The same through ALSA itself, with a private configuration: "default" and "null" take both
// directions, two more PCMs one direction each, one with a name too long to show whole. Every
// PCM there opens for both at once, so every pair is marked.
TEST(AlsaDeviceCatalogTest, ListsThePcmsOfTheConfigurationWithTheirRates) {
    test::TempDir dir;
    const test::PrivateAlsaConfig alsa(dir, R"(
pcm.speakers_only { type null }
pcm.microphone_only { type null }
pcm.a_test_device_with_a_rather_long_name { type null hint.description "Long" }
namehint.pcm {
    speakers "speakers_only|Plays only|IOIDOutput"
    microphone "microphone_only|Records only|IOIDInput"
}
)");
    // With no probe given, the scan asks ALSA, which reads the private configuration set up just
    // above.
    const DeviceTables tables = EnumerateDevices();
    EXPECT_EQ(Shown(tables.outputs), (std::vector<std::string>{"default *", "null *", "a_test_device_with_a_rather *",
                                                               "speakers_only *"}));
    EXPECT_EQ(Shown(tables.inputs), (std::vector<std::string>{"default *", "null *", "a_test_device_with_a_rather *",
                                                              "microphone_only *"}));
    for (const DeviceCapabilities& entry : tables.outputs) {
        // 0xFFF sets all twelve bits, bits 0 to 11.
        EXPECT_EQ(entry.rateMask, 0xFFF) << entry.deviceName; // every listed rate, 8000 to 192000
    }
    EXPECT_EQ(tables.outputs[2].deviceName, "a_test_device_with_a_rather_long_name");
}

TEST(AlsaDeviceCatalogTest, CreatesTheDeviceANameStandsFor) {
    test::TempDir dir;
    const test::PrivateAlsaConfig alsa(dir);
    struct Case {
        const char* name;
        bool exists;
    };
    // The empty name must also yield null, like an unknown PCM.
    for (const Case& c : {Case{"null", true}, Case{"default", true}, Case{"lumisett_no_such_pcm", false}, Case{"", false}}) {
        const std::unique_ptr<OutputDevice> device = CreateOutputDevice(c.name);
        ASSERT_EQ(device != nullptr, c.exists) << c.name;
        if (device != nullptr) {
            EXPECT_EQ(device->name(), c.name);
            EXPECT_TRUE(device->SupportsRate(44100));
        }
    }
}

// A scan asks about PCMs that do not exist; ALSA's own complaints about them stay unprinted.
TEST(AlsaDeviceCatalogTest, AScanPrintsNothingOfAlsasOwn) {
    test::TempDir dir;
    const test::PrivateAlsaConfig alsa(dir, R"(
pcm.broken { type no_such_plugin_type }
namehint.pcm { broken "broken|Cannot open|IOIDOutput" }
)");
    // Flushing first keeps text already buffered for the old stderr out of the capture file.
    std::fflush(stderr);
    // The old descriptor is saved so stderr can be put back before the EXPECTs report anything.
    const int saved = ::dup(STDERR_FILENO);
    const std::string captured = dir.File("stderr.txt");
    const int file = ::open(captured.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    const DeviceTables tables = EnumerateDevices();
    // The direct query of a PCM that does not exist is also captured, and it must answer mask 0.
    const uint16_t unknown = alsa::RateMask("lumisett_no_such_pcm", alsa::Direction::Playback);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(unknown, 0);
    // The PCM whose plugin type cannot load is left out of the list rather than shown.
    EXPECT_EQ(ListedOutput(tables, "broken"), -1);
    std::ifstream in(captured);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "");
}

} // namespace
} // namespace lumisett::platform
