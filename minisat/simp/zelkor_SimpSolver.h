// The CDCL engine with preprocessing: bounded variable elimination, backward
// subsumption with self-subsuming resolution, and optional asymmetric
// branching. Preprocessing runs at the start of every solve that begins at
// decision level 0, so an engine used incrementally keeps simplifying what was
// added since. Frozen variables (the MUS engine's selectors, the assumptions of
// the current solve) are never eliminated; the clauses of eliminated variables
// go to `elimclauses`, from which models are extended.
#ifndef Minisat_zelkor_SimpSolver_h
#define Minisat_zelkor_SimpSolver_h

#include <cstdint>
#include <utility>

#include "minisat/core/zelkor_Solver.h"
#include "minisat/mtl/zelkor_Queue.h"

namespace Minisat {

class SimpSolver : public Solver {
#include "minisat/simp/zelkor_SimpMembers.inc"

   public:
    bool extend_model = true;  // extend models to eliminated variables
};

//=================================================================================================
// Inline methods.

#include "minisat/simp/zelkor_SimpInline.inc"

}  // namespace Minisat

#endif
