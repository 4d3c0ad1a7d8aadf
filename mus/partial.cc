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

#include "mus/mus_solver.h"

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

bool MUSSolver::findSomeMus() {
  std::vector<Lit> candidates = allCandidates();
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
  for (Lit b : candidates) addUndecided(b);

  solver->assumptions().clear();
  solver->setBvars(numbering.firstbvar);
  addHittingSetVars(candidates);

  for (Lit b : candidates) solver->assumptions().push_back(~b);
  const lbool val = satsolve(*solver, TEST_SOLVE);
  solver->assumptions().clear();
  if (val == l_True) throw SatInstance();
  if (val == l_Undef) return false;

  // A one-group MCS is in every MUS. Remembered, it is critical from the
  // start in every later branch, which then neither searches for it nor
  // reports it again.
  enumeration.allmus_singleton_mcses.clear();
  SinkRestorer restore{*this, sinks.report_cs};
  const CsCallback& prevcb = restore.prev;
  registerCsCallback([this, &prevcb](const std::vector<Lit>& cs, const Model& model, bool minimal) {
    if (prevcb) prevcb(cs, model, minimal);
    if (!minimal || cs.size() != 1) return;
    enumeration.allmus_singleton_mcses.push_back(ex2in(cs[0]));
    stats.num_singleton_mcses++;
    stats.num_mcses++;
  });
  const std::vector<Lit> all_candidates(candidates);
  const bool rv = someMus_(all_candidates, candidates, *solver);
  enumeration.allmus_singleton_mcses.clear();
  return rv;
}

namespace {

// The depth-first search of someMus_: its trails and the fork, with the
// three steps of a node (backtrack after a MUS, branch on an MCS, test and
// refine the undecided groups) as members.
struct PartialSearch {
  MUSSolver& m;
  const std::vector<Lit>& all_candidates;
  std::vector<Lit>& candidates;
  const BaseSolver& fork_from;
  const bool verbose;

  std::vector<std::vector<Lit>> cp;     // open choice points; last = current choice
  std::vector<std::vector<Lit>> cands;  // candidates before each choice point
  std::vector<Lit> crit_trail, red_trail;
  std::vector<uint64_t> crit_trail_lim, red_trail_lim;
  std::vector<int> assumptions_trail_lim;
  std::vector<std::vector<Lit>> muses;
  std::unique_ptr<BaseSolver> forked_solver;
  std::vector<Lit> cs;

  PartialSearch(MUSSolver& m_, const std::vector<Lit>& all, std::vector<Lit>& cand, const BaseSolver& from)
      : m(m_), all_candidates(all), candidates(cand), fork_from(from), verbose(m_.verbosity > 1) {}

  void freshFork() {
    forked_solver = fork_from.clone();
    forked_solver->assumptions() = m.solver->assumptions();
    for (Lit a : m.solver->assumptions()) forked_solver->addClause({a});
    if (m.opts.print_activity_line)
      m.reportActivity("fork") << " #assumptions " << m.solver->assumptions().size() << std::endl;
  }

  // Switches a critical literal on in the fork for good: assumed, and fixed
  // at level 0 (a unit clause when it is false already, which then makes
  // the fork unsatisfiable as it should).
  void fixInFork(Lit c) {
    if (forked_solver->value(c) == l_False)
      forked_solver->addClause({c});
    else
      forked_solver->enqueue(c);
  }

  // A group removed at the current level: not for the fork to branch on, and
  // false on the hitting-set trail.
  void removeAtLevel(Lit b, bool trailed) {
    m.markRedundant(b);
    forked_solver->setFrozen(var(b), false);
    forked_solver->setDecisionVar(var(b), false);
    if (trailed) red_trail.push_back(b);
    assert(m.hssolver->value(b) != l_True);
    if (m.hssolver->value(b) == l_Undef) m.hssolver->enqueue(~b);
  }

  // A group proved critical at the current level by the hitting-set trail.
  void critAtLevel(Lit b) {
    m.moveToCrits(~b);
    forked_solver->assumptions().push_back(~b);
    forked_solver->addClause({~b});
    crit_trail.push_back(~b);
  }

