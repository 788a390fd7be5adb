#pragma once
// The runtime state every plug-in carries: its directory, its parameter record and whether
// the record goes back to disk at exit. Each plug-in library links its own copy of this
// static library with hidden symbols, so every plug-in has exactly one Runtime() of its own.
//
// Thread: window thread only.

#include "plugin_common/runtime/descriptor.h"
#include "plugin_common/runtime/parameter_record.h"
#include "platform/dynamic_library.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumisett::plugin {

// Puts each field of a record outside the range its control can produce back to its default,
// the others as read; true when every field was inside.
using KeepRecordInRange = bool (*)(ParameterRecord& record);

// What makes one plug-in itself: its descriptor's values, its parameter file and its texts.
struct PluginIdentity {
    DescriptorValues descriptor; // name, status text, kind, latency (the routine comes at InitEffect)
    ParameterLayout parameters;
    ApplyDefaults applyDefaults = nullptr; // may be null: the record has no defaults of its own
    const char* helpFile = "";             // "zeroline.hlp"
    const char* product = "";              // "DI-Revivad 2.1": the editor's and the about box's title
    const char* editorTitle = nullptr;     // the editor's title where it differs from the product
    const char* aboutMenuItem = "";        // "About DC-offset..."
    const char* aboutBlurb = "";           // the about box's text below the product's name
};

class PluginRuntime {
public:
    // InitEffect: remembers `directory` (the library's own, ending with "/"), settles where
    // its settings live (platform/settings_location.h) and loads the parameter file from
    // there; an invalid file is reported and replaced by defaults.
    void Start(const PluginIdentity& identity, std::string directory);

    // ExitEffect: saves the parameter file (unless persistence is off), creating the user's
    // configuration folder when that is where it goes and it is missing, shows the save-failure message when that fails, and
    // returns every aligned buffer still taken. False when the save failed.
    bool Finish();

    // InitEffect, after Start: `keepInRange` puts the loaded record's fields that no control
    // could have produced back to their defaults. A valid file with such a field is then
    // reported like an invalid one; an invalid file had its message when it was read.
    void CheckFields(KeepRecordInRange keepInRange);

    bool started() const { return started_; }
    const PluginIdentity& identity() const { return identity_; }
    // The library's directory: its help file and the other plug-ins are there.
    const std::string& directory() const { return directory_; }
    // Where the parameter file and saved noise profiles go: the library's directory, or the
    // user's configuration folder for an installed or read-only one.
    const std::string& settingsDirectory() const { return settingsDirectory_; }
    std::string PathOf(const char* fileName) const { return directory_ + fileName; }
    std::string ParameterFilePath() const { return settingsDirectory_ + identity_.parameters.fileName; }
    std::string HelpFilePath() const { return PathOf(identity_.helpFile); }

    ParameterRecord& record() { return record_; }
    const ParameterRecord& record() const { return record_; }

    // Whether ExitEffect writes the parameter file (on unless switched off).
    void SetPersistence(bool on) { persist_ = on; }
    bool persistence() const { return persist_; }

private:
    PluginIdentity identity_;
    std::string directory_;
    std::string settingsDirectory_;
    ParameterRecord record_;
    bool persist_ = true;
    bool started_ = false;
};

// This plug-in's runtime.
PluginRuntime& Runtime();

// Switches the saving of the parameter file at exit on or off for this plug-in.
void SetParameterPersistence(bool on);

// The keys every plug-in understands in SetEffectParam: "persist" with "0" or "1". Nothing
// when `key` is not one of them (the plug-in's own keys); else whether the value was taken.
std::optional<bool> SetCommonParameter(std::string_view key, std::string_view value);

// Why SetEffectParam refused its last value, in words for the user: the plug-in is named by its
// base name, so "denoise.threshold=99 is outside -20..49.98" or "declicker has no key foo".
// Empty after an accepted value. Each Refuse... notes the reason and returns false, so that a
// key handler can `return RefuseValue(...)`.
bool RefuseValue(std::string_view key, std::string_view value, std::string_view why);
bool RefuseKey(std::string_view key);
const std::string& LastRefusal();
void ForgetRefusal();
// "is outside LOW..HIGH", the numbers as short as they go ("-20..49.98").
std::string OutsideRange(double low, double high);
// EffectParamError: copies the last refusal into `buffer` (cut to fit, always terminated when
// `size` > 0) and returns its whole length; 0 when the last value was accepted.
std::int32_t CopyLastRefusal(char* buffer, std::int32_t size);

// The directory of the library this runtime is linked into, ending with "/"; empty when the
// system cannot tell.
std::string FindPluginDirectory();

// Another plug-in of this directory ("analyzer.so"), when the host has loaded it; never loads
// one. The host loads plug-ins from the program directory, which is ours, so the full path names
// the very library it loaded (a bare name would match any library of that name, an older copy
// too); the bare name serves only when our directory is unknown.
std::unique_ptr<platform::DynamicLibrary> FindLoadedPlugin(const std::string& fileName);

// For a plug-in that lends its noise table through GetNoiseTab: a loaded analyzer keeps the
// table's address and must forget it (DenoClose) before the table goes at ExitEffect.
void WithdrawNoiseTable();

} // namespace lumisett::plugin
