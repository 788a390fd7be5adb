// The bundle's one library: the descriptors of its plug-ins, in the order of the manifest.

#include "plugin_common/runtime/aligned_buffers.h"

#include <lv2/core/lv2.h>

namespace lumisett::lv2 {
const LV2_Descriptor& ZerolineDescriptor();
const LV2_Descriptor& DeclickerDescriptor();
const LV2_Descriptor& DehumDescriptor();
const LV2_Descriptor& HilofiltDescriptor();
const LV2_Descriptor& DenoiseDescriptor();
} // namespace lumisett::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // The cores' buffers: one allocation each, for any number of instances on any thread.
    lumisett::plugin::UseSeparateAllocations();
    switch (index) {
    case 0: return &lumisett::lv2::ZerolineDescriptor();
    case 1: return &lumisett::lv2::DeclickerDescriptor();
    case 2: return &lumisett::lv2::DehumDescriptor();
    case 3: return &lumisett::lv2::HilofiltDescriptor();
    case 4: return &lumisett::lv2::DenoiseDescriptor();
    default: return nullptr;
    }
}