  // Base level 1: the hitting-set solver's decisions so far, and what lies
  // outside the final conflict of the test that proved the candidates
  // unsatisfiable, go for the whole search.
  void setUp() {
    assert(m.hssolver->decisionLevel() == 0);
    m.hssolver->newDecisionLevel();
    m.syncWithHS(all_candidates, candidates);
    assert(unsigned(m.critsSize()) == m.solver->assumptions().size());
    freshFork();

    if (forked_solver->core().size() > 0) {
      // The clone carries that final conflict.
      const int nr =
          m.refineConflict(*forked_solver, candidates, m.stats.refine_clauses, [&](Lit b) { removeAtLevel(b, false); });
      if (m.opts.print_activity_line) m.reportActivity("refine") << " removed " << nr << "\n";
      const PropResult res = m.hssolver->propagate();
      assert(res == PropResult::ok);
      (void)res;
      int added = 0;
      for (Lit b : m.hssolver->forced()) {
        if (sign(b) || m.isCrit(~b)) continue;
        added++;
        m.moveToCrits(~b);
        forked_solver->assumptions().push_back(~b);
        fixInFork(~b);
      }
      m.keepUndecided(candidates);
      if (m.opts.print_activity_line) m.reportActivity("up") << " after initial refine, added " << added << std::endl;
    }
  }

  bool finish(bool rv) {
    m.solver->assumptions().clear();
    m.hssolver->cancelUntil(0);
    for (const std::vector<Lit>& mus : muses) m.blockMUS(mus);
    if (verbose) std::cout << "partial MUS generation finished\n";
    forked_solver.reset();
    return rv;
  }

  // The critical groups alone are unsatisfiable, and each of them was
  // critical when it was chosen: a MUS.
  void foundMUS() {
    if (verbose)
      std::cout << "reporting MUS at dlvl " << cp.size() << "\n\tsize " << m.solver->assumptions().size() << "\n";
    // Counted once every sink has it, as in the other enumerations.
    m.reportMUS(m.solver->assumptions(), true);
    m.stats.num_muses++;
    muses.push_back(m.solver->assumptions());
    if (verbose) {
      const Statistics st = forked_solver->getStats();
      std::cout << st.conflicts << " conflicts " << st.decisions << " decisions " << st.propagations
                << " propagations\n";
    }
  }

  // Back to the innermost open choice point, whose current choice becomes
  // removed; cs is left holding the remaining alternatives.
  void backtrack() {
    std::vector<DeferredClause>& deferred = m.enumeration.allmus_deferred_clauses;
    if (verbose)
      std::cout << "Backtracking to level " << cp.size() - 1 << ", " << cp.back().size() - 1
                << " choices remaining from " << litList(cp.back()) << ", " << deferred.size()
                << " deferred clauses\n";

    m.hssolver->cancelUntil((int)cp.size());
    while (crit_trail.size() > crit_trail_lim.back()) {
      m.undoCrit(crit_trail.back());
      crit_trail.pop_back();
    }
    crit_trail_lim.pop_back();
    while (red_trail.size() > red_trail_lim.back()) {
      m.undoRedundant(red_trail.back());
      red_trail.pop_back();
    }
    red_trail_lim.pop_back();
    const int alim = assumptions_trail_lim.back();
    assumptions_trail_lim.pop_back();
    forked_solver->shrinkAssumptions((int)forked_solver->assumptions().size() - alim);
    m.solver->shrinkAssumptions((int)m.solver->assumptions().size() - alim);
    assert((unsigned)m.critsSize() == m.solver->assumptions().size());
    candidates = std::move(cands.back());
    cands.pop_back();

    // Hitting-set clauses learnt deeper down that are unit at this level.
    const int lvl = m.hssolver->decisionLevel();
    for (const DeferredClause& dcl : deferred) {
      if (dcl.lvl == lvl) {
        m.hssolver->addClause(dcl.cl);
      } else {
        assert(m.hssolver->value(dcl.cl[0]) != l_False && m.hssolver->value(dcl.cl[1]) == l_False);
        m.hssolver->enqueue(dcl.cl[0]);
      }
      if (!m.isCrit(~dcl.cl[0])) critAtLevel(dcl.cl[0]);
    }
    deferred.erase(std::remove_if(deferred.begin(), deferred.end(),
                                  [lvl](const DeferredClause& d) { return d.lvl == lvl; }),
                   deferred.end());

    freshFork();
    m.mcs_witness.clear();

    cs = std::move(cp.back());
    cp.pop_back();
    const Lit prevcrit = cs.back();
    removeAtLevel(prevcrit, true);
    cs.pop_back();

    for (Lit l : m.enumeration.allmus_singleton_mcses) {
      if (m.hssolver->value(l) != l_True) {
        assert(m.hssolver->value(l) != l_False);
        m.hssolver->enqueue(l);
      }
      if (!m.isCrit(~l)) critAtLevel(l);
    }

    if (verbose)
      std::cout << "after backtracking ncrits " << m.critsSize() << " maybe " << m.maybeSize() << " redundant "
                << m.redundantSize() << "\nusing cs " << litList(cs) << "\n";
  }

