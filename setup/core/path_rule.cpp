/*
 * Checks a typed install path and creates its missing folders. The path is normalised, then
 * rejected when it is short, relative, holds control characters or has "." or ".." components. The
 * leading folders that already exist are counted with IsSearchableFolder, the deepest of them must
 * be writable, and each remaining level is made with mkdir. The count of existing levels goes back
 * to the caller in AcceptedPath.
 */
#include "setup/core/path_rule.h"

#include "setup/core/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lumisett::setup {
namespace {

// The length is measured after normalising: "/opt" (4) passes, "/ab" fails.
constexpr std::size_t kShortestPath = 4;

// Repeated "/" become one; a trailing "/" goes.
std::string Normalised(const std::string& typed) {
    std::string path;
    for (const char c : typed) {
        // For example, "//opt///x/" becomes "/opt/x/" here and "/opt/x" after the trailing loop; a
        // lone "/" is kept.
        if (c == '/' && !path.empty() && path.back() == '/') {
            continue;
        }
        path += c;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Control characters would break the lines of the registry file and the desktop entries.
bool HasControlCharacter(const std::string& path) {
    return std::any_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool HasDotComponent(const std::string& path) {
    // The appended "/" lets a final component match too, as "/opt/.." becomes "/opt/../".
    const std::string slashed = path + "/";
    return slashed.find("/./") != std::string::npos || slashed.find("/../") != std::string::npos;
}

} // namespace

int CountSeparators(const std::string& path) {
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

PathVerdict ApplyPathRule(const std::string& typed, AcceptedPath* accepted) {
    const std::string path = Normalised(typed);
    if (path.size() < kShortestPath || path[0] != '/' || HasControlCharacter(path) || HasDotComponent(path)) {
        return PathVerdict::Invalid;
    }
    const std::string slashed = path + "/";
    // The prefixes that end at each "/": "/", "/opt/", "/opt/Lumisett 2.0/".
    std::vector<std::size_t> ends;
    // For "/opt/x", the slashed form is "/opt/x/" and the ends are 1, 5 and 7, giving the prefixes
    // "/", "/opt/" and "/opt/x/".
    for (std::size_t i = 0; i < slashed.size(); ++i) {
        if (slashed[i] == '/') {
            ends.push_back(i + 1);
        }
    }
    std::size_t existing = 0;
    // Stops at the first prefix that is not a searchable folder; deeper prefixes are not checked,
    // so every level after it is created.
    while (existing < ends.size() && IsSearchableFolder(slashed.substr(0, ends[existing]))) {
        ++existing;
    }
    if (existing > 0) {
        // Normalised drops the trailing "/". In the example, with only "/opt" existing, existing
        // is 2, so "/opt" must allow writing and searching.
        const std::string deepest = Normalised(slashed.substr(0, ends[existing - 1]));
        if (::access(deepest.c_str(), W_OK | X_OK) != 0) {
            accepted->unwritableFolder = deepest;
            return PathVerdict::NotWritable;
        }
    }
    for (std::size_t level = existing; level < ends.size(); ++level) {
        // ends[level] - 1 leaves out the trailing "/". Parents are made before children, and any
        // mkdir failure, including one for a name that exists but is not a searchable folder,
        // gives Invalid.
        const std::string folder = slashed.substr(0, ends[level] - 1);
        if (::mkdir(folder.c_str(), 0755) != 0) {
            return PathVerdict::Invalid;
        }
    }
    accepted->installFolder = path;
    // The count includes the root prefix "/", so "/opt/x" with "/opt" existing gives 2.
    accepted->pathLevels = static_cast<int>(existing);
    return PathVerdict::Accepted;
}

} // namespace lumisett::setup
