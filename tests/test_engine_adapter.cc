// The solver adapter over the CDCL engine, driven through the BaseSolver
// interface the MUS engine uses. The model-based testers run random
// sequences of the operations that the MUS engine interleaves (solves under
// assumption lists sharing prefixes, clauses added at whatever level the
// trail stands, manual pushes, backtracks, the four copies, retired
// selectors) and check every answer: models against the clauses the solver
// must hold, cores by asking cadical whether the clauses plus the core's
// assumptions are unsatisfiable (support/opsequence.h, shared with the back
// ends' tester). The fixtures after them pin the cases where
// a wrong trail or core would still give right SAT/UNSAT answers. What the
// adapter promises on every engine (cores, kept levels, budgets, resets,
// blank copies) and the plain wrappers' pruning are tested over all of them
// in test_backends.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/opsequence.h"
#include "support/oracle.h"
#include "support/solverchecks.h"
#include "support/testutil.h"
#include "backend/backends.h"
#include "app/control.h"
#include "backend/engine_adapter.h"

using namespace zelkor;
using zelkortest::Cnf;
using zelkortest::Rng;
using zelkortest::Subject;
using zelkortest::UnsatClaims;
using zelkortest::addAll;
using zelkortest::checkTrail;
using zelkortest::dimacs;
using zelkortest::dimacsSet;
using zelkortest::lit;
using zelkortest::lits;

namespace {

using Adapter = MiniSolver<MinisatWrapper>;

Adapter& adapter(BaseSolver& s) { return dynamic_cast<Adapter&>(s); }

// Checks one answer of s against the formula f it must hold and the list of
// assumptions it was solved under; the adapter also leaves a model whole on
// the trail.
void checkAnswer(BaseSolver& s, const Cnf& f, const std::vector<Lit>& as, lbool r, UnsatClaims& claims,
                 const std::string& ctx) {
    ASSERT_NO_FATAL_FAILURE(zelkortest::checkAnswer(s, f, f, {}, as, r, claims, ctx));
    if (r == l_True) {
        ASSERT_EQ((int)s.forced().size(), s.nVars()) << ctx << " model not on the trail";
    }
}

//=================================================================================================
// Model-based tester: random operation sequences over several solvers that
// split off each other by copying.

class AdapterSequence : public zelkortest::OpSequence {
public:
    AdapterSequence(uint64_t seed, UnsatClaims& claims, std::string& log) : OpSequence("", seed, claims, log) {
        n = rng.range(6, 30);
        const double ratio = 2.0 + (double)rng.below(30) / 10.0;  // mostly satisfiable, some hard
        Cnf f = rng.coin() ? zelkortest::randomKSat(rng, n, (int)(n * ratio), 3)
                           : zelkortest::randomMixed(rng, n, (int)(n * ratio), 2, 5);
        f.nvars = n;
        subjects.emplace_back();
        subjects[0].s = makeMinisatSolver();
        subjects[0].all = subjects[0].must = f;
        addAll(*subjects[0].s, f);
        ops = {
            {"solve", 6, [this](Subject& sub, const std::string& ctx) { solve(sub, ctx); }},
            {"clause", 3,
             [this](Subject& sub, const std::string& ctx) {
                 addClause(sub, zelkortest::randomClause(rng, *sub.s, n + 2, 4), ctx);
             }},
            {"push", 2,
             [this](Subject& sub, const std::string& ctx) {
                 push(sub, Minisat::mkLit((int)rng.below(n), rng.coin()), ctx);
             }},
            {"backtrack", 1, [this](Subject& sub, const std::string&) { backtrack(sub); }},
            {"shrink", 1, [this](Subject& sub, const std::string&) { shrinkAssumptions(sub); }},
            {"copy", 3, [this](Subject& sub, const std::string& ctx) { copy(sub, ctx); }},
            {"reset", 1, [this](Subject& sub, const std::string& ctx) { resetHeuristics(sub, ctx); }},
            {"budget solve", 1, [this](Subject& sub, const std::string& ctx) { budgetSolve(sub, ctx); }},
        };
    }

protected:
    std::vector<Lit> randomAssumptions(Subject& sub) override {
        const std::vector<Lit>& prev = sub.s->assumptions();
        std::vector<Lit> as(prev.begin(), prev.begin() + rng.below(prev.size() + 1));
        std::set<int> used;
        for (Lit l : as) used.insert(Minisat::var(l));
        int extra = rng.range(0, 4);
        for (int tries = 0; extra > 0 && tries < 20; tries++) {
            int v = (int)rng.below(n);
            if (used.count(v)) continue;
            used.insert(v);
            as.push_back(Minisat::mkLit(v, rng.coin()));
            extra--;
        }
        return as;
    }

