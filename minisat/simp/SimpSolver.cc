// The simplifying CDCL engine (see zelkor_SimpSolver.h for the design). Every
// step must keep the clause set equisatisfiable with the clauses the caller
// added, and keep models extendable: a clause only disappears when it is
// subsumed, satisfied at level 0, or saved in `elimclauses` with its
// eliminated variable. The algorithms are shared with the LBD engine's
// simplifying variant (zelkor_SimpImpl.inc); this file holds what is this
// engine's own.
#include "minisat/simp/zelkor_SimpSolver.h"

#include <cstdio>

#include "minisat/utils/zelkor_System.h"
#include "zelkor/control.h"

using namespace Minisat;

// Model extension can be switched off for callers that only need answers.
lbool SimpSolver::solve_nocancel_(bool do_simp, bool turn_off_simp) {
    lbool result = solve_nocancel_noextend_(do_simp, turn_off_simp);
    if (result == l_True && extend_model) extendModel();
    return result;
}

//=================================================================================================
// Where the shared algorithms need this engine's own behaviour.

// An eliminated variable is never watched again; free the empty lists.
void SimpSolver::dropWatchLists(Var v) {
    if (watches[mkLit(v)].size() == 0) watches[mkLit(v)].clear(true);
    if (watches[~mkLit(v)].size() == 0) watches[~mkLit(v)].clear(true);
}

// The base collection already drops removed clauses from `clauses`.
void SimpSolver::tidyClauseLists() {}

// This engine writes no proof.
void SimpSolver::certifyStrengthened(const Clause&, Lit) {}

// After every preprocessing run: also variables eliminated by `substitute`
// since the last one lose their learnt clauses.
void SimpSolver::purgeElimLearnts(int) { removeElimLearnts(); }

void SimpSolver::refutedByPreprocessing() {
    if (verbosity >= 1) printf("===============================================================================\n");
}

// Members shared word for word with the LBD engine's simplifying variant.
#include "minisat/simp/zelkor_SimpImpl.inc"
