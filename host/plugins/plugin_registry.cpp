/*
 * Builds the registry from the descriptor files in the plug-in directory. DescriptorFileNames
 * lists the regular files that end with the descriptor extension, in sorted order. ScanDescriptors
 * reads each file up to a size limit and keeps those whose text yields a display name and whose
 * file name yields a base name. Once kRegistryCapacity entries are held, it sets the remaining
 * valid files aside, and ReportLeftOut names them in one line on standard error.
 */
#include "host/plugins/plugin_registry.h"

#include "plugin_common/runtime/descriptor_file.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace lumisett::host {
namespace {

// A descriptor is a few lines of text; anything larger is not one.
constexpr std::size_t kDescriptorFileLimit = 64 * 1024;

std::vector<std::string> DescriptorFileNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // An empty directory means the current one; an error opening the directory or stepping through
    // it ends the listing with what was found so far, without an exception.
    std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() >= plugin::kDescriptorExtension.size() &&
            name.ends_with(plugin::kDescriptorExtension) && it->is_regular_file(error)) {
            names.push_back(std::move(name));
        }
    }
    // Directory listings on Linux come in no useful order; file-name order keeps the slot
    // lists the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

void ReportLeftOut(const std::string& directory, const std::vector<std::string>& leftOut) {
    if (leftOut.empty()) {
        return;
    }
    std::string names;
    for (const std::string& name : leftOut) {
        names += (names.empty() ? "" : ", ") + name;
    }
    std::fprintf(stderr, "quorvex: %s holds more than %zu plug-ins; left out: %s\n", directory.c_str(),
                 kRegistryCapacity, names.c_str());
}

} // namespace

bool HoldsDescriptorFiles(const std::string& directory) {
    return !DescriptorFileNames(directory).empty();
}

void PluginRegistry::ScanDescriptors(const std::string& pluginDirectory) {
    // Both lists are cleared, so a second scan replaces the first rather than adding to it.
    entries_.clear();
    leftOut_.clear();
    for (const std::string& fileName : DescriptorFileNames(pluginDirectory)) {
        auto bytes = platform::ReadWholeFile(pluginDirectory + fileName, kDescriptorFileLimit);
        if (!bytes) {
            continue;
        }
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        auto displayName = plugin::ParseDescriptorText(text);
        auto baseName = plugin::BaseNameOfDescriptor(fileName);
        if (!displayName || !baseName) {
            continue;
        }
        // Only valid files are counted as left out; with 22 valid files, 20 become entries and 2
        // are named on standard error.
        if (entries_.size() == kRegistryCapacity) {
            leftOut_.push_back(fileName);
            continue;
        }
        entries_.push_back({*baseName, *displayName, false});
    }
    ReportLeftOut(pluginDirectory, leftOut_);
}

} // namespace lumisett::host
