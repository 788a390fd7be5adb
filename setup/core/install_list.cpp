/*
 * Writes and reads the install list as text: a header line, then each copied file name and, if
 * set, the launcher path, each followed by a newline. Reading skips blank lines and "#" lines,
 * takes any line starting with "/" as the launcher (when there are several, the last one wins) and
 * keeps other lines only when IsPlainName accepts them.
 */
#include "setup/core/install_list.h"

#include "platform/file_io.h"
#include "setup/core/file_ops.h"

#include <algorithm>

namespace lumisett::setup {
namespace {

constexpr const char* kHeader = "# Installed by Lumisett 2.1 setup; uninstalling removes these files.\n";

// Rejects empty names, "." and "..", names containing "/" and any byte below 0x20 or equal to
// 0x7f, so each kept name is one entry directly inside the install folder.
bool IsPlainName(const std::string& name) {
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && !control;
}

} // namespace

bool WriteInstallList(const std::string& installFolder, const InstallList& list) {
    std::string text = kHeader;
    for (const std::string& name : list.files) {
        text += name + "\n";
    }
    if (!list.launcher.empty()) {
        text += list.launcher + "\n";
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return platform::WriteFileAtomically(JoinPath(installFolder, kInstallListFile), std::span(bytes, text.size()));
}

std::optional<InstallList> ReadInstallList(const std::string& installFolder) {
    const auto bytes = platform::ReadWholeFile(JoinPath(installFolder, kInstallListFile));
    if (!bytes) {
        return std::nullopt;
    }
    InstallList list;
    const std::string text(bytes->begin(), bytes->end());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is still read, because end then falls back to the text's
        // size.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Only the first character is checked, so any absolute path becomes the launcher whatever
        // its folder.
        if (line[0] == '/') {
            list.launcher = line;
        } else if (IsPlainName(line)) {
            list.files.push_back(line);
        }
    }
    return list;
}

} // namespace lumisett::setup
