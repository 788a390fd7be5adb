/*
 * Converts HostSettings to and from a fixed 1652-byte little-endian record and reads or writes
 * that record as the settings file. ReadFields takes every field from its fixed offset without
 * judging it; DecodeSettings and LoadSettings then check the size and the magic. For a good
 * record, LoadSettings replaces only the unusable values. For a record with the wrong magic, it
 * resets every field that has a default. A failed read or a wrong size gives plain defaults.
 * EncodeSettings copies the kept reserved area first and then writes the device names, folder and
 * live-mode fields over their parts of it, so those members win over the stored bytes.
 */
#include "host/settings/host_settings.h"

#include "formats/byte_record.h"
#include "platform/file_io.h"
#include "platform/message.h"
#include "platform/standard_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace lumisett::host {
namespace {

// Field offsets in the record.
enum Offset : std::size_t {
    // Each offset is the previous one plus the width of the previous field. For example,
    // sourceType is 16 bits at 12, so channelMode starts at 14. The float overlap at 1648 ends
    // exactly at 1652, the record size.
    kMagic = 0, kSampleRate = 4, kReserved8 = 8, kSourceType = 12, kChannelMode = 14,
    kSpectralMono = 16, kSourceChannels = 18, kSourcePath = 20, kReservedArea = 280,
    kDifference = 1620, kBypassAll = 1624, kNotifyByWindow = 1628, kOverflowWatch = 1632,
    kBufferPairs = 1636, kBufferCount = 1638, kInputDevice = 1640, kOutputDevice = 1642,
    kHalfTransform = 1644, kReserved1646 = 1646, kOverlap = 1648,
};

using Record = std::array<std::uint8_t, kSettingsRecordSize>;

// Each field is stored at the width of its type in HostSettings.
template <typename Field>
void Load(std::span<const std::uint8_t> bytes, Offset offset, Field& field) {
    // The member's type sets how many bytes are read. Changing a member's width in HostSettings
    // without moving these offsets would misread every following field.
    field = formats::LoadLe<Field>(bytes.data() + offset);
}

template <typename Field>
void Store(Record& bytes, Offset offset, Field value) {
    formats::StoreLe(bytes.data() + offset, value);
}

// A NUL-terminated text of the reserved area; empty when it has no terminator (not ours).
std::string TerminatedText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t capacity) {
    const auto* text = reinterpret_cast<const char*>(bytes.data() + offset);
    // A length equal to the capacity means there is no NUL within the area. For example, 128
    // non-zero bytes in a 128-byte name area read back as empty.
    const std::size_t length = strnlen(text, capacity);
    return length < capacity ? std::string(text, length) : std::string();
}

void StoreText(Record& bytes, std::size_t offset, std::size_t capacity, const std::string& text) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), capacity, 0);
    // The area is zeroed first, so a text of capacity - 1 bytes still ends in a NUL. A text of the
    // full capacity or longer leaves the area all zero, and it reads back as empty.
    if (text.size() < capacity) { // a longer text is not kept
        std::memcpy(bytes.data() + offset, text.data(), text.size());
    }
}

