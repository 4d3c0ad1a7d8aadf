// Extraction driven by minimal correction sets. If M is an MCS of the
// working formula and c a group of M, then the working formula without the
// rest of M is still unsatisfiable (the rest is no correction set) and c is
// critical in it (M's witness satisfies everything but c). So each iteration
// decides a whole MCS at once: one group critical, the others removed. The
// witness of the MCS then feeds model rotation, and one refutation with the
// undecided groups switched on drops every group its final conflict does
// not need.
//
// Slow progress has three guards: a refutation after every fruitless
// iteration once a fixed time has passed, a heuristic reset when nothing has
// been removed for long, and a heuristic reset when rotation has recently
// found far fewer groups than on average.
//
// A satisfiable input breaks the premise that the working formula is
// unsatisfiable. A model that switches off nothing, or a refutation that
// comes out satisfiable, shows it; when neither a refutation nor the
// correction-set search ever answered unsatisfiable, one closing solve over
// the critical groups settles it before anything is reported as a MUS.
//
// The first refutation can be far harder than the whole correction-set
// search, and which of the two is is not known in advance. With
// -first-core-budget the two take turns until a refutation answers: the
// refutation gets a conflict allowance, the search as many conflicts, and
// the next refutation twice as many, so the run spends at most a small
// multiple of what the faster of the two needs. What a refutation learnt
// stays with the engine for the next turn; a search's turn that runs out
// inside an iteration drops that iteration before it decides anything, or,
// when it runs out in the refutation after an MCS, keeps the MCS's decisions
// (they stand on the MCS alone) and leaves the proof to the closing solve.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iostream>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// Group g's size for the smallest-group heuristic: its number of clauses,
// and for two single-clause groups the length of the clause.
bool smallerGroup(const Wcnf& w, Lit a, Lit b) {
  const ClauseList& ca = w.getGroupClauses(a);
  const ClauseList& cb = w.getGroupClauses(b);
  if (ca.size() == 1 && cb.size() == 1) return w.getClause(ca[0]).size() < w.getClause(cb[0]).size();
  return ca.size() < cb.size();
}

// The first turn's allowance without -first-core-conflicts: at least
// FIRST_CORE_MIN_ALLOWANCE conflicts, one per FIRST_CORE_GROUPS_PER_CONFLICT
// groups on formulas with more than 10^5 groups.
constexpr uint64_t FIRST_CORE_MIN_ALLOWANCE = 1000;
constexpr uint64_t FIRST_CORE_GROUPS_PER_CONFLICT = 100;

// Puts a conflict budget back when it goes out of scope, exceptions
// included.
struct ConflictBudgetRestorer {
  BaseSolver& s;
  int64_t budget;
  ~ConflictBudgetRestorer() { s.setConflictBudget(budget); }
};

}  // namespace

// A small core in a large formula is refuted within a few hundred
// conflicts; a formula whose refutation needs far more either has a large
// core, where the first core gains little, or is hard as a whole, where the
// search's turns may well finish first. The doubling makes up for an
// allowance that was too small, at the price of at most a few turns.
uint64_t MUSSolver::firstCoreAllowance(size_t groups) const {
  if (opts.first_core_conflicts > 0) return opts.first_core_conflicts;
  return std::max<uint64_t>(FIRST_CORE_MIN_ALLOWANCE, (uint64_t)groups / FIRST_CORE_GROUPS_PER_CONFLICT);
}

int64_t MUSSolver::turnBudget(uint64_t start) const {
  const int64_t own = (int64_t)(start + turns.allowance);
  return turns.run_budget < 0 ? own : std::min(own, turns.run_budget);
}

bool MUSSolver::firstCoreTurn(std::vector<Lit>& conflict) {
  stats.first_core_turns++;
  stats.first_core_allowance = turns.allowance;
  bool refuted;
  {
    ConflictBudgetRestorer restore{*solver, turns.run_budget};
    solver->setConflictBudget(turnBudget(solver->getStats().conflicts));
    refuted = refuteAndRefine(*solver, conflict);
  }
  if (refuted || !solver->withinBudget()) {
    turns = FirstCoreTurns();
    if (!refuted) return giveUpUndecided(conflict);
    mishmash_refuted = true;
    return true;
  }
  stats.first_core_outs++;
  if (opts.print_activity_line)
    reportActivity("first core") << " budget of " << turns.allowance << " conflicts ran out\n";
  turns.search_out = false;
  turns.turn_start = solver->getStats().conflicts;
  return true;
}

