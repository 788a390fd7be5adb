#pragma once
// The licence dialog's list: "license.txt" from the setup folder, at most 4000 bytes, wrapped
// into lines that fit 83 character widths (capital letters count 1.4, every other character
// 1). A line ends early at a newline; otherwise it breaks at the last blank before the limit
// (the blank is dropped), or at the limit when there is none. At most 100 lines.

#include <string>
#include <string_view>
#include <vector>

namespace lumisett::setup {

inline constexpr std::size_t kLicenceByteLimit = 4000;
inline constexpr std::size_t kLicenceLineLimit = 100;

std::vector<std::string> WrapLicenceText(std::string_view text);

// The wrapped lines of "license.txt" in `setupFolder` (or where FindSetupFile finds it in an
// installed tree); empty when it cannot be read.
std::vector<std::string> ReadLicence(const std::string& setupFolder);

} // namespace lumisett::setup
