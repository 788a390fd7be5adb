// libFuzzer target for the plug-ins' parameter files. The first byte picks the plug-in; the
// rest is its ".par" file, which the plug-in (the built library, loaded as the host loads it)
// reads in InitEffect and writes back in ExitEffect. Whatever the bytes, the load must not
// fail, and the file it writes back must be one it keeps as it is: loaded and saved again, it
// comes back byte for byte.

#include "plugin_common/effect_api.h"
#include "platform/dynamic_library.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::array<const char*, 6> kPlugins = {"zeroline", "declicker", "denoise", "hilofilt", "analyzer", "dehum"};

struct LoadedPlugin {
    std::unique_ptr<lumisett::platform::DynamicLibrary> library;
    InitEffectFn init = nullptr;
    ExitEffectFn exit = nullptr;
    std::string parameterFile;
};

// A private program directory with every plug-in, loaded once for the whole run and never
// unloaded: a library closed at exit takes its globals with it, and the leak checker would
// take what they held for leaks.
std::vector<LoadedPlugin>& Plugins() {
    static auto* plugins = new std::vector<LoadedPlugin>([] {
        std::string folder = (std::filesystem::temp_directory_path() / "plugin-parameters-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        folder += "/";
        std::vector<LoadedPlugin> loaded;
        for (const char* name : kPlugins) {
            for (const char* suffix : {".so", ".eff", ".hlp"}) {
                std::filesystem::copy_file(std::string(LUMISETT_PROGRAM_DIR) + name + suffix,
                                           folder + name + suffix);
            }
            LoadedPlugin plugin;
            plugin.library = lumisett::platform::DynamicLibrary::Open(folder + name + ".so");
            if (!plugin.library) std::abort();
            plugin.init = plugin.library->Function<InitEffectFn>("InitEffect");
            plugin.exit = plugin.library->Function<ExitEffectFn>("ExitEffect");
            if (plugin.init == nullptr || plugin.exit == nullptr) std::abort();
            plugin.parameterFile = folder + name + ".par";
            loaded.push_back(std::move(plugin));
        }
        return loaded;
    }());
    return *plugins;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

// InitEffect and ExitEffect over the file as it stands; the file ExitEffect wrote.
std::vector<std::uint8_t> LoadAndSave(LoadedPlugin& plugin) {
    std::int32_t status = 0;
    if (plugin.init(&status, EFFECT_HOST_KMAX) == nullptr) {
        __builtin_trap(); // a bad file gives the defaults, never a refused load
    }
    plugin.exit();
    return ReadFile(plugin.parameterFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    LoadedPlugin& plugin = Plugins()[data[0] % kPlugins.size()];
    WriteFile(plugin.parameterFile, data + 1, size - 1);
    const std::vector<std::uint8_t> saved = LoadAndSave(plugin);
    if (LoadAndSave(plugin) != saved) {
        __builtin_trap();
    }
    return 0;
}
