// The CDCL engines as the solver adapter uses them; the shared vocabulary is
// in engine_wrapper.h. Only what differs between the wrappers is here.
#ifndef ZELKOR_MINISAT_WRAPPER_H
#define ZELKOR_MINISAT_WRAPPER_H

#include "minisat/Solver.h"
#include "minisat/SimpSolver.h"
#include "backend/engine_wrapper.h"

namespace zelkor {

template <class W>
class MiniSolver;
template <class W>
struct BackendTraits;

class MinisatWrapper : public PlainEngineWrapper<Minisat::Solver, MinisatWrapper> {
    // The adapter reads and edits the trail, the clause lists and the
    // heuristic arrays directly; they stay protected for everyone else.
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct BackendTraits;
};

class MinisatSimpWrapper : public SimpEngineWrapper<Minisat::SimpSolver, MinisatSimpWrapper> {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct BackendTraits;

   protected:
    // Stores c (no repeated or complementary literals) as it is, watching
    // positions 0 and 1, and files it where elimination will look for it.
    void storeAttached_(const Minisat::vec<Minisat::Lit>& c);
};

}  // namespace zelkor

#endif