  // Makes the last member of cs critical and removes the others, opening a
  // choice point when there are alternatives. After a backtrack the
  // remaining alternatives are still undecided: a hitting-set clause learnt
  // below this choice point cannot force one of them, since they were all
  // false or the current choice there.
  void branch() {
    const size_t cs_size = cs.size();
    if (cs_size > 1) {
      if (verbose)
        std::cout << "branching on an mcs of size " << cs.size() << " at dlvl " << cp.size() + 1 << " ncrits "
                  << m.critsSize() << " maybe " << m.maybeSize() << " redundant " << m.redundantSize() << "\n\t"
                  << litList(cs) << "\n";
      m.hssolver->newDecisionLevel();
      cp.push_back(cs);
      cands.push_back(candidates);
      crit_trail_lim.push_back(crit_trail.size());
      red_trail_lim.push_back(red_trail.size());
      assumptions_trail_lim.push_back((int)m.solver->assumptions().size());
      assert(unsigned(m.hssolver->decisionLevel()) == cp.size() + 1);
    }
    assert(forked_solver->decisionLevel() == 0);

    assert(!cs.empty());
    const Lit newcrit = cs.back();
    for (size_t i = 0; i + 1 < cs.size(); i++) removeAtLevel(cs[i], true);
    const Lit nc = ~newcrit;
    m.moveToCrits(nc);
    forked_solver->assumptions().push_back(nc);
    if (forked_solver->value(nc) == l_False) {
      if (verbose) std::cout << "cs: " << litName(nc) << " is false already in forked_solver\n";
      forked_solver->addClause({nc});
    } else {
      forked_solver->enqueue(nc);
    }
    crit_trail.push_back(nc);
    m.keepUndecided(candidates);
    if (m.opts.print_activity_line) m.reportActivity("MCS") << " MCS size " << cs_size << std::endl;

    if (m.opts.mr && !forked_solver->model().empty()) {
      m.modelRotate(*forked_solver, candidates, newcrit);
      std::vector<Lit>& fa = forked_solver->assumptions();
      const std::vector<Lit>& ma = m.solver->assumptions();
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
  }

  // The undecided groups with the critical ones: removes what lies outside
  // the final conflict and makes critical what the hitting-set trail then
  // forces. False when the solve was stopped.
  bool testAndRefine() {
    for (Lit b : candidates) forked_solver->assumptions().push_back(~b);
    const lbool val = m.satsolve(*forked_solver, TEST_SOLVE);
    assert(val != l_True);
    forked_solver->shrinkAssumptions((int)forked_solver->assumptions().size() - m.critsSize());
    if (val == l_Undef) return false;
    const int nr =
        m.refineConflict(*forked_solver, candidates, m.stats.refine_clauses, [&](Lit b) { removeAtLevel(b, true); });
    if (m.opts.print_activity_line) m.reportActivity("test") << " removed " << nr << "\n";

    const size_t thead = m.hssolver->forced().size();
    const PropResult res = m.hssolver->propagate();
    assert(res == PropResult::ok);
    (void)res;
    const std::vector<Lit> trail = m.hssolver->forced();
    for (size_t i = thead; i < trail.size(); i++) {
      const Lit l = trail[i];
      assert(!sign(l));
      if (m.isCrit(~l)) continue;
      m.moveToCrits(~l);
      forked_solver->assumptions().push_back(~l);
      fixInFork(~l);
      crit_trail.push_back(~l);
    }
    m.keepUndecided(candidates);
    if (m.opts.print_activity_line) m.reportActivity("up") << " added " << trail.size() - thead << std::endl;
    return true;
  }

  bool run() {
    setUp();
    for (;;) {
      assert(forked_solver->assumptions().size() == m.solver->assumptions().size());
      assert(std::equal(begin(m.solver->assumptions()), end(m.solver->assumptions()),
                        begin(forked_solver->assumptions())));

      const lbool val = m.findMCS(*forked_solver, candidates, candidates, false, true, cs);
      if (val == l_Undef) return finish(false);
      if (val == l_False) {
        foundMUS();
        if (cp.empty()) return finish(true);
        backtrack();
      }
      const bool alternatives = cs.size() > 1;
      branch();
      if (alternatives && !testAndRefine()) return finish(false);
    }
  }
};

}  // namespace

bool MUSSolver::someMus_(const std::vector<Lit>& all_candidates, std::vector<Lit>& candidates,
                         const BaseSolver& fork_from) {
  PartialSearch search(*this, all_candidates, candidates, fork_from);
  return search.run();
}

}  // namespace zelkor
