// Indexed binary min-heap under a comparator; `indices` gives each key's
// position (-1 outside) so that a key whose order changed moves in log time.
#ifndef Minisat_Heap_h
#define Minisat_Heap_h

#include "kernel/IntMap.h"
#include "kernel/Vec.h"

namespace Minisat {

// Keeps keys in a vector laid out as a complete binary tree, with the key that `lt` orders first
// at slot 0. Changes place a key and then sift it up or down, and both sifts record each new slot
// in `indices`, which later calls use to find a key without searching. The comparator may read
// data kept elsewhere, so whoever changes a key's rank must report it through decrease, increase
// or update before the heap is used further.
template <class K, class Comp, class MkIndex = MkIndexDefault<K> >
class Heap {
    vec<K> heap;
    IntMap<K, int, MkIndex> indices;
    Comp lt;

    static inline int left(int i) { return i * 2 + 1; }
    static inline int right(int i) { return (i + 1) * 2; }
    static inline int parent(int i) { return (i - 1) >> 1; }

    // Holds x aside and shifts larger ancestors down, writing x once at its final slot. From slot
    // 5 it compares with slots 2 and 0.
    void percolateUp(int i) {
        K x = heap[i];
        int p = parent(i);
        // At the root p is -1, so i != 0 has to be tested before heap[p] is read.
        while (i != 0 && lt(x, heap[p])) {
            heap[i] = heap[p];
            indices[heap[p]] = i;
            i = p;
            p = parent(p);
        }
        heap[i] = x;
        indices[x] = i;
    }

    void percolateDown(int i) {
        K x = heap[i];
        while (left(i) < heap.size()) {
            int child = right(i) < heap.size() && lt(heap[right(i)], heap[left(i)]) ? right(i) : left(i);
            if (!lt(heap[child], x)) break;
            heap[i] = heap[child];
            indices[heap[i]] = i;
            i = child;
        }
        heap[i] = x;
        indices[x] = i;
    }

   public:
    explicit Heap(const Comp& c, MkIndex _index = MkIndex()) : indices(_index), lt(c) {}

    // After an engine copy the comparator must point at the copy's arrays.
    void setComp_Unsafe(const Comp& c) { lt = c; }

    int size() const { return heap.size(); }
    bool empty() const { return heap.size() == 0; }
    bool inHeap(K k) const { return indices.has(k) && indices[k] >= 0; }
    K operator[](int index) const {
        assert(index < heap.size());
        return heap[index];
    }

    // For a key that now orders earlier or the same; it only moves towards the root.
    void decrease(K k) {
        assert(inHeap(k));
        percolateUp(indices[k]);
    }
    void increase(K k) {
        assert(inHeap(k));
        percolateDown(indices[k]);
    }

    void update(K k) {
        if (!inHeap(k))
            insert(k);
        else {
            percolateUp(indices[k]);
            // The position is looked up again because the upward pass may have moved k.
            percolateDown(indices[k]);
        }
    }

    void insert(K k) {
        indices.reserve(k, -1);
        assert(!inHeap(k));
        indices[k] = heap.size();
        heap.push(k);
        percolateUp(indices[k]);
    }

    void remove(K k) {
        assert(inHeap(k));
        int k_pos = indices[k];
        indices[k] = -1;
        if (k_pos < heap.size() - 1) {
            K moved = heap.last();
            heap[k_pos] = moved;
            indices[moved] = k_pos;
            heap.pop();
            // The moved key comes from another subtree: it may belong above
            // k_pos, not only below it.
            percolateUp(k_pos);
            // An unchanged position means moved did not rise, so it may still have to sink.
            if (indices[moved] == k_pos) percolateDown(k_pos);
        } else
            heap.pop();
    }

    K removeMin() {
        K x = heap[0];
        heap[0] = heap.last();
        indices[heap[0]] = 0;
        // Must follow the write for heap[0]: with a single key both writes hit the same entry, and
        // -1 has to win.
        indices[x] = -1;
        heap.pop();
        if (heap.size() > 1) percolateDown(0);
        return x;
    }

    // Rebuilds the heap from ns in linear time.
    void build(const vec<K>& ns) {
        // Old keys missing from ns would otherwise still count as members.
        for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
        heap.clear();
        for (int i = 0; i < ns.size(); i++) {
            assert(indices.has(ns[i]));
            indices[ns[i]] = i;
            heap.push(ns[i]);
        }
        // Leaves are already heaps: with 5 keys the loop starts at slot 1, then does 0.
        for (int i = heap.size() / 2 - 1; i >= 0; i--) percolateDown(i);
    }

    void clear(bool dispose = false) {
        for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
        heap.clear(dispose);
    }
};

}  // namespace Minisat

#endif
