/*
 * Replaces the C allocator's entry points with wrappers that bump counters and then forward to
 * glibc's internal __libc_ functions. Two counts are kept: a program-wide one that only runs
 * between StartCountingAllocations and StopCountingAllocations, and a per-thread opt-in one that
 * adds into one shared total. Under AddressSanitizer or ThreadSanitizer the wrappers are not
 * compiled, and CountingAvailable reports false.
 */
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer supplies its own malloc, so these wrappers would clash with it; counting is
// switched off instead.
#define LUMISETT_COUNT_ALLOCATIONS 0
#else
#define LUMISETT_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// Constant-initialised and in the program itself, so reading it never allocates.
thread_local bool t_countThisThread = false;
std::atomic<long> g_threadAllocations{0};

} // namespace

#if LUMISETT_COUNT_ALLOCATIONS
namespace {
// One allocation can raise both counters, for example one made by an opted-in thread while the
// program-wide count is running.
void Count() {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (t_countThisThread) {
        g_threadAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

// operator new ends in malloc, so these catch C++ and C allocations alike.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
    Count();
    *pointer = __libc_memalign(alignment, size);
    // Failure is reported through the return value, not errno: a null block gives ENOMEM.
    return *pointer != nullptr ? 0 : ENOMEM;
}
}
#endif

namespace lumisett::test {

bool CountingAvailable() {
    return LUMISETT_COUNT_ALLOCATIONS != 0;
}

// The reset comes before counting is enabled, so allocations from an earlier start-stop window are
// never carried into this one.
void StartCountingAllocations() {
    g_allocations.store(0);
    g_counting.store(true);
}

long StopCountingAllocations() {
    g_counting.store(false);
    return g_allocations.load();
}

void CountAllocationsOfThisThread() {
    t_countThisThread = true;
}

// Nothing resets this total; it covers every opted-in thread since it opted in.
long AllocationsOfCountedThreads() {
    return g_threadAllocations.load();
}

} // namespace lumisett::test
