// Guided enumeration: the hitting-set solver decides every group in first,
// so each proposal (a seed) is a largest set that contains no MUS found so
// far and hits every correction set learnt so far. A group is left out of a
// seed only when a MUS-blocking clause forces it out, so adding any one
// group back completes a known MUS: a satisfiable seed is a maximal
// satisfiable subset and its complement an MCS. An unsatisfiable seed holds
// a new MUS, which a MUS search inside the seed extracts (the backtracking
// search may find several).
//
// While a seed is shrunk, every correction set the engine reports is learnt
// by the hitting-set solver at once, through a wrapper put in front of the
// run's sink, so the shrinking of the same seed already profits from it. The
// hitting-set solver stands above level 0 then, as the search's trail; a
// clause that is unit below the current level would make it backtrack under
// the search, so it is held back (deferred) and its implied literal
// asserted at the current level instead.
#include <algorithm>
#include <cassert>
#include <cstdio>

#include "mus/mus_solver.h"

using Minisat::sign;
using Minisat::var;

namespace zelkor {

namespace {

// The level of hs at which clause ps becomes unit: the level the engine's
// addClause would backjump to. Reorders ps so that the literal it asserts
// comes first and the false literal of highest level second.
int computeClauseBtlvl(BaseSolver& hs, std::vector<Lit>& ps) {
  assert(ps.size() >= 2);
  size_t ppos = 0;
  for (size_t i = 0; i < ps.size(); i++)
    if (hs.value(ps[i]) != l_False) std::swap(ps[i], ps[ppos++]);
  if (ppos > 1) return hs.decisionLevel();

  for (size_t w = ppos; w < 2; w++) {
    size_t best = w;
    for (size_t i = w + 1; i < ps.size(); i++)
      if (hs.levelOf(var(ps[i])) > hs.levelOf(var(ps[best]))) best = i;
    std::swap(ps[w], ps[best]);
  }
  int btlvl = hs.levelOf(var(ps[1]));
  if (ppos == 0) btlvl = std::max(0, std::min(btlvl, hs.levelOf(var(ps[0])) - 1));
  return btlvl;
}

}  // namespace

void MUSSolver::learnCorrectionSet(const std::vector<Lit>& mcs, bool minimal, std::vector<Lit>& ps) {
  // Large unminimised sets would bloat the hitting-set solver and the
  // backtracking search finds the minimal ones anyway.
  if (opts.allmus_use_bt && !minimal && mcs.size() > 100) return;
  ps.clear();
  for (Lit l : mcs) ps.push_back(ex2in(l));
  if (ps.size() == 1) {
    assert(hssolver->value(ps[0]) != l_False || hssolver->levelOf(var(ps[0])) == 0);
    hssolver->enqueue(ps[0]);
    enumeration.allmus_singleton_mcses.push_back(ps[0]);
  } else {
    for (Lit l : ps) {
      assert(!sign(l));
      assert(hssolver->value(l) != l_True);
      (void)l;
    }
    const int btlvl = computeClauseBtlvl(*hssolver, ps);
    if (btlvl < hssolver->decisionLevel()) {
      assert(hssolver->value(ps[0]) != l_False && hssolver->value(ps[1]) == l_False);
      enumeration.allmus_deferred_clauses.push_back({btlvl, ps});
      hssolver->enqueue(ps[0]);
    } else {
      hssolver->addClause(ps);
    }
  }
  if (mcs.size() == 1) {
    stats.num_singleton_mcses++;
    // In every MUS: switched on in the main engine for the rest of the run.
    solver->addClause(std::vector<Lit>{ex2in(~mcs[0])});
  }
  stats.num_mcses++;
}

lbool MUSSolver::proposeSeed(const std::vector<Lit>& candidates, std::vector<Lit>& seed) {
  const lbool val = satsolve(*hssolver, HS_SOLVE);
  hssolver->cancelUntil(0);
  if (val != l_True) return val;

  hsProposal(candidates, seed);
  resetPartition();
  for (Lit b : candidates) addUndecided(b);
  return val;
}

lbool MUSSolver::testSeed(const std::vector<Lit>& candidates, const std::vector<Lit>& seed, std::vector<Lit>& cs) {
  assert(solver->assumptions().empty());
  for (Lit b : seed) solver->assumptions().push_back(~b);
  cs.clear();
  const lbool val = findCS(*solver, candidates, cs);
  solver->assumptions().clear();
  if (val == l_True) reportCS(cs, solver->model(), true);
  return val;
}

bool MUSSolver::shrinkSeed(const std::vector<Lit>& candidates, std::vector<Lit>& cand_crits,
                           std::vector<Lit>& cand_maybes) {
  if (opts.print_activity_line) reportActivity("cs") << "\n";
  bool minimized;
  if (opts.allmus_use_bt) {
    assert(cand_crits.size() == 0);
    minimized = someMus_(candidates, cand_maybes, *solver);
    cand_maybes.clear();
  } else {
    minimized = allMusFindMus(candidates, cand_crits, cand_maybes);
    // A finished MUS is empty only when the hard clauses alone are
    // unsatisfiable: the empty MUS, whose blocking clause ends the
    // enumeration at the next solve. A stopped search leaves no MUS.
    assert(!minimized || solver->assumptions().size() > 0 || (critsSize() == 0 && maybeSize() == 0));
  }
  if (!minimized) return false;

  // Clauses deferred to level 0 are sound to add now; no search goes back
  // there by itself.
  addDeferredAtLevel0();
  assert(enumeration.allmus_deferred_clauses.empty());
  assert(cand_maybes.empty());
  return true;
}

bool MUSSolver::allMusGuided(std::vector<Lit>& candidates) {
  std::vector<Lit> ps;
  std::vector<Lit>& singletons = enumeration.allmus_singleton_mcses;
  std::vector<Lit> cand_crits, cand_maybes, dummy_mcs;

  for (Lit b : candidates) hssolver->setVarPolarity(var(b), l_False);

  SinkRestorer restore{*this, sinks.report_cs};
  const CsCallback& prevcb = restore.prev;
  registerCsCallback([this, &prevcb, &ps](const std::vector<Lit>& mcs, const Model& model, bool minimal) {
    if (prevcb) prevcb(mcs, model, minimal);
    learnCorrectionSet(mcs, minimal, ps);
  });

  for (;;) {
    assert(hssolver->decisionLevel() == 0);
    for (Lit l : singletons) hssolver->addClause(std::vector<Lit>{l});
    singletons.clear();

    hook.progress();

    const lbool proposed = proposeSeed(candidates, cand_maybes);
    if (proposed == l_Undef) {
      if (console) printf("HS interrupted\n");
      return false;
    }
    if (proposed == l_False) {
      if (console) printf("HS is unsat\n%llu MUSes found\n", (unsigned long long)stats.num_muses);
      return true;
    }

    const lbool seed = testSeed(candidates, cand_maybes, dummy_mcs);
    if (seed == l_Undef) return false;
    if (seed == l_True) continue;

    if (!shrinkSeed(candidates, cand_crits, cand_maybes)) return false;
    if (opts.allmus_use_bt) continue;
    stats.num_muses++;
    blockMUS(solver->assumptions());
    solver->assumptions().clear();
  }
}

}  // namespace zelkor
