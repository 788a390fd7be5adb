// libFuzzer target for the de-noiser's noise-profile files: any bytes decode safely, and a
// profile that decodes encodes to bytes that decode to the same profile.

#include "plugins/denoise/core/profile_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumisett::denoise;
    const auto profile = DecodeProfile(std::span<const std::uint8_t>(data, size));
    if (!profile) {
        return 0;
    }
    const auto again = DecodeProfile(EncodeProfile(*profile));
    if (!again || again->values.size() != profile->values.size()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < profile->values.size(); ++i) {
        const float a = profile->values[i];
        const float b = again->values[i];
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) {
            __builtin_trap();
        }
    }
    return 0;
}
