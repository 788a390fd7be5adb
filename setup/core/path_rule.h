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
//
// Before anything is created, the deepest folder that exists must be writable: the install
// folder itself when it exists, else the folder the missing ones are made in. One that is not
// is named, so that the user learns why rather than that the path is "invalid".

#include <string>

namespace lumisett::setup {

enum class PathVerdict { Accepted, Invalid, NotWritable };

struct AcceptedPath {
    std::string installFolder;    // without a trailing "/"
    int pathLevels = 0;           // the leading levels that existed before
    std::string unwritableFolder; // NotWritable: the existing folder that cannot be written
};

// Applies the rule (creating the missing folders when the path is accepted).
PathVerdict ApplyPathRule(const std::string& typed, AcceptedPath* accepted);

// The number of "/" in `path`.
int CountSeparators(const std::string& path);

} // namespace lumisett::setup
