// Deletion-based extraction. Each step takes one
// undecided group t out of the working set (critical groups plus undecided
// ones) and asks whether the rest is still unsatisfiable: if so t is
// redundant, and the final conflict of that refutation drops every other
// group it did not need; if not, t is critical and its model is rotated into
// further critical groups. A correction-set solve in front of every test
// picks t among the groups a model switched off, and decides t outright when
// it is the only one.
//
// The working set stays unsatisfiable throughout, for an unsatisfiable
// input: that is what lets an interrupted run return the critical and
// undecided groups as an unsatisfiable (non-minimal) answer. A satisfiable
// input breaks that premise; it is reported as SatInstance where a model
// shows it for free (a correction set switching off nothing, a test model
// that also satisfies t, a refutation that turns out satisfiable), or by one
// closing solve when no solve of the run was unsatisfiable, instead of
// tripping an assertion or returning every group as a "MUS".
#include <cassert>
#include <iostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// Removes the first occurrence of l, keeping the order of the rest; false
// when l is not there.
bool eraseLit(std::vector<Lit>& v, Lit l) {
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == l) {
      v.erase(v.begin() + (long)i);
      return true;
    }
  return false;
}

}  // namespace

bool MUSSolver::musDelete(std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcses,
                           int64_t propBudget) {
  (void)all;
  if (require_global_mcses) throw std::runtime_error("amc cannot find global MCSes");

  if (propBudget < 0)
    solver->setPropagationBudget(-1);
  else
    solver->setPropagationBudget((int64_t)solver->getStats().propagations + propBudget);

  if (opts.shuffle_conflict) {
    // Once per extraction: the order decides which MUS is found, and a fresh
    // order per test would only cost.
    std::random_device rd;
    std::mt19937 gen(rd());
    for (size_t i = conflict.size(); i > 1; i--) {
      std::uniform_int_distribution<size_t> pick(0, i - 1);
      std::swap(conflict[i - 1], conflict[pick(gen)]);
    }
  }

  bool result = true;
  delete_refuted = false;
  std::vector<Lit> cs;
  while (!conflict.empty()) {
    const IterationStart start = iterationStart();

    result = musDeleteIteration(conflict, cs);

    assert(int(conflict.size()) == maybeSize());
    assert(int(solver->assumptions().size()) == critsSize());

    recordIteration(start, stats.delete_iteration_stats);
  }

  // Every group was decided by a satisfiable solve or by rotation, so no
  // solve has shown the critical groups unsatisfiable: an input that is
  // satisfiable would end here with all its groups "critical". One solve
  // settles it; the critical groups are unit clauses by now, so it is cheap.
  if (result && !delete_refuted) {
    const lbool val = satsolve(*solver, TEST_SOLVE);
    if (val == l_True) throw SatInstance();
    if (val == l_Undef) result = false;
  }
  // Once, here: only now is the set known to be a MUS.
  if (result) reportMUS(solver->assumptions(), true);

  for (Lit a : solver->assumptions()) {
    const Lit l = ~a;
    assert(the_wcnf.isBvar(in2ex(l)));
    conflict.push_back(in2ex(l));
  }
  return result;
}

bool MUSSolver::musDeleteIteration(std::vector<Lit>& conflict, std::vector<Lit>& cs) {
  std::vector<Lit>& as = solver->assumptions();
  cs.clear();

  Lit t;
  if (opts.use_cs) {
    // Only the critical groups are switched on: the model switches off some
    // undecided groups, and removing just those leaves the rest satisfiable.
    lbool val = satsolve(*solver, CS_SOLVE);
    if (val == l_Undef) return giveUpUndecided(conflict);
    if (val == l_False) {
      delete_refuted = true;
      dropUndecided(conflict);
      return true;
    }
    const Model& m = solver->model();
    for (Lit b : conflict)
      if (m.value(b) == l_True) cs.push_back(b);
    // Nothing switched off: critical and undecided groups are satisfiable
    // together.
    if (cs.empty()) throw SatInstance();
    assert(!cs.empty());
    t = cs.back();
    if (opts.print_activity_line)
      reportActivity("cs") << " val = " << valueChar(val) << " CS size = " << cs.size() << "\n";
    eraseLit(conflict, t);
    if (cs.size() == 1) stats.csadded++;
  } else {
    t = conflict.back();
    conflict.pop_back();
  }

  const int ncrits = (int)as.size();
  for (Lit b : conflict) as.push_back(~b);

  // A correction set of one group needs no test: its model already shows
  // the working set without t satisfiable.
  const lbool val = cs.size() == 1 ? l_True : satsolve(*solver, TEST_SOLVE);
  if (opts.print_activity_line)
    reportActivity("test") << " test = " << litName(t) << " val = " << valueChar(val) << "\n";
  solver->shrinkAssumptions((int)as.size() - ncrits);

  if (val == l_Undef) {
    // Not reported here: musDelete reports only a finished MUS.
    conflict.insert(conflict.begin(), t);
    undecidedToCrits(conflict);
    return false;
  }

  if (val == l_True) {
    // The model switches on every undecided group but t; if it satisfies t
    // as well, the working set is satisfiable.
    if (modelSatisfiesGroup(mcs_witness, t)) throw SatInstance();
    stats.test_clauses_add++;
    keepWitness(t, mcs_witness);
    moveToCrits(~t);
    reportSingletonCS(t, solver->model(), false);
    if (opts.mr) modelRotate(*solver, conflict, t);
    if (opts.amc) return addMoreCrits(conflict);
    return true;
  }

  delete_refuted = true;
  markRedundant(t);
  refineConflict(*solver, conflict, stats.refine_clauses);
  if (cs.size() == 2) {
    // The refuted set still contains c, and the correction-set model
    // satisfies every group but t and c: c alone now corrects the working
    // set, so it is critical.
    const Lit c = cs[0];
    keepWitness(c, mcs_witness);
    moveToCrits(~c);
    reportSingletonCS(c, mcs_witness, false);
    const bool found = eraseLit(conflict, c);
    assert(found);
    (void)found;
    stats.csadded++;
    if (opts.print_activity_line) reportActivity("cs") << " from size 2 CS\n";
  }
  return true;
}

}  // namespace zelkor
