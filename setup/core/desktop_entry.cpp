#include "setup/core/desktop_entry.h"

#include "platform/file_io.h"

#include <sys/stat.h>

namespace lumisett::setup {
namespace {

// The characters that make an Exec argument need quotes.
constexpr const char* kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of every string value: a backslash and the line-breaking characters.
std::string EscapeValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    if (!escaped.empty() && escaped[0] == ' ') {
        escaped.replace(0, 1, "\\s");
    }
    return escaped;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument) {
    std::string percentDoubled;
    for (const char c : argument) {
        percentDoubled += c;
        if (c == '%') {
            percentDoubled += '%';
        }
    }
    if (!argument.empty() && argument.find_first_of(kReservedCharacters) == std::string::npos) {
        return percentDoubled;
    }
    std::string quoted = "\"";
    for (const char c : percentDoubled) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string DesktopEntryText(const DesktopEntry& entry) {
    std::string exec;
    for (const std::string& argument : entry.command) {
        exec += (exec.empty() ? "" : " ") + QuoteExecArgument(argument);
    }
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.4\n";
    text += "Name=" + EscapeValue(entry.name) + "\n";
    // A comment that only repeats the name says nothing more (validators warn about it).
    if (!entry.comment.empty() && entry.comment != entry.name) {
        text += "Comment=" + EscapeValue(entry.comment) + "\n";
    }
    // The general escapes apply before the quoting of the arguments, so a backslash inside
    // quotes ends up written four times.
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (!entry.icon.empty()) {
        text += "Icon=" + EscapeValue(entry.icon) + "\n";
    }
    text += "Terminal=false\n";
    if (!entry.categories.empty()) {
        text += "Categories=" + entry.categories + "\n";
    }
    return text;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
    const std::string text = DesktopEntryText(entry);
    if (!platform::WriteFileAtomically(path,
                                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
        return false;
    }
    return ::chmod(path.c_str(), 0755) == 0;
}

} // namespace lumisett::setup
