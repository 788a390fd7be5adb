/*
 * Builds the list of plug-ins the analyzer can offer. It scans a directory for descriptor files,
 * reads each one's display name and pairs that name with the base name the library file is derived
 * from. Directory and per-file errors end the scan or skip the file rather than throw, and the
 * table stops growing at kMaxPluginEntries.
 */
#include "plugins/analyzer/core/plugin_table.h"

#include "plugin_common/runtime/descriptor_file.h"
#include "platform/file_io.h"

#include <filesystem>
#include <system_error>

namespace lumisett::analyzer {
namespace {

// A descriptor is two short lines; anything larger is not one and is not read.
constexpr std::size_t kDescriptorReadLimit = 64 * 1024;

bool IsDescriptorName(const std::string& name) {
    const std::string_view extension = plugin::kDescriptorExtension;
    // The name must be longer than the extension, so a file named only the extension is rejected.
    return name.size() > extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

std::optional<PluginEntry> ReadEntry(const std::filesystem::path& file) {
    const auto base = plugin::BaseNameOfDescriptor(file.filename().string());
    if (!base) {
        return std::nullopt;
    }
    // An unreadable or missing file yields no bytes and is skipped, like one whose text does not
    // parse.
    const auto bytes = platform::ReadWholeFile(file.string(), kDescriptorReadLimit);
    if (!bytes) {
        return std::nullopt;
    }
    // The bytes are viewed as text without a copy, so the view is used only while `bytes` is
    // alive.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto name = plugin::ParseDescriptorText(text);
    if (!name) {
        return std::nullopt;
    }
    return PluginEntry{.baseName = *base, .displayName = std::move(*name)};
}

} // namespace

std::vector<PluginEntry> ScanPluginTable(const std::string& directory) {
    std::vector<PluginEntry> table;
    // An empty directory string returns an empty table instead of scanning the current directory.
    if (directory.empty()) {
        return table;
    }
    std::error_code error;
    // The error_code overloads keep filesystem failures from throwing; the loop stops at the first
    // iteration error and keeps what it has found.
    std::filesystem::directory_iterator files(directory, error);
    for (auto it = files; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (table.size() >= kMaxPluginEntries) {
            break;
        }
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // The cheap name test runs first, and an is_regular_file that fails counts as not regular.
        if (!IsDescriptorName(name) || !it->is_regular_file(kindError)) {
            continue;
        }
        if (auto entry = ReadEntry(it->path())) {
            table.push_back(std::move(*entry));
        }
    }
    return table;
}

// When display names repeat, the first entry in scan order wins; the match must be exact.
std::optional<PluginEntry> FindPlugin(const std::vector<PluginEntry>& table, std::string_view displayName) {
    for (const PluginEntry& entry : table) {
        if (entry.displayName == displayName) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string LibraryFileName(const PluginEntry& entry) {
    // A base name of "foo" gives "foo.so", with no directory prefixed.
    return entry.baseName + ".so";
}

} // namespace lumisett::analyzer
