// Exhausted memory as an exception. The engines never check allocation
// results themselves: the buffer pool (BufferPool.h) throws, and the
// run driver catches the exception and reports an indeterminate result.
#ifndef Minisat_XAlloc_h
#define Minisat_XAlloc_h

// Invariants are assertions that hold in every build, Release included.
#ifdef NDEBUG
#error "NDEBUG must not be defined: assertions guard the engines' invariants"
#endif

namespace Minisat {

class OutOfMemoryException {};

}  // namespace Minisat

#endif
