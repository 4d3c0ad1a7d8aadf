// Model rotation. A solve that proves group G critical returns a model that
// satisfies every non-redundant group except G. Flipping one input variable
// of G repairs G; if the flipped model then breaks exactly one other group
// G' and still satisfies the hard clauses, it is a witness that G' is
// critical too, found without a SAT call. Recursive rotation carries on from
// G' with the flipped model (on a stack of its own, see modelRotate_).
//
// The two variants differ in which groups a rotation may move to. The eager
// one may move to any group not yet entered in this rotation, critical ones
// included, which reaches further. The plain one moves only to undecided
// groups; it also refuses groups it has already found in this rotation,
// since found groups stay undecided until the rotation ends and the
// recursion could otherwise bounce between two of them for ever (and a group
// reached by two flips would be counted twice). Both keep their marks in
// scratch.eager_rmr_K, cleared before modelRotate returns.
//
// Everything here is evaluation under a model: no SAT call, and the SAT
// engine is only asked for level-0 values.
#include <cassert>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kernel/System.h"
#include "mus/mus_solver.h"

using namespace Minisat;

namespace zelkor {

namespace {

// Set the first time a rotation passes over a redundant group in single-MUS
// mode; the message about it is printed at most once per process.
bool missing_cleanup_noted = false;

// Whether hard clause c (a model clause or a derived one, external
// literals) keeps a true literal once the exception literals q[0..k) are
// false (their negations true). The scan order is fixed: per literal, the
// exceptions are compared in order before the model is consulted.
template <class C>
bool keepsTrue(const MUSSolver& S, const C& c, const Model& model, const Lit* q, int k) {
  const int n = (int)c.size();
  if (n == 0) return false;
  bool sat = false;
  for (int j = 0; j < n && !sat; j++) {
    const Lit l = S.ex2in(c[j]);
    if (l == lit_Undef) continue;
    bool excepted = false;
    for (int i = 0; i < k; i++) {
      if (var(q[i]) < 0) continue;  // lit_Undef / lit_Error stand for "no literal"
      if (l == ~q[i]) {
        sat = true;
        excepted = true;
        break;
      }
      if (l == q[i]) {
        excepted = true;
        break;
      }
    }
    if (!excepted && valueIn(model, l) == l_True) sat = true;
  }
  return sat;
}

// The hard clauses that contain p, the model's and those the search
// derived, must all keep a true literal under the exceptions q[0..k).
bool flipKeepsHard(MUSSolver& S, Lit p, const Model& model, const Lit* q, int k) {
  if (p == lit_Undef || p == lit_Error) return true;
  const Lit xp = S.in2ex(p);
  // A variable without external counterpart occurs in no hard clause.
  if (xp == lit_Undef) return true;
  for (CRef cr : S.the_wcnf.hardOccurrences(xp))
    if (!keepsTrue(S, S.the_wcnf.getClause(cr), model, q, k)) return false;
  for (uint32_t i : S.derivedOccurrences(xp))
    if (!keepsTrue(S, S.derived.clauses[i], model, q, k)) return false;
  return true;
}

// The internal-error path of a rotation that found a model of the whole
// working formula: check, on a copy of the engine with only its input
// clauses, whether the critical and undecided groups really are
// unsatisfiable. If they are not, the input itself is satisfiable (every
// step of the extraction keeps that set unsatisfiable for an unsatisfiable
// input), which is reported as such rather than as a broken invariant.
void verifyUnsat(MUSSolver& S, const std::vector<Lit>& conflict) {
  if (S.console) {
    printf("verifying unsatness\n");
    fflush(stdout);
  }
  // Not cloneInput: it fixes the last solve's assumptions as units, and
  // those may include literals assumed only for one correction-set search
  // (backbone literals), which would make a satisfiable input look refuted.
  if (S.solver->decisionLevel() > 0) S.solver->cancelUntil(0);
  std::unique_ptr<BaseSolver> copy = S.solver->fork();
  for (Lit a : S.solver->assumptions()) copy->addClause({a});
  bool decided = false;
  for (Lit b : conflict) {
    if (copy->value(~b) == l_False) {
      decided = true;
      break;
    }
    copy->addClause({~b});
  }
  lbool itsval = l_False;
  if (!decided) {
    copy->assumptions().clear();
    itsval = S.satsolve(*copy, TEST_SOLVE);
    if (S.opts.print_activity_line)
      S.reportActivity("verify") << " val = " << valueChar(itsval) << " conflicts = " << copy->getStats().conflicts
                                  << "\n";
  }
  if (itsval != l_False) {
    if (S.console) {
      printf("varify_unsat failed (it is sat)\n");
      fflush(stdout);
    }
    throw SatInstance();
  }
}

}  // namespace

template <class... Qs>
bool MUSSolver::canFlip(Lit p, const Model& model, Qs... qs) {
  const Lit q[] = {qs...};
  return flipKeepsHard(*this, p, model, q, (int)sizeof...(Qs));
}

// Correction-set rotation uses one exception literal, model rotation three.
template bool MUSSolver::canFlip<Lit>(Lit, const Model&, Lit);
template bool MUSSolver::canFlip<Lit, Lit, Lit>(Lit, const Model&, Lit, Lit, Lit);

void MUSSolver::setRotationValue(Model& model, Var v, lbool val) {
  if (v >= (int)model.size()) return;
  const lbool before = model[v];
  model[v] = val;
  if (scratch.rot_ntrue.empty()) return;
  const Lit x = in2ex(mkLit(v));
  if (x == lit_Undef) return;
  // Both literals of v: one may turn true, the other false (or neither,
  // from or to an unassigned value).
  for (Lit y : {x, ~x}) {
    const Lit iy = mkLit(v, sign(y));
    const int delta = (valueIn(model, iy) == l_True) - ((before ^ sign(iy)) == l_True);
    if (delta == 0) continue;
    for (CRef cr : the_wcnf.longSoftOccurrences(y)) {
      auto it = scratch.rot_ntrue.find(cr);
      if (it != scratch.rot_ntrue.end()) it->second += delta;
    }
  }
}

bool MUSSolver::rotationClauseTrue(const Model& model, CRef cr) {
  const Clause& c = the_wcnf.getClause(cr);
  if (c.size() > Wcnf::kLongClause) {
    // One scan per rotation: on a long clause with few true literals every
    // flip of one of its variables would otherwise scan it whole again.
    auto it = scratch.rot_ntrue.find(cr);
    if (it == scratch.rot_ntrue.end()) {
      int n = 0;
      for (int k = 0; k < c.size(); k++) n += valueIn(model, ex2in(c[k])) == l_True;
      it = scratch.rot_ntrue.emplace(cr, n).first;
    }
    assert(it->second >= 0);
    return it->second > 0;
  }
  for (int k = 0; k < c.size(); k++)
    if (valueIn(model, ex2in(c[k])) == l_True) return true;
  return false;
}

template <class RotatePred>
int MUSSolver::flipViolations(Lit inviolated, Model& model, Lit inl, RotatePred can_rotate_to_p, Lit& inrotateb,
                              bool& passed_redundant) {
  const Var v = var(inl);
  const Lit s = in2ex(inviolated);
  // The groups are judged under the flipped model itself; the flip is
  // undone before returning.
  const lbool old = v < (int)model.size() ? model[v] : l_Undef;
  setRotationValue(model, v, sign(inl) ? l_False : l_True);
  auto groupSatisfied = [&](Lit sel) {
    for (CRef cr : the_wcnf.getGroupClauses(sel))
      if (!rotationClauseTrue(model, cr)) return false;
    return true;
  };
  auto result = [&](int n) {
    setRotationValue(model, v, old);
    return n;
  };

  int numviolations;
  if (groupSatisfied(s)) {
    numviolations = 0;
    inrotateb = lit_Undef;
  } else if (!can_rotate_to_p(inviolated)) {
    return result(-1);
  } else {
    numviolations = 1;
    inrotateb = inviolated;
  }

  for (Lit sp : the_wcnf.softBvarOccurrences(in2ex(~inl))) {
    const Lit b = ex2in(sp);
    // A group no entry point has named is not part of the working formula.
    if (b == lit_Undef) continue;
    if (isRedundant(b)) {
      passed_redundant = true;
      continue;
    }
    // Listed once per clause holding the literal: a group already counted
    // as the violated one is still only one group.
    if (b == inrotateb) continue;
    if (!groupSatisfied(sp)) {
      if (!can_rotate_to_p(b)) return result(numviolations + 2);
      if (numviolations == 1) return result(2);
      inrotateb = b;
      numviolations = 1;
    }
  }
  return result(numviolations);
}

template <class RotatePred, class MarkCritFunc>
int MUSSolver::rotationScan(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated, Model& model,
                            RotatePred can_rotate_to_p, MarkCritFunc make_crit, RotationFrame& frame) {
  assert(!sign(inviolated));
  assert(rotsolver.decisionLevel() == 0);
  if (inviolated == lit_Undef) throw std::runtime_error("Unexpected Failure in zelkor");

  const Lit s = in2ex(inviolated);
  const std::vector<int> vars = the_wcnf.getGroupVariables(s);
  hook.progress();

  const ClauseList& own = the_wcnf.getGroupClauses(s);
  if (own.size() == 1) {
    // A literal of the clause fixed true at level 0 leaves nothing to flip:
    // every other literal's flip would be undone by that fixed one. Unless
    // flips are judged by the clauses alone (-mr-fixed): the literal may be
    // fixed by nothing but the unit clause that made this group critical.
    const Clause& c = the_wcnf.getClause(own[0]);
    for (int k = 0; k < c.size(); k++) {
      const Lit q = c[k];
      assert(model.value(ex2in(q)) == l_False);
      if (!opts.mr_fixed && rotsolver.value(ex2in(q)) == l_True) return 0;
    }
  }

  int numadded = 0;

  for (int X : vars) {
    const Var v = ex2in(X);
    if (v == var_Undef) continue;
    const Lit inl = mkLit(v, valueIn(model, mkLit(v)) == l_True);  // false now, true after the flip
    const Lit infalselit = ~inl;
    if ((!opts.mr_fixed && rotsolver.value(inl) != l_Undef) || the_wcnf.isBvar(in2ex(inl))) continue;

    Lit inrotateb;
    bool passed_redundant = false;
    const int numviolations = flipViolations(inviolated, model, inl, can_rotate_to_p, inrotateb, passed_redundant);
    if (numviolations < 0) continue;

    if (passed_redundant && single_mus && !missing_cleanup_noted) {
      missing_cleanup_noted = true;
      if (verbosity > 1) printf("missing cleanup of redundant/satisfied clauses\n");
    }

    // The flipped literal and the two selectors that change value.
    const Lit notrot = ~inrotateb;
    if (!canFlip(infalselit, model, infalselit, inviolated, notrot) ||
        !canFlip(inviolated, model, infalselit, inviolated, notrot) ||
        !canFlip(notrot, model, infalselit, inviolated, notrot))
      continue;

    if (numviolations == 0) {
      // A model of the whole working formula. Outside single-MUS mode the
      // working formula may legitimately be satisfiable.
      if (!single_mus) break;
      if (console) {
        printf("numviolations == 0. Balls\n");
        fflush(stdout);
      }
      verifyUnsat(*this, conflict);
      throw std::runtime_error("Unexpected Failure in zelkor");
    }
    if (numviolations != 1) continue;

    if (!isCrit(~inrotateb)) {
      numadded++;
      stats.model_rotate_clauses++;
    }
    const int node = bindRotationWitness(inrotateb, X);
    make_crit(inrotateb);
    if (opts.recursive_mr) {
      frame.rotations.push_back(std::make_pair(v, inrotateb));
      frame.nodes.push_back(node);
    }
  }

  assert(opts.recursive_mr || frame.rotations.empty());
  return numadded;
}

// Recursive rotation walks a tree whose depth is the length of the longest
// chain of groups that one flip each leads through: on an implication chain
// that is the number of groups, so the walk keeps its own stack of frames
// on the heap instead of the call stack. A frame is left exactly as a call
// would return: its model flips undone, rot_node back to its parent's, and
// the children taken in the order its scan found them.
// l_True and l_False exchange; flipping a variable twice restores it.
void MUSSolver::flipRotation(Model& model, Var x) {
  if (x < (int)model.size()) setRotationValue(model, x, model[x] ^ true);
}

template <class RotatePred, class MarkCritFunc>
int MUSSolver::modelRotate_(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated, Model& model,
                            RotatePred can_rotate_to_p, MarkCritFunc make_crit) {
  std::vector<RotationFrame> stack(1);
  stack.back().inviolated = inviolated;
  int numadded = rotationScan(rotsolver, conflict, inviolated, model, can_rotate_to_p, make_crit, stack.back());
  stack.back().parent_node = rot_node;
  while (!stack.empty()) {
    RotationFrame& f = stack.back();
    if (f.next > 0) {
      // Back from the child rotation of f.rotations[f.next - 1].
      const std::pair<Var, Lit>& r = f.rotations[f.next - 1];
      rot_node = f.parent_node;
      flipRotation(model, var(f.inviolated));
      flipRotation(model, var(r.second));
      flipRotation(model, r.first);
    }
    if (f.next == f.rotations.size()) {
      stack.pop_back();
      continue;
    }
    const size_t i = f.next++;
    const Var v = f.rotations[i].first;
    const Lit b = f.rotations[i].second;
    flipRotation(model, v);
    flipRotation(model, var(b));
    flipRotation(model, var(f.inviolated));
    rot_node = f.nodes[i];
    stack.emplace_back();  // f is not used past this point
    stack.back().inviolated = b;
    numadded += rotationScan(rotsolver, conflict, b, model, can_rotate_to_p, make_crit, stack.back());
    stack.back().parent_node = rot_node;
  }
  return numadded;
}


int MUSSolver::bindRotationWitness(Lit inrotateb, int X) {
  const int g = the_wcnf.bvarIdx(in2ex(inrotateb));
  if (!witnesses || (!opts.recursive_mr && witnesses->has(g))) return -1;
  // The model with X flipped falsifies only inrotateb among the groups in
  // play; the recursion goes on from it.
  if (rot_node < 0) rot_node = witnessRoot(mcs_witness);
  const int node = witnesses->addFlip(rot_node, X);
  witnesses->bind(g, node);
  return node;
}

int MUSSolver::modelRotate(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated) {
  const double t0 = cpuTime();
  Model model = mcs_witness;
  rot_node = -1;
  scratch.rot_ntrue.clear();
  // Critical literals found; they join the partition only once the whole
  // rotation is over, so the predicates see one state throughout.
  std::vector<Lit> newcrits;
  scratch.eager_rmr_K.resize(2 * (size_t)solver->nUsedVars(), 0);

  int numadded;
  if (opts.eager_rmr) {
    numadded = modelRotate_(
        rotsolver, conflict, inviolated, model, [this](Lit b) { return scratch.eager_rmr_K[toInt(b)] == 0; },
        [this, &newcrits](Lit b) {
          if (!isCrit(~b)) newcrits.push_back(~b);
          assert(scratch.eager_rmr_K[toInt(b)] == 0);
          scratch.eager_rmr_K[toInt(b)] = 1;
          scratch.eager_rmr_K_toclear.push_back(b);
        });
  } else {
    numadded = modelRotate_(
        rotsolver, conflict, inviolated, model,
        [this](Lit b) { return isUndecided(b) && scratch.eager_rmr_K[toInt(b)] == 0; },
        [this, &newcrits](Lit b) {
          newcrits.push_back(~b);
          scratch.eager_rmr_K[toInt(b)] = 1;
          scratch.eager_rmr_K_toclear.push_back(b);
        });
  }
  for (Lit b : scratch.eager_rmr_K_toclear) scratch.eager_rmr_K[toInt(b)] = 0;
  scratch.eager_rmr_K_toclear.clear();

  for (Lit c : newcrits)
    if (isUndecided(~c) && !assumed[var(c)]) moveToCrits(c);

  keepUndecided(conflict);

  stats.mr_times.push_back(cpuTime() - t0);
  if (opts.print_activity_line) reportActivity("MR") << " added " << numadded << "\n";
  return numadded;
}

}  // namespace zelkor
