// One contiguous word array addressed by 32-bit references. References, not
// pointers, so that the whole store can be reallocated, copied or compacted
// as a block; freed space is only counted and comes back at the next garbage
// collection (copying live data into a fresh allocator).
#ifndef Minisat_Alloc_h
#define Minisat_Alloc_h

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kernel/BufferPool.h"

namespace Minisat {

template <class T>
class RegionAllocator {
    T* memory;
    uint32_t sz;
    uint32_t cap;
    uint32_t wasted_;

    void capacity(uint32_t min_cap);

   public:
    typedef uint32_t Ref;
    enum { Ref_Undef = UINT32_MAX };
    enum { Unit_Size = sizeof(T) };

    explicit RegionAllocator(uint32_t start_cap = 1024 * 1024) : memory(NULL), sz(0), cap(0), wasted_(0) {
        capacity(start_cap);
    }
    // A copy holds only the words in use: references stay valid, and a copy
    // taken at every backtrack of an enumeration must not pay for (and touch)
    // the source's spare capacity. It grows again like any arena.
    RegionAllocator(const RegionAllocator& other)
        : memory(NULL), sz(other.sz), cap(other.sz), wasted_(other.wasted_) {
        if (cap > 0) {
            memory = (T*)buffers::grow(NULL, 0, 0, sizeof(T) * (size_t)cap);
            std::memcpy((void*)memory, (const void*)other.memory, sizeof(T) * (size_t)sz);
        }
    }
    RegionAllocator& operator=(const RegionAllocator&) = delete;
    ~RegionAllocator() {
        buffers::release(memory, sizeof(T) * (size_t)cap);
    }

    uint32_t size() const { return sz; }
    uint32_t wasted() const { return wasted_; }

    Ref alloc(int size);
    void free(int size) { wasted_ += size; }

    T& operator[](Ref r) {
        assert(r < sz);
        return memory[r];
    }
    const T& operator[](Ref r) const {
        assert(r < sz);
        return memory[r];
    }

    T* lea(Ref r) {
        assert(r < sz);
        return &memory[r];
    }
    const T* lea(Ref r) const {
        assert(r < sz);
        return &memory[r];
    }
    Ref ael(const T* t) {
        assert(t >= memory && t < memory + sz);
        return (Ref)(t - &memory[0]);
    }

    void moveTo(RegionAllocator& to) {
        buffers::release(to.memory, sizeof(T) * (size_t)to.cap);
        to.memory = memory;
        to.sz = sz;
        to.cap = cap;
        to.wasted_ = wasted_;
        memory = NULL;
        sz = cap = wasted_ = 0;
    }
};

template <class T>
void RegionAllocator<T>::capacity(uint32_t min_cap) {
    if (cap >= min_cap) return;
    const uint32_t prev = cap;
    while (cap < min_cap) {
        // About 13/8 growth, kept even; a wrap-around means the 32-bit space is used up.
        uint32_t prev_cap = cap;
        uint32_t delta = ((cap >> 1) + (cap >> 3) + 2) & ~1;
        cap += delta;
        if (cap <= prev_cap) throw OutOfMemoryException();
    }
    memory = (T*)buffers::grow(memory, sizeof(T) * (size_t)prev, sizeof(T) * (size_t)sz, sizeof(T) * (size_t)cap);
}

template <class T>
typename RegionAllocator<T>::Ref RegionAllocator<T>::alloc(int size) {
    assert(size > 0);
    capacity(sz + size);
    uint32_t prev_sz = sz;
    sz += size;
    if (sz < prev_sz) throw OutOfMemoryException();
    return prev_sz;
}

}  // namespace Minisat

#endif
