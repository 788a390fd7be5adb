// libFuzzer target for the files setup reads: the registry file and the licence text. Any
// bytes parse safely; the registry text settles after one normalisation, and the licence list
// keeps its limits.

#include "setup/core/licence_text.h"
#include "setup/core/registry_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumisett::setup;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string once = NormaliseRegistryText(text);
    if (NormaliseRegistryText(once) != once) {
        __builtin_trap();
    }

    const auto lines = WrapLicenceText(text);
    if (lines.size() > kLicenceLineLimit) {
        __builtin_trap();
    }
    for (const std::string& line : lines) {
        std::size_t characters = 0; // bytes that continue a UTF-8 sequence do not count
        for (const char c : line) {
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
        if (characters > 83 || line.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
