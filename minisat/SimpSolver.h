// The CDCL engine with preprocessing: bounded variable elimination, backward
// subsumption with self-subsuming resolution, and optional asymmetric
// branching. Preprocessing runs at the start of every solve that begins at
// decision level 0, so an engine used incrementally keeps simplifying what was
// added since. Frozen variables (the MUS engine's selectors, the assumptions of
// the current solve) are never eliminated; the clauses of eliminated variables
// go to `elimclauses`, from which models are extended. The algorithms are
// SimpEngine's, shared with the LBD engine's simplifying variant.
#ifndef Minisat_SimpSolver_h
#define Minisat_SimpSolver_h

#include "minisat/Solver.h"
#include "kernel/SimpEngine.h"

namespace Minisat {

class SimpSolver : public SimpEngine<Solver, SimpSolver> {
   public:
    SimpSolver() = default;

    lbool solve_nocancel_(bool do_simp = true, bool turn_off_simp = false);

    bool extend_model = true;  // extend models to eliminated variables

   protected:
    // Deep copy of every member; the copier then calls
    // update_members_with_references() on the copy.
    SimpSolver(const SimpSolver& other) = default;
    SimpSolver& operator=(const SimpSolver&) = delete;
};

}  // namespace Minisat

#endif
