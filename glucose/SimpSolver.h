// The LBD engine with the preprocessing of the CDCL engine's simplifying
// variant: bounded variable elimination (clauses of eliminated variables are
// saved so that every model is extended to them), backward subsumption with
// self-subsuming resolution, optional asymmetric branching and implied-clause
// checks. Preprocessing runs at the start of every solve that begins at
// decision level 0; frozen variables (the MUS engine's selectors, the
// assumptions of the current solve) are never eliminated. The algorithms are
// shared with Minisat::SimpSolver (Minisat::SimpEngine); what differs here is
// the clause record, the two watch structures, the proof output and that
// removed clauses must be dropped from `clauses` by hand.
#ifndef Glucose_SimpSolver_h
#define Glucose_SimpSolver_h

#include "glucose/Solver.h"
#include "kernel/SimpEngine.h"

namespace Glucose {

class SimpSolver : public Minisat::SimpEngine<Solver, SimpSolver> {
   public:
    SimpSolver() = default;

    lbool solve_nocancel_(bool do_simp = true, bool turn_off_simp = false);

    // Drops removed clauses from the occurrence lists and from the base's
    // clause vectors (its collection relocates whatever they hold, also the
    // selector-only clauses of `blocking_clauses`).
    void cleanUpClauses();

   protected:
    // Deep copy of every member; the copier then calls
    // update_members_with_references() on the copy.
    SimpSolver(const SimpSolver& other) = default;
    SimpSolver& operator=(const SimpSolver&) = delete;
};

}  // namespace Glucose

#endif
