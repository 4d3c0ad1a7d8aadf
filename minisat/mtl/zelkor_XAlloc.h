// Reallocation that reports exhaustion as an exception. The engines never
// check allocation results themselves: the run driver catches the exception
// and reports an indeterminate result.
#ifndef Minisat_XAlloc_h
#define Minisat_XAlloc_h

#include <cerrno>
#include <cstdlib>

// Invariants are assertions that hold in every build, Release included.
#ifdef NDEBUG
#error "NDEBUG must not be defined: assertions guard the engines' invariants"
#endif

namespace Minisat {

class OutOfMemoryException {};

static inline void* xrealloc(void* ptr, size_t size) {
    void* mem = ::realloc(ptr, size);
    if (mem == NULL && errno == ENOMEM)
        throw OutOfMemoryException();
    return mem;
}

}  // namespace Minisat

#endif
