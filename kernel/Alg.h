// Small algorithms over vectors (and anything with size/[]/pop, e.g. clauses).
#ifndef Minisat_Alg_h
#define Minisat_Alg_h

#include "kernel/Vec.h"

namespace Minisat {

template <class V, class T>
static inline void remove(V& ts, const T& t) {
    int j = 0;
    for (; j < (int)ts.size() && ts[j] != t; j++);
    assert(j < (int)ts.size());
    for (; j < (int)ts.size() - 1; j++) ts[j] = ts[j + 1];
    ts.pop();
}

template <class V, class T>
static inline bool find(V& ts, const T& t) {
    int j = 0;
    for (; j < (int)ts.size() && ts[j] != t; j++);
    return j < (int)ts.size();
}

// Keeps the elements for which pred is false, in order; pred runs once per
// element in order, so it may have side effects.
template <class T, class Pred>
static inline void erase_if(vec<T>& v, Pred pred) {
    int i, j;
    for (i = j = 0; i < v.size(); i++)
        if (!pred(v[i])) v[j++] = v[i];
    v.shrink(i - j);
}

template <class T>
static inline void copy(const T& from, T& to) {
    to = from;
}

template <class T>
static inline void copy(const vec<T>& from, vec<T>& to, bool append = false) {
    if (!append) to.clear();
    for (int i = 0; i < from.size(); i++) to.push(from[i]);
}

template <class T>
static inline void append(const vec<T>& from, vec<T>& to) {
    copy(from, to, true);
}

}  // namespace Minisat

#endif