    // The trail is consistent with the clause unless the engine has found
    // its clauses unsatisfiable.
    void checkAddedClause(Subject& sub, const std::vector<int>& c, const std::string& ctx) override {
        if (!adapter(*sub.s).getSolver().okay()) return;
        const std::string problem = zelkortest::addedClauseProblem(*sub.s, c);
        ASSERT_TRUE(problem.empty()) << ctx << " " << problem;
    }

    void checkCopy(const Subject& src, const Subject& c, int kind, const std::string& ctx) override {
        if (kind > 0) {
            ASSERT_LE(c.s->getStats().num_clauses, src.s->getStats().num_clauses) << ctx;
        }
    }

    void checkAnswer(Subject& sub, const std::vector<Lit>& as, lbool r, const std::string& ctx) override {
        ::checkAnswer(*sub.s, sub.all, as, r, claims, ctx);
    }
};

TEST(MiniSolverRandom, SequencesOfSolvesClausesPushesAndCopies) {
    UnsatClaims claims(zelkortest::oracle(), "engine_adapter_claim_");
    if (!zelkortest::runSeeds(400, claims, [&](uint64_t seed, std::string& log) {
            AdapterSequence seq(seed, claims, log);
            seq.run(40);
        }))
        return;
    std::printf("%s\n", zelkortest::settleClaims(claims).c_str());
}

// The MUS engine's use: soft groups guarded by selectors, solved with some
// groups switched on, and groups retired for good. A retired selector is
// never assumed again, so the engine may drop its clauses; answers must stay
// right for the groups still in play, and once a forced level-0 cleanup has
// run, no problem clause may mention a retired selector.
TEST(MiniSolverRandom, RetiredSelectorsArePrunedWithoutChangingAnswers) {
    UnsatClaims claims(zelkortest::oracle(), "engine_adapter_claim_");
    for (uint64_t seed = 1; seed <= 150; seed++) {
        Rng rng(seed * 7919);
        const int n = rng.range(5, 15);
        const int groups = rng.range(4 * n, 7 * n);
        Cnf soft = zelkortest::randomKSat(rng, n, groups, 3);
        auto s = makeMinisatSolver();
        std::vector<int> sel(groups);
        for (int g = 0; g < groups; g++) {
            sel[g] = n + 1 + g;
            std::vector<int> c = soft.clauses[g];
            c.push_back(sel[g]);
            s->addClause(lits(c));
        }
        s->setBvars(n);
        std::vector<bool> retired(groups, false);
        for (int step = 0; step < 25; step++) {
            const std::string ctx = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            if (rng.below(4) == 0) {
                int g = (int)rng.below(groups);
                retired[g] = true;
                s->setRedundantBvar(sel[g] - 1);
            }
            if (rng.below(5) == 0) {
                s->cancelUntil(0);
                ASSERT_TRUE(adapter(*s).getSolver().simplify(true)) << ctx;
                Adapter& a = adapter(*s);
                for (auto it = a.getSolver().clausesBegin(); it != a.getSolver().clausesEnd(); ++it)
                    for (int j = 0; j < (*it).size(); j++) {
                        int v = Minisat::var((*it)[j]) - n;
                        ASSERT_FALSE(v >= 0 && retired[v]) << ctx << " clause of retired selector kept";
                    }
            }
            std::vector<Lit> as;
            Cnf active;
            active.nvars = n + groups;
            for (int g = 0; g < groups; g++) {
                if (retired[g]) continue;
                if (rng.chance(0.75)) as.push_back(lit(-sel[g]));
                std::vector<int> c = soft.clauses[g];
                c.push_back(sel[g]);
                active.add(c);
            }
            if (rng.coin()) std::reverse(as.begin(), as.end());
            s->assumptions() = as;
            lbool r = s->solve();
            checkAnswer(*s, active, as, r, claims, ctx);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
    std::printf("%s\n", zelkortest::settleClaims(claims).c_str());
}

//=================================================================================================
// Clause addition at any level.

// Levels 1..6 decide x1..x6; level 5 also holds x7, level 0 holds x8.
struct AddCase {
    const char* name;
    int open;  // levels opened before the addition
    std::vector<int> clause;
    int level;                    // decision level after the addition
    std::vector<int> trueLits;    // with the level each must hold
    std::vector<int> trueLevels;
    std::vector<int> unassigned;
};

TEST(MiniSolverAddClause, BacktracksOnlyAsFarAsTheClauseNeeds) {
    const std::vector<AddCase> cases = {
        {"unit at level 3", 3, {-2}, 0, {-2}, {0}, {1, 3}},
        {"false at levels 4 and 6", 6, {-4, -6}, 4, {-6, 4}, {4, 4}, {5}},
        {"both false at level 5", 6, {-5, -7}, 4, {4}, {4}, {5, 7}},
        {"unit on a free literal", 6, {-1, 9}, 1, {9}, {1}, {2}},
        {"two free literals", 6, {9, 10}, 6, {6}, {6}, {9, 10}},
        {"three false literals", 6, {-1, -2, -3}, 2, {-3, 2}, {2, 2}, {4}},
        {"false at level 0 and 2", 6, {-8, -2}, 0, {-2, 8}, {0, 0}, {1}},
        {"satisfied below a false literal", 6, {2, -6}, 6, {2, 6}, {2, 6}, {}},
        {"satisfied and free", 6, {1, 9}, 6, {1}, {1}, {9}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeMinisatSolver();
        for (int v = 0; v < 10; v++) s->newVar();
        s->addClause(lits({8}));
        for (int lvl = 1; lvl <= c.open; lvl++) {
            s->newDecisionLevel();
            s->enqueue(lit(lvl));
            if (lvl == 5) s->enqueue(lit(7));
            ASSERT_EQ(s->propagate(), PropResult::ok);
        }
        s->addClause(lits(c.clause));
        EXPECT_EQ(s->decisionLevel(), c.level);
        for (size_t i = 0; i < c.trueLits.size(); i++) {
            EXPECT_EQ(s->value(lit(c.trueLits[i])), l_True) << c.trueLits[i];
            EXPECT_EQ(s->levelOf(Minisat::var(lit(c.trueLits[i]))), c.trueLevels[i]) << c.trueLits[i];
        }
        for (int d : c.unassigned) EXPECT_EQ(s->value(lit(d)), l_Undef) << d;
        checkTrail(*s, c.name);
        // The clause is watched correctly: a search that keeps the levels
        // left standing respects it.
        s->assumptions().clear();
        for (int lvl = 1; lvl <= s->decisionLevel(); lvl++) s->assumptions().push_back(lit(lvl));
        ASSERT_EQ(s->solve(), l_True);
        bool sat = false;
        for (int d : c.clause) sat = sat || s->model().value(lit(d)) == l_True;
        EXPECT_TRUE(sat);
    }
}

// The assignment addClause makes carries the clause as its reason: an
// assumption refuted by it is explained by the assumptions behind the
// clause's other literals (and an assignment without a reason would trip
// the analysis' invariants instead).
TEST(MiniSolverAddClause, AssignedLiteralCarriesTheClauseAsReason) {
    auto s = makeMinisatSolver();
    for (int v = 0; v < 4; v++) s->newVar();
    s->assumptions() = lits({1, 2, 3});
    ASSERT_EQ(s->solve(), l_True);
    ASSERT_EQ(s->decisionLevel(), 4);
    s->addClause(lits({-1, -3, 4}));  // false: x1@1, x3@3, x4@4
    EXPECT_EQ(s->decisionLevel(), 3);
    EXPECT_EQ(s->value(lit(4)), l_True);
    EXPECT_EQ(s->levelOf(3), 3);
    s->assumptions() = lits({1, 2, 3, -4});
    ASSERT_EQ(s->solve(), l_False);
    EXPECT_EQ(dimacsSet(s->core()), (std::set<int>{-1, -3, 4}));
    // Both clause kinds of a false clause: two literals at the top level
    // leave nothing to assign one level below.
    s->addClause(lits({-4, -2, -3}));  // x4@3, x2@2, x3@3
    EXPECT_EQ(s->decisionLevel(), 2);
    EXPECT_EQ(s->value(lit(4)), l_Undef);
    s->assumptions() = lits({1, 2, 3});
    ASSERT_EQ(s->solve(), l_False);
    EXPECT_EQ(dimacsSet(s->core()), (std::set<int>{-1, -2, -3}));
}

//=================================================================================================
// Copies.

TEST(MiniSolverCopies, ForkOfASatisfyingAssignmentHoldsOnlyUnits) {
    Rng rng(42);
    Cnf f;
    for (int tries = 0;; tries++) {
        ASSERT_LT(tries, 50);
        f = zelkortest::randomKSat(rng, 60, 240, 3);
        auto probe = makeMinisatSolver();
        addAll(*probe, f);
        if (probe->solve() == l_True && probe->getStats().conflicts > 20) break;
    }
    auto s = makeMinisatSolver();
    addAll(*s, f);
    s->assumptions() = lits({1});
    lbool r = s->solve();
    if (r == l_False) {
        s->assumptions() = lits({-1});
        r = s->solve();
    }
    ASSERT_EQ(r, l_True);
    ASSERT_GT(s->getStats().num_learnts, 0u);
    auto k = s->fork();
    EXPECT_EQ(k->nClauses(), 0);
    EXPECT_EQ(k->getStats().num_learnts, 0u);
    EXPECT_EQ(k->assumptions(), s->assumptions());
    std::set<int> units, expect;
    for (Lit l : k->entailed()) units.insert(dimacs(l));
    for (Lit l : s->assumptions()) expect.insert(dimacs(l));
    for (Lit l : s->entailed()) expect.insert(dimacs(l));
    EXPECT_EQ(units, expect);
    EXPECT_EQ(k->solve(), l_True);
}

TEST(MiniSolverCopies, ForkCarriesLearntClausesCloneInputDoesNot) {
    auto s = makeMinisatSolver();
    addAll(*s, zelkortest::pigeonhole(5));
    s->setConflictBudget(50);
    ASSERT_EQ(s->solve(), l_Undef);
    s->setConflictBudget(-1);
    const uint64_t learnts = s->getStats().num_learnts;
    ASSERT_GT(learnts, 0u);
    s->cancelUntil(0);
    auto k = s->fork();
    auto ci = s->cloneInput();
    EXPECT_EQ(k->getStats().num_learnts, learnts);
    EXPECT_EQ(ci->getStats().num_learnts, 0u);
    EXPECT_EQ(k->nClauses(), s->nClauses());
    EXPECT_EQ(k->solve(), l_False);
    EXPECT_EQ(ci->solve(), l_False);
}

//=================================================================================================
// Heuristics, budgets and small interface promises.

struct BranchCase {
    const char* name;
    int priorityVar;  // 0: none
    lbool pol;
    lbool phase;
    int expect;  // first decision, DIMACS
};

TEST(MiniSolverHeuristics, PriorityPolarityAndPhaseChooseTheFirstDecision) {
    const std::vector<BranchCase> cases = {
        {"priority, default phase", 7, l_Undef, l_Undef, -7},
        {"priority, polarity true-first", 7, l_False, l_Undef, 7},
        {"priority, polarity false-first", 7, l_True, l_False, -7},
        {"priority, phase positive", 7, l_Undef, l_False, 7},
        {"priority on a later variable", 9, l_Undef, l_Undef, -9},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeMinisatSolver();
        for (int v = 0; v < 10; v++) s->newVar();
        // A first solve, so that the next one starts without rebuilding the
        // decision heap: the priority must take effect by itself.
        ASSERT_EQ(s->solve(), l_True);
        s->cancelUntil(0);
        s->setVarPriority(c.priorityVar - 1, 5);
        s->setVarPriority(100, 5);  // no such variable: ignored
        EXPECT_EQ(s->varPriority(c.priorityVar - 1), 5);
        s->setVarPolarity(c.priorityVar - 1, c.pol);
        EXPECT_EQ(s->varPolarity(c.priorityVar - 1), c.pol);
        s->initializePhase(c.priorityVar - 1, c.phase);
        ASSERT_EQ(s->solve(), l_True);
        EXPECT_EQ(dimacs(s->decisionAtLevel(1)), c.expect);
    }
}

TEST(MiniSolverHeuristics, NonDecisionVariableIsLeftOpen) {
    auto s = makeMinisatSolver();
    for (int v = 0; v < 5; v++) s->newVar();
    s->setDecisionVar(2, false);
    EXPECT_FALSE(s->isDecisionVar(2));
    EXPECT_EQ(s->getStats().dec_vars, 4u);
    ASSERT_EQ(s->solve(), l_True);
    EXPECT_EQ(s->value(Var(2)), l_Undef);
    s->setDecisionVar(2, true);
    s->cancelUntil(0);
    ASSERT_EQ(s->solve(), l_True);
    EXPECT_NE(s->value(Var(2)), l_Undef);
}

TEST(MiniSolverInterface, ManualPushes) {
    auto s = makeMinisatSolver();
    s->addClause(lits({-1, 2}));
    s->addClause(lits({3}));
    s->newDecisionLevel();
    EXPECT_EQ(s->decisionAtLevel(1), lit_Undef);
    s->enqueue(lit(-3));  // false: nothing happens
    EXPECT_EQ(s->forced(), lits({3}));
    s->enqueue(lit(1));
    EXPECT_EQ(s->propagate(), PropResult::ok);
    EXPECT_EQ(s->forcedAt(1), lits({1, 2}));
    EXPECT_EQ(s->entailed(), lits({3}));
    s->newDecisionLevel();
    s->enqueue(lit(-2));  // false
    EXPECT_EQ(s->decisionAtLevel(2), lit_Undef);
    s->cancelUntil(0);
    EXPECT_EQ(s->forced(), lits({3}));
    s->newDecisionLevel();
    s->addClause(lits({-1, -2}));
    s->enqueue(lit(1));
    EXPECT_EQ(s->propagate(), PropResult::failed);
    s->cancelUntil(0);
    EXPECT_EQ(s->nVars(), 3);
    EXPECT_EQ(s->nUsedVars(), 3);
    EXPECT_EQ(s->newVar(), 3);
    s->assumptions() = lits({1, 2, 3});
    s->shrinkAssumptions(2);
    EXPECT_EQ(s->assumptions(), lits({1}));
    EXPECT_EQ(s->solve(), l_False);
    EXPECT_EQ(dimacsSet(s->core()), (std::set<int>{-1}));
    EXPECT_EQ(s->getStats().solves, 1u);
}

}  // namespace
