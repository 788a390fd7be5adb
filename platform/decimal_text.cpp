#include "platform/decimal_text.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace lumisett::platform {
namespace {

// One "C" locale for the life of the program; uselocale switches only the calling thread, so
// the windows and the plug-ins' threads never see each other's switch.
locale_t PlainLocale() {
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return plain;
}

} // namespace

std::string DecimalText(const char* format, ...) {
    const locale_t plain = PlainLocale();
    const locale_t previous = plain != static_cast<locale_t>(nullptr) ? uselocale(plain) : nullptr;
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (previous != static_cast<locale_t>(nullptr)) {
        uselocale(previous);
    }
    if (length < 0) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length)
                                                                            : sizeof text - 1);
}

} // namespace lumisett::platform
