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
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    std::string text;
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    va_end(arguments);
    if (previous != static_cast<locale_t>(nullptr)) {
        uselocale(previous);
    }
    return text;
}

} // namespace lumisett::platform
