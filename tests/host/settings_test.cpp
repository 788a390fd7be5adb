/*
 * Checks the settings record at the byte level and through files in a temporary folder. Bytes()
 * and Customised() give every test the same encoded record, with values the loader must keep.
 * MessageCapture records each message shown to the user, so a test can require silence, exactly
 * one message, or a particular caption and text. The invalid-file and unusable-value suites write
 * a damaged record, load it, and check which fields go back to their defaults and which are kept.
 * The save tests force failures through a missing folder, a read-only folder and a read-only file,
 * and then check that the old file survives.
 */
#include "host/settings/host_settings.h"
#include "platform/standard_messages.h"
#include "tests/support/message_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumisett::host {
namespace {

// Copies the encoded record into a vector so tests can index single bytes and compare two records
// with ==.
std::vector<std::uint8_t> Bytes(const HostSettings& settings) {
    auto record = EncodeSettings(settings);
    return {record.begin(), record.end()};
}

// These values differ from the defaults the load tests expect (4096 pairs, 4 buffers, 44100 Hz,
// and so on). That lets a kept value be told apart from a reset one.
HostSettings Customised() {
    HostSettings s;
    s.sampleRate = 48000;
    s.sourceType = 2;
    s.channelMode = 1;
    s.spectralMono = 1;
    s.sourceChannels = 1;
    s.sourcePath = "/music/old tape.cq";
    // A byte in the reserved area is set so that tests can see those bytes carried through
    // encoding, saving and loading.
    s.reservedArea[7] = 0x5a;
    s.difference = 1;
    s.bypassAll = 1;
    s.notifyByWindow = 0;
    s.overflowWatch = 0;
    s.bufferPairs = 8192;
    s.bufferCount = 16;
    s.inputDevice = 2;
    s.outputDevice = 3;
    s.outputDeviceName = "hw:CARD=USB,DEV=0";
    s.halfTransform = 2048;
    s.overlap = 0.75f;
    return s;
}

TEST(HostSettingsRecord, HasTheFieldsAtTheirOffsets) {
    const auto bytes = Bytes(Customised());
    // The record must be exactly 1652 bytes. The OneByteTooLong case shows that one extra byte
    // makes a file invalid.
    ASSERT_EQ(bytes.size(), 1652u);
    EXPECT_EQ(bytes[0], 0x67);
    EXPECT_EQ(bytes[3], 0x24);
    // The sample rate's low two bytes are read little-endian: 48000 is 0xBB80, so byte 4 holds
    // 0x80 and byte 5 holds 0xBB.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 48000);
    EXPECT_EQ(bytes[14], 1);
    // The path is a terminated string starting at offset 20. Its field ends where the reserved
    // area begins at 280.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[20])), "/music/old tape.cq");
    EXPECT_EQ(bytes[280 + 7], 0x5a);
    EXPECT_EQ(bytes[1636] | bytes[1637] << 8, 8192);
    EXPECT_EQ(bytes[1644] | bytes[1645] << 8, 2048);
    // The overlap float is stored little-endian in bytes 1648 to 1651, so its top byte comes last.
    EXPECT_EQ(bytes[1651], 0x3f); // 0.75f = 0x3f400000
    // The device name starts at 1492, which lies inside the reserved area that begins at 280.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1492])), "hw:CARD=USB,DEV=0");
}

// The output device's name rides in the reserved area: a file without one (all zero there, as
// older files are) names the device by its number alone, and a name too long to keep is left
// out rather than cut into another device's name.
TEST(HostSettingsRecord, KeepsTheOutputDeviceNameInTheReservedArea) {
    struct Case {
        std::string name;
        std::string loaded;
    };
    // The name slot runs from 1492 to 1620, which is 128 bytes. A 127-character name fits with its
    // terminator. A 128-character name leaves no room for one and loads as empty.
    for (const Case& c : {Case{"", ""}, Case{"default", "default"}, Case{std::string(127, 'x'), std::string(127, 'x')},
                          Case{std::string(128, 'x'), ""}}) {
        HostSettings settings;
        settings.outputDeviceName = c.name;
        const auto decoded = DecodeSettings(Bytes(settings));
        ASSERT_TRUE(decoded.has_value());
        // On failure the name's length is printed, since the long names differ only in length.
        EXPECT_EQ(decoded->outputDeviceName, c.loaded) << c.name.size();
    }
    // A slot filled with 'a' and no terminator loads as an empty name. The decoder does not read
    // past the slot.
    auto unterminated = Bytes(HostSettings{});
    std::fill(unterminated.begin() + 1492, unterminated.begin() + 1620, 'a');
    EXPECT_EQ(DecodeSettings(unterminated)->outputDeviceName, "");
}

// Byte equality also compares the reserved area and the device name, and no message may be shown.
TEST(HostSettingsFile, RoundTripsThroughSaveAndLoad) {
    test::TempDir dir;
    test::MessageCapture messages;
    ASSERT_TRUE(SaveSettings(dir.path(), Customised()));
    const HostSettings loaded = LoadSettings(dir.path());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Bytes(loaded), Bytes(Customised()));
}

