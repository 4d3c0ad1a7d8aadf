// Dense maps and sets keyed by small integers (variables, literals). A map is
// a vector indexed through an index functor; no hashing anywhere.
#ifndef Minisat_IntMap_h
#define Minisat_IntMap_h

#include "kernel/Vec.h"

namespace Minisat {

template <class T>
struct MkIndexDefault {
    int operator()(T t) const { return (int)t; }
};

template <class K, class V, class MkIndex = MkIndexDefault<K> >
class IntMap {
    vec<V> map;
    MkIndex index;

   public:
    explicit IntMap(MkIndex _index = MkIndex()) : index(_index) {}

    bool has(K k) const { return index(k) < map.size(); }

    const V& operator[](K k) const {
        assert(has(k));
        return map[index(k)];
    }
    V& operator[](K k) {
        assert(has(k));
        return map[index(k)];
    }

    const V* begin() const { return &map[0]; }
    const V* end() const { return &map[map.size()]; }
    V* begin() { return &map[0]; }
    V* end() { return &map[map.size()]; }

    void reserve(K key, V pad) { map.growTo(index(key) + 1, pad); }
    void reserve(K key) { map.growTo(index(key) + 1); }
    void insert(K key, V val, V pad) {
        reserve(key, pad);
        operator[](key) = val;
    }
    void insert(K key, V val) {
        reserve(key);
        operator[](key) = val;
    }

    void clear(bool dispose = false) { map.clear(dispose); }
    void moveTo(IntMap& to) {
        map.moveTo(to.map);
        to.index = index;
    }
    void copyTo(IntMap& to) const {
        map.copyTo(to.map);
        to.index = index;
    }
};

// Members in insertion order plus a membership flag per key; clearing costs
// time proportional to the members, not to the key universe.
template <class K, class MkIndex = MkIndexDefault<K> >
class IntSet {
    IntMap<K, char, MkIndex> in_set;
    vec<K> xs;

   public:
    void insert(K k) {
        in_set.reserve(k, 0);
        if (!in_set[k]) {
            in_set[k] = 1;
            xs.push(k);
        }
    }

    bool has(K k) const { return in_set.has(k) && in_set[k]; }

    int size() const { return xs.size(); }
    const K& operator[](int index) const { return xs[index]; }
    const vec<K>& toVec() const { return xs; }

    void clear(bool free = false) {
        for (int i = 0; i < xs.size(); i++) in_set[xs[i]] = 0;
        xs.clear(free);
    }
};

}  // namespace Minisat

#endif
