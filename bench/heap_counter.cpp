/*
 * Replaces the global operator new and delete so that each block is counted at its usable size,
 * not at the size asked for. Take adds to live and lifts peak, Give subtracts, and the accessors
 * read the two atomics.
 */
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace mk {
namespace bench {

namespace {
std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* Take(size_t size) {
    // malloc(0) may answer null, which would be taken for a failure here.
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    size_t now = live += malloc_usable_size(block);
    size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once another thread's peak is higher.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void Give(void* block) {
    if (!block) return;
    live -= malloc_usable_size(block);
    std::free(block);
}
}  // namespace

size_t HeapLive() { return live; }
size_t HeapPeak() { return peak; }
void HeapResetPeak() { peak = live.load(); }

}  // namespace bench
}  // namespace mk

void* operator new(size_t size) { return mk::bench::Take(size); }
void* operator new[](size_t size) { return mk::bench::Take(size); }
void operator delete(void* block) noexcept { mk::bench::Give(block); }
void operator delete[](void* block) noexcept { mk::bench::Give(block); }
void operator delete(void* block, size_t) noexcept { mk::bench::Give(block); }
void operator delete[](void* block, size_t) noexcept { mk::bench::Give(block); }
