// The MUS engine's own state: construction, the translation
// between the model's variables and the SAT engine's, the lazy transfer of
// soft groups, the two transitions of the partition and the one door through
// which every SAT call passes. The algorithms build on these and never touch
// the SAT engine's numbering or the partition counters directly.
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/System.h"
#include "mus/mus_solver.h"
#include "mus/errors.h"

using Minisat::mkLit;
using Minisat::sign;
using Minisat::var;

namespace zelkor {

const char* const solve_type_desc[] = {"Literal test",             "Correction Set",    "Minimal Correction Set",
                                       "Singleton Correction Set", "Relaxation Search", "Hitting Set"};

MUSSolver::MUSSolver(const Wcnf& f, BaseSolver* s, const Config& config)
    : the_wcnf(f),
      solver(s),
      single_mus(false),
      all_muses(false),
      opts(config) {
  hook.install(s->searchHooks());
}

MUSSolver::~MUSSolver() {}

void MUSSolver::setSearchHooks(Minisat::SearchHooks* h) {
  hook.install(h);
  solver->setSearchHooks(h);
  if (hssolver) hssolver->setSearchHooks(h);
}

//=================================================================================================
// Mapping.

static void setGrown(std::vector<int32_t>& map, int idx, int32_t val) {
  // Gaps are filled with -1, which ensureMapping reads as unmapped through var_Undef. Writing
  // index 5 into a map of size 3 grows it to 6 and leaves entries 3 and 4 at -1.
  if (idx >= (int)map.size()) map.resize((size_t)idx + 1, -1);
  map[idx] = val;
}

// Engine variables are created in the order in which the model's variables are first mentioned, so
// the order of calls fixes the numbering. Both maps are written together; a repeated call changes
// nothing.
void MUSSolver::ensureMapping(int ex) {
  if (ex2in(ex) != var_Undef) return;
  Var w = solver->newVar();
  setGrown(numbering.ex2in_map, ex, w);
  setGrown(numbering.in2ex_map, w, ex);
}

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

// Group 0 holds the hard clauses. hard_taken is a cursor that survives the call, so a later call
// transfers just the clauses appended since.
void MUSSolver::takeHardClauses() {
  assert(the_wcnf.isNumbered());
  if (the_wcnf.groups().empty()) return;
  const ClauseList& hard = the_wcnf.getGroupClauses(0);
  std::vector<Lit> lits;
  for (; hard_taken < hard.size(); hard_taken++) {
    const Minisat::Clause& c = the_wcnf.getClause(hard[hard_taken]);
    lits.clear();
    for (int k = 0; k < c.size(); k++) lits.push_back(c[k]);
    transferHard(lits);
  }
}

bool MUSSolver::hardClausesTaken() const {
  return the_wcnf.groups().empty() || hard_taken == the_wcnf.getGroupClauses(0).size();
}

// The clause goes to the engine and is also kept in the model's own literals. Each literal's
// occurrence list stores the position of the clause in derived.clauses; a literal beyond the end
// of the occurrence table occurs in no derived clause.
void MUSSolver::addClause(const std::vector<Lit>& lits) {
  transferHard(lits);
  const uint32_t i = (uint32_t)derived.clauses.size();
  derived.clauses.push_back(lits);
  for (Lit l : lits) {
    const size_t x = (size_t)Minisat::toInt(l);
    if (x >= derived.occurrences.size()) derived.occurrences.resize(x + 1);
    derived.occurrences[x].push_back(i);
  }
}

void MUSSolver::transferHard(const std::vector<Lit>& lits) {
  // Not clause_buf: ensureSoftCls below fills that one.
  hard_buf.clear();
  for (Lit l : lits) {
    // Clauses over selectors come only from algorithms running after
    // relax(); the groups they mention must be in the engine first.
    if (the_wcnf.isBvar(l)) ensureSoftCls(l);
    // The mapping has to exist before ex2in translates the literal on the next line.
    ensureMapping(var(l));
    hard_buf.push_back(ex2in(l));
  }
  solver->addClause(hard_buf);
}

void MUSSolver::ensureXVars(Lit blit) {
  if (!the_wcnf.isBvar(blit)) return;  // reported by ensureSoftCls
  for (Minisat::CRef cr : the_wcnf.getGroupClauses(blit)) {
    const Minisat::Clause& c = the_wcnf.getClause(cr);
    for (int k = 0; k < c.size(); k++)
      if (!the_wcnf.isBvar(c[k])) ensureMapping(var(c[k]));
  }
}

// Literals transferred between two looks at the interrupt flag.
static const int64_t interrupt_check_lits = 4096;

// Two passes: first the ordinary variables of all the new groups get engine numbers, then the
// selectors, which on the first call therefore lie from firstbvar upwards. The stop request is
// looked at between groups only, so a false return never leaves a group half transferred, and a
// repeated call skips those already in.
bool MUSSolver::ensureSoftCls(const std::vector<Lit>& conflict) {
  for (Lit l : conflict)
    if (!inSolver(l)) ensureXVars(l);
  // Fixed by the first call; groups that enter later do not move the boundary.
  if (numbering.firstbvar < 0) numbering.firstbvar = solver->nUsedVars();
  // Handing a large input over takes long enough to be interrupted.
  int64_t since_check = 0;
  for (Lit l : conflict) {
    if (since_check >= interrupt_check_lits) {
      since_check = 0;
      if (hook.stopRequested()) return false;
    }
    since_check += ensureSoftCls(l);
  }
  return true;
}

// Returns the number of clause literals handed over, as a measure of work, and 0 when there was
// nothing to do. A group with the single clause (x or y) enters as (b or x or y): assuming ~b
// switches it on, b true satisfies it. With fbeq the binaries (~b or ~x) and (~b or ~y) are added
// as well.
int64_t MUSSolver::ensureSoftCls(Lit blit) {
  if (inSolver(blit)) return 0;
  // A group entering before the hard clauses would shift the numbering of
  // every variable the SAT engine has.
  assert(hardClausesTaken());
  if (!the_wcnf.isBvar(blit)) {
    if (console) printf(" ERROR conflict does not contain only bvars\n");
    return 0;
  }
  assert(!sign(blit) || opts.fbeq);
  ensureMapping(var(blit));
  const Lit b = mkLit(ex2in(var(blit)));
  const ClauseList& cls = the_wcnf.getGroupClauses(blit);
  // With one clause, b is made equivalent to its falsity, so a model that
  // switches the group off really violates it.
  const bool eq = opts.fbeq && cls.size() == 1;
  const bool late = eq && late_eq.collecting;
  int64_t lits = 0;
  for (Minisat::CRef cr : cls) {
    const Minisat::Clause& c = the_wcnf.getClause(cr);
    lits += c.size();
    clause_buf.clear();
    clause_buf.push_back(b);
    for (int k = 0; k < c.size(); k++) {
      ensureMapping(var(c[k]));
      Lit il = ex2in(c[k]);
      clause_buf.push_back(il);
      if (late) {
        // The binaries still to come mention these variables, so simplification must not eliminate
        // them meanwhile. Those already frozen are not recorded, otherwise the later thaw would
        // release a variable that something else froze.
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
  // The selector is used in assumptions and later clauses, so it has to survive variable
  // elimination.
  solver->setFrozen(var(b), true);
  return lits;
}

void MUSSolver::addLateEquivalences() {
  // A satisfiable solve leaves its trail in place, while clauses may be added at level 0 only.
  if (solver->decisionLevel() > 0) solver->cancelUntil(0);
  for (Lit b : late_eq.groups) {
    // A dropped group's clauses leave the engine with its selector.
    if (isRedundant(b)) continue;
    // Index 0 is enough, because a group is held back only if it has exactly one clause.
    const Minisat::Clause& c = the_wcnf.getClause(the_wcnf.getGroupClauses(in2ex(b))[0]);
    for (int k = 0; k < c.size(); k++) {
      binary_buf.assign({~b, ~ex2in(c[k])});
      solver->addClause(binary_buf);
    }
  }
  for (Var v : late_eq.frozen) solver->setFrozen(v, false);
  // satsolve tests this list for emptiness, so clearing it makes the addition happen once; the
  // swap also gives the memory back.
  std::vector<Lit>().swap(late_eq.groups);
  std::vector<Var>().swap(late_eq.frozen);
}

std::vector<Lit> MUSSolver::allCandidates() const {
  std::vector<Lit> all;
  for (Var s : the_wcnf.bvars()) all.push_back(mkLit(s));
  return all;
}

//=================================================================================================
// Transitions.

void MUSSolver::markRedundant(Lit red) {
  assert(maybe[toInt(red)]);
  assert(!crits[toInt(~red)]);
  assert(!redundant[toInt(red)]);
  assert(maybe_size > 0);
  // undoRedundant restores the marks but not these engine settings, so they are made only when a
  // single MUS is extracted.
  if (single_mus) {
    solver->setDecisionVar(var(red), false);
    solver->setRedundantBvar(var(red));
  }
  maybe[toInt(red)] = 0;
  redundant[toInt(red)] = 1;
  maybe_size--;
  redundant_size++;
}

// Polarity matters: maybe and redundant are indexed by the selector b, crits by ~b, the literal
// that switches the group on. The group must be undecided.
void MUSSolver::moveToCrits(Lit crit) {
  assert(maybe[toInt(~crit)]);
  assert(!crits[toInt(crit)]);
  assert(!redundant[toInt(~crit)]);
  assert(maybe_size > 0);
  assert(!witnesses || witnesses->has(the_wcnf.bvarIdx(in2ex(~crit))));
  solver->assumptions().push_back(crit);
  crits[toInt(crit)] = 1;
  maybe[toInt(~crit)] = 0;
  crits_size++;
  maybe_size--;
  // With a single MUS the decision is final, so a unit clause fixes it at level 0, beyond what the
  // assumption does.
  if (single_mus) {
    unit_buf.assign(1, crit);
    solver->addClause(unit_buf);
  }
}

// Reverts the marks and counts only. The assumption that moveToCrits pushed stays on the list for
// the caller to remove.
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

// There is one slot per literal, two per variable. The tables are sized by the variables in use
// now, so the groups must have entered the engine before this call.
void MUSSolver::resetPartition() {
  const size_t nv = (size_t)solver->nUsedVars();
  crits.assign(2 * nv, 0);
  maybe.assign(2 * nv, 0);
  redundant.assign(2 * nv, 0);
  crits_size = maybe_size = redundant_size = 0;
}

// The count rises without a look at the mark, so a group must not be added twice.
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
  // Zero is right only if the list passed in held every undecided group.
  maybe_size = 0;
  crits_size = (int)as.size();
}

bool MUSSolver::giveUpUndecided(std::vector<Lit>& conflict) {
  undecidedToCrits(conflict);
  reportMUS(solver->assumptions(), false);
  return false;
}

// Unlike markRedundant, this leaves the groups without a mark in any of the three tables and does
// not touch the engine or redundant_size.
void MUSSolver::dropUndecided(std::vector<Lit>& conflict) {
  if (opts.print_activity_line) reportActivity("cs") << " val = " << valueChar(l_False) << "\n";
  for (Lit b : conflict) maybe[toInt(b)] = 0;
  conflict.clear();
  stats.csunsatremoved = maybe_size;
  maybe_size = 0;
}

void MUSSolver::keepUndecided(std::vector<Lit>& v) const {
  filterInPlace(v, [this](Lit b) { return maybe[toInt(b)] != 0; });
}

MUSSolver::IterationStart MUSSolver::iterationStart() const {
  return IterationStart{Minisat::cpuTime(), solver->getStats(), stats.sat_solves, maybe_size};
}

// Each figure is the difference from the snapshot of iterationStart. With 40 undecided groups at
// the start and 33 now, 7 were determined.
void MUSSolver::recordIteration(const IterationStart& start, std::vector<IterationStats>& into) {
  const Statistics s1 = solver->getStats();
  IterationStats is;
  is.satsolves = stats.sat_solves - start.satsolves;
  is.clauses_determined = start.maybe_size - maybe_size;
  is.conflicts = s1.conflicts - start.stats.conflicts;
  is.propagations = s1.propagations - start.stats.propagations;
  is.time = Minisat::cpuTime() - start.time;
  into.push_back(is);
}

// The model is in engine numbering, the witness store asks by the model's own variables. One that
// is unmapped, beyond the model or unassigned reads as false.
int MUSSolver::witnessRoot(const Model& m) {
  return witnesses->addModel([&](int x) {
    const Var v = ex2in((Var)x);
    return v != var_Undef && v < (int)m.size() && m[v] == l_True;
  });
}

// The first witness bound to a group stays; later ones are ignored.
void MUSSolver::keepWitness(Lit b, const Model& m) {
  if (!witnesses) return;
  const int g = the_wcnf.bvarIdx(in2ex(b));
  if (!witnesses->has(g)) witnesses->bind(g, witnessRoot(m));
}

//=================================================================================================
// SAT calls.

lbool MUSSolver::satsolve(BaseSolver& S, SolveType st) {
  if (before_satsolve) before_satsolve();
  // The held-back clauses enter before the first solve of the main engine that is not a
  // refutation; solves on another engine do not trigger this.
  if (!late_eq.groups.empty() && &S == solver && !late_eq.refuting) addLateEquivalences();
  stats.prev_conflicts = S.getStats().conflicts;
  // Set only while the solve runs, so that runConflicts can add the conflicts of the unfinished
  // solve.
  solving = &S;
  lbool r = S.solve();
  solving = nullptr;
  recordSolve(S, r, st);
  // After a model the trail stays: the next solve reuses its levels.
  if (r == l_True)
    mcs_witness = S.model();
  else
    S.cancelUntil(0);
  return r;
}

static void appendOutcome(SolveStats& ss, lbool r, uint64_t dc, double dt) {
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

// With 900 conflicts recorded and a running solver that went from 250 to 300, the result is 950.
uint64_t MUSSolver::runConflicts() const {
  uint64_t c = stats.conflicts;
  if (solving != nullptr) c += solving->getStats().conflicts - stats.prev_conflicts;
  return c;
}

void MUSSolver::recordSolve(BaseSolver& S, lbool r, SolveType st) {
  stats.sat_solves++;
  double now = Minisat::cpuTime();
  uint64_t conflicts = S.getStats().conflicts;
  uint64_t dc = conflicts - stats.prev_conflicts;
  stats.conflicts += dc;
  // prev_time moves on when a solve is recorded, not when one starts, so dt includes the work
  // between two solves.
  double dt = now - stats.prev_time;
  appendOutcome(stats.solvestats[st], r, dc, dt);
  appendOutcome(stats.solvestats_total, r, dc, dt);
  stats.prev_conflicts = conflicts;
  stats.prev_time = now;
}

// Judges by the group's clauses, not by its selector, which may be true although they all hold. A
// literal without a value in the model counts as not satisfied, and a group without clauses as
// satisfied.
bool MUSSolver::modelSatisfiesGroup(const Model& m, Lit b) const {
  for (Minisat::CRef cr : the_wcnf.getGroupClauses(in2ex(b))) {
    const Minisat::Clause& c = the_wcnf.getClause(cr);
    bool sat = false;
    for (int k = 0; k < c.size() && !sat; k++) {
      const Lit l = ex2in(c[k]);
      sat = l != lit_Undef && Minisat::var(l) < (int)m.size() && m.value(l) == l_True;
    }
    if (!sat) return false;
  }
  return true;
}

}  // namespace zelkor
