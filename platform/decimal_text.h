#pragma once
// Numbers as the windows show them: printf's forms, always with a point as the decimal mark.
// A Qt application takes the user's locale for the C library too, and under a German or French
// one printf would write "12,5"; every figure a window shows is written through here instead.

#include <string>

namespace lumisett::platform {

// vsnprintf's text for `format` under the "C" locale, whatever the process's locale is, however
// long. Window thread and the like: it allocates.
[[gnu::format(printf, 1, 2)]] std::string DecimalText(const char* format, ...);

} // namespace lumisett::platform
