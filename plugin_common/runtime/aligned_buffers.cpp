/*
 * Hands out 32-byte-aligned buffers. By default they come from one table per library, which
 * over-allocates with malloc and records both the raw and the aligned address so that Free can
 * find the block again. After UseSeparateAllocations, each buffer comes from aligned_alloc and
 * goes back through free, bypassing the table.
 */
#include "plugin_common/runtime/aligned_buffers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace lumisett::plugin {
namespace {

void* AlignUp(void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    constexpr auto mask = static_cast<std::uintptr_t>(AlignedBufferTable::kAlignment - 1);
    // Rounds up to the next multiple of 32: 0x1005 + 31 = 0x1024, masked to 0x1020. The 31 bytes
    // of slack that Allocate adds keep `size` bytes past that point inside the block.
    return reinterpret_cast<void*>((address + mask) & ~mask);
}

AlignedBufferTable g_table;
// Set once by UseSeparateAllocations.
std::atomic<bool> g_separate{false};

} // namespace

AlignedBufferTable::~AlignedBufferTable() {
    FreeAll();
}

void* AlignedBufferTable::Allocate(std::size_t size) noexcept {
    constexpr std::size_t slack = kAlignment - 1;
    // The second test refuses sizes whose added slack would overflow size_t.
    if (next_ >= kEntries || size > std::numeric_limits<std::size_t>::max() - slack) {
        return nullptr;
    }
    void* block = std::malloc(size + slack);
    if (block == nullptr) {
        return nullptr;
    }
    entries_[static_cast<std::size_t>(next_)] = {block, AlignUp(block)};
    ++next_;
    return entries_[static_cast<std::size_t>(next_ - 1)].aligned;
}

void AlignedBufferTable::Free(void* address) noexcept {
    if (address == nullptr) {
        return;
    }
    for (int i = 0; i < next_; ++i) {
        Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.aligned == address) {
            std::free(entry.block);
            entry = {};
            break;
        }
    }
    // Only free entries at the top give room back; holes below stay until then.
    while (next_ > 0 && !InUse(next_ - 1)) {
        --next_;
    }
}

void AlignedBufferTable::FreeAll() noexcept {
    for (Entry& entry : entries_) {
        std::free(entry.block);
        entry = {};
    }
    next_ = 0;
}

bool AlignedBufferTable::InUse(int index) const noexcept {
    return index >= 0 && index < kEntries &&
           entries_[static_cast<std::size_t>(index)].block != nullptr;
}

void* AllocateAligned(std::size_t size) noexcept {
    if (g_separate.load(std::memory_order_acquire)) {
        constexpr std::size_t alignment = AlignedBufferTable::kAlignment;
        // aligned_alloc takes a size that is a multiple of the alignment: 40 becomes 64 and 0
        // becomes 32. A sum that wraps comes out below `size` and yields null.
        const std::size_t rounded = (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
        return rounded < size ? nullptr : std::aligned_alloc(alignment, rounded);
    }
    return g_table.Allocate(size);
}

void FreeAligned(void* address) noexcept {
    if (g_separate.load(std::memory_order_acquire)) {
        std::free(address);
        return;
    }
    g_table.Free(address);
}

void UseSeparateAllocations() noexcept {
    g_separate.store(true, std::memory_order_release);
}

void FreeAllAligned() noexcept {
    g_table.FreeAll();
}

} // namespace lumisett::plugin
