/*
 * Keeps a small key-value store in one text file made of bracketed key lines and name=value lines,
 * with string values and 32-bit numbers. Every RegistryStore call loads and parses the whole file,
 * and each change edits the parsed keys, then formats and saves the whole file again; nothing is
 * cached between calls. Names and key paths compare case-insensitively for ASCII letters, and a
 * damaged line is dropped instead of failing the load. A file that exists but cannot be read
 * blocks every write, and saving with no keys left deletes the file.
 */
#include "setup/core/registry_store.h"

#include "platform/file_io.h"
#include "setup/core/file_ops.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <unistd.h>
#include <variant>
#include <vector>

namespace lumisett::setup {
namespace {

constexpr const char* kRootKeyPrefix = "HKEY_LOCAL_MACHINE\\";
// Passed to ReadWholeFile as the read limit.
constexpr std::size_t kRegistryFileLimit = 1 << 20;

using Data = std::variant<std::string, std::uint32_t>;

// An empty name is the default value, written as "@".
struct Value {
    std::string name;
    Data data;
};

// The path is stored without the root prefix and without brackets.
struct Key {
    std::string path;
    std::vector<Value> values;
};

using Keys = std::vector<Key>;

// Only A to Z are folded, so "Key" matches "KEY" while bytes outside ASCII must be equal.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Returns the first case-insensitive match; Parse and Write add a key only when no match exists,
// so at most one can match.
Key* FindKey(Keys& keys, const std::string& path) {
    for (Key& key : keys) {
        if (SameName(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

Value* FindValue(Key& key, const std::string& name) {
    for (Value& value : key.values) {
        if (SameName(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

// A quoted string as the file writes it: "\\" and "\"" stand for themselves, "\n" and "\r"
// for line breaks (so that a value never spans lines).
std::string Quote(const std::string& text) {
    // For example, a"b becomes "a\"b". Other control characters, such as a tab, pass through
    // unchanged.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

// Reads a quoted string starting at `pos`; on success `pos` is just past its closing quote.
std::optional<std::string> Unquote(const std::string& line, std::size_t& pos) {
    // Only the four escapes that Quote writes are accepted; any other backslash sequence, a
    // trailing backslash or a missing closing quote fails the value.
    if (pos >= line.size() || line[pos] != '"') {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t i = pos + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            pos = i + 1;
            return text;
        }
        if (c == '\\') {
            if (++i == line.size()) {
                return std::nullopt;
            }
            c = line[i];
            if (c == 'n') {
                c = '\n';
            } else if (c == 'r') {
                c = '\r';
            } else if (c != '\\' && c != '"') {
                return std::nullopt;
            }
        }
        text += c;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseDword(const std::string& text) {
    // Accepts one to eight hex digits in either case, with no sign and no "0x". "ff" gives 255,
    // and nine digits are refused by length, so the value cannot overflow.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// `name`=data, where name is @ or a quoted string and data a quoted string or dword:XXXXXXXX.
std::optional<Value> ParseValue(const std::string& line) {
    Value value;
    std::size_t pos = 0;
    // "@" stores an empty name. A quoted empty name is refused, so it never collides with "@".
    if (!line.empty() && line[0] == '@') {
        pos = 1;
    } else {
        auto name = Unquote(line, pos);
        if (!name || name->empty()) {
            return std::nullopt;
        }
        value.name = *name;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return std::nullopt;
    }
    ++pos;
    const std::string dwordPrefix = "dword:";
    // The rest of the line after "dword:" must be nothing but the digits, because ParseDword takes
    // the whole remainder.
    if (line.compare(pos, dwordPrefix.size(), dwordPrefix) == 0) {
        const auto number = ParseDword(line.substr(pos + dwordPrefix.size()));
        if (!number) {
            return std::nullopt;
        }
        value.data = *number;
        return value;
    }
    auto text = Unquote(line, pos);
    // Text after the closing quote makes the line invalid.
    if (!text || pos != line.size()) {
        return std::nullopt;
    }
    value.data = *text;
    return value;
}

// An existing value with the same name keeps its position and its stored spelling, and only its
// data changes; otherwise the value is appended.
void SetValue(Key& key, Value value) {
    if (Value* existing = FindValue(key, value.name)) {
        existing->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

// Strips a "\r" before each "\n" and skips blank lines and ";" lines. A line with no key before it
// is ignored, and when a key appears twice its values merge and later values win.
Keys Parse(const std::string& text) {
    Keys keys;
    Key* current = nullptr; // null after a damaged key line: its values are dropped too
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            current = nullptr;
            const std::string prefix = kRootKeyPrefix;
            // A key line must be "[" plus the prefix (in any case), a non-empty path and "]"; with
            // the prefix's 19 characters, anything of 21 characters or fewer is refused.
            if (line.back() != ']' || line.size() <= prefix.size() + 2 ||
                !SameName(line.substr(1, prefix.size()), prefix)) {
                continue;
            }
            const std::string path = line.substr(1 + prefix.size(), line.size() - prefix.size() - 2);
            current = FindKey(keys, path);
            if (current == nullptr) {
                keys.push_back(Key{path, {}});
                // The pointer is taken after push_back, because growing the vector may move the
                // keys it holds.
                current = &keys.back();
            }
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        if (auto value = ParseValue(line)) {
            SetValue(*current, std::move(*value));
        }
    }
    return keys;
}

// Keys are separated by a blank line. Numbers always print as eight lowercase hex digits, so 255
// becomes dword:000000ff, which ParseDword reads back.
std::string Format(const Keys& keys) {
    std::string text;
    for (const Key& key : keys) {
        if (!text.empty()) {
            text += "\n";
        }
        text += "[" + std::string(kRootKeyPrefix) + key.path + "]\n";
        for (const Value& value : key.values) {
            text += value.name.empty() ? std::string("@") : Quote(value.name);
            text += "=";
            if (const auto* number = std::get_if<std::uint32_t>(&value.data)) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(*number));
                text += digits;
            } else {
                text += Quote(std::get<std::string>(value.data));
            }
            text += "\n";
        }
    }
    return text;
}

// The keys in the file: none when it does not exist; nothing at all when it exists but cannot
// be read, so that a change never overwrites what could not be read.
std::optional<Keys> Load(const std::string& file) {
    int error = 0;
    const auto bytes = platform::ReadWholeFile(file, kRegistryFileLimit, &error);
    if (!bytes) {
        // Only a missing file reads as empty; any other read error returns nothing, and the
        // callers then stop.
        if (error == ENOENT) {
            return Keys{};
        }
        return std::nullopt;
    }
    return Parse(std::string(bytes->begin(), bytes->end()));
}

// Removing the file when no keys remain counts as done if the file is already missing; otherwise
// the parent folders are created before the write.
bool Save(const std::string& file, const Keys& keys) {
    if (keys.empty()) {
        return ::unlink(file.c_str()) == 0 || errno == ENOENT;
    }
    if (!MakeFolders(ParentFolder(file))) {
        return false;
    }
    const std::string text = Format(keys);
    return platform::WriteFileAtomically(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ValidKeyPath(const std::string& key) {
    // Brackets and line breaks would end or split the key line when Format writes it, so they are
    // refused here.
    return !key.empty() && key.find_first_of("[]\n\r") == std::string::npos;
}

// Load, change, then save. A load failure stops before anything is written, so an unreadable file
// is never replaced; an unknown key is appended after the others.
bool Write(const std::string& file, const std::string& keyPath, Value value) {
    if (!ValidKeyPath(keyPath)) {
        return false;
    }
    auto keys = Load(file);
    if (!keys) {
        return false;
    }
    Key* key = FindKey(*keys, keyPath);
    if (key == nullptr) {
        keys->push_back(Key{keyPath, {}});
        key = &keys->back();
    }
    SetValue(*key, std::move(value));
    return Save(file, *keys);
}

} // namespace

// Sends the text through Parse and Format, so damaged lines disappear, repeated keys and values
// merge, and spacing and number spelling take the written form.
std::string NormaliseRegistryText(const std::string& text) {
    return Format(Parse(text));
}

// Keeps only the file path; the file is read again on every call.
RegistryStore::RegistryStore(const std::string& registryRoot) : file_(JoinPath(registryRoot, kRegistryFileName)) {}

// A file that cannot be read reports no key.
bool RegistryStore::KeyExists(const std::string& key) const {
    auto keys = Load(file_);
    return keys && FindKey(*keys, key) != nullptr;
}

std::optional<std::string> RegistryStore::ReadString(const std::string& key, const std::string& name) const {
    auto keys = Load(file_);
    Key* found = keys ? FindKey(*keys, key) : nullptr;
    Value* value = found ? FindValue(*found, name) : nullptr;
    // A number stored under that name also gives nothing, just as ReadNumber gives nothing for a
    // string.
    if (value == nullptr || !std::holds_alternative<std::string>(value->data)) {
        return std::nullopt;
    }
    return std::get<std::string>(value->data);
}

std::optional<std::uint32_t> RegistryStore::ReadNumber(const std::string& key, const std::string& name) const {
    auto keys = Load(file_);
    Key* found = keys ? FindKey(*keys, key) : nullptr;
    Value* value = found ? FindValue(*found, name) : nullptr;
    if (value == nullptr || !std::holds_alternative<std::uint32_t>(value->data)) {
        return std::nullopt;
    }
    return std::get<std::uint32_t>(value->data);
}

bool RegistryStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
    return Write(file_, key, Value{name, value});
}

bool RegistryStore::WriteNumber(const std::string& key, const std::string& name, std::uint32_t value) {
    return Write(file_, key, Value{name, value});
}

// Removes every key that matches case-insensitively. Returns false without rewriting the file when
// none matched, and false when loading or saving fails; removing the last key deletes the file
// through Save.
bool RegistryStore::DeleteKey(const std::string& key) {
    auto keys = Load(file_);
    if (!keys) {
        return false;
    }
    const auto before = keys->size();
    std::erase_if(*keys, [&key](const Key& k) { return SameName(k.path, key); });
    return keys->size() != before && Save(file_, *keys);
}

} // namespace lumisett::setup
