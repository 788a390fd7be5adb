#pragma once
// The host's settings, kept in "quorvex.par" in the settings directory (the program directory,
// or the user's configuration folder for an installed or read-only program): a 1652-byte
// little-endian record read once at start-up and written once at exit.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumisett::host {

inline constexpr const char* kSettingsFileName = "quorvex.par";
inline constexpr std::size_t kSettingsRecordSize = 1652;
inline constexpr std::uint32_t kSettingsMagic = 0x24041967;
inline constexpr std::size_t kSourcePathCapacity = 260; // bytes, terminator included
// The output device's name is kept in the last 128 bytes of the reserved area (offsets 1492 to
// 1619), NUL-terminated; all zero (as older files have it) means none, and the number alone
// names the device. A longer name is not kept.
inline constexpr std::size_t kOutputDeviceNameCapacity = 128; // bytes, terminator included
inline constexpr std::size_t kOutputDeviceNameOffset = 1492;
// The live mode's settings sit below it in the reserved area, all zero in older files (which
// then mean the defaults): the input device's name (1364 to 1491, NUL-terminated, as the output
// device's), the recordings' folder (1104 to 1363, NUL-terminated), and four 16-bit fields:
// the recordings' format (1098: 0 WAV, 1 FLAC), the live ring's period in pairs (1100) and its
// count (1102).
inline constexpr std::size_t kInputDeviceNameCapacity = 128;
inline constexpr std::size_t kInputDeviceNameOffset = 1364;
inline constexpr std::size_t kRecordFolderCapacity = 260;
inline constexpr std::size_t kRecordFolderOffset = 1104;
inline constexpr std::size_t kRecordFormatOffset = 1098;
inline constexpr std::size_t kLivePeriodOffset = 1100;
inline constexpr std::size_t kLivePeriodsOffset = 1102;
// The highest rate a source may have (and so the last source's rate in the file).
inline constexpr std::int32_t kHighestSourceRate = 384000;

enum class ChannelMode : std::int16_t { Stereo = 0, Mono = 1, Left = 2, Right = 3 };
// Other: any further file type, read through libsndfile.
enum class SourceType : std::int16_t { Wav = 0, LayerIII = 1, Crescor = 2, Other = 3 };

struct HostSettings {
    std::uint32_t magic = kSettingsMagic;
    std::int32_t sampleRate = 44100;      // of the last source; also the input frequency
    std::int32_t reserved8 = 0;
    std::int16_t sourceType = 0;          // of the last source; no default of its own
    std::int16_t channelMode = 0;         // ChannelMode
    std::int16_t spectralMono = 0;
    std::int16_t sourceChannels = 2;
    std::string sourcePath;               // the last input file
    std::array<std::uint8_t, 1340> reservedArea{}; // written back as it was read
    std::int32_t difference = 0;
    std::int32_t bypassAll = 0;
    std::int32_t notifyByWindow = 1;      // 1: completion on the window thread; 0: audio thread
    std::int32_t overflowWatch = 1;
    std::int16_t bufferPairs = 4096;      // S
    std::int16_t bufferCount = 4;         // M
    std::int16_t inputDevice = 0;
    std::int16_t outputDevice = 0;
    std::string outputDeviceName;         // the ALSA name of that device, when known
    std::string inputDeviceName;          // the ALSA name of the input device, when known
    std::string recordFolder;             // where live recordings go; empty: the Music folder
    std::int16_t recordFormat = 0;        // 0 WAV, 1 FLAC
    std::int16_t livePeriodPairs = 1024;  // the live ring: 256, 512, 1024, 2048 or 4096 pairs
    std::int16_t livePeriods = 3;         // and 2..8 periods
    std::int16_t halfTransform = 1024;    // K
    std::int16_t reserved1646 = 0;
    float overlap = 0.5f;

    // Sets every field that has a default to it; the others keep their values.
    void ApplyDefaults();
    // Replaces values no window can set by their defaults: a buffer size other than 2048,
    // 4096 or 8192, a count outside 4..16, K outside 128..4096 or above S/2, an overlap outside
    // 0.1..1.0 (NaN included), a channel mode outside 0..3, a switch other than 0 or 1, a
    // source channel count other than 1 or 2, a rate outside 1..kHighestSourceRate, a
    // negative device number, a live period or count outside its choices, a recording format
    // other than 0 or 1. The other fields are kept. Returns true when any changed.
    bool ReplaceUnusableValues();
};

std::array<std::uint8_t, kSettingsRecordSize> EncodeSettings(const HostSettings& settings);
// The record's fields, or nothing when the bytes are not a record (wrong size or magic).
std::optional<HostSettings> DecodeSettings(std::span<const std::uint8_t> bytes);

// Start-up: reads "quorvex.par" from `directory` (the settings directory, ending with "/"). A missing or invalid file is reported
// (the parameter-file message; a headless run says nothing of a missing file and one line of a
// damaged one) and yields the defaults; values that would break the program are
// replaced by defaults.
HostSettings LoadSettings(const std::string& directory);

// Exit: writes the record atomically into `directory`; a failure shows the save message. A
// settings file the user may not write (made read-only) is a failure too, not a file to
// replace. Returns success.
bool SaveSettings(const std::string& directory, const HostSettings& settings);

} // namespace lumisett::host
