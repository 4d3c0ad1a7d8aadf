// Partial MUS enumeration: a depth-first search over minimal correction
// sets. At a node the critical groups are switched on and the undecided ones
// free; an MCS among the undecided groups means every MUS of the node holds
// one of its groups, so the search branches over the MCS, each branch making
// one member critical and removing the others. Since the MCS is minimal the
// rest stays unsatisfiable, so every branch holds a MUS; when no MCS is
// left the critical groups are one. MUSes holding two members of an MCS
// branched on are never reached, which is what keeps the search partial.
//
// The decision levels of the search are those of the hitting-set solver:
// each open choice point is one level there, removals are set false at
// their level, and backtracking is cancelUntil. The engine partition is
// restored from two trails. Every SAT call goes to a clone of the main
// engine that is thrown away at every backtrack, so that nothing learnt in
// an abandoned branch (units, MCS blocking clauses) outlives it.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "zelkor/zelkor.h"

using Minisat::mkLit;
using Minisat::sign;
using Minisat::toInt;
using Minisat::var;

namespace zelkor {

namespace {

// "v(sz=N)[l1,l2,...]", internal literals.
std::string litList(const std::vector<Lit>& ls) {
  std::string s = "v(sz=" + std::to_string(ls.size()) + ")[";
  for (size_t i = 0; i < ls.size(); i++) {
    if (i > 0) s += ",";
    s += litName(ls[i]);
  }
  return s + "]";
}

}  // namespace

bool MUSSolver::find_some_mus() {
  std::vector<Lit> candidates;
  for (Var s : theWcnf.bvars()) candidates.push_back(mkLit(s));
  return somemus(candidates);
}

bool MUSSolver::somemus(std::vector<Lit>& candidates) {
  assert(solver->assumptions().size() == 0);
  all_muses = true;
  hssolver = newHittingSetSolver();

  if (!ensureSoftCls(candidates)) return false;
  preProcessConflict(candidates);

  resetPartition();
  // Model rotation consults the fixed assumptions; there are none here.
  assumed.assign((size_t)solver->nUsedVars(), 0);
  assumed_size = 0;
  for (Lit b : candidates) addUndecided(b);

  solver->assumptions().clear();
  solver->setBvars(firstbvar);
  addHittingSetVars(candidates);

  for (Lit b : candidates) solver->assumptions().push_back(~b);
  const lbool val = satsolve(*solver, TEST_SOLVE);
  solver->assumptions().clear();
  if (val == l_True) throw SatInstance();
  if (val == l_Undef) return false;

  // A one-group MCS is in every MUS. Remembered, it is critical from the
  // start in every later branch, which then neither searches for it nor
  // reports it again.
  allmus_singleton_mcses.clear();
  SinkRestorer restore{*this, report_cs};
  const cs_callback& prevcb = restore.prev;
  register_cs_callback([this, &prevcb](const std::vector<Lit>& cs, const model_t& model, bool minimal) {
    if (prevcb) prevcb(cs, model, minimal);
    if (!minimal || cs.size() != 1) return;
    allmus_singleton_mcses.push_back(ex2in(cs[0]));
    num_singleton_mcses++;
    num_mcses++;
  });
  const std::vector<Lit> all_candidates(candidates);
  const bool rv = somemus_(all_candidates, candidates, *solver);
  allmus_singleton_mcses.clear();
  return rv;
}

bool MUSSolver::somemus_(const std::vector<Lit>& all_candidates, std::vector<Lit>& candidates,
                         const BaseSolver& fork_from) {
  const bool verbose = control->verbosity > 1;

  std::vector<std::vector<Lit>> cp;     // open choice points; last = current choice
  std::vector<std::vector<Lit>> cands;  // candidates before each choice point
  std::vector<Lit> crit_trail, red_trail;
  std::vector<uint64_t> crit_trail_lim, red_trail_lim;
  std::vector<int> assumptions_trail_lim;
  std::vector<std::vector<Lit>> muses;
  bool rv = false;
  std::unique_ptr<BaseSolver> forked_solver;
  std::vector<Lit> cs;
  lbool val = l_True;

  auto freshFork = [&]() {
    forked_solver = fork_from.clone();
    forked_solver->assumptions() = solver->assumptions();
    for (Lit a : solver->assumptions()) forked_solver->addClause({a});
    if (print_activity_line)
      report_activity("fork") << " #assumptions " << solver->assumptions().size() << std::endl;
  };

  // Switches a critical literal on in the fork for good: assumed, and fixed
  // at level 0 (a unit clause when it is false already, which then makes
  // the fork unsatisfiable as it should).
  auto fixInFork = [&](Lit c) {
    if (forked_solver->value(c) == l_False)
      forked_solver->addClause({c});
    else
      forked_solver->enqueue(c);
  };

  // A group removed at the current level: not for the fork to branch on, and
  // false on the hitting-set trail.
  auto removeAtLevel = [&](Lit b, bool trailed) {
    markRedundant(b);
    forked_solver->setFrozen(var(b), false);
    forked_solver->setDecisionVar(var(b), false);
    if (trailed) red_trail.push_back(b);
    assert(hssolver->value(b) != l_True);
    if (hssolver->value(b) == l_Undef) hssolver->enqueue(~b);
  };

  // A group proved critical at the current level by the hitting-set trail.
  auto critAtLevel = [&](Lit b) {
    moveToCrits(~b);
    forked_solver->assumptions().push_back(~b);
    forked_solver->addClause({~b});
    crit_trail.push_back(~b);
  };

  // ---- set-up: base level 1 ----
  assert(hssolver->decisionLevel() == 0);
  hssolver->newDecisionLevel();
  syncWithHS(all_candidates, candidates);
  assert(unsigned(crits_size) == solver->assumptions().size());
  freshFork();

  if (forked_solver->core().size() > 0) {
    // The clone carries the final conflict of the test that proved the
    // candidates unsatisfiable: what lies outside it goes for the whole search.
    const int nr = refineConflict(*forked_solver, candidates, refine_clauses,
                                  [&](Lit b) { removeAtLevel(b, false); });
    if (print_activity_line) report_activity("refine") << " removed " << nr << "\n";
    const prop_result res = hssolver->propagate();
    assert(res == prop_result::ok);
    (void)res;
    int added = 0;
    for (Lit b : hssolver->forced()) {
      if (sign(b) || isCrit(~b)) continue;
      added++;
      moveToCrits(~b);
      forked_solver->assumptions().push_back(~b);
      fixInFork(~b);
    }
    keepUndecided(candidates);
    if (print_activity_line) report_activity("up") << " after initial refine, added " << added << std::endl;
  }

  auto finish = [&]() {
    solver->assumptions().clear();
    hssolver->cancelUntil(0);
    for (const std::vector<Lit>& m : muses) blockMUS(m);
    if (verbose) std::cout << "partial MUS generation finished\n";
    forked_solver.reset();
    return rv;
  };

  for (;;) {
    assert(forked_solver->assumptions().size() == solver->assumptions().size());
    assert(std::equal(begin(solver->assumptions()), end(solver->assumptions()),
                      begin(forked_solver->assumptions())));

    val = findMCS(*forked_solver, candidates, candidates, false, true, cs);
    if (val == l_Undef) {
      rv = false;
      return finish();
    }

    if (val == l_False) {
      // The critical groups alone are unsatisfiable, and each of them was
      // critical when it was chosen: a MUS.
      if (verbose)
        std::cout << "reporting MUS at dlvl " << cp.size() << "\n\tsize " << solver->assumptions().size() << "\n";
      num_muses++;
      reportMUS(solver->assumptions(), true);
      muses.push_back(solver->assumptions());
      if (verbose) {
        const Statistics st = forked_solver->getStats();
        std::cout << st.conflicts << " conflicts " << st.decisions << " decisions " << st.propagations
                  << " propagations\n";
      }
      if (cp.empty()) {
        rv = true;
        return finish();
      }
      if (verbose)
        std::cout << "Backtracking to level " << cp.size() - 1 << ", " << cp.back().size() - 1
                  << " choices remaining from " << litList(cp.back()) << ", " << allmus_deferred_clauses.size()
                  << " deferred clauses\n";

      // ---- backtrack ----
      hssolver->cancelUntil((int)cp.size());
      while (crit_trail.size() > crit_trail_lim.back()) {
        undoCrit(crit_trail.back());
        crit_trail.pop_back();
      }
      crit_trail_lim.pop_back();
      while (red_trail.size() > red_trail_lim.back()) {
        undoRedundant(red_trail.back());
        red_trail.pop_back();
      }
      red_trail_lim.pop_back();
      const int alim = assumptions_trail_lim.back();
      assumptions_trail_lim.pop_back();
      forked_solver->shrinkAssumptions((int)forked_solver->assumptions().size() - alim);
      solver->shrinkAssumptions((int)solver->assumptions().size() - alim);
      assert((unsigned)crits_size == solver->assumptions().size());
      candidates = std::move(cands.back());
      cands.pop_back();

      // Hitting-set clauses learnt deeper down that are unit at this level.
      const int lvl = hssolver->decisionLevel();
      for (const deferred_clause& dcl : allmus_deferred_clauses) {
        if (dcl.lvl == lvl) {
          hssolver->addClause(dcl.cl);
        } else {
          assert(hssolver->value(dcl.cl[0]) != l_False && hssolver->value(dcl.cl[1]) == l_False);
          hssolver->enqueue(dcl.cl[0]);
        }
        if (!isCrit(~dcl.cl[0])) critAtLevel(dcl.cl[0]);
      }
      allmus_deferred_clauses.erase(
          std::remove_if(allmus_deferred_clauses.begin(), allmus_deferred_clauses.end(),
                         [lvl](const deferred_clause& d) { return d.lvl == lvl; }),
          allmus_deferred_clauses.end());

      freshFork();
      mcs_witness.clear();

      cs = std::move(cp.back());
      cp.pop_back();
      const Lit prevcrit = cs.back();
      removeAtLevel(prevcrit, true);
      cs.pop_back();

      for (Lit l : allmus_singleton_mcses) {
        if (hssolver->value(l) != l_True) {
          assert(hssolver->value(l) != l_False);
          hssolver->enqueue(l);
        }
        if (!isCrit(~l)) critAtLevel(l);
      }

      if (verbose)
        std::cout << "after backtracking ncrits " << crits_size << " maybe " << maybe_size << " redundant "
                  << redundant_size << "\nusing cs " << litList(cs) << "\n";
      val = l_True;
    }

    // ---- branching on cs ----
    // After a backtrack the remaining alternatives are still undecided: a
    // hitting-set clause learnt below this choice point cannot force one of
    // them, since they were all false or the current choice there.
    const size_t cs_size = cs.size();
    if (cs_size > 1) {
      if (verbose)
        std::cout << "branching on an mcs of size " << cs.size() << " at dlvl " << cp.size() + 1 << " ncrits "
                  << crits_size << " maybe " << maybe_size << " redundant " << redundant_size << "\n\t"
                  << litList(cs) << "\n";
      hssolver->newDecisionLevel();
      cp.push_back(cs);
      cands.push_back(candidates);
      crit_trail_lim.push_back(crit_trail.size());
      red_trail_lim.push_back(red_trail.size());
      assumptions_trail_lim.push_back((int)solver->assumptions().size());
      assert(unsigned(hssolver->decisionLevel()) == cp.size() + 1);
    }
    assert(forked_solver->decisionLevel() == 0);

    assert(!cs.empty());
    const Lit newcrit = cs.back();
    for (size_t i = 0; i + 1 < cs.size(); i++) removeAtLevel(cs[i], true);
    const Lit nc = ~newcrit;
    moveToCrits(nc);
    forked_solver->assumptions().push_back(nc);
    if (forked_solver->value(nc) == l_False) {
      if (verbose) std::cout << "cs: " << litName(nc) << " is false already in forked_solver\n";
      forked_solver->addClause({nc});
    } else {
      forked_solver->enqueue(nc);
    }
    crit_trail.push_back(nc);
    keepUndecided(candidates);
    if (print_activity_line) report_activity("MCS") << " MCS size " << cs_size << std::endl;

    if (mr && !forked_solver->model().empty()) {
      modelRotate(*forked_solver, candidates, newcrit);
      std::vector<Lit>& fa = forked_solver->assumptions();
      const std::vector<Lit>& ma = solver->assumptions();
      for (size_t i = fa.size(); i < ma.size(); i++) {
        const Lit a = ma[i];
        if (forked_solver->value(a) == l_False) {
          if (verbose) std::cout << "mr: " << litName(a) << " is false already in forked_solver\n";
        } else {
          forked_solver->enqueue(a);
        }
        crit_trail.push_back(a);
      }
      fa = ma;
    }

    if (cs_size <= 1) continue;

    // ---- test: the undecided groups with the critical ones ----
    for (Lit b : candidates) forked_solver->assumptions().push_back(~b);
    val = satsolve(*forked_solver, TEST_SOLVE);
    assert(val != l_True);
    forked_solver->shrinkAssumptions((int)forked_solver->assumptions().size() - crits_size);
    if (val == l_Undef) {
      rv = false;
      return finish();
    }
    const int nr = refineConflict(*forked_solver, candidates, refine_clauses,
                                  [&](Lit b) { removeAtLevel(b, true); });
    if (print_activity_line) report_activity("test") << " removed " << nr << "\n";

    const size_t thead = hssolver->forced().size();
    const prop_result res = hssolver->propagate();
    assert(res == prop_result::ok);
    (void)res;
    const std::vector<Lit> trail = hssolver->forced();
    for (size_t i = thead; i < trail.size(); i++) {
      const Lit l = trail[i];
      assert(!sign(l));
      if (isCrit(~l)) continue;
      moveToCrits(~l);
      forked_solver->assumptions().push_back(~l);
      fixInFork(~l);
      crit_trail.push_back(~l);
    }
    keepUndecided(candidates);
    if (print_activity_line) report_activity("up") << " added " << trail.size() - thead << std::endl;
  }
}

}  // namespace zelkor