bool MUSSolver::turnAllowanceOut() {
  if (!turns.on) return false;
  solver->setConflictBudget(turns.run_budget);
  if (!solver->withinBudget()) return false;
  turns.search_out = true;
  stats.first_core_search_outs++;
  if (opts.print_activity_line)
    reportActivity("search turn") << " budget of " << turns.allowance << " conflicts ran out\n";
  return true;
}

bool MUSSolver::musMishmash(std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcses,
                             int64_t propBudget) {
  if (propBudget < 0)
    solver->setPropagationBudget(-1);
  else
    solver->setPropagationBudget((int64_t)solver->getStats().propagations + propBudget);

  const double begin = cpuTime();
  mishmash_begin = begin;
  mishmash_walk_flips = stats.walk_flips;
  mishmash_propagations = solver->getStats().propagations;
  double lastRemoved = begin;
  mishmash_refuted = false;
  std::vector<Lit>& as = solver->assumptions();

  bool isMus = true;
  turns = FirstCoreTurns();
  if (opts.first_core && !conflict.empty()) {
    // One refutation first: on a small core inside a large formula it
    // leaves only the core's groups undecided, where the first MCS search
    // would otherwise have to work through the whole formula. It also
    // proves the working formula unsatisfiable, so no closing solve is due.
    if (opts.first_core_budget) {
      turns.on = true;
      turns.run_budget = solver->conflictBudget();
      turns.allowance = firstCoreAllowance(conflict.size());
      isMus = firstCoreTurn(conflict);
    } else if (refuteAndRefine(*solver, conflict)) {
      mishmash_refuted = true;
    } else {
      isMus = giveUpUndecided(conflict);
    }
  }
  std::vector<Lit> cs;
  while (!conflict.empty()) {
    // Any unsatisfiable answer about the working formula ends the turns.
    if (mishmash_refuted) turns = FirstCoreTurns();
    if (turns.on && !turns.search_out && solver->getStats().conflicts - turns.turn_start >= turns.allowance) {
      turns.search_out = true;
      stats.first_core_search_outs++;
    }
    if (turns.on && turns.search_out) {
      if (turns.allowance < ((uint64_t)1 << 60)) turns.allowance *= 2;
      isMus = firstCoreTurn(conflict);
      if (conflict.empty()) break;
    }
    const IterationStart start = iterationStart();
    const int prevRedundant = redundantSize();
    turns.dropped = false;
    // A dropped iteration decided nothing and is no step of the run.
    auto record = [&] {
      if (!turns.dropped) recordIteration(start, stats.mishmash_iteration_stats);
    };

    try {
      if (turns.on) {
        ConflictBudgetRestorer restore{*solver, turns.run_budget};
        solver->setConflictBudget(turnBudget(turns.turn_start));
        isMus = musMishmashIteration(conflict, cs, all, require_global_mcses);
      } else {
        isMus = musMishmashIteration(conflict, cs, all, require_global_mcses);
      }

      const double now = cpuTime();
      if (redundantSize() > prevRedundant) {
        lastRemoved = now;
      } else if (opts.force_unsat && now - begin > opts.force_unsat_timeout && !conflict.empty()) {
        // An emptied conflict has nothing left to refute; after an
        // exhausted budget it would only report the same set again.
        if (!refuteAndRefine(*solver, conflict)) {
          isMus = giveUpUndecided(conflict);
        } else {
          mishmash_refuted = true;
          if (redundantSize() == prevRedundant && opts.stall_reset && now - lastRemoved > opts.stall_reset_timeout) {
            if (console) {
              printf("Stalled, resetting learnts and activities\n");
              fflush(stdout);
            }
            solver->resetHeuristics();
          }
        }
      }

      assert(int(conflict.size()) == maybeSize());
      assert(solver->assumptions().size() == critsSize() + assumptions.size());
    } catch (...) {
      record();
      throw;
    }
    record();
  }

  turns = FirstCoreTurns();
  if (isMus && !mishmash_refuted) {
    // Nothing has shown the critical groups unsatisfiable yet (every MCS
    // had one group and rotation did the rest); they are unit clauses by
    // now, so this is cheap.
    const lbool val = satsolve(*solver, TEST_SOLVE);
    if (val == l_True) throw SatInstance();
    if (val == l_Undef) isMus = false;
  }

  reportMUS(as, isMus);

  assert(conflict.size() == 0);
  for (Lit a : as) {
    if (assumed[var(a)]) continue;
    const Lit l = ~a;
    assert(the_wcnf.isBvar(in2ex(l)));
    conflict.push_back(in2ex(l));
  }
  return isMus;
}