// Every field of a record of the right size, whatever its magic says.
HostSettings ReadFields(std::span<const std::uint8_t> bytes) {
    HostSettings s;
    Load(bytes, kMagic, s.magic);
    Load(bytes, kSampleRate, s.sampleRate);
    Load(bytes, kReserved8, s.reserved8);
    Load(bytes, kSourceType, s.sourceType);
    Load(bytes, kChannelMode, s.channelMode);
    Load(bytes, kSpectralMono, s.spectralMono);
    Load(bytes, kSourceChannels, s.sourceChannels);
    const auto* path = reinterpret_cast<const char*>(bytes.data() + kSourcePath);
    // Unlike the names, a path without a terminator is still kept, cut to 259 bytes.
    s.sourcePath.assign(path, strnlen(path, kSourcePathCapacity - 1));
    std::copy_n(bytes.begin() + kReservedArea, s.reservedArea.size(), s.reservedArea.begin());
    const auto* deviceName = reinterpret_cast<const char*>(bytes.data() + kOutputDeviceNameOffset);
    const std::size_t deviceNameLength = strnlen(deviceName, kOutputDeviceNameCapacity);
    if (deviceNameLength < kOutputDeviceNameCapacity) { // else no terminator: not a name of ours
        s.outputDeviceName.assign(deviceName, deviceNameLength);
    }
    s.inputDeviceName = TerminatedText(bytes, kInputDeviceNameOffset, kInputDeviceNameCapacity);
    s.recordFolder = TerminatedText(bytes, kRecordFolderOffset, kRecordFolderCapacity);
    // These offsets are size_t constants from the header rather than Offset values, so they go
    // straight to LoadLe. The int16_t here must match the member's width.
    s.recordFormat = formats::LoadLe<std::int16_t>(bytes.data() + kRecordFormatOffset);
    s.livePeriodPairs = formats::LoadLe<std::int16_t>(bytes.data() + kLivePeriodOffset);
    s.livePeriods = formats::LoadLe<std::int16_t>(bytes.data() + kLivePeriodsOffset);
    // Zero: a file from before the live mode.
    const HostSettings defaults;
    // Without this, ReplaceUnusableValues would reject the zeros of every older file and report it
    // as unusable.
    if (s.livePeriodPairs == 0) s.livePeriodPairs = defaults.livePeriodPairs;
    if (s.livePeriods == 0) s.livePeriods = defaults.livePeriods;
    Load(bytes, kDifference, s.difference);
    Load(bytes, kBypassAll, s.bypassAll);
    Load(bytes, kNotifyByWindow, s.notifyByWindow);
    Load(bytes, kOverflowWatch, s.overflowWatch);
    Load(bytes, kBufferPairs, s.bufferPairs);
    Load(bytes, kBufferCount, s.bufferCount);
    Load(bytes, kInputDevice, s.inputDevice);
    Load(bytes, kOutputDevice, s.outputDevice);
    Load(bytes, kHalfTransform, s.halfTransform);
    Load(bytes, kReserved1646, s.reserved1646);
    Load(bytes, kOverlap, s.overlap);
    return s;
}

} // namespace

void HostSettings::ApplyDefaults() {
    const HostSettings defaults;
    const std::int16_t keptSourceType = sourceType;
    const auto keptReservedArea = reservedArea;
    *this = defaults;
    sourceType = keptSourceType;
    reservedArea = keptReservedArea;
}

bool HostSettings::ReplaceUnusableValues() {
    const HostSettings defaults;
    bool changed = false;
    // The lambda is generic, so each fallback keeps its field's own type.
    auto replace = [&changed](auto& field, auto fallback, bool usable) {
        if (!usable) {
            field = fallback;
            changed = true;
        }
    };
    // bufferPairs is fixed first because the halfTransform check reads it. For example, with S
    // 2048 and K 4096, K exceeds 1024 and becomes min(1024, 1024) = 1024.
    replace(bufferPairs, defaults.bufferPairs,
            bufferPairs == 2048 || bufferPairs == 4096 || bufferPairs == 8192);
    replace(bufferCount, defaults.bufferCount, bufferCount >= 4 && bufferCount <= 16);
    replace(halfTransform, std::min(defaults.halfTransform, static_cast<std::int16_t>(bufferPairs / 2)),
            halfTransform >= 128 && halfTransform <= 4096 && halfTransform <= bufferPairs / 2);
    // Every comparison with NaN is false, so a NaN overlap fails this test and is replaced.
    replace(overlap, defaults.overlap, overlap >= 0.1f && overlap <= 1.0f);
    replace(channelMode, defaults.channelMode, channelMode >= 0 && channelMode <= 3);
    // What the windows' switches and lists can set; the rest of the file is kept as read.
    const auto isSwitch = [](auto value) { return value == 0 || value == 1; };
    replace(spectralMono, defaults.spectralMono, isSwitch(spectralMono));
    replace(difference, defaults.difference, isSwitch(difference));
    replace(bypassAll, defaults.bypassAll, isSwitch(bypassAll));
    replace(notifyByWindow, defaults.notifyByWindow, isSwitch(notifyByWindow));
    replace(overflowWatch, defaults.overflowWatch, isSwitch(overflowWatch));
    replace(sourceChannels, defaults.sourceChannels, sourceChannels == 1 || sourceChannels == 2);
    replace(sampleRate, defaults.sampleRate, sampleRate > 0 && sampleRate <= kHighestSourceRate);
    // A number beyond the lists falls back to "default" where it is used; a negative one is
    // no list's.
    replace(inputDevice, defaults.inputDevice, inputDevice >= 0);
    replace(outputDevice, defaults.outputDevice, outputDevice >= 0);
    replace(livePeriodPairs, defaults.livePeriodPairs,
            livePeriodPairs >= 256 && livePeriodPairs <= 4096 && (livePeriodPairs & (livePeriodPairs - 1)) == 0);
    replace(livePeriods, defaults.livePeriods, livePeriods >= 2 && livePeriods <= 8);
    replace(recordFormat, defaults.recordFormat, isSwitch(recordFormat));
    return changed;
}