// An empty content means no file is written, which is how the Missing case gets no file at all.
struct InvalidFile {
    const char* label;
    std::vector<std::uint8_t> content; // empty: no file
};

class InvalidSettingsFile : public testing::TestWithParam<InvalidFile> {};

TEST_P(InvalidSettingsFile, ShowsTheMessageAndStartsWithDefaults) {
    test::TempDir dir;
    if (!GetParam().content.empty()) dir.Write(kSettingsFileName, GetParam().content);
    test::MessageCapture messages;
    const HostSettings loaded = LoadSettings(dir.path());
    // Exactly one parameter-error message is shown. The loaded record must then carry the defaults
    // and the magic.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, platform::kParameterErrorCaption);
    EXPECT_EQ(messages.messages()[0].text, platform::kParameterErrorText);
    EXPECT_EQ(loaded.bufferPairs, 4096);
    EXPECT_EQ(loaded.channelMode, 0);
    EXPECT_EQ(loaded.sourcePath, "");
    EXPECT_EQ(loaded.magic, kSettingsMagic);
}

// The encoded record is correct except for its size, so the only fault is the length.
std::vector<std::uint8_t> OneByteTooLong() {
    auto bytes = Bytes(Customised());
    bytes.push_back(0);
    return bytes;
}

// Flips the low bit of byte 0, which lies in the magic, and leaves the length correct.
std::vector<std::uint8_t> WrongMagic() {
    auto bytes = Bytes(Customised());
    bytes[0] ^= 1;
    return bytes;
}

// Short gives only four bytes, where the record needs 1652.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidSettingsFile,
                         testing::Values(InvalidFile{"Missing", {}},
                                         InvalidFile{"OneByteTooLong", OneByteTooLong()},
                                         InvalidFile{"WrongMagic", WrongMagic()},
                                         InvalidFile{"Short", {0x67, 0x19, 0x04, 0x24}}),
                         [](const auto& param) { return std::string(param.param.label); });

// After a wrong magic, sourceType and the reserved byte keep their saved values, while the sample
// rate goes from the saved 48000 back to 44100.
TEST(HostSettingsFile, WrongMagicKeepsTheFieldsThatHaveNoDefault) {
    test::TempDir dir;
    dir.Write(kSettingsFileName, WrongMagic());
    test::MessageCapture messages;
    const HostSettings loaded = LoadSettings(dir.path());
    EXPECT_EQ(loaded.sourceType, 2);
    EXPECT_EQ(loaded.reservedArea[7], 0x5a);
    EXPECT_EQ(loaded.sampleRate, 44100);
}

// damage changes one or more fields of Customised() before the record is written. check then tests
// the loaded fields against their defaults.
struct UnusableValue {
    const char* label;
    void (*damage)(HostSettings&);
    void (*check)(const HostSettings&);
};

class UnusableSettings : public testing::TestWithParam<UnusableValue> {};

// A value no window can set takes its default, the rest is kept, and the user hears that the
// file was not right.
TEST_P(UnusableSettings, AreReplacedByDefaultsWhenLoaded) {
    test::TempDir dir;
    HostSettings damaged = Customised();
    GetParam().damage(damaged);
    dir.Write(kSettingsFileName, Bytes(damaged));
    test::MessageCapture messages;
    const HostSettings loaded = LoadSettings(dir.path());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, platform::kParameterErrorCaption);
    GetParam().check(loaded);
    EXPECT_EQ(loaded.sourcePath, "/music/old tape.cq"); // the rest is kept
    // Only the BufferCount case should reset the count to 4. Every other case must keep the saved
    // 16, which shows that only the damaged field is replaced. The label is compared as a
    // std::string because it is a const char*.
    EXPECT_EQ(loaded.bufferCount, GetParam().label == std::string("BufferCount") ? 4 : 16);
}

