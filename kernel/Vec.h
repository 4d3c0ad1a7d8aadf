// Growable vector over the buffer pool (BufferPool.h). Elements are
// moved bit for bit on growth, so T must be trivially relocatable; every
// element type in the system is. Capacities stay even and grow by about half.
#ifndef Minisat_Vec_h
#define Minisat_Vec_h

#include <cassert>
#include <climits>
#include <cstdlib>
#include <new>

#include "kernel/BufferPool.h"

namespace Minisat {

// Keeps a contiguous array whose first sz slots hold constructed elements, while the slots up to
// cap are raw storage. Adding constructs in place at data[sz], after capacity() has made room
// where needed, and removing works from the end. Buffers come from buffers::grow and go back
// through buffers::release with their byte size, so cap must match the held buffer exactly. Growth
// may move the elements, which makes earlier pointers and references stale.
template <class T, class Size = int>
class vec {
   public:
    typedef Size Key;
    typedef T Datum;

   private:
    T* data;
    Size sz;
    Size cap;

    static inline Size max(Size x, Size y) { return (x > y) ? x : y; }

   public:
    vec() : data(NULL), sz(0), cap(0) {}
    explicit vec(Size size) : data(NULL), sz(0), cap(0) { growTo(size); }
    vec(Size size, const T& pad) : data(NULL), sz(0), cap(0) { growTo(size, pad); }
    vec(const vec<T, Size>& other) : data(NULL), sz(0), cap(0) {
        if (other.cap > 0) capacity(other.cap);
        for (Size i = 0; i < other.sz; i++) push(other.data[i]);
    }
    // Assigning a vector to itself must do nothing, as clear() would destroy the elements about to
    // be copied.
    vec<T, Size>& operator=(const vec<T, Size>& other) {
        if (this != &other) {
            clear();
            if (other.cap > cap) capacity(other.cap);
            for (Size i = 0; i < other.sz; i++) push(other.data[i]);
        }
        return *this;
    }
    ~vec() { clear(true); }

    operator T*(void) { return data; }
    operator const T*(void) const { return data; }

    Size size(void) const { return sz; }
    // Takes the number of elements to drop, not the new size: shrink(2) on 5 elements leaves 3.
    void shrink(Size nelems) {
        assert(nelems <= sz);
        for (Size i = 0; i < nelems; i++) sz--, data[sz].~T();
    }
    // Skips the destructors, so it suits only elements that need no cleanup.
    void shrink_(Size nelems) {
        assert(nelems <= sz);
        sz -= nelems;
    }
    int capacity(void) const { return cap; }
    void capacity(Size min_cap);
    void growTo(Size size);
    void growTo(Size size, const T& pad);
    void clear(bool dealloc = false);

    void push(void) {
        if (sz == cap) capacity(sz + 1);
        new (&data[sz]) T();
        sz++;
    }
    void push(const T& elem) {
        if (sz == cap) {
            // elem may live inside this vector; copy it before the buffer moves.
            T tmp = elem;
            capacity(sz + 1);
            new (&data[sz++]) T(tmp);
            return;
        }
        new (&data[sz++]) T(elem);
    }
    // Never grows: the caller must have reserved room through capacity().
    void push_(const T& elem) {
        assert(sz < cap);
        new (&data[sz++]) T(elem);
    }
    void pop(void) {
        assert(sz > 0);
        sz--, data[sz].~T();
    }

    const T& last(void) const { return data[sz - 1]; }
    T& last(void) { return data[sz - 1]; }

    const T& operator[](Size index) const { return data[index]; }
    T& operator[](Size index) { return data[index]; }

    void copyTo(vec<T, Size>& copy) const {
        copy.clear();
        copy.growTo(sz);
        for (Size i = 0; i < sz; i++) copy[i] = data[i];
    }
    // Hands over the buffer without copying elements; dest's own buffer is released first, so dest
    // must be a different vector.
    void moveTo(vec<T, Size>& dest) {
        dest.clear(true);
        dest.data = data;
        dest.sz = sz;
        dest.cap = cap;
        data = NULL;
        sz = 0;
        cap = 0;
    }
};

template <class T, class Size>
void vec<T, Size>::capacity(Size min_cap) {
    if (cap >= min_cap) return;
    // Takes the larger of the shortfall and about half the current capacity, both made even:
    // pushing onto a full vector takes cap from 0 to 2, 4, 8, 14, 22.
    Size add = max((min_cap - cap + 1) & ~1, ((cap >> 1) + 2) & ~1);
    // Comparing with the room left below INT_MAX avoids computing a sum that could overflow.
    if (add > (Size)INT_MAX - cap) throw OutOfMemoryException();
    Size new_cap = cap + add;
    void* mem = buffers::grow((void*)data, (size_t)cap * sizeof(T), (size_t)sz * sizeof(T), (size_t)new_cap * sizeof(T));
    data = (T*)mem;
    cap = new_cap;
}

template <class T, class Size>
void vec<T, Size>::growTo(Size size, const T& pad) {
    if (sz >= size) return;
    capacity(size);
    for (Size i = sz; i < size; i++) new (&data[i]) T(pad);
    sz = size;
}

template <class T, class Size>
void vec<T, Size>::growTo(Size size) {
    if (sz >= size) return;
    capacity(size);
    for (Size i = sz; i < size; i++) new (&data[i]) T();
    sz = size;
}

// Without dealloc the buffer and cap stay, so refilling needs no new allocation.
template <class T, class Size>
void vec<T, Size>::clear(bool dealloc) {
    if (data != NULL) {
        for (Size i = 0; i < sz; i++) data[i].~T();
        sz = 0;
        if (dealloc) buffers::release((void*)data, (size_t)cap * sizeof(T)), data = NULL, cap = 0;
    }
}

// The class has no begin or end members, so range-based for loops find these by argument-dependent
// lookup.
template <class T, class Size>
inline T* begin(vec<T, Size>& v) { return (T*)v; }
template <class T, class Size>
inline T* end(vec<T, Size>& v) { return (T*)v + v.size(); }
template <class T, class Size>
inline const T* begin(const vec<T, Size>& v) { return (const T*)v; }
template <class T, class Size>
inline const T* end(const vec<T, Size>& v) { return (const T*)v + v.size(); }

}  // namespace Minisat

#endif
