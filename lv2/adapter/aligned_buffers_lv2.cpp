// The cores take their buffers from the plug-in's table of aligned buffers, which a plug-in
// library holds once for its one instance. An LV2 library serves any number of instances, made
// on any thread: here every buffer is its own aligned allocation.

#include "plugin_common/runtime/aligned_buffers.h"

#include <cstdlib>

namespace lumisett::plugin {

void* AllocateAligned(std::size_t size) noexcept {
    const std::size_t rounded = (size + AlignedBufferTable::kAlignment - 1) / AlignedBufferTable::kAlignment *
                                AlignedBufferTable::kAlignment;
    return std::aligned_alloc(AlignedBufferTable::kAlignment, rounded == 0 ? AlignedBufferTable::kAlignment : rounded);
}

void FreeAligned(void* address) noexcept {
    std::free(address);
}

} // namespace lumisett::plugin