// Every customised value, 16 buffers included, is within range, so the file loads with no message.
TEST(HostSettingsFile, ACustomisedFileIsTakenWithoutAWord) {
    test::TempDir dir;
    dir.Write(kSettingsFileName, Bytes(Customised()));
    test::MessageCapture messages;
    const HostSettings loaded = LoadSettings(dir.path());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(loaded.bufferCount, 16);
}

// Each kind of out-of-range value here is replaced by its default on load. In
// TransformAboveHalfBuffer the halfTransform of 2048, accepted with 8192 pairs, is refused with
// 2048 pairs, so its limit depends on bufferPairs. NaN and infinity are refused like 1.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettings,
    testing::Values(
        UnusableValue{"BufferSize", [](HostSettings& s) { s.bufferPairs = 1000; },
                      [](const HostSettings& s) { EXPECT_EQ(s.bufferPairs, 4096); }},
        UnusableValue{"BufferCount", [](HostSettings& s) { s.bufferCount = 17; },
                      [](const HostSettings& s) { EXPECT_EQ(s.bufferCount, 4); }},
        UnusableValue{"TransformAboveHalfBuffer",
                      [](HostSettings& s) { s.bufferPairs = 2048; s.halfTransform = 2048; },
                      [](const HostSettings& s) { EXPECT_EQ(s.halfTransform, 1024); }},
        UnusableValue{"TransformTooSmall", [](HostSettings& s) { s.halfTransform = 64; },
                      [](const HostSettings& s) { EXPECT_EQ(s.halfTransform, 1024); }},
        UnusableValue{"Overlap", [](HostSettings& s) { s.overlap = 1.5f; },
                      [](const HostSettings& s) { EXPECT_EQ(s.overlap, 0.5f); }},
        UnusableValue{"OverlapNotANumber", [](HostSettings& s) { s.overlap = std::nanf(""); },
                      [](const HostSettings& s) { EXPECT_EQ(s.overlap, 0.5f); }},
        UnusableValue{"ChannelMode", [](HostSettings& s) { s.channelMode = 4; },
                      [](const HostSettings& s) { EXPECT_EQ(s.channelMode, 0); }},
        UnusableValue{"NegativeChannelMode", [](HostSettings& s) { s.channelMode = -1; },
                      [](const HostSettings& s) { EXPECT_EQ(s.channelMode, 0); }},
        UnusableValue{"OverlapInfinite", [](HostSettings& s) { s.overlap = INFINITY; },
                      [](const HostSettings& s) { EXPECT_EQ(s.overlap, 0.5f); }},
        UnusableValue{"SwitchesOtherThanOnOrOff",
                      [](HostSettings& s) {
                          // Each switch holds a value other than 0 or 1 and goes back to its own
                          // default. notifyByWindow and overflowWatch were saved as 0 but load as
                          // 1, so 1 can only come from the reset.
                          s.spectralMono = 2;
                          s.difference = -1;
                          s.bypassAll = 7;
                          s.notifyByWindow = 1000000;
                          s.overflowWatch = -5;
                      },
                      [](const HostSettings& s) {
                          EXPECT_EQ(s.spectralMono, 0);
                          EXPECT_EQ(s.difference, 0);
                          EXPECT_EQ(s.bypassAll, 0);
                          EXPECT_EQ(s.notifyByWindow, 1);
                          EXPECT_EQ(s.overflowWatch, 1);
                      }},
        UnusableValue{"SourceChannels", [](HostSettings& s) { s.sourceChannels = 0; },
                      [](const HostSettings& s) { EXPECT_EQ(s.sourceChannels, 2); }},
        UnusableValue{"RateZero", [](HostSettings& s) { s.sampleRate = 0; },
                      [](const HostSettings& s) { EXPECT_EQ(s.sampleRate, 44100); }},
        UnusableValue{"RateHuge", [](HostSettings& s) { s.sampleRate = 2000000000; },
                      [](const HostSettings& s) { EXPECT_EQ(s.sampleRate, 44100); }},
        UnusableValue{"NegativeDevices", [](HostSettings& s) { s.inputDevice = -3; s.outputDevice = -32768; },
                      [](const HostSettings& s) {
                          // Both negative device numbers, -32768 included, load as device 0.
                          EXPECT_EQ(s.inputDevice, 0);
                          EXPECT_EQ(s.outputDevice, 0);
                      }}),
    [](const auto& param) { return std::string(param.param.label); });

