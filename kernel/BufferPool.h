// Where the buffers of vec and RegionAllocator live. The engines touch their
// watch lists, occurrence lists, per-variable arrays and clause arenas at
// random; on a formula of millions of clauses that is hundreds of megabytes,
// and with 4 KB pages nearly every such access also misses the TLB, so the
// cost of an access grows with the formula. The buffers are therefore placed
// in memory the kernel may back with 2 MB pages:
//   - small buffers (up to `largest` bytes: most lists) come from slabs, one
//     free list per 16-byte size class, with no header (the owner knows the
//     size); freed blocks are reused by their class and never go back to the
//     system before the process ends;
//   - large buffers (from `mapped_from` bytes) get a mapping of their own;
//   - the sizes in between stay with the C allocator.
// The size class of a buffer follows from its owner's capacity alone, so the
// owner passes that capacity back on every resize and release. An engine is
// single-threaded, but engines in different threads of one process must
// not share the free lists: each thread has a pool of its own. A block
// freed in another thread than the one that took it joins that thread's
// free list, which is as good (slabs are never unmapped, so a block stays
// valid whichever thread ends first). Under AddressSanitizer everything
// stays with the C allocator, so that the sanitizer sees every buffer.
#ifndef Minisat_BufferPool_h
#define Minisat_BufferPool_h

#include <sys/mman.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/XAlloc.h"

namespace Minisat {
namespace buffers {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool pooling = false;
#else
constexpr bool pooling = true;
#endif
#else
constexpr bool pooling = true;
#endif

constexpr size_t grain = 16;
constexpr size_t largest = 1024;
constexpr size_t mapped_from = (size_t)4 << 20;
constexpr size_t page = 4096;
constexpr size_t slab_min = (size_t)256 << 10;
constexpr size_t slab_max = (size_t)32 << 20;

enum class Kind { pooled, heap, mapped };

inline Kind kindOf(size_t bytes) {
    if (!pooling) return Kind::heap;
    if (bytes <= largest) return Kind::pooled;
    return bytes >= mapped_from ? Kind::mapped : Kind::heap;
}
inline size_t classOf(size_t bytes) { return (bytes + grain - 1) / grain; }
inline size_t mapLength(size_t bytes) { return (bytes + page - 1) & ~(page - 1); }

// `len` bytes (whole pages), marked for huge pages before anything touches
// them: the 2 MB stretches inside the mapping qualify. Nothing is mapped
// beyond the pages asked for, so that the address space (which -mem-lim
// bounds) is what the C allocator would have taken.
inline char* mapHuge(size_t len) {
    void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw OutOfMemoryException();
#ifdef MADV_HUGEPAGE
    madvise(m, len, MADV_HUGEPAGE);
#endif
    return (char*)m;
}

struct Pool {
    char* next = nullptr;
    char* end = nullptr;
    size_t slabs_bytes = 0;
    void* free_list[largest / grain + 1] = {};
};
inline Pool& pool() {
    static thread_local Pool p;
    return p;
}

inline void* take(size_t bytes) {
    Pool& p = pool();
    const size_t c = classOf(bytes);
    if (void* b = p.free_list[c]) {
        p.free_list[c] = *(void**)b;
        return b;
    }
    const size_t size = c * grain;
    if ((size_t)(p.end - p.next) < size) {
        // Slabs double from slab_min up to slab_max, so that a small run
        // maps little. The rest of the old slab is left unused.
        size_t len = p.slabs_bytes < slab_min ? slab_min : p.slabs_bytes;
        if (len > slab_max) len = slab_max;
        p.next = mapHuge(len);
        p.end = p.next + len;
        p.slabs_bytes += len;
    }
    void* r = p.next;
    p.next += size;
    return r;
}

inline void give(void* b, size_t bytes) {
    Pool& p = pool();
    const size_t c = classOf(bytes);
    *(void**)b = p.free_list[c];
    p.free_list[c] = b;
}

inline void release(void* data, size_t bytes) {
    if (data == nullptr) return;
    switch (kindOf(bytes)) {
        case Kind::pooled:
            give(data, bytes);
            break;
        case Kind::mapped:
            munmap(data, mapLength(bytes));
            break;
        case Kind::heap:
            ::free(data);
            break;
    }
}

// A buffer of new_bytes holding the first used_bytes of `data` (which had
// room for old_bytes and is given up); buffers only grow.
inline void* grow(void* data, size_t old_bytes, size_t used_bytes, size_t new_bytes) {
    assert(used_bytes <= old_bytes && old_bytes <= new_bytes);
    const Kind to = kindOf(new_bytes);
    if (data != nullptr && kindOf(old_bytes) == to) {
        if (to == Kind::pooled && classOf(old_bytes) == classOf(new_bytes)) return data;
        if (to == Kind::mapped) {
            if (mapLength(old_bytes) == mapLength(new_bytes)) return data;
            // The kernel moves the pages instead of copying them, so a growing
            // arena never holds its old and new copies at once.
            void* n = mremap(data, mapLength(old_bytes), mapLength(new_bytes), MREMAP_MAYMOVE);
            if (n == MAP_FAILED) throw OutOfMemoryException();
#ifdef MADV_HUGEPAGE
            madvise(n, mapLength(new_bytes), MADV_HUGEPAGE);
#endif
            return n;
        }
        if (to == Kind::heap) {
            // A null result leaves the old buffer valid; its owner is not used again.
            void* n = ::realloc(data, new_bytes);
            if (n == nullptr) throw OutOfMemoryException();
            return n;
        }
    }
    void* n;
    switch (to) {
        case Kind::pooled:
            n = take(new_bytes);
            break;
        case Kind::mapped:
            n = mapHuge(mapLength(new_bytes));
            break;
        default:
            n = ::malloc(new_bytes);
            if (n == nullptr) throw OutOfMemoryException();
            break;
    }
    if (data != nullptr) {
        // used_bytes <= new_bytes (asserted above), spelled out for the compiler.
        std::memcpy(n, data, used_bytes < new_bytes ? used_bytes : new_bytes);
        release(data, old_bytes);
    }
    return n;
}

}  // namespace buffers
}  // namespace Minisat

#endif