// Resets the engine's heuristics when rotation has been finding markedly
// fewer groups lately than on average, then blocks further resets for a
// window of iterations.
void MUSSolver::mrTriggerStep() {
  MrTrigger& t = mr_trigger;
  if (opts.mr_trigger_reset && t.mr_added_average * opts.mr_trigger_ratio > t.mr_added_moving_average) {
    if (t.mr_block_reset == 0) {
      if (opts.print_activity_line)
        reportActivity("reset") << "@" << t.mr_added.size() << " iterations, "
                                 << "average " << t.mr_added_average << ", last " << opts.mr_trigger_window
                                 << " average " << t.mr_added_moving_average << "\n";
      stats.mr_trigger_resets++;
      solver->resetHeuristics();
      t.mr_block_reset = (int)opts.mr_trigger_window;
    }
    if (t.mr_block_reset > 0) {
      stats.mr_trigger_blocks++;
      if (opts.print_activity_line)
        reportActivity("block reset") << " will keep blocking for " << t.mr_block_reset << " more iterations\n";
      t.mr_block_reset--;
    }
  } else if (t.mr_block_reset > 0) {
    t.mr_block_reset--;
  }
}

// The group that becomes critical goes to the front.
void MUSSolver::putCriticalFirst(std::vector<Lit>& cs) {
  switch (opts.clause_selection) {
    case FRONT:
      break;
    case BACK:
      std::reverse(cs.begin(), cs.end());
      break;
    case SMALLEST: {
      size_t best = 0;
      for (size_t i = 1; i < cs.size(); i++)
        if (smallerGroup(the_wcnf, in2ex(cs[i]), in2ex(cs[best]))) best = i;
      std::swap(cs[0], cs[best]);
      break;
    }
    case MOST_ACTIVE: {
      size_t best = 0;
      for (size_t i = 1; i < cs.size(); i++)
        if (solver->varActivity(var(cs[i])) > solver->varActivity(var(cs[best]))) best = i;
      std::swap(cs[0], cs[best]);
      break;
    }
  }
}

// The average and the moving average of what rotation found, which
// mrTriggerStep compares.
void MUSSolver::recordRotationGain(int n) {
  MrTrigger& t = mr_trigger;
  t.mr_added.push_back((uint64_t)n);
  const double N = (double)t.mr_added.size();
  const uint32_t w = opts.mr_trigger_window;
  t.mr_added_average = ((N - 1) * t.mr_added_average + n) / N;
  if ((size_t)w < t.mr_added.size())
    t.mr_added_moving_average =
        (t.mr_added_moving_average * w - (double)t.mr_added[t.mr_added.size() - w - 1] + n) / (double)w;
  else
    t.mr_added_moving_average = t.mr_added_average;
}

