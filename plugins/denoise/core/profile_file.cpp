/*
 * Writes and reads saved noise profiles as a byte image: four magic bytes, then the version, the
 * per-channel length n, the sample rate and the bin count as little-endian 32-bit words, then the
 * 2·n floats. DecodeProfile accepts only that exact layout with in-range header words and values.
 * The file functions wrap the two around whole-file I/O and turn a failure into a message for the
 * caller.
 */
#include "plugins/denoise/core/profile_file.h"

#include "formats/byte_record.h"
#include "platform/file_io.h"

#include <cmath>
#include <cstring>

namespace lumisett::denoise {

std::vector<std::uint8_t> EncodeProfile(const SavedProfile& profile) {
    std::vector<std::uint8_t> out(kProfileMagic, kProfileMagic + 4);
    formats::AppendLe<std::uint32_t>(out, kProfileVersion);
    // n counts floats per channel; the values hold both channels, left first, so 1024 floats write
    // n = 512.
    formats::AppendLe<std::uint32_t>(out, static_cast<std::uint32_t>(profile.values.size() / 2));
    formats::AppendLe<std::uint32_t>(out, static_cast<std::uint32_t>(profile.origin.rate));
    formats::AppendLe<std::uint32_t>(out, static_cast<std::uint32_t>(profile.origin.bins));
    for (float value : profile.values) {
        formats::AppendLe(out, value);
    }
    return out;
}

std::optional<SavedProfile> DecodeProfile(std::span<const std::uint8_t> bytes) {
    // Short input, another magic or another version is rejected before any later header word is
    // read.
    if (bytes.size() < kProfileHeaderSize || std::memcmp(bytes.data(), kProfileMagic, 4) != 0 ||
        formats::LoadLe<std::uint32_t>(bytes.data() + 4) != kProfileVersion) {
        return std::nullopt;
    }
    const std::uint32_t n = formats::LoadLe<std::uint32_t>(bytes.data() + 8);
    const std::uint32_t rate = formats::LoadLe<std::uint32_t>(bytes.data() + 12);
    const std::uint32_t bins = formats::LoadLe<std::uint32_t>(bytes.data() + 16);
    // The size must match exactly: the header plus 2·n floats of 4 bytes, so n = 512 needs 4096
    // bytes after the header, and any extra or missing byte rejects the file.
    if (n < 1 || n > kMaxSavedLength || rate > 1'000'000 || bins > kMaxSavedLength ||
        bytes.size() != kProfileHeaderSize + 8 * static_cast<std::size_t>(n)) {
        return std::nullopt;
    }
    SavedProfile profile;
    profile.origin = {static_cast<std::int32_t>(rate), static_cast<std::int32_t>(bins)};
    profile.values.resize(2 * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < profile.values.size(); ++i) {
        const float value = formats::LoadLe<float>(bytes.data() + kProfileHeaderSize + 4 * i);
        // A NaN, infinite or negative entry rejects the whole file rather than being clamped.
        if (!std::isfinite(value) || value < 0.0f) {
            return std::nullopt;
        }
        profile.values[i] = value;
    }
    return profile;
}

bool SaveProfileFile(const std::string& path, const SavedProfile& profile) {
    return platform::WriteFileAtomically(path, EncodeProfile(profile));
}

std::optional<SavedProfile> LoadProfileFile(const std::string& path, std::string* error) {
    // The limit passed is the size of the largest file DecodeProfile can accept.
    const auto bytes = platform::ReadWholeFile(path, kProfileHeaderSize + 8 * std::size_t{kMaxSavedLength});
    if (!bytes) {
        if (error != nullptr) {
            *error = "The noise profile \"" + path + "\" could not be read.";
        }
        return std::nullopt;
    }
    auto profile = DecodeProfile(*bytes);
    // Only a failure writes `error`, and a null pointer skips the message.
    if (!profile && error != nullptr) {
        *error = "The file \"" + path + "\" is not a noise profile or it is damaged.";
    }
    return profile;
}

} // namespace lumisett::denoise
