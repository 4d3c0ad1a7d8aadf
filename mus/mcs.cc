// Correction sets of the working formula: the critical groups switched on,
// the undecided groups of a conflict free. One solve gives a correction set
// (the undecided groups its model switches off); further solves, each under
// a clause that blocks the current set, shrink it to a minimal one. Two
// shortcuts shrink it without a solve: flipping one input variable of the
// witness so that some groups of the set become satisfied (rotation), and
// assuming false a literal that every clause of the set contains (backbone).
//
// Blocking clauses are permanent: they only exclude supersets of sets
// already found, so later searches of the same extraction never re-find
// them, and during enumeration on the main engine the last one of a
// minimisation also becomes a hard clause of the model, where model
// rotation sees it.
//
// A correction set that comes out empty, or whose groups the witness
// satisfies after all, means that the critical and undecided groups together
// are satisfiable; for a single-MUS extraction that is a satisfiable input,
// reported as SatInstance.
#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// Whether the model satisfies every group of cs: then it satisfies the whole
// working formula, and the set only looks like a correction set.
bool satisfiesAll(const MUSSolver& S, const Model& m, const std::vector<Lit>& cs) {
  for (Lit b : cs)
    if (!S.modelSatisfiesGroup(m, b)) return false;
  return true;
}

void checkSupported(bool require_global_mcs, bool block_mcs) {
  // Correction sets relative to all groups, and blocking that is undone
  // afterwards, have no caller; refusing them beats answering something
  // else quietly.
  if (require_global_mcs) throw std::runtime_error("global MCSes are not supported");
  if (!block_mcs) throw std::runtime_error("MCS search without blocking is not supported");
}

}  // namespace

lbool MUSSolver::findCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, std::vector<Lit>& cs) {
  cs.clear();
  const uint64_t c0 = mcssolver.getStats().conflicts;
  const lbool val = satsolve(mcssolver, CS_SOLVE);
  if (val != l_True) {
    if (opts.print_activity_line) reportActivity("cs") << " val = " << valueChar(val) << "\n";
    return val;
  }
  for (Lit b : conflict)
    if (valueIn(mcs_witness, b) == l_True) cs.push_back(b);
  if (cs.empty() || satisfiesAll(*this, mcs_witness, cs)) {
    mcssolver.cancelUntil(0);
    throw SatInstance();
  }
  assert(!cs.empty());
  if (opts.print_activity_line)
    reportActivity("cs") << " val = " << valueChar(val) << " CS size = " << cs.size()
                          << " conflicts = " << (mcssolver.getStats().conflicts - c0) << "\n";
  if (cs.size() == 1) stats.csadded++;
  return l_True;
}

lbool MUSSolver::findMCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, const std::vector<Lit>& all,
                         bool require_global_mcs, bool block_mcs, std::vector<Lit>& cs) {
  checkSupported(require_global_mcs, block_mcs);
  const lbool val = findCS(mcssolver, conflict, cs);
  if (val != l_True) return val;
  return findMCSHint(mcssolver, conflict, all, require_global_mcs, block_mcs, cs, mcs_witness);
}

lbool MUSSolver::findMCSHint(BaseSolver& mcssolver, const std::vector<Lit>& conflict, const std::vector<Lit>& all,
                              bool require_global_mcs, bool block_mcs, std::vector<Lit>& cs, const Model& model) {
  (void)all;
  checkSupported(require_global_mcs, block_mcs);
  if (&model != &mcs_witness) mcs_witness = model;
  bool minimized = true;
  if (cs.size() > 1) minimized = minimizeCS(mcssolver, conflict, cs, true);
  // Cut short by a turn of the first refutation's search, the set is
  // dropped with its iteration and reported to no one.
  if (!minimized && &mcssolver == solver && turnAllowanceOut()) {
    mcssolver.cancelUntil(0);
    return l_Undef;
  }
  if (sinks.report_cs) reportCS(cs, mcs_witness, false);
  mcssolver.cancelUntil(0);
  return minimized ? l_True : l_Undef;
}