std::array<std::uint8_t, kSettingsRecordSize> EncodeSettings(const HostSettings& s) {
    // Bytes that are never written stay zero. Because the path copy stops at 259 bytes, the path
    // area's last byte is always a terminator.
    Record bytes{};
    Store(bytes, kMagic, s.magic);
    Store(bytes, kSampleRate, s.sampleRate);
    Store(bytes, kReserved8, s.reserved8);
    Store(bytes, kSourceType, s.sourceType);
    Store(bytes, kChannelMode, s.channelMode);
    Store(bytes, kSpectralMono, s.spectralMono);
    Store(bytes, kSourceChannels, s.sourceChannels);
    std::memcpy(bytes.data() + kSourcePath, s.sourcePath.data(),
                std::min(s.sourcePath.size(), kSourcePathCapacity - 1));
    std::copy(s.reservedArea.begin(), s.reservedArea.end(), bytes.begin() + kReservedArea);
    StoreText(bytes, kOutputDeviceNameOffset, kOutputDeviceNameCapacity, s.outputDeviceName);
    StoreText(bytes, kInputDeviceNameOffset, kInputDeviceNameCapacity, s.inputDeviceName);
    StoreText(bytes, kRecordFolderOffset, kRecordFolderCapacity, s.recordFolder);
    formats::StoreLe(bytes.data() + kRecordFormatOffset, s.recordFormat);
    formats::StoreLe(bytes.data() + kLivePeriodOffset, s.livePeriodPairs);
    formats::StoreLe(bytes.data() + kLivePeriodsOffset, s.livePeriods);
    Store(bytes, kDifference, s.difference);
    Store(bytes, kBypassAll, s.bypassAll);
    Store(bytes, kNotifyByWindow, s.notifyByWindow);
    Store(bytes, kOverflowWatch, s.overflowWatch);
    Store(bytes, kBufferPairs, s.bufferPairs);
    Store(bytes, kBufferCount, s.bufferCount);
    Store(bytes, kInputDevice, s.inputDevice);
    Store(bytes, kOutputDevice, s.outputDevice);
    Store(bytes, kHalfTransform, s.halfTransform);
    Store(bytes, kReserved1646, s.reserved1646);
    Store(bytes, kOverlap, s.overlap);
    return bytes;
}

std::optional<HostSettings> DecodeSettings(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kSettingsRecordSize) {
        return std::nullopt;
    }
    // ReadFields fills every field even when the magic is wrong, so the magic must be checked
    // afterwards.
    HostSettings settings = ReadFields(bytes);
    if (settings.magic != kSettingsMagic) {
        return std::nullopt;
    }
    return settings;
}

HostSettings LoadSettings(const std::string& directory) {
    const std::string path = directory + kSettingsFileName;
    int readError = 0;
    auto bytes = platform::ReadWholeFile(path, kSettingsRecordSize, &readError);
    // A failed read, or any size other than exactly 1652 bytes, falls through to the report below.
    if (bytes && bytes->size() == kSettingsRecordSize) {
        HostSettings settings = ReadFields(*bytes);
        if (settings.magic == kSettingsMagic) {
            // Values no window could have set make the file as untrustworthy as a wrong magic
            // (the user hears why the settings changed), but only they are replaced.
            if (settings.ReplaceUnusableValues()) {
                // Zero is passed as the error because the read itself succeeded.
                platform::ReportUnusableParameterFile(path, 0);
            }
            return settings;
        }
        // A record of the right size but the wrong magic: the fields without a default keep
        // what it held.
        platform::ReportUnusableParameterFile(path, 0);
        settings.ApplyDefaults();
        return settings;
    }
    // The read error is passed only when there are no bytes at all. A file of the wrong size
    // reports zero.
    platform::ReportUnusableParameterFile(path, bytes ? 0 : readError);
    return HostSettings{};
}

bool SaveSettings(const std::string& directory, const HostSettings& settings) {
    const auto bytes = EncodeSettings(settings);
    const std::string path = directory + kSettingsFileName;
    // A file made read-only is kept as it is, with the save message.
    if (!platform::WriteFileAtomically(path, bytes)) {
        platform::ShowMessage(platform::kSaveErrorCaption, platform::kSaveErrorText);
        return false;
    }
    return true;
}

} // namespace lumisett::host