bool MUSSolver::musMishmashIteration(std::vector<Lit>& conflict, std::vector<Lit>& cs, const std::vector<Lit>& all,
                                       bool require_global_mcses) {
  mrTriggerStep();

  cs.clear();
  const lbool val = findMCS(*solver, conflict, all, require_global_mcses, single_mus, cs);
  // Out of the turn's allowance: nothing is decided yet, the iteration is
  // dropped (and with it its blocking clauses, see minimizeCS).
  if (val == l_Undef) {
    if ((turns.on && turns.search_out) || turnAllowanceOut()) {
      turns.dropped = true;
      return true;
    }
    return giveUpUndecided(conflict);
  }
  if (val == l_False) {
    // The critical groups alone are unsatisfiable.
    mishmash_refuted = true;
    dropUndecided(conflict);
    return true;
  }

  // An MCS of two or more groups was proven minimal by an unsatisfiable
  // solve with every other undecided group switched on and at least one of
  // the MCS on. Its final conflict names the switched-on groups that the
  // proof needs; with any single group of the MCS they are unsatisfiable,
  // so once one of them is critical every undecided group outside that
  // final conflict is redundant, and the refutation of step 10 has nothing
  // left to prove. (Backbone literals are assumptions of their own, which
  // the final conflict may rest on; then the refutation stays.)
  std::vector<Lit>& proofOutside = scratch.mcs_proof_outside;
  proofOutside.clear();
  const bool proofRefine = opts.mcs_proof_refine && cs.size() > 1 && !opts.mcs_backbone;
  if (proofRefine) {
    const Minisat::LSet& core = solver->core();
    scratch.minimizecs_incs.assign(2 * (size_t)solver->nUsedVars(), 0);
    for (Lit l : cs) scratch.minimizecs_incs[toInt(l)] = 1;
    for (Lit b : conflict)
      if (!scratch.minimizecs_incs[toInt(b)] && !core.has(b)) proofOutside.push_back(b);
    for (Lit l : cs) scratch.minimizecs_incs[toInt(l)] = 0;
  }

  putCriticalFirst(cs);

  bool added = false;
  Lit crit = lit_Undef;
  for (Lit l : cs) {
    assert(the_wcnf.isBvar(in2ex(l)));
    assert(require_global_mcses || isUndecided(l));
    if (!isUndecided(l)) {
      assert(isRedundant(l));
      continue;
    }
    if (!added) {
      crit = ~l;
      keepWitness(l, mcs_witness);
      moveToCrits(crit);
      stats.mcsadded++;
      added = true;
    } else {
      stats.mcsremoved++;
      markRedundant(l);
    }
  }
  assert(added);
  (void)added;

  keepUndecided(conflict);

  if (opts.print_activity_line) reportActivity("MCS") << " MCS size " << cs.size() << "\n";

  if (opts.mr) recordRotationGain(modelRotate(*solver, conflict, ~crit));
  // The walks together make about one flip per ten propagations of the
  // engine in this extraction (plus 20,000 to begin with): a flip costs
  // about what a propagation does, so where they find nothing, or the
  // extraction is quick anyway, they cost little. Counted in flips, not
  // seconds, so that the answer does not depend on the machine.
  if (opts.crit_walk && single_mus && !conflict.empty()) {
    const uint64_t props = solver->getStats().propagations - mishmash_propagations;
    const uint64_t spent = stats.walk_flips - mishmash_walk_flips;
    const uint64_t allowance = 20000 + props / 10 > spent ? 20000 + props / 10 - spent : 0;
    if (allowance > 0) critWalk(conflict, mcs_witness, opts.crit_walk_flips, allowance);
  }

  if (proofRefine) {
    int removed = 0;
    for (Lit b : proofOutside) {
      // Critical groups are in every unsatisfiable subset, this proof's too.
      assert(!isCrit(~b));
      if (!isUndecided(b)) continue;
      markRedundant(b);
      removed++;
    }
    keepUndecided(conflict);
    stats.mcs_refine_removed += removed;
    if (opts.print_activity_line) reportActivity("mcsref") << " removed " << removed << " clauses\n";
    mishmash_refuted = true;
  } else if (cs.size() > 1) {
    // Groups were removed on the strength of the MCS alone; the refutation
    // confirms the rest and refines it by its final conflict.
    if (refuteAndRefine(*solver, conflict))
      mishmash_refuted = true;
    else if (!turnAllowanceOut())
      return giveUpUndecided(conflict);
  }

  if (opts.amc) return addMoreCrits(conflict);
  return true;
}

}  // namespace zelkor