bool MUSSolver::minimizeCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, std::vector<Lit>& cs,
                           bool block_mcs) {
  checkSupported(false, block_mcs);
  std::vector<Lit>& as = mcssolver.assumptions();
  // Sized for the main engine; a copy of it may have grown variables of its
  // own, whose literals can stand on its assumption list.
  const size_t nlits = 2 * (size_t)std::max(solver->nUsedVars(), mcssolver.nUsedVars());
  scratch.minimizecs_incs.assign(nlits, 0);
  scratch.minimizecs_ass.assign(nlits, 0);
  for (Lit b : cs) scratch.minimizecs_incs[toInt(b)] = 1;
  for (Lit a : as) scratch.minimizecs_ass[toInt(a)] = 1;
  const int asize = (int)as.size();

  // Every other group of the conflict on: from now on a model can only
  // switch off members of cs.
  for (Lit b : conflict)
    if (!scratch.minimizecs_incs[toInt(b)] && !scratch.minimizecs_ass[toInt(~b)]) as.push_back(~b);
  for (Lit b : cs) scratch.minimizecs_incs[toInt(b)] = 0;
  for (int i = 0; i < asize; i++) scratch.minimizecs_ass[toInt(as[i])] = 0;

  // During a turn of the first refutation's search the minimization may be
  // dropped half-way. Its blocking clauses then wait on a literal of their
  // own, assumed here and afterwards fixed true or (dropped) false: a set
  // that is no MCS must not keep restricting the engine, or a later
  // refutation's final conflict could rest on it.
  Lit guard = lit_Undef;
  if (&mcssolver == solver && turns.on) {
    const Var g = mcssolver.newVar();
    mcssolver.setDecisionVar(g, false);
    mcssolver.setFrozen(g, true);
    guard = mkLit(g);
    as.push_back(guard);
  }

  Model last_model = mcs_witness;
  uint64_t c0 = mcssolver.getStats().conflicts;
  lbool val = l_True;
  std::vector<Lit> block;
  bool blocked = false;
  // The working formula turned out satisfiable.
  auto satisfiable = [&] {
    mcssolver.cancelUntil(0);
    mcssolver.shrinkAssumptions((int)as.size() - asize);
    return SatInstance();
  };
  do {
    if (opts.mcs_rotate) {
      mcsRotate(mcssolver, mcssolver.assumptions(), cs);
      if (satisfiesAll(*this, mcs_witness, cs)) throw satisfiable();
    }
    if (opts.mcs_backbone) mcsFindBackboneLits(mcssolver, cs);
    if (cs.size() == 1) break;

    // At least one member stays on in every later model; together with the
    // other groups being on, each model switches off a proper subset.
    block.clear();
    for (Lit b : cs) block.push_back(~b);
    if (guard != lit_Undef) block.push_back(~guard);
    mcssolver.addClause(block);
    blocked = true;

    val = satsolve(mcssolver, MCS_SOLVE);
    if (val != l_True) break;

    int diff = 0;
    const size_t n = std::min(mcs_witness.size(), last_model.size());
    for (size_t v = 0; v < n; v++) {
      const Var e = in2ex((Var)v);
      if (e != var_Undef && the_wcnf.isBvar(e)) continue;
      if (mcs_witness[(Var)v] != last_model[(Var)v]) diff++;
    }
    last_model = mcs_witness;

    filterInPlace(cs, [&](Lit b) {
      if (mcs_witness.value(b) != l_False) return true;
      as.push_back(~b);
      return false;
    });
    // Every member switched on, or satisfied anyway: the model satisfies the
    // critical groups and the whole conflict.
    if (cs.empty() || satisfiesAll(*this, mcs_witness, cs)) throw satisfiable();
    assert(!cs.empty());
    if (opts.print_activity_line)
      reportActivity("cs") << " minimizing CS size " << cs.size()
                            << " conflicts = " << (mcssolver.getStats().conflicts - c0) << " diff = " << diff << "\n";
    c0 = mcssolver.getStats().conflicts;
    if (diff == 1) stats.easymcses++;
    if (diff == 0) stats.trivialmcses++;
  } while (val == l_True && cs.size() > 1);

  if (opts.print_activity_line)
    reportActivity("cs") << " val = " << valueChar(val) << ", finishing" << ", cs size = " << cs.size() << "\n";

  mcssolver.cancelUntil(0);
  mcssolver.shrinkAssumptions((int)as.size() - asize);
  const bool minimal = val == l_False || cs.size() == 1;
  if (guard != lit_Undef) {
    if (minimal)
      mcssolver.addClause({guard});
    else
      mcssolver.releaseVar(~guard);
  }

  if (&mcssolver == solver && !single_mus && blocked && block.size() >= 2 && guard == lit_Undef) {
    // Rotation during enumeration must keep this set blocked too, and it
    // reads only hard clauses, not the SAT engine's.
    std::vector<Lit> lits;
    lits.reserve(block.size());
    for (Lit l : block) lits.push_back(in2ex(l));
    addClause(lits);
  }
  return minimal;
}

