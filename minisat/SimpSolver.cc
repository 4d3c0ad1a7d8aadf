// The simplifying CDCL engine (see SimpSolver.h for the design). The
// algorithms are SimpEngine's (kernel/SimpEngineImpl.h), shared with the LBD
// engine's simplifying variant; this file holds what is this engine's own.
#include "minisat/SimpSolver.h"
#include "kernel/SimpEngineImpl.h"

#include <cstdio>

#include "kernel/System.h"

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
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::dropWatchLists(Var v) {
    if (watches[mkLit(v)].size() == 0) watches[mkLit(v)].clear(true);
    if (watches[~mkLit(v)].size() == 0) watches[~mkLit(v)].clear(true);
}

// The base collection already drops removed clauses from `clauses`.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::tidyClauseLists() {}

// This engine writes no proof.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::certifyStrengthened(const Clause&, Lit) {}

// After every preprocessing run: also variables eliminated by `substitute`
// since the last one lose their learnt clauses.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::purgeElimLearnts(int) { removeElimLearnts(); }

template <>
void Minisat::SimpEngine<Solver, SimpSolver>::refutedByPreprocessing() {
    if (verbosity >= 1) printf("===============================================================================\n");
}

// The shared algorithms, instantiated for this engine.
template class Minisat::SimpEngine<Solver, SimpSolver>;