// The 260-byte path field from 20 to 280 is filled with no terminator. The path loads with 259
// characters, so the last byte of the field is not taken as text.
TEST(HostSettingsFile, APathWithoutTerminatorIsCutToTheField) {
    test::TempDir dir;
    auto bytes = Bytes(HostSettings{});
    std::fill(bytes.begin() + 20, bytes.begin() + 280, 'a');
    dir.Write(kSettingsFileName, bytes);
    EXPECT_EQ(LoadSettings(dir.path()).sourcePath, std::string(259, 'a'));
}

TEST(HostSettingsFile, ASaveIntoAMissingFolderReportsTheFailure) {
    test::TempDir dir;
    test::MessageCapture messages;
    // The target folder does not exist, so the save must return false and show one save-error
    // message.
    EXPECT_FALSE(SaveSettings(dir.File("missing/"), HostSettings{}));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, platform::kSaveErrorCaption);
    EXPECT_EQ(messages.messages()[0].text, platform::kSaveErrorText);
}

TEST(HostSettingsFile, AFailedSaveKeepsTheOldFile) {
    // Root is not held back by the folder's permission bits, so the failure could not be forced.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    test::TempDir dir;
    ASSERT_TRUE(SaveSettings(dir.path(), Customised()));
    // Mode 0500 leaves the folder readable but not writable, so no file can be created or renamed
    // in it.
    chmod(dir.path().c_str(), 0500);
    test::MessageCapture messages;
    EXPECT_FALSE(SaveSettings(dir.path(), HostSettings{}));
    // Write permission comes back right after the failing save so the folder is usable again for
    // the rest of the test.
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(messages.messages().size(), 1u);
    // Reading 8192 back, the value from the first save, shows that the old file is still whole.
    EXPECT_EQ(LoadSettings(dir.path()).bufferPairs, 8192);
}

// A settings file made read-only is the user's word: the save fails with its message and the
// file stays as it was, although the folder would let a new file be renamed over it. Run as
// another user and as the test's own (root in CI, who could write any file).
TEST(HostSettingsFile, AReadOnlyFileIsNotReplaced) {
    // The test uses 65534 as both the user and the group that the child becomes.
    constexpr uid_t kNobody = 65534;
    for (const bool asNobody : {true, false}) {
        test::TempDir dir;
        if (asNobody && geteuid() == 0) {
            // As root, the folder is given to that user first, so the child can still save into it
            // after dropping root. When not root, both passes run as the test's own user.
            ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
        }
        // The identity change happens in a forked child, so the test process keeps its own user.
        // The child reports its result only through its exit code.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Supplementary groups are dropped, then the group, then the user. Once the user is no
            // longer root, setgid would be refused.
            if (asNobody && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
                // _exit skips atexit handlers and stdio flushing in the child. Each code names the
                // step that failed, as spelled out in the parent's message.
                _exit(10);
            }
            // The first save must succeed before the settings file is made read-only with mode
            // 0444.
            if (!SaveSettings(dir.path(), Customised()) || chmod(dir.File(kSettingsFileName).c_str(), 0444) != 0) {
                _exit(11);
            }
            test::MessageCapture messages;
            // The folder is still writable here, so only the file's own mode can make this save
            // fail.
            if (SaveSettings(dir.path(), HostSettings{})) _exit(12);
            if (messages.messages().size() != 1 || messages.messages()[0].caption != platform::kSaveErrorCaption ||
                messages.messages()[0].text != platform::kSaveErrorText) {
                _exit(13);
            }
            _exit(LoadSettings(dir.path()).bufferPairs == 8192 ? 0 : 14);
        }
        int status = 0;
        // The child must end through _exit, not by a signal, and with code 0.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (asNobody ? "as nobody: " : "as this user: ")
                                          << "10 user, 11 first save, 12 saved over it, 13 message, 14 file changed";
    }
}

} // namespace
} // namespace lumisett::host