void MUSSolver::mcsRotate(BaseSolver& mcssolver, const std::vector<Lit>& assumptions, std::vector<Lit>& cs) {
  const double t0 = cpuTime();
  hook.progress();
  Model& model = mcs_witness;

  const size_t nv = (size_t)the_wcnf.nVars();
  std::vector<bool> seen(nv, false), on(nv, false);
  std::vector<Lit> cands;
  for (size_t i = 0; i < cs.size(); i++) {
    const Lit s = in2ex(cs[i]);
    const ClauseList& cls = the_wcnf.getGroupClauses(s);
    if (cls.empty()) {
      // Never violated: it leaves the set as it is, with no flip.
      cs.erase(cs.begin() + (long)i);
      return;
    }
    // Which of several clauses a flip repairs is not worth tracking.
    if (cls.size() > 1) return;
    for (Lit x : the_wcnf.getGroupLiterals(s))
      if (!seen[var(x)]) {
        seen[var(x)] = true;
        cands.push_back(x);
      }
  }
  for (Lit a : assumptions) {
    const Var e = in2ex(var(a));
    if (e != var_Undef && e < (int)nv) on[e] = true;
  }

  for (Lit x : cands) {
    const Lit ix = ex2in(x);
    if (ix == lit_Undef || var(ix) >= (int)model.size()) continue;
    if (!canFlip(~ix, model, ~ix)) continue;

    // Every switched-on group must keep each clause that loses ~x satisfied.
    const Lit exfliplit = ~x;
    bool ok = true;
    for (Lit sp : the_wcnf.softBvarOccurrences(exfliplit)) {
      if (!on[var(sp)]) continue;
      for (CRef cr : the_wcnf.getGroupClauses(sp)) {
        const Clause& c = the_wcnf.getClause(cr);
        bool has = false, other = false;
        for (int k = 0; k < c.size(); k++) {
          const Lit exl = c[k];
          if (exl == exfliplit) {
            has = true;
          } else if (exl == x) {
            // A tautology of the input: x itself keeps it true.
            other = true;
          } else {
            const Lit inl = ex2in(exl);
            if (inl != lit_Undef && valueIn(model, inl) == l_True) other = true;
          }
        }
        if (has && !other) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
    if (!ok) continue;

    filterInPlace(cs, [&](Lit b) {
      const Clause& c = the_wcnf.getClause(the_wcnf.getGroupClauses(in2ex(b))[0]);
      for (int k = 0; k < c.size(); k++)
        if (c[k] == x) {
          stats.mcs_rotate_removals++;
          mcssolver.assumptions().push_back(~b);
          on[var(in2ex(b))] = true;
          model[var(b)] = l_False;
          return false;
        }
      return true;
    });
    // Made true rather than exchanged: without the f_b^eq clauses a member
    // may be switched off while x already satisfies it, and exchanging would
    // then falsify x in clauses the checks above counted on.
    model[var(ix)] = sign(ix) ? l_False : l_True;
    mcssolver.initializePhase(var(ix), sign(ix) ? l_True : l_False);
  }

  stats.mcs_rotate_times.push_back(cpuTime() - t0);
  if (opts.print_activity_line) reportActivity("MCSrot") << ", " << stats.mcs_rotate_removals << " clauses removed\n";
}

void MUSSolver::mcsFindBackboneLits(BaseSolver& mcssolver, const std::vector<Lit>& cs) {
  hook.progress();
  // Counted per literal, once per clause: only a literal in every clause of
  // the set is false in every witness of a smaller set (if it were true
  // there, that witness would satisfy the whole set and so the working
  // formula). A variable met with both signs, or twice in one clause, proves
  // nothing.
  const size_t nl = 2 * (size_t)the_wcnf.nVars();
  std::vector<uint64_t> count(nl, 0);
  std::vector<int> last(nl, -1);
  std::vector<Lit> lits;
  for (size_t i = 0; i < cs.size(); i++) {
    const ClauseList& cls = the_wcnf.getGroupClauses(in2ex(cs[i]));
    if (cls.size() != 1) return;
    const Clause& c = the_wcnf.getClause(cls[0]);
    for (int k = 0; k < c.size(); k++) {
      const Lit y = c[k];
      if (last[toInt(y)] == (int)i) continue;
      last[toInt(y)] = (int)i;
      if (count[toInt(y)] == 0) lits.push_back(y);
      count[toInt(y)]++;
    }
  }
  for (Lit a : mcssolver.assumptions()) {
    const Var e = in2ex(var(a));
    if (e == var_Undef || 2 * (size_t)e + 1 >= nl) continue;
    count[toInt(mkLit(e))] = 0;
    count[toInt(~mkLit(e))] = 0;
  }
  for (Lit y : lits)
    if (count[toInt(y)] == cs.size()) {
      // A simplifying engine may have eliminated an input variable, which
      // can then not be assumed; one assumed stays frozen from now on.
      const Lit a = ex2in(~y);
      if (a == lit_Undef || mcssolver.isEliminated(var(a))) continue;
      mcssolver.setFrozen(var(a), true);
      stats.mcs_backbone_literals++;
      mcssolver.assumptions().push_back(a);
    }
}

}  // namespace zelkor
