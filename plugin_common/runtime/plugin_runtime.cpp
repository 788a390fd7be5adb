#include "plugin_common/runtime/plugin_runtime.h"

#include "plugin_common/effect_api.h"
#include "plugin_common/runtime/aligned_buffers.h"
#include "platform/decimal_text.h"
#include "platform/message.h"
#include "platform/program_path.h"
#include "platform/settings_location.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumisett::plugin {
namespace {

std::string& Refusal() {
    static std::string text;
    return text;
}

// The plug-in's base name: its parameter file is named after it ("denoise.par").
std::string PluginName() {
    const std::string_view file = Runtime().identity().parameters.fileName;
    return std::string(file.substr(0, file.find('.')));
}

std::string ShortNumber(double value) {
    return platform::DecimalText("%g", value);
}

} // namespace

void PluginRuntime::Start(const PluginIdentity& identity, std::string directory) {
    identity_ = identity;
    directory_ = std::move(directory);
    settingsDirectory_ = platform::SettingsDirectoryFor(directory_);
    record_ = ParameterRecord(identity.parameters);
    persist_ = true; // every InitEffect starts saving again; a headless run switches it off
    // An unknown directory reads as a missing file: defaults, and the user is told.
    LoadParameterFile(record_, settingsDirectory_.empty() ? std::string() : ParameterFilePath(),
                      identity.applyDefaults);
    started_ = true;
}

void PluginRuntime::CheckFields(KeepRecordInRange keepInRange) {
    const bool inside = keepInRange(record_);
    // Only a file read as valid trusts its rectangle: an invalid one has had its message.
    if (!inside && record_.positionValid()) {
        platform::ReportUnusableParameterFile(ParameterFilePath(), 0);
    }
}

bool PluginRuntime::Finish() {
    if (!started_) {
        return true;
    }
    started_ = false;
    bool saved = true;
    if (persist_) {
        // Without a known directory there is nowhere safe to write: never the working folder.
        // The user's configuration folder is made at the first save there.
        if (!settingsDirectory_.empty() && settingsDirectory_ != directory_) {
            platform::PrepareSettingsDirectory(settingsDirectory_);
        }
        saved = !settingsDirectory_.empty() && SaveParameterFile(record_, ParameterFilePath());
        if (!saved) {
            ShowSaveFailure();
        }
    }
    FreeAllAligned();
    return saved;
}

PluginRuntime& Runtime() {
    static PluginRuntime runtime;
    return runtime;
}

std::optional<bool> SetCommonParameter(std::string_view key, std::string_view value) {
    if (key != "persist") {
        return std::nullopt;
    }
    if (value != "0" && value != "1") {
        return RefuseValue(key, value, "takes 0 or 1");
    }
    SetParameterPersistence(value == "1");
    return true;
}

bool RefuseValue(std::string_view key, std::string_view value, std::string_view why) {
    Refusal() = PluginName() + "." + std::string(key) + "=" + std::string(value) + " " + std::string(why);
    return false;
}

bool RefuseKey(std::string_view key) {
    Refusal() = PluginName() + " has no key " + std::string(key);
    return false;
}

const std::string& LastRefusal() {
    return Refusal();
}

void ForgetRefusal() {
    Refusal().clear();
}

std::string OutsideRange(double low, double high) {
    return "is outside " + ShortNumber(low) + ".." + ShortNumber(high);
}

std::int32_t CopyLastRefusal(char* buffer, std::int32_t size) {
    const std::string& text = Refusal();
    if (buffer != nullptr && size > 0) {
        const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<std::int32_t>(text.size());
}

void SetParameterPersistence(bool on) {
    Runtime().SetPersistence(on);
}

std::string FindPluginDirectory() {
    // Any address inside this library will do: the runtime is linked into the plug-in.
    return platform::LibraryDirectoryOf(reinterpret_cast<const void*>(&FindPluginDirectory));
}

std::unique_ptr<platform::DynamicLibrary> FindLoadedPlugin(const std::string& fileName) {
    const std::string& directory = Runtime().directory();
    return platform::DynamicLibrary::FindLoaded(directory.empty() ? fileName : directory + fileName);
}

void WithdrawNoiseTable() {
    const auto analyzer = FindLoadedPlugin("analyzer.so");
    if (analyzer == nullptr) {
        return;
    }
    if (auto close = analyzer->Function<DenoCloseFn>("DenoClose"); close != nullptr) {
        close();
    }
}

} // namespace lumisett::plugin
