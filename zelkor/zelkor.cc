// The MUS engine's own state: its options, construction, the translation
// between the model's variables and the SAT engine's, the lazy transfer of
// soft groups, the two transitions of the partition and the one door through
// which every SAT call passes. The algorithms build on these and never touch
// the SAT engine's numbering or the partition counters directly.
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "minisat/utils/zelkor_System.h"
#include "zelkor/errors.h"
#include "zelkor/zelkor.h"

using Minisat::mkLit;
using Minisat::sign;
using Minisat::var;

namespace zelkor {

// The pointer is initialised from a literal before any constructor in this file runs, so each
// option object below can use it while registering.
static const char* const mus_cat = "MUS";

// Registered in this order; the help lists them by category and type.
BoolOption opt_shuffle_conflict(mus_cat, "shuffle-conflict", "Shuffle conflict at each test", false);
BoolOption opt_exactly_one(mus_cat, "exactly-one", "Post exactly-one instead of at-most-one in AMC", false);
BoolOption opt_mr(mus_cat, "mr", "Do model rotation", true);
BoolOption opt_recursive_mr(mus_cat, "recursivemr", "Do recursive model rotation", true);
BoolOption opt_eager_rmr(mus_cat, "eagerrmr", "Do eager model rotation (like Orvando)", true);
BoolOption opt_mcs_rotate(mus_cat, "mcs-rotate", "Do model rotation to find smaller CSes", true);
BoolOption opt_mcs_backbone(mus_cat, "mcs-backbone", "Falsify CS backbone literals during minimization", false);
BoolOption opt_amc(mus_cat, "amc", "Call addMoreCrits", false);
BoolOption opt_fbeq(mus_cat, "fbeq", "Use f_b^eq, not f_b", true);
BoolOption opt_cs(mus_cat, "cs", "Use correction sets as heuristics", true);
BoolOption opt_mcs_ref(mus_cat, "mcs-ref", "Use MCS UNSAT instances for clause refinement", false);
StringOption opt_alg(mus_cat, "alg", "Set MUS algorithm to use [delete/mishmash]", "mishmash");
StringOption opt_all_alg(mus_cat, "all-alg", "Set ALLMUS algorithm to use [unguided/guided]", "guided");
IntOption opt_cs_heuristic(mus_cat, "cs-heuristic",
                           "Clause selection heuristic from MCS [0=first,1=last,2=smallest, 3=most active]", 3,
                           IntRange(0, 3));
BoolOption opt_act_line(mus_cat, "act-line", "Print activity information (verbose)", false);
BoolOption opt_allmus_find_mcses(mus_cat, "allmus-find-mcses", "Require MCSes only when finding all MUSes", true);
BoolOption opt_allmus_use_bt(mus_cat, "allmus-use-bt", "Use backtracking algorithm for incomplete MUS enumeration",
                             true);
BoolOption opt_bound_amc(mus_cat, "bound-amc", "Place an upper bound on conflicts in each addMoreCrits solve",
                         true);
IntOption opt_bound_amc_init_cf(mus_cat, "bound-amc-init-cf", "Initial upper bound for bound-amc", 100,
                                IntRange(0, INT32_MAX));
DoubleOption opt_bound_amc_decay(mus_cat, "bound-amc-decay", "Decay factor for bound-amc", 0.9,
                                 DoubleRange(0, true, 1, true));
IntOption opt_bound_amc_bump(mus_cat, "bound-amc-bump", "Bump factor for bound-amc", 1, IntRange(0, INT32_MAX));
IntOption opt_bound_amc_ub(mus_cat, "bound-amc-ub", "Upper bound for bound-amc", 10000, IntRange(0, INT32_MAX));
BoolOption opt_force_unsat(mus_cat, "force-unsat", "Force unsat checks every so often", true);
DoubleOption opt_force_unsat_timeout(mus_cat, "force-unsat-timeout", "... every this often", 100);
BoolOption opt_stall_reset(mus_cat, "stall-reset", "Reset learnts and activities when stall detected", false);
DoubleOption opt_stall_check_timeout(mus_cat, "stall-check-timeout",
                                     "Stall detected after this much time with no removals", 500);
BoolOption opt_mr_trigger_reset(mus_cat, "mr-trigger-reset", "Reset learnts and activities when MR stalls", true);
DoubleOption opt_mr_trigger_ratio(mus_cat, "mr-trigger-ratio",
                                  "Reset when recent MR average falls below ratio*overall average", 0.1);
IntOption opt_mr_trigger_window(mus_cat, "mr-trigger-window",
                                "Size of window (# of iterations) to compute recent MR average", 100);
// An extension: one refutation before the first iteration of mishmash.
BoolOption opt_first_core(mus_cat, "first-core",
                           "Start mishmash from the final conflict of one refutation of all candidates (extension)",
                           true);
// An extension: a local search for critical groups from the witness of
// every mishmash step.
BoolOption opt_crit_walk(mus_cat, "crit-walk",
                         "Find critical groups by a local search from every witness of mishmash (extension)",
                         false);
IntOption opt_crit_walk_flips(mus_cat, "crit-walk-flips",
                              "Flips per clause that the local search of -crit-walk may make (extension)", 5000,
                              IntRange(1, INT32_MAX));
// An extension: the solve that proves an MCS minimal refines the undecided
// groups, in place of mishmash's refutation after the MCS.
BoolOption opt_mcs_proof_refine(mus_cat, "mcs-proof-refine",
                                "Refine by the final conflict of the solve that proves an MCS minimal, in place of "
                                "mishmash's refutation after it (extension)",
                                false);
// An extension: the first refutation takes turns with the correction-set
// search under a doubling conflict allowance, so that a hard one cannot hold
// up a run that the search alone would finish.
BoolOption opt_first_core_budget(mus_cat, "first-core-budget",
                                 "Give -first-core's refutation a conflict budget that doubles at each later turn, "
                                 "taking turns with the correction-set search until a refutation succeeds (extension)",
                                 true);
IntOption opt_first_core_conflicts(mus_cat, "first-core-conflicts",
                                   "First turn's conflict budget under -first-core-budget [0 = from the number of "
                                   "groups] (extension)",
                                   0, IntRange(0, INT32_MAX));
// An extension: the hitting-set solver without elimination is the default.
BoolOption opt_hs_elim(mus_cat, "hs-elim",
                       "Give enumeration's hitting-set solver the main back end's variable elimination (extension)",
                       false);
// An extension: the classic engine as the hitting-set solver.
BoolOption opt_hs_classic(mus_cat, "hs-classic",
                          "Give enumeration's hitting-set solver the minisat engine under the glucose back ends, "
                          "unless -hs-elim (extension)",
                          true);
// An extension: rotation judges a flip by the clauses alone. The SAT
// engine's level-0 values come partly from the unit clause that made the
// group just found critical, so they would stop every rotation from a
// single-literal group at once; a flip that breaks a hard clause or a
// second group is refused all the same.
BoolOption opt_mr_fixed(mus_cat, "mr-fixed",
                        "Let model rotation flip variables fixed at level 0, judging each flip by the clauses alone "
                        "(extension)",
                        true);
// An extension: with -first-core, the fbeq clauses of the groups the first
// refutation drops never enter the engine.
BoolOption opt_late_fbeq(mus_cat, "late-fbeq",
                         "Add the fbeq clauses after the first refutation, for the groups it keeps (extension)", true);

MUSSolver::Config::Config()
    : shuffle_conflict(opt_shuffle_conflict),
      exactly_one(opt_exactly_one),
      mr(opt_mr),
      recursive_mr(opt_recursive_mr),
      eager_rmr(opt_eager_rmr),
      mr_fixed(opt_mr_fixed),
      mcs_rotate(opt_mcs_rotate),
      mcs_backbone(opt_mcs_backbone),
      amc(opt_amc),
      fbeq(opt_fbeq),
      use_cs(opt_cs),
      mcs_ref(opt_mcs_ref),
      algorithm(ALG_MISHMASH),
      allmus_algorithm(ALL_ALG_GUIDED),
      clause_selection((clause_selection_t)(int32_t)opt_cs_heuristic),
      allmus_find_mcses(opt_allmus_find_mcses),
      allmus_use_bt(opt_allmus_use_bt),
      bound_amc(opt_bound_amc),
      bound_amc_cf((uint64_t)(int32_t)opt_bound_amc_init_cf),
      bound_amc_decay(opt_bound_amc_decay),
      bound_amc_bump(opt_bound_amc_bump),
      bound_amc_lb(10),
      bound_amc_ub((uint64_t)(int32_t)opt_bound_amc_ub),
      first_core(opt_first_core),
      late_fbeq(opt_late_fbeq),
      crit_walk(opt_crit_walk),
      mcs_proof_refine(opt_mcs_proof_refine),
      crit_walk_flips((uint64_t)(int32_t)opt_crit_walk_flips),
      first_core_budget(opt_first_core_budget),
      first_core_conflicts((uint64_t)(int32_t)opt_first_core_conflicts),
      hs_elim(opt_hs_elim),
      hs_classic(opt_hs_classic),
      force_unsat(opt_force_unsat),
      force_unsat_timeout(opt_force_unsat_timeout),
      stall_reset(opt_stall_reset),
      stall_reset_timeout(opt_stall_check_timeout),
      mr_trigger_reset(opt_mr_trigger_reset),
      mr_trigger_ratio(opt_mr_trigger_ratio),
      mr_trigger_window((uint32_t)(int32_t)opt_mr_trigger_window),
      print_activity_line(opt_act_line) {}

// Indexed by solve_type, so the order must follow the enum: AMC_SOLVE is 3 and selects "Singleton
// Correction Set". A new kind needs its name at the matching position.
const char* const solve_type_desc[] = {"Literal test",             "Correction Set",    "Minimal Correction Set",
                                       "Singleton Correction Set", "Relaxation Search", "Hitting Set"};

MUSSolver::MUSSolver(Wcnf& f, BaseSolver* s)
    : theWcnf(f),
      solver(s),
      control(&getGlobalControl()),
      single_mus(false),
      all_muses(false) {
  const char* alg = opt_alg;
  if (strcmp(alg, "delete") == 0)
    opts.algorithm = ALG_DELETE;
  else if (strcmp(alg, "mishmash") == 0)
    opts.algorithm = ALG_MISHMASH;
  else
    throw UsageError(RunFailure::Stdout, std::string("Unknown algorithm \"") + alg + "\"\n");
  // An unknown enumeration algorithm is refused like an unknown MUS
  // algorithm: accepting it would only end an enumeration run with nothing.
  const char* all_alg = opt_all_alg;
  if (strcmp(all_alg, "guided") == 0)
    opts.allmus_algorithm = ALL_ALG_GUIDED;
  else if (strcmp(all_alg, "unguided") == 0)
    opts.allmus_algorithm = ALL_ALG_UNGUIDED;
  else
    throw UsageError(RunFailure::Stdout, std::string("Unknown algorithm \"") + all_alg + "\"\n");
  // Only an engine that got this far is one the model may call: the
  // destructor, which takes it back, does not run for one that threw.
  f.setSolver(this);
}

// The SAT engine is left alone because it is not owned. The hooks are cleared only if this engine
// installed them, since the control object is shared and may carry another engine's printers.
MUSSolver::~MUSSolver() {
  // The hooks printing through this engine must not outlive it.
  if (control_installed) {
    control->fn_printStats = nullptr;
    control->fn_printHeader = nullptr;
    control->fn_printFooter = nullptr;
    control->fn_printStatusLine = nullptr;
  }
  // The model is held by reference and can outlive the engine, so it must not keep a pointer to
  // it.
  theWcnf.setSolver(nullptr);
}

//=================================================================================================
// Mapping.

static void setGrown(std::vector<int32_t>& map, int idx, int32_t val) {
  // Slots skipped by the growth are filled with -1, which is var_Undef, so they read as unmapped.
  // Writing index 5 into a map of size 3 leaves entries 3 and 4 at -1.
  if (idx >= (int)map.size()) map.resize((size_t)idx + 1, -1);
  map[idx] = val;
}

// Internal numbers follow the order of first mention. If external variable 7 is the first one seen
// and newVar returns 0, then ex2in_map[7] = 0 and in2ex_map[0] = 7. Both maps are written together
// so that they stay inverses, and a repeated call changes nothing. ex must not be negative.
void MUSSolver::ensure_mapping(int ex) {
  if (ex2in(ex) != var_Undef) return;
  Var w = solver->newVar();
  setGrown(numbering.ex2in_map, ex, w);
  setGrown(numbering.in2ex_map, w, ex);
}

// in and out must be different vectors, since out is cleared before in is read. Positions are
// kept: an unmapped literal becomes lit_Undef instead of being dropped.
void MUSSolver::in2ex(const std::vector<Lit>& in, std::vector<Lit>& out) const {
  out.clear();
  out.reserve(in.size());
  for (Lit l : in) out.push_back(in2ex(l));
}

std::vector<Lit> MUSSolver::in2ex(const std::vector<Lit>& in) const {
  std::vector<Lit> out;
  in2ex(in, out);
  return out;
}

void MUSSolver::addClause(const std::vector<Lit>& lits) {
  // Not clause_buf: ensureSoftCls below fills that one.
  hard_buf.clear();
  // Before relax() the selector range is -1 to -2, which contains no variable, so input clauses
  // skip the group transfer.
  for (Lit l : lits) {
    // Clauses over selectors come only from algorithms running after
    // relax(); the groups they mention must be in the engine first.
    if (theWcnf.isBvar(l)) ensureSoftCls(l);
    ensure_mapping(var(l));
    hard_buf.push_back(ex2in(l));
  }
  solver->addClause(hard_buf);
}

void MUSSolver::ensureXVars(Lit blit) {
  if (!theWcnf.isBvar(blit)) return;  // reported by ensureSoftCls
  for (Minisat::CRef cr : theWcnf.getGroupClauses(blit)) {
    const Minisat::Clause& c = theWcnf.getClause(cr);
    // Selectors are left unmapped on purpose: ensureSoftCls takes a mapped selector as proof that
    // the group's clauses are already in the engine.
    for (int k = 0; k < c.size(); k++)
      if (!theWcnf.isBvar(c[k])) ensure_mapping(var(c[k]));
  }
}

// Literals transferred between two looks at the interrupt flag.
static const int64_t interrupt_check_lits = 4096;

bool MUSSolver::ensureSoftCls(const std::vector<Lit>& conflict) {
  for (Lit l : conflict)
    if (!inSolver(l)) ensureXVars(l);
  // Set once, after the first batch's input variables are mapped and before its selectors are. If
  // 40 internal variables are in use by then, it becomes 40. Later batches do not move it.
  if (numbering.firstbvar < 0) numbering.firstbvar = solver->nUsedVars();
  // Handing a large input over takes long enough to be interrupted.
  int64_t since_check = 0;
  for (Lit l : conflict) {
    // The test comes before a group, so a group is transferred whole or not at all. With groups of
    // 3000 and 1500 literals the count reaches 4500, and the flag is read before the third. Groups
    // already present add 0.
    if (since_check >= interrupt_check_lits) {
      since_check = 0;
      if (control->asynch_interrupt) return false;
    }
    since_check += ensureSoftCls(l);
  }
  return true;
}

int64_t MUSSolver::ensureSoftCls(Lit blit) {
  if (inSolver(blit)) return 0;
  if (!theWcnf.isBvar(blit)) {
    printf(" ERROR conflict does not contain only bvars\n");
    return 0;
  }
  assert(!sign(blit) || opts.fbeq);
  ensure_mapping(var(blit));
  const Lit b = mkLit(ex2in(var(blit)));
  const ClauseList& cls = theWcnf.getGroupClauses(blit);
  // With one clause, b is made equivalent to its falsity, so a model that
  // switches the group off really violates it.
  const bool eq = opts.fbeq && cls.size() == 1;
  const bool late = eq && late_eq.collecting;
  int64_t lits = 0;
  for (Minisat::CRef cr : cls) {
    const Minisat::Clause& c = theWcnf.getClause(cr);
    lits += c.size();
    clause_buf.clear();
    clause_buf.push_back(b);
    for (int k = 0; k < c.size(); k++) {
      ensure_mapping(var(c[k]));
      Lit il = ex2in(c[k]);
      clause_buf.push_back(il);
      if (late) {
        if (!solver->isFrozen(var(il))) {
          solver->setFrozen(var(il), true);
          late_eq.frozen.push_back(var(il));
        }
      } else if (eq) {
        binary_buf.assign({~b, ~il});
        solver->addClause(binary_buf);
      }
    }
    solver->addClause(clause_buf);
  }
  if (late) late_eq.groups.push_back(b);
  solver->setFrozen(var(b), true);
  return lits;
}

void MUSSolver::addLateEquivalences() {
  if (solver->decisionLevel() > 0) solver->cancelUntil(0);
  for (Lit b : late_eq.groups) {
    // A dropped group's clauses leave the engine with its selector.
    if (isRedundant(b)) continue;
    const Minisat::Clause& c = theWcnf.getClause(theWcnf.getGroupClauses(in2ex(b))[0]);
    for (int k = 0; k < c.size(); k++) {
      binary_buf.assign({~b, ~ex2in(c[k])});
      solver->addClause(binary_buf);
    }
  }
  for (Var v : late_eq.frozen) solver->setFrozen(v, false);
  std::vector<Lit>().swap(late_eq.groups);
  std::vector<Var>().swap(late_eq.frozen);
}

// Needs relax() first. With firstBVar 10 and lastBVar 13 the result is 11, 12 and 13, as 10
// belongs to the hard clauses.
std::vector<Lit> MUSSolver::allCandidates() const {
  std::vector<Lit> all;
  for (Var s : theWcnf.bvars()) all.push_back(mkLit(s));
  return all;
}

//=================================================================================================
// Transitions.

void MUSSolver::markRedundant(Lit red) {
  // The arrays are indexed by different polarities: maybe and redundant by b, crits by ~b. For
  // variable 5 that is index 10 for the first two and 11 for crits.
  assert(maybe[toInt(red)]);
  assert(!crits[toInt(~red)]);
  assert(!redundant[toInt(red)]);
  assert(maybe_size > 0);
  // In a single-MUS run the decision is final, so the engine can stop branching on the selector.
  // During enumeration the group may return through undoRedundant, so the engine is left
  // unchanged.
  if (single_mus) {
    solver->setDecisionVar(var(red), false);
    solver->setRedundantBvar(var(red));
  }
  maybe[toInt(red)] = 0;
  redundant[toInt(red)] = 1;
  maybe_size--;
  redundant_size++;
}

void MUSSolver::moveToCrits(Lit crit) {
  assert(maybe[toInt(~crit)]);
  assert(!crits[toInt(crit)]);
  assert(!redundant[toInt(~crit)]);
  assert(maybe_size > 0);
  // When witnesses are kept, keepWitness must have run for this group before it becomes critical.
  assert(!witnesses || witnesses->has(theWcnf.bvarIdx(in2ex(~crit))));
  solver->assumptions().push_back(crit);
  crits[toInt(crit)] = 1;
  maybe[toInt(~crit)] = 0;
  crits_size++;
  maybe_size--;
  // A permanent unit is valid only when the group stays critical to the end. Enumeration relies on
  // the assumption alone, because a later MUS may leave the group out.
  if (single_mus) {
    unit_buf.assign(1, crit);
    solver->addClause(unit_buf);
  }
}

// Restores marks and counters only. The literal that moveToCrits pushed stays on the assumption
// list, so the caller has to take it off.
void MUSSolver::undoCrit(Lit crit) {
  assert(crits[toInt(crit)]);
  crits[toInt(crit)] = 0;
  maybe[toInt(~crit)] = 1;
  crits_size--;
  maybe_size++;
}

void MUSSolver::undoRedundant(Lit red) {
  assert(redundant[toInt(red)]);
  redundant[toInt(red)] = 0;
  maybe[toInt(red)] = 1;
  maybe_size++;
  redundant_size--;
}

// Two slots per variable, one for each polarity. The transitions index these arrays without a
// bounds check, so the run's groups must be in the engine before this call. The assumption list is
// not touched.
void MUSSolver::resetPartition() {
  const size_t nv = (size_t)solver->nUsedVars();
  crits.assign(2 * nv, 0);
  maybe.assign(2 * nv, 0);
  redundant.assign(2 * nv, 0);
  crits_size = maybe_size = redundant_size = 0;
}

// Each candidate may be added once per run; a second call would count it twice.
void MUSSolver::addUndecided(Lit b) {
  maybe[toInt(b)] = 1;
  maybe_size++;
}

void MUSSolver::addRedundant(Lit b) {
  assert(!maybe[toInt(b)]);
  redundant[toInt(b)] = 1;
  redundant_size++;
}

void MUSSolver::undecidedToCrits(std::vector<Lit>& conflict) {
  std::vector<Lit>& as = solver->assumptions();
  // The marks follow the list, so that the partition alone still tells the
  // set reported.
  for (Lit b : conflict)
    if (maybe[toInt(b)]) {
      as.push_back(~b);
      maybe[toInt(b)] = 0;
      crits[toInt(~b)] = 1;
    }
  conflict.clear();
  maybe_size = 0;
  crits_size = (int)as.size();
}

bool MUSSolver::giveUpUndecided(std::vector<Lit>& conflict) {
  undecidedToCrits(conflict);
  reportMUS(solver->assumptions(), false);
  return false;
}

void MUSSolver::dropUndecided(std::vector<Lit>& conflict) {
  if (opts.print_activity_line) report_activity("cs") << " val = " << valueChar(l_False) << "\n";
  for (Lit b : conflict) maybe[toInt(b)] = 0;
  conflict.clear();
  stats.csunsatremoved = maybe_size;
  maybe_size = 0;
}

void MUSSolver::keepUndecided(std::vector<Lit>& v) const {
  filterInPlace(v, [this](Lit b) { return maybe[toInt(b)] != 0; });
}

MUSSolver::IterationStart MUSSolver::iterationStart() const {
  return IterationStart{Minisat::cpuTime(), solver->getStats(), stats.satSolves, maybe_size};
}

void MUSSolver::recordIteration(const IterationStart& start, std::vector<iteration_stats>& into) {
  const Statistics s1 = solver->getStats();
  iteration_stats is;
  is.satsolves = stats.satSolves - start.satsolves;
  // Counts groups decided either way: going from 50 undecided to 42 records 8, whether they became
  // critical or redundant. The conflicts and propagations below cover the main engine only,
  // whereas satsolves counts calls on any engine.
  is.clauses_determined = start.maybe_size - maybe_size;
  is.conflicts = s1.conflicts - start.stats.conflicts;
  is.propagations = s1.propagations - start.stats.propagations;
  is.time = Minisat::cpuTime() - start.time;
  into.push_back(is);
}

// The store asks by external variable, while m is indexed internally. A variable that is unmapped,
// or newer than the model, is reported as false. The caller must have checked that witnesses is
// set.
int MUSSolver::witnessRoot(const model_t& m) {
  return witnesses->addModel([&](int x) {
    const Var v = ex2in((Var)x);
    return v != var_Undef && v < (int)m.size() && m[v] == l_True;
  });
}

void MUSSolver::keepWitness(Lit b, const model_t& m) {
  if (!witnesses) return;
  const int g = theWcnf.bvarIdx(in2ex(b));
  // The first witness wins, and no root is created for a group that already has one.
  if (!witnesses->has(g)) witnesses->bind(g, witnessRoot(m));
}

//=================================================================================================
// SAT calls.

lbool MUSSolver::satsolve(BaseSolver& S, solve_type st) {
  if (before_satsolve) before_satsolve();
  if (!late_eq.groups.empty() && &S == solver && !late_eq.refuting) addLateEquivalences();
  stats.prevConflicts = S.getStats().conflicts;
  lbool r = S.solve();
  recordSolve(S, r, st);
  // After a model the trail stays: the next solve reuses its levels.
  if (r == l_True)
    mcs_witness = S.model();
  else
    S.cancelUntil(0);
  return r;
}

// Conflicts and times are pushed in pairs, so the same index in both series belongs to the same
// solve. A stopped solve goes to the undef pair.
static void appendOutcome(solve_stats& ss, lbool r, uint64_t dc, double dt) {
  if (r == l_True) {
    ss.conflicts_sat.push_back(dc);
    ss.times_sat.push_back(dt);
  } else if (r == l_False) {
    ss.conflicts_unsat.push_back(dc);
    ss.times_unsat.push_back(dt);
  } else {
    ss.conflicts_undef.push_back(dc);
    ss.times_undef.push_back(dt);
  }
}

void MUSSolver::recordSolve(BaseSolver& S, lbool r, solve_type st) {
  stats.satSolves++;
  double now = Minisat::cpuTime();
  uint64_t conflicts = S.getStats().conflicts;
  uint64_t dc = conflicts - stats.prevConflicts;
  // prevTime is set at the end of each recorded solve, so work done between two solves is charged
  // to the later one. If the last ended at 2.0 s and this one ends at 3.5 s, 1.5 s is recorded.
  double dt = now - stats.prevTime;
  appendOutcome(stats.solvestats[st], r, dc, dt);
  appendOutcome(stats.solvestats_total, r, dc, dt);
  stats.prevConflicts = conflicts;
  stats.prevTime = now;
}

// b is translated outwards to find the group and the clause literals inwards to read m. A group
// without clauses counts as satisfied; an empty clause makes the answer false.
bool MUSSolver::modelSatisfiesGroup(const model_t& m, Lit b) const {
  for (Minisat::CRef cr : theWcnf.getGroupClauses(in2ex(b))) {
    const Minisat::Clause& c = theWcnf.getClause(cr);
    bool sat = false;
    for (int k = 0; k < c.size() && !sat; k++) {
      const Lit l = ex2in(c[k]);
      // A literal counts only when m makes it true; one that is unmapped or outside the model does
      // not. The lit_Undef test must come first, since its variable is no valid index.
      sat = l != lit_Undef && Minisat::var(l) < (int)m.size() && m.value(l) == l_True;
    }
    if (!sat) return false;
  }
  return true;
}

}  // namespace zelkor
