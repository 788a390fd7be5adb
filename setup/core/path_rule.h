#pragma once
// Checking and creating the install folder the user typed.
//
// A path of 3 characters or fewer, or without "/", is invalid; so is one that is not absolute
// or has a "." or ".." component (the count of existing levels would no longer say which
// folders installation made). Repeated "/" count as one. With a trailing "/" appended, the
// "/" are counted (n); the prefixes ending at each "/" are tried from the left ("/", "/opt/",
// "/opt/Lumisett 2.0/"); the first k that exist as searchable folders give `path levels` = k
// (= n when all exist), and the rest are created one by one. A creation that fails makes the
// path invalid (folders made before it stay, as they would with the original rule).

#include <string>

namespace lumisett::setup {

struct AcceptedPath {
    std::string installFolder; // without a trailing "/"
    int pathLevels = 0;        // the leading levels that existed before
};

// Applies the rule (creating the missing folders); false when the path is invalid.
bool ApplyPathRule(const std::string& typed, AcceptedPath* accepted);

// The number of "/" in `path`.
int CountSeparators(const std::string& path);

} // namespace lumisett::setup
