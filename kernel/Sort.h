// Unstable in-place sorting used for clause normalisation and reduceDB:
// selection sort for short ranges, Hoare partitioning otherwise.
#ifndef Minisat_Sort_h
#define Minisat_Sort_h

#include "kernel/Vec.h"

namespace Minisat {

template <class T>
struct LessThan_default {
    bool operator()(T x, T y) { return x < y; }
};

template <class T, class LessThan>
void selectionSort(T* array, int size, LessThan lt) {
    int i, j, best_i;
    T tmp;
    for (i = 0; i < size - 1; i++) {
        best_i = i;
        for (j = i + 1; j < size; j++)
            if (lt(array[j], array[best_i])) best_i = j;
        tmp = array[i];
        array[i] = array[best_i];
        array[best_i] = tmp;
    }
}
template <class T>
static inline void selectionSort(T* array, int size) {
    selectionSort(array, size, LessThan_default<T>());
}

// The smaller side of each partition is sorted by a call, the larger one by
// the loop, so the call depth stays below log2(size) whatever the input: a
// pivot sequence that always splits off a few elements would otherwise nest
// one call per split. Each side is sorted on its own, so which goes first
// does not change the result.
template <class T, class LessThan>
void sort(T* array, int size, LessThan lt) {
    while (size > 15) {
        T pivot = array[size / 2];
        T tmp;
        int i = -1;
        int j = size;
        for (;;) {
            do i++;
            while (lt(array[i], pivot));
            do j--;
            while (lt(pivot, array[j]));
            if (i >= j) break;
            tmp = array[i];
            array[i] = array[j];
            array[j] = tmp;
        }
        if (i <= size - i) {
            sort(array, i, lt);
            array += i;
            size -= i;
        } else {
            sort(&array[i], size - i, lt);
            size = i;
        }
    }
    selectionSort(array, size, lt);
}
template <class T>
static inline void sort(T* array, int size) {
    sort(array, size, LessThan_default<T>());
}

template <class T, class LessThan>
void sort(vec<T>& v, LessThan lt) {
    sort((T*)v, v.size(), lt);
}
template <class T>
void sort(vec<T>& v) {
    sort(v, LessThan_default<T>());
}

}  // namespace Minisat

#endif
