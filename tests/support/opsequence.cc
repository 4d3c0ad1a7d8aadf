/*
 * Runs random operations on SAT engines and checks the answers against clause lists kept beside
 * them. A subject holds an engine and two formulas: models are checked against must, unsatisfiable
 * cores against all. run() draws a subject and an operation per step; solves end in checkAnswer,
 * and copy() adds further subjects with formulas of their own. Cores gather in claims, which
 * runSeeds and settleClaims have verified in batches. A fatal gtest assertion only leaves the
 * function it is in, so callers test HasFatalFailure() before going on.
 */
#include "support/opsequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/testutil.h"

namespace zelkortest {

using zelkor::BaseSolver;
using zelkor::l_False;
using zelkor::l_True;
using zelkor::l_Undef;
using zelkor::lbool;
using zelkor::Lit;
using zelkor::PropResult;
using zelkor::Var;

// Judges a decided answer: a model must be complete except for retired variables, and the state
// that belongs to the other answer must be empty, the core after l_True and the model after
// l_False. Calls that may end undecided have to deal with l_Undef first, as budgetSolve does.
void checkAnswer(BaseSolver& s, const Cnf& all, const Cnf& must, const std::set<int>& retired,
                 const std::vector<Lit>& as, lbool r, UnsatClaims& claims, const std::string& ctx) {
  ASSERT_NE(r, l_Undef) << ctx;
  (r == l_True ? claims.sat : claims.unsat)++;
  if (r == l_True) {
    const zelkor::Model& m = s.model();
    ASSERT_EQ((int)m.size(), s.nVars()) << ctx;
    Assignment a(m.size());
    for (size_t v = 0; v < m.size(); v++) {
      if (m[v] == l_Undef) {
        // retired holds DIMACS numbers, so engine variable 0 is looked up as 1.
        ASSERT_TRUE(retired.count((int)v + 1)) << ctx << " partial model at x" << v + 1;
        a[v] = -1;
      } else {
        a[v] = m[v] == l_True ? 1 : 0;
      }
    }
    ASSERT_NO_FATAL_FAILURE(checkModelOnNonTautologies(must, a, ctx));
    for (Lit l : as) ASSERT_EQ(m.value(l), l_True) << ctx << " model falsifies assumption " << dimacs(l);
    ASSERT_EQ(s.core().size(), 0) << ctx;
    // The search stops with every variable it may decide assigned, on an
    // engine whose trail can be read above level 0.
    for (Var v = 0; v < s.nVars() && s.abilities().manual_search; v++) {
      if (!s.isEliminated(v) && s.isDecisionVar(v)) {
        ASSERT_NE(s.value(v), l_Undef) << ctx << " x" << v + 1 << " not on the trail";
      }
    }
  } else {
    ASSERT_TRUE(s.model().empty()) << ctx;
    checkCore(s, all, as, claims, ctx);
  }
}

// A clause can come out shorter than len, even empty, because draws of eliminated variables are
// dropped and the loop stops after 20 tries. Repeated and opposite literals are possible.
// Variables the engine does not have yet are allowed, and isEliminated is asked only about those
// it has.
std::vector<int> randomClause(Rng& rng, BaseSolver& s, int nvars, int maxLen) {
  std::vector<int> c;
  int len = rng.range(1, maxLen);
  for (int tries = 0; (int)c.size() < len && tries < 20; tries++) {
    int v = rng.range(1, nvars);
    if (v <= s.nVars() && s.isEliminated(v - 1)) continue;
    c.push_back(rng.coin() ? v : -v);
  }
  return c;
}

// Describes what is wrong with the values of a clause once it was added, or returns an empty
// string. Values F F U give one non-false and no true literal, a unit that should have been
// assigned; F F T passes. An empty clause counts as false.
std::string addedClauseProblem(BaseSolver& s, const std::vector<int>& c) {
  int nonfalse = 0, truelits = 0;
  std::string desc;
  for (int d : c) {
    const lbool v = s.value(lit(d));
    if (v != l_False) nonfalse++;
    if (v == l_True) truelits++;
    desc += " " + std::to_string(d) + (v == l_True ? "T" : v == l_False ? "F" : "U");
    if (v != l_Undef) desc += "@" + std::to_string(s.levelOf(std::abs(d) - 1));
  }
  if (nonfalse == 0) return "added clause false at level " + std::to_string(s.decisionLevel()) + ":" + desc;
  if (nonfalse == 1 && truelits == 0) return "added clause unit but not assigned:" + desc;
  return "";
}

OpSequence::OpSequence(std::string prefix, uint64_t seed, UnsatClaims& claims, std::string& log)
    : rng(seed), claims(claims), log(log), prefix(std::move(prefix)), seed(seed) {}

void OpSequence::run(int steps) {
  int total = 0;
  for (const Op& op : ops) total += op.weight;
  for (int step = 0; step < steps; step++) {
    const size_t who = rng.below(subjects.size());
    Subject& sub = subjects[who];
    // A copy may have fewer variables than the formula and its selectors need, so the missing ones
    // are made before an operation can name them.
    const int nv = n + (int)sub.selectors.size();
    while (sub.s->nVars() < nv) sub.s->newVar();
    const std::string ctx =
        prefix + "seed " + std::to_string(seed) + " step " + std::to_string(step) + " solver " + std::to_string(who);
    // With weights 5, 3, 2 a draw of 6 passes the first operation, leaving 1, and lands in the
    // second.
    int draw = (int)rng.below(total);
    size_t k = 0;
    while (draw >= ops[k].weight) draw -= ops[k++].weight;
    log += ctx + " " + ops[k].name + " level " + std::to_string(sub.s->decisionLevel()) + "\n";
    ops[k].run(sub, ctx);
    if (testing::Test::HasFatalFailure()) return;
    // Looked up again by index, since copy() may have grown subjects and left sub dangling.
    checkTrail(*subjects[who].s, ctx);
    if (testing::Test::HasFatalFailure()) return;
  }
  for (size_t i = 0; i < subjects.size(); i++) {
    Subject& sub = subjects[i];
    lbool r = sub.s->solve();
    checkAnswer(sub, sub.s->assumptions(), r,
                prefix + "seed " + std::to_string(seed) + " final solver " + std::to_string(i));
    if (testing::Test::HasFatalFailure()) return;
  }
}

void OpSequence::checkAnswer(Subject& sub, const std::vector<Lit>& as, lbool r, const std::string& ctx) {
  // An empty core means no assumption was needed: the clauses alone are unsatisfiable.
  if (r == l_False && sub.s->core().size() == 0) sub.refuted = true;
  zelkortest::checkAnswer(*sub.s, sub.all, sub.must, sub.retired, as, r, claims, ctx);
}

void OpSequence::solve(Subject& sub, const std::string& ctx) {
  BaseSolver& s = *sub.s;
  std::vector<Lit> as = randomAssumptions(sub);
  s.assumptions() = as;
  lbool r = s.solve();
  log += "  solve -> " + std::to_string(toInt(r)) + "\n";
  ASSERT_EQ(s.assumptions(), as) << ctx << " solve edited the pending list";
  sub.solved = as;
  checkAnswer(sub, as, r, ctx + " solve");
}

void OpSequence::budgetSolve(Subject& sub, const std::string& ctx) {
  // At most the assumption levels are left, and the next full solve starts
  // from them.
  BaseSolver& s = *sub.s;
  std::vector<Lit> as = randomAssumptions(sub);
  s.assumptions() = as;
  // The budget is a total that includes past conflicts: with 40 behind it and a draw of 2 the
  // limit is 42. It is lifted right after the solve, because the other solves here must come to an
  // answer.
  s.setConflictBudget((int64_t)s.getStats().conflicts + (int64_t)rng.below(3));
  lbool r = s.solve();
  s.setConflictBudget(-1);
  log += "  budget solve -> " + std::to_string(toInt(r)) + "\n";
  sub.solved = as;
  if (r == l_Undef) {
    ASSERT_TRUE(s.model().empty()) << ctx;
    ASSERT_LE(s.decisionLevel(), (int)as.size()) << ctx;
  } else {
    checkAnswer(sub, as, r, ctx + " budget solve");
  }
}

void OpSequence::addGroupClause(Subject& sub, const std::vector<int>& c) {
  sub.all.add(c);
  sub.must.add(c);
  sub.s->addClause(lits(c));
}

void OpSequence::addClause(Subject& sub, const std::vector<int>& c, const std::string& ctx) {
  log += "  clause of " + std::to_string(c.size()) + "\n";
  const int before = sub.s->decisionLevel();
  addGroupClause(sub, c);
  ASSERT_LE(sub.s->decisionLevel(), before) << ctx;
  checkAddedClause(sub, c, ctx);
}

// Decides l on a new level if it is still unassigned. A conflict already pending costs one level
// first, and dl is lowered with it: from level 3 the engine drops to 2, and l must then read back
// as the decision of level 3. If l itself leads to a conflict, its level is undone.
void OpSequence::push(Subject& sub, Lit l, const std::string& ctx) {
  BaseSolver& s = *sub.s;
  int dl = s.decisionLevel();
  if (dl > 0 && s.propagate() == PropResult::failed) s.cancelUntil(--dl);
  if (l == zelkor::lit_Undef || s.value(l) != l_Undef) return;
  s.newDecisionLevel();
  s.enqueue(l);
  ASSERT_EQ(s.decisionAtLevel(dl + 1), l) << ctx;
  if (s.propagate() == PropResult::failed) s.cancelUntil(dl);
}

void OpSequence::backtrack(Subject& sub) { sub.s->cancelUntil((int)rng.below(sub.s->decisionLevel() + 1)); }

void OpSequence::shrinkAssumptions(Subject& sub) {
  sub.s->shrinkAssumptions((int)rng.below(sub.s->assumptions().size() + 1));
}

void OpSequence::resetHeuristics(Subject& sub, const std::string& ctx) {
  BaseSolver& s = *sub.s;
  s.resetHeuristics();
  ASSERT_EQ(s.decisionLevel(), 0) << ctx;
  ASSERT_EQ(s.getStats().num_learnts, 0u) << ctx;
  for (Var v = 0; v < s.nVars() && s.abilities().activities; v++) ASSERT_EQ(s.varActivity(v), 0.0) << ctx;
}

// Makes a copy in one of three ways, 0 clone, 1 fork, 2 cloneInput, checks it against its source
// and keeps it as a further subject, up to four. A clone takes over the formulas as they are; the
// other two get formulas rebuilt from the source's assignment.
void OpSequence::copy(Subject& sub, const std::string& ctx) {
  if (subjects.size() >= 4) return;
  BaseSolver& s = *sub.s;
  const int kind = (int)rng.below(3);
  log += "  copy kind " + std::to_string(kind) + "\n";
  Subject c;
  c.retired = sub.retired;
  c.selectors = sub.selectors;
  c.refuted = sub.refuted;
  if (kind == 0) {
    c.s = s.clone();
    c.all = sub.all;
    c.must = sub.must;
    c.solved = sub.solved;
    ASSERT_EQ(c.s->decisionLevel(), s.decisionLevel()) << ctx;
    bool all_fixed = true;
    if (s.abilities().exact_copies) {
      ASSERT_EQ(c.s->forced(), s.forced()) << ctx;
    } else {
      // The copy's own propagation may fix more, never less; an engine
      // whose clauses are unsatisfiable by themselves need fix nothing,
      // which a solve without assumptions must then confirm.
      for (Lit l : s.forced()) all_fixed = all_fixed && c.s->value(l) == l_True;
    }
    ASSERT_EQ(c.s->assumptions(), s.assumptions()) << ctx;
    ASSERT_EQ(c.s->model().model, s.model().model) << ctx;
    ASSERT_EQ(dimacsSet(c.s->core()), dimacsSet(s.core())) << ctx;
    ASSERT_EQ(c.s->getStats().time, 0.0) << ctx;
    ASSERT_EQ(c.s->getStats().conflicts, s.getStats().conflicts) << ctx;
    for (Var v = 0; v < s.nVars(); v++) {
      ASSERT_EQ(c.s->isEliminated(v), s.isEliminated(v)) << ctx;
      ASSERT_EQ(c.s->isFrozen(v), s.isFrozen(v)) << ctx;
    }
    if (!all_fixed) {
      c.s->assumptions().clear();
      ASSERT_EQ(c.s->solve(), l_False) << ctx << " copy lost a unit of level 0";
      ASSERT_EQ(c.s->core().size(), 0) << ctx;
      c.refuted = true;
    }
    // Both engines get the same assumptions, only now that their lists have been compared. Each
    // answer is checked on its own even where the clone is not expected to follow its source.
    std::vector<Lit> as = randomAssumptions(sub);
    s.assumptions() = as;
    c.s->assumptions() = as;
    lbool r1 = s.solve(), r2 = c.s->solve();
    if (cloneFollowsSource(sub)) {
      ASSERT_EQ(r1, r2) << ctx << " clone diverged";
      ASSERT_EQ(s.model().model, c.s->model().model) << ctx << " clone diverged";
      ASSERT_EQ(dimacsSet(s.core()), dimacsSet(c.s->core())) << ctx << " clone diverged";
    }
    checkAnswer(sub, as, r1, ctx + " clone source");
    checkAnswer(c, as, r2, ctx + " clone");
    sub.solved = c.solved = as;
  } else {
    std::vector<Lit> sigma = s.forced();
    // A fork takes the pending assumptions as units, a cloneInput copy those of the last solve,
    // which is why solved is recorded.
    std::vector<Lit> units = kind == 1 ? s.assumptions() : sub.solved;
    c.s = kind == 1 ? s.fork() : s.cloneInput();
    // Units that the assignment contradicts make a copy whose content
    // nothing promises; it is made but not followed.
    bool consistent = true;
    for (Lit l : units) consistent = consistent && s.value(l) != l_False;
    if (!consistent) return;
    // The copy carries the source's elimination marks (and no eliminated
    // clause); clauses of those variables are only saved for model
    // extension in the source's terms.
    std::set<int> elim;
    for (Var v = 0; v < s.nVars(); v++) {
      if (s.isEliminated(v)) elim.insert(v + 1);
      // A variable the copy lacks had no mark to carry.
      const bool has = v < c.s->nVars();
      ASSERT_EQ(has && c.s->isEliminated(v), s.isEliminated(v)) << ctx << " x" << v + 1;
      ASSERT_EQ(has && c.s->isFrozen(v), s.isFrozen(v)) << ctx << " x" << v + 1;
    }
    if (!eliminates) {
      ASSERT_TRUE(elim.empty()) << ctx;
    }
    c.all = restrict(sub.all, sigma, {});
    c.must = restrict(sub.must, sigma, elim);
    // What the copy now holds as fact becomes a unit clause in both formulas; without these an
    // unsatisfiable answer resting on such a literal would look unfounded.
    for (Lit l : units) c.all.add({dimacs(l)}), c.must.add({dimacs(l)});
    for (Lit l : s.entailed()) c.all.add({dimacs(l)}), c.must.add({dimacs(l)});
    c.all.nvars = c.must.nvars = std::max(c.all.nvars, n + (int)sub.selectors.size());
    ASSERT_EQ(c.s->decisionLevel(), 0) << ctx;
    if (kind == 1) {
      ASSERT_EQ(c.s->assumptions(), s.assumptions()) << ctx;
    } else {
      ASSERT_TRUE(c.s->assumptions().empty()) << ctx;
      ASSERT_EQ(c.s->getStats().num_learnts, 0u) << ctx;
      c.solved = sub.solved;  // the copy's engine keeps them
    }
  }
  checkCopy(sub, c, kind, ctx);
  if (testing::Test::HasFatalFailure()) return;
  // Done last, because sub refers into subjects and growing it may move the elements.
  subjects.push_back(std::move(c));
}

bool runSeeds(uint64_t seeds, UnsatClaims& claims, const std::function<void(uint64_t seed, std::string& log)>& one) {
  for (uint64_t seed = 1; seed <= seeds; seed++) {
    std::string log;
    one(seed, log);
    if (testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "operations:\n" << log;
      return false;
    }
    if (claims.claims.size() > 500) claims.verify();
  }
  return true;
}

std::string settleClaims(UnsatClaims& claims) {
  claims.verify();
  // Guards against a lopsided mix: with 900 unsatisfiable answers, 91 satisfiable ones pass and 90
  // do not. No answers at all fails as well.
  EXPECT_GT(claims.sat, claims.unsat / 10);
  EXPECT_GT(claims.unsat, claims.sat / 10);
  return std::to_string(claims.sat) + " satisfiable, " + std::to_string(claims.unsat) + " unsatisfiable answers; " +
         std::to_string(claims.verified) + " cores confirmed by cadical";
}

}  // namespace zelkortest
