// Unstable in-place sorting used for clause normalisation and reduceDB:
// selection sort for short ranges, Hoare partitioning otherwise.
#ifndef Minisat_Sort_h
#define Minisat_Sort_h

#include "minisat/mtl/zelkor_Vec.h"

namespace Minisat {

// Sorts an array or vec in place, ascending under a comparator, by splitting around a middle
// element and recursing on both sides until at most 15 elements remain. Overloads without a
// comparator use operator<. A comparator must be strict, false for equal elements, because the
// partition scans have no bounds check and rely on elements that stop them.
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

template <class T, class LessThan>
void sort(T* array, int size, LessThan lt) {
    if (size <= 15)
        selectionSort(array, size, lt);
    else {
        T pivot = array[size / 2];
        T tmp;
        int i = -1;
        int j = size;
        for (;;) {
            // Equal elements stop both scans, so 16 equal elements are swapped pairwise and split
            // 8 and 8.
            do i++;
            while (lt(array[i], pivot));
            do j--;
            while (lt(pivot, array[j]));
            if (i >= j) break;
            tmp = array[i];
            array[i] = array[j];
            array[j] = tmp;
        }
        // Neither part is empty, so both calls get a shorter range and the recursion ends.
        sort(array, i, lt);
        sort(&array[i], size - i, lt);
    }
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
