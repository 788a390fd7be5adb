// libFuzzer target for the descriptor-file parser and the base-name rule.

#include "plugin_common/runtime/descriptor_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto name = lumisett::plugin::ParseDescriptorText(text)) {
        // A name the parser accepts must be non-empty and no longer than kDisplayNameMaxLength;
        // the trap reports any other result as a crash.
        if (name->empty() || name->size() > lumisett::plugin::kDisplayNameMaxLength) {
            __builtin_trap();
        }
    }
    // At most 64 bytes are passed; substr keeps shorter inputs whole.
    lumisett::plugin::BaseNameOfDescriptor(text.substr(0, 64));
    return 0;
}
