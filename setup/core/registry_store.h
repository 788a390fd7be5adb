#pragma once
// The registry stand-in: a file of keys and typed values (strings and 32-bit numbers) under
// HKEY_LOCAL_MACHINE, with the key paths and value names the installer uses. The file is
// "lumisett-registry.reg" in the registry root, in the text layout of exported registry files:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\MICROSOFT\WINDOWS\CURRENTVERSION\APP PATHS\Quorvex.exe]
//   @="/home/ann/.local/opt/Lumisett 2.0/quorvex"
//   "npath"=dword:00000004
//
// Key paths and value names compare without regard to case. Every call reads the file afresh
// and every change writes it whole, atomically; when the last key goes the file goes too, so
// an uninstall leaves nothing behind. A damaged line is ignored (and dropped at the next write).

#include <cstdint>
#include <optional>
#include <string>

namespace lumisett::setup {

inline constexpr const char* kRegistryFileName = "lumisett-registry.reg";
// The keys under HKEY_LOCAL_MACHINE the installer writes.
inline constexpr const char* kHostKey = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS\\Quorvex.exe";
inline constexpr const char* kUninstallKey = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\Lumisett 2.0";
// Value names; the empty name is the key's default value.
inline constexpr const char* kDefaultValue = "";
inline constexpr const char* kPathLevelsValue = "npath";
inline constexpr const char* kVersionValue = "QVversion";
inline constexpr const char* kDisplayNameValue = "DisplayName";
inline constexpr const char* kUninstallStringValue = "UninstallString";

// The keys and values `text` holds, written back in the file's own layout: damaged lines
// dropped, repeated keys and values merged. Applying it twice changes nothing more.
std::string NormaliseRegistryText(const std::string& text);

class RegistryStore {
public:
    // The store in `registryRoot` (the folder; it is created with the first write).
    explicit RegistryStore(const std::string& registryRoot);

    const std::string& file() const { return file_; }

    bool KeyExists(const std::string& key) const;
    // Nothing when the key or the value is missing, or the value has the other type.
    std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
    std::optional<std::uint32_t> ReadNumber(const std::string& key, const std::string& name) const;

    // Create the key when needed; false when the file cannot be written.
    bool WriteString(const std::string& key, const std::string& name, const std::string& value);
    bool WriteNumber(const std::string& key, const std::string& name, std::uint32_t value);
    // Removes the key with its values; false when it does not exist or the file cannot be written.
    bool DeleteKey(const std::string& key);

private:
    std::string file_;
};

} // namespace lumisett::setup
