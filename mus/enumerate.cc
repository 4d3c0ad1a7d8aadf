// Enumeration of all MUSes: the entry point that prepares the engine and
// the hitting-set solver and hands over to one of the two algorithms. Both
// are an implicit dualisation between MUSes and correction sets: the
// hitting-set solver is a second engine over the main engine's numbering in
// which a selector variable true means "the group is in the set"; every
// correction set learnt becomes a clause that each later proposal must hit,
// every MUS found a clause that excludes it and its supersets.
#include <cassert>
#include <cstdio>

#include "backend/backends.h"
#include "mus/mus_solver.h"

using Minisat::sign;
using Minisat::toInt;
using Minisat::var;

namespace zelkor {

namespace {

// Translates external candidates to internal ones and drops the groups whose
// selector the hard clauses alone set false (the group is satisfied by them,
// so it belongs to no MUS and no minimal correction set). Unlike the
// filtering of single-MUS extraction, a group that the hard clauses falsify
// (selector true at level 0) does not replace the candidate list: it is a
// MUS by itself, but other MUSes may avoid it and must still be found, so
// it stays a candidate like any other.
void toEnumerationCandidates(MUSSolver& m, std::vector<Lit>& candidates) {
  size_t j = 0;
  for (size_t i = 0; i < candidates.size(); i++) {
    const Lit b = m.ex2in(candidates[i]);
    assert(b != lit_Undef && !sign(b));
    // Only a level-0 value says anything about the hard clauses; above it
    // the engine may still hold the trail of an earlier model.
    const bool satisfied = m.solver->value(b) == l_False && m.solver->levelOf(var(b)) == 0;
    if (!satisfied) candidates[j++] = b;
  }
  candidates.resize(j);
}

}  // namespace

bool MUSSolver::findAllMus() {
  std::vector<Lit> candidates = allCandidates();
  return allmus(candidates);
}

bool MUSSolver::allmus(std::vector<Lit>& candidates) {
  if (!prepareEnumeration(candidates)) return false;
  switch (opts.allmus_algorithm) {
    case ALL_ALG_GUIDED:
      return allMusGuided(candidates);
    case ALL_ALG_UNGUIDED:
      return allMusUnguided(candidates);
  }
  return false;
}

std::unique_ptr<BaseSolver> MUSSolver::newHittingSetSolver() const {
  // The base engine even under a simplifying back end unless asked: the
  // hitting-set clauses are over frozen selectors only, so elimination never
  // helps, and every level-0 solve would re-run subsumption over every
  // clause touching the new ones, a cost that grows with the number of
  // MUSes found.
  if (opts.hs_elim) return solver->cloneBlank();
  // The LBD engine is a poor hitting-set solver: thousands of solves over
  // clauses of selectors only, each a few conflicts, where its learnt
  // clauses pile up between the reductions of its conflict schedule.
  if (opts.hs_classic) {
    std::unique_ptr<BaseSolver> hs = makeMinisatSolver(solver->settings());
    hs->setSearchHooks(hook.get());
    return hs;
  }
  return solver->cloneBlankPlain();
}

bool MUSSolver::prepareEnumeration(std::vector<Lit>& candidates) {
  all_muses = true;
  hssolver = newHittingSetSolver();

  if (!ensureSoftCls(candidates)) return false;
  toEnumerationCandidates(*this, candidates);

  // Nothing has been made critical yet: only moveToCrits fills the
  // engine's assumption list, and no partition exists before this one.
  assert(solver->assumptions().empty());
  resetPartition();
  assumed.assign((size_t)solver->nUsedVars(), 0);
  for (Lit a : assumptions) assumed[var(a)] = 1;
  for (Lit b : candidates) addUndecided(b);

  solver->setBvars(numbering.firstbvar);
  addHittingSetVars(candidates);
  return true;
}

void MUSSolver::addHittingSetVars(const std::vector<Lit>& candidates) {
  for (Lit b : candidates) {
    while (var(b) >= hssolver->nUsedVars()) hssolver->newVar();
    hssolver->setVarPolarity(var(b), l_True);
    hssolver->setFrozen(var(b), true);
  }
}

}  // namespace zelkor
