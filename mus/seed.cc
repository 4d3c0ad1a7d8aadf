// One MUS of an unsatisfiable seed of guided enumeration. The work happens on
// a fork of the main engine, so that the main engine stays as it is for the
// next seeds, and every decision about a group of the seed goes onto the
// hitting-set trail at level 1: propagation through the correction-set
// clauses learnt so far then proves groups critical without a SAT call, and
// each MCS found here, learnt at once by the enumeration's sink, decides one
// more group as soon as its other members are removed.
//
// Two kinds of step alternate. A core test assumes every undecided group and
// removes those outside the final conflict; an MCS search leaves them free,
// finds an MCS among them and removes it, the hitting-set clause of the MCS
// then forcing its last member critical. A core test follows an MCS of more
// than one group (the removals may have made much of the rest unnecessary);
// one-group MCSes are cheap, so MCS searches run on while they come.
#include <algorithm>
#include <cassert>
#include <iostream>
#include <memory>
#include <vector>

#include "mus/mus_solver.h"

using Minisat::sign;
using Minisat::toInt;
using Minisat::var;

namespace zelkor {

bool MUSSolver::seedCoreTest(BaseSolver& fork, const std::vector<Lit>& cand_maybes, bool first, std::vector<Lit>& cs) {
  mcs_witness.clear();
  std::vector<Lit>& fa = fork.assumptions();
  fa = solver->assumptions();
  for (Lit b : cand_maybes) fa.push_back(~b);
  // The engine branches first on what it found most useful; before the
  // fork has solved anything that is what the main engine learnt.
  BaseSolver& ranker = first ? *solver : fork;
  std::stable_sort(fa.begin(), fa.end(),
                   [&](Lit a, Lit b) { return ranker.varActivity(var(a)) > ranker.varActivity(var(b)); });
  const lbool val = satsolve(fork, TEST_SOLVE);
  assert(val != l_True);
  fork.assumptions().clear();
  if (val == l_Undef) return false;
  const Minisat::LSet& core = fork.core();
  cs.clear();
  for (Lit b : cand_maybes)
    if (!core.has(b)) cs.push_back(b);
  if (opts.print_activity_line) {
    const Statistics st = fork.getStats();
    reportActivity("test") << " val = " << valueChar(val) << " may remove " << cs.size() << ", "
                            << st.conflicts << " conflicts, " << st.decisions << " decisions" << std::endl;
  }
  return true;
}

void MUSSolver::decideOnHSTrail(const std::vector<Lit>& cs, bool mcs_found, std::vector<Lit>& cand_crits) {
  // Removing all of an MCS but one leaves its last member critical. The
  // sink has normally learnt the MCS, whose clause then forces that member
  // true; the set it learnt can also be wider (extended by groups outside
  // the enumeration) or not learnt at all, so the member is set true here
  // when nothing forced it.
  for (size_t i = 0; i < cs.size(); i++) {
    const Lit b = cs[i];
    if (hssolver->value(b) != l_Undef) continue;
    bool last_open = mcs_found;
    for (size_t j = i + 1; last_open && j < cs.size(); j++)
      if (hssolver->value(cs[j]) == l_Undef) last_open = false;
    hssolver->enqueue(last_open ? b : ~b);
    const PropResult res = hssolver->propagate();
    assert(res == PropResult::ok);
    (void)res;
  }
  for (Lit b : cs) {
    const lbool v = hssolver->value(b);
    assert(v != l_Undef);
    if (v == l_True) {
      moveToCrits(~b);
      cand_crits.push_back(b);
    } else if (!isRedundant(b)) {
      markRedundant(b);
    }
  }
  if (opts.print_activity_line) reportActivityLn("up");
}

std::unique_ptr<BaseSolver> MUSSolver::forkForSeed(const std::vector<Lit>& all_candidates) {
  std::unique_ptr<BaseSolver> fork = solver->fork();
  for (Lit b : all_candidates)
    while (var(b) >= fork->nUsedVars()) fork->newVar();
  fork->setBvars(numbering.firstbvar);
  if (opts.print_activity_line)
    reportActivity("fork") << " #assumptions " << solver->assumptions().size() << std::endl;
  return fork;
}

void MUSSolver::takeForced(std::vector<Lit>& cand_crits, std::vector<Lit>& cand_maybes) {
  for (Lit b : cand_maybes)
    if (hssolver->value(b) == l_True && !isCrit(~b)) {
      moveToCrits(~b);
      cand_crits.push_back(b);
    }
  cand_maybes.erase(std::remove_if(cand_maybes.begin(), cand_maybes.end(),
                                   [&](Lit l) { return hssolver->value(var(l)) != l_Undef; }),
                    cand_maybes.end());
  for (Lit l : cand_maybes) assert(isUndecided(l));
}

lbool MUSSolver::seedMCS(BaseSolver& fork, const std::vector<Lit>& cand_maybes, std::vector<Lit>& cs) {
  // Every critical group is switched on, those found by model rotation
  // included: they hold in the fork anyway (fixed at level 0), but
  // correction-set rotation reads the assumption list to know which groups
  // a flip must keep satisfied.
  fork.assumptions() = solver->assumptions();
  mcs_witness.clear();
  const lbool val = findMCS(fork, cand_maybes, cand_maybes, false, true, cs);
  if (val == l_False) {
    // The critical groups alone are unsatisfiable: nothing else is needed.
    cs = cand_maybes;
  } else if (val == l_True && opts.print_activity_line) {
    reportActivity("MCS") << " MCS size " << cs.size() << std::endl;
  }
  return val;
}

void MUSSolver::rotateFromSeed(BaseSolver& fork, const std::vector<Lit>& cs, std::vector<Lit>& cand_crits,
                               std::vector<Lit>& cand_maybes) {
  int numviol = 0;
  Lit lviol = lit_Undef;
  for (Lit b : cs)
    if (hssolver->value(b) == l_True) {
      numviol++;
      lviol = b;
    }
  if (numviol == 1) {
    takeForced(cand_crits, cand_maybes);
    modelRotate(fork, cand_maybes, lviol);
  }
}

bool MUSSolver::allMusFindMus(const std::vector<Lit>& all_candidates, std::vector<Lit>& cand_crits,
                                std::vector<Lit>& cand_maybes) {
  cand_crits.clear();
  hssolver->newDecisionLevel();
  syncWithHS(all_candidates, cand_maybes);
  for (Lit c : solver->assumptions()) cand_crits.push_back(~c);
  std::unique_ptr<BaseSolver> forked_solver = forkForSeed(all_candidates);

  std::vector<Lit> cs;
  unsigned prevcs_size = 0;
  int iteration = 0;
  while (!cand_maybes.empty()) {
    iteration++;
    for (Lit l : cand_maybes) assert(hssolver->value(l) == l_Undef);

    bool mcs_found = false;
    if (iteration == 1 || prevcs_size > 1) {
      if (!seedCoreTest(*forked_solver, cand_maybes, iteration == 1, cs)) return false;
      prevcs_size = 0;
    } else {
      const lbool val = seedMCS(*forked_solver, cand_maybes, cs);
      if (val == l_Undef) return false;
      if (val == l_True) {
        prevcs_size = (unsigned)cs.size();
        mcs_found = true;
      }
    }

    decideOnHSTrail(cs, mcs_found, cand_crits);
    if (opts.mr && !forked_solver->model().empty() && !cs.empty())
      rotateFromSeed(*forked_solver, cs, cand_crits, cand_maybes);
    takeForced(cand_crits, cand_maybes);

    // Decisions made for good at the fork's level 0 (it is there after every
    // step). Critical groups keep their clauses: the core tests need them.
    for (Lit b : all_candidates) {
      if (isCrit(~b) && forked_solver->value(b) != l_False) forked_solver->enqueue(~b);
      if (isRedundant(b)) forked_solver->setRedundantBvar(var(b));
    }
  }

  hssolver->cancelUntil(0);
  reportMUS(solver->assumptions(), true);
  return true;
}

}  // namespace zelkor
