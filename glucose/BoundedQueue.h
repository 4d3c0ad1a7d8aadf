// A moving window over the last `maxsize` values with their running sum:
// the LBD engine restarts when recent learnt clauses are much worse than the
// average so far, and refrains from restarting while the trail is much longer
// than usual (the search may be close to a model). Both tests need the mean
// of a recent window in constant time per conflict.
#ifndef Glucose_BoundedQueue_h
#define Glucose_BoundedQueue_h

#include <cassert>
#include <cstdint>

#include "kernel/Vec.h"

namespace Glucose {

template <class T>
class bqueue {
    Minisat::vec<T> elems;
    int first;  // slot of the next value
    int last;   // slot of the oldest value
    uint64_t sumofqueue;
    int maxsize;
    int queuesize;
    // Cache of an exponential average; kept for the record layout, the
    // search uses the plain window mean.
    bool expComputed;
    double exp, value;

   public:
    bqueue() : first(0), last(0), sumofqueue(0), maxsize(0), queuesize(0), expComputed(false), exp(0), value(0) {}
    // Engines are copied at every fork of the MUS search; the trail window
    // has thousands of slots, which the element-wise copy of vec pushed one
    // by one.
    bqueue(const bqueue& o)
        : first(o.first),
          last(o.last),
          sumofqueue(o.sumofqueue),
          maxsize(o.maxsize),
          queuesize(o.queuesize),
          expComputed(o.expComputed),
          exp(o.exp),
          value(o.value) {
        elems.growTo(o.elems.size());
        const T* src = o.elems;
        T* dst = elems;
        for (int i = 0; i < o.elems.size(); i++) dst[i] = src[i];
    }
    bqueue& operator=(const bqueue&) = delete;

    void initSize(int size) {
        growTo(size);
        exp = 2.0 / (size + 1);
    }

    void push(T x) {
        expComputed = false;
        if (queuesize == maxsize) {
            // Full: the oldest value leaves the window.
            assert(last==first);
            sumofqueue -= elems[last];
            if ((++last) == maxsize) last = 0;
        } else
            queuesize++;
        sumofqueue += x;
        elems[first] = x;
        if ((++first) == maxsize) {
            first = 0;
            last = 0;
        }
    }

    unsigned int getavg() const { return (unsigned int)(sumofqueue / ((uint64_t)queuesize)); }
    int maxSize() const { return maxsize; }
    int isvalid() const { return queuesize == maxsize; }

    void growTo(int size) {
        elems.growTo(size);
        first = 0;
        maxsize = size;
        queuesize = 0;
        last = 0;
        sumofqueue = 0;
        for (int i = 0; i < size; i++) elems[i] = 0;
    }

    // The slots keep their values; only the bookkeeping starts over.
    void fastclear() {
        first = 0;
        last = 0;
        queuesize = 0;
        sumofqueue = 0;
    }

    int size() const { return queuesize; }
};

}  // namespace Glucose

#endif
