// The simplifying LBD engine (see SimpSolver.h for the design). The
// preprocessing itself is SimpEngine's (kernel/SimpEngineImpl.h);
// this file holds what the LBD engine does differently: learnt clauses are
// purged only when a variable was really eliminated, models are always
// extended, removed clauses are dropped from the base's clause vectors before
// a collection (the base relocates whatever they hold), both watch structures
// are released for an eliminated variable, and strengthening is written to
// the proof when one is requested.
#include "glucose/SimpSolver.h"
#include "kernel/SimpEngineImpl.h"

#include <cstdio>

#include "kernel/System.h"

using namespace Glucose;
using Minisat::cpuTime;
using Minisat::toInt;
using Minisat::toLit;

lbool SimpSolver::solve_nocancel_(bool do_simp, bool turn_off_simp) {
    lbool result = solve_nocancel_noextend_(do_simp, turn_off_simp);
    if (result == l_True) extendModel();
    return result;
}

//=================================================================================================
// Where the shared algorithms need this engine's own behaviour.

// An eliminated variable is never watched again; free the empty lists of
// both watch structures.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::dropWatchLists(Var v) {
    for (WatchLists* wl : {&watches, &watchesBin})
        for (Lit p : {mkLit(v), ~mkLit(v)})
            if ((*wl)[p].size() == 0) (*wl)[p].clear(true);
}

// Removed clauses stay in `clauses` until dropped here.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::tidyClauseLists() {
    occurs.cleanAll();
    auto removed = [&](CRef cr) { return ca[cr].mark() != 0; };
    Minisat::erase_if(clauses, removed);
    // Subsumption also removes clauses made only of selectors.
    Minisat::erase_if(blocking_clauses, removed);
}

// The proof learns the shorter clause, then forgets the old one; a
// two-literal clause is forgotten by the base removal instead.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::certifyStrengthened(const Clause& c, Lit l) {
    if (!certifiedUNSAT || certifiedOutput == NULL) return;
    vec<Lit> lits;
    for (int i = 0; i < c.size(); i++)
        if (c[i] != l) lits.push(c[i]);
    writeCertificateClause(lits, false);
    if (c.size() > 2) {
        lits.clear();
        for (int i = 0; i < c.size(); i++) lits.push(c[i]);
        writeCertificateClause(lits, true);
    }
}

// Learnt clauses over surviving variables are worth keeping.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::purgeElimLearnts(int eliminated_before) {
    if (eliminated_vars > eliminated_before) removeElimLearnts();
}

// The footer line is the CDCL engine's; this engine's output has none here.
template <>
void Minisat::SimpEngine<Solver, SimpSolver>::refutedByPreprocessing() {}

void SimpSolver::cleanUpClauses() { tidyClauseLists(); }

// The shared algorithms, instantiated for this engine.
template class Minisat::SimpEngine<Solver, SimpSolver>;
