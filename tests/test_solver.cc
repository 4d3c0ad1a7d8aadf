// Behaviour of the CDCL engine that a plain SAT/UNSAT comparison would not
// pin: final conflicts over assumptions, the decision levels left on the
// trail, clause addition above level 0, variable release and recycling,
// implication queries, engine copies, budgets and the interrupt flag. The
// last group drives the engine incrementally the way the adapter does and
// checks every answer against exhaustive evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "minisat/Solver.h"
#include "app/control.h"

using namespace Minisat;

namespace {

// Opens the engine's protected state to the tests.
struct Engine : Solver {
    using Solver::assumptions;
    using Solver::attachClause;
    using Solver::ca;
    using Solver::cancelUntil;
    using Solver::clauses;
    using Solver::conflict_budget;
    using Solver::decisionLevel;
    using Solver::free_vars;
    using Solver::isRemoved;
    using Solver::learnts;
    using Solver::level;
    using Solver::locked;
    using Solver::newDecisionLevel;
    using Solver::order_heap;
    using Solver::pickBranchLit;
    using Solver::priority;
    using Solver::propagate;
    using Solver::propagation_budget;
    using Solver::reason;
    using Solver::reduceDB;
    using Solver::released_vars;
    using Solver::remove_satisfied;
    using Solver::removeClause;
    using Solver::trail;
    using Solver::trail_lim;
    using Solver::uncheckedEnqueue;
    using Solver::update_members_with_references;
    using Solver::watches;

    Engine() = default;
    // As the engine wrappers do: rebind right after copying.
    Engine(const Engine& other) : Solver(other) { update_members_with_references(); }

    void ensureVars(int n) {
        while (nVars() < n) newVar();
    }
    bool add(const std::vector<int>& dimacs);
    void assume(const std::vector<int>& dimacs);
    Lit decisionAt(int lvl) const {
        int beg = trail_lim[lvl - 1];
        int end = lvl < decisionLevel() ? trail_lim[lvl] : trail.size();
        return beg < end ? trail[beg] : lit_Undef;
    }
    bool hasWatcher(Lit p, CRef cr) {
        const vec<Watcher>& ws = watches[p];
        for (int i = 0; i < ws.size(); i++)
            if (ws[i].cref == cr) return true;
        return false;
    }
    bool onTrail(Var v) const {
        for (int i = 0; i < trail.size(); i++)
            if (var(trail[i]) == v) return true;
        return false;
    }
};

Lit L(int d) { return mkLit(std::abs(d) - 1, d < 0); }
int D(Lit p) { return sign(p) ? -(var(p) + 1) : var(p) + 1; }

vec<Lit> lits(const std::vector<int>& dimacs) {
    vec<Lit> ps;
    for (int d : dimacs) ps.push(L(d));
    return ps;
}

bool Engine::add(const std::vector<int>& dimacs) {
    int maxv = 0;
    for (int d : dimacs) maxv = std::max(maxv, std::abs(d));
    ensureVars(maxv);
    vec<Lit> ps = lits(dimacs);
    return addClause_(ps);
}

void Engine::assume(const std::vector<int>& dimacs) {
    assumptions.clear();
    for (int d : dimacs) {
        ensureVars(std::abs(d));
        assumptions.push(L(d));
    }
}

std::set<int> asSet(const LSet& s) {
    std::set<int> r;
    for (int i = 0; i < s.size(); i++) r.insert(D(s[i]));
    return r;
}

// Pigeon hole: p pigeons in h holes, unsatisfiable for p > h.
void addPigeonHole(Engine& s, int p, int h) {
    auto x = [h](int i, int j) { return i * h + j + 1; };
    for (int i = 0; i < p; i++) {
        std::vector<int> c;
        for (int j = 0; j < h; j++) c.push_back(x(i, j));
        s.add(c);
    }
    for (int j = 0; j < h; j++)
        for (int i = 0; i < p; i++)
            for (int k = i + 1; k < p; k++) s.add({-x(i, j), -x(k, j)});
}

std::string lbStr(lbool b) { return b == l_True ? "T" : (b == l_False ? "F" : "U"); }

//=================================================================================================
// Final conflicts and the levels a solve leaves behind.

struct AssumptionCase {
    const char* name;
    int vars;
    std::vector<std::vector<int>> clauses;
    std::vector<int> assumptions;
    lbool result;
    std::set<int> conflict;  // expected final conflict for l_False
    int level_after;         // decision level on return (-1: all variables assigned)
    bool ok_after;
};

TEST(SolverAssumptions, ResultsFinalConflictsAndLevels) {
    const std::vector<AssumptionCase> cases = {
        {"false at level 0", 2, {{-1}}, {1}, l_False, {-1}, 0, true},
        {"complementary pair", 1, {}, {1, -1}, l_False, {-1, 1}, 1, true},
        // x4 and x5 follow from x1 and x3, x6 from both; x2 plays no part.
        {"cone of the conflict", 6, {{-1, 4}, {-3, 5}, {-4, -5, 6}}, {1, 2, 3, -6}, l_False, {6, -1, -3}, 3, true},
        // x1 holds at level 0: its assumption opens an empty level and is no part of the core.
        {"level-0 fact left out", 3, {{1}, {-1, -2, 3}}, {1, 2, -3}, l_False, {3, -2}, 2, true},
        {"unsat without assumptions", 2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}, {}, l_False, {}, 0, false},
        {"unsat despite assumptions", 3, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}, {3}, l_False, {}, 0, false},
        {"sat under assumption", 2, {{1, 2}}, {-1}, l_True, {}, -1, true},
        {"no variables at all", 0, {}, {}, l_True, {}, 0, true},
    };
    for (const AssumptionCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Engine s;
        s.ensureVars(tc.vars);
        for (const auto& c : tc.clauses) s.add(c);
        s.assume(tc.assumptions);
        lbool r = s.solve_nocancel_();
        ASSERT_EQ(lbStr(r), lbStr(tc.result));
        EXPECT_EQ(s.okay(), tc.ok_after);
        if (r == l_False) {
            EXPECT_EQ(asSet(s.conflict), tc.conflict);
            EXPECT_EQ(s.model.size(), 0);
        } else {
            EXPECT_EQ(s.conflict.size(), 0);
            ASSERT_EQ(s.model.size(), s.nVars());
            for (const auto& c : tc.clauses) {
                bool sat = false;
                for (int d : c) sat = sat || s.modelValue(L(d)) == l_True;
                EXPECT_TRUE(sat);
            }
            for (int d : tc.assumptions) EXPECT_TRUE(s.modelValue(L(d)) == l_True);
        }
        if (tc.level_after >= 0)
            EXPECT_EQ(s.decisionLevel(), tc.level_after);
        else
            EXPECT_EQ(s.nAssigns(), s.nVars());  // the model stays on the trail
        s.solve_();
        EXPECT_EQ(s.decisionLevel(), 0);
    }
}

TEST(SolverAssumptions, TrueAssumptionOpensEmptyLevel) {
    Engine s;
    s.add({1});
    s.add({2, 3});
    s.assume({1, 2});
    ASSERT_TRUE(s.solve_nocancel_() == l_True);
    ASSERT_GE(s.decisionLevel(), 2);
    EXPECT_EQ(s.decisionAt(1), lit_Undef);
    EXPECT_EQ(s.decisionAt(2), L(2));
    EXPECT_EQ(s.level(var(L(2))), 2);
}

TEST(SolverAssumptions, LevelsOnTheTrailAreTakenAsAssumptionLevels) {
    // x1 -> x2; with x1 already decided at level 1, the next solve must not
    // re-decide it and must keep its consequences.
    Engine s;
    s.add({-1, 2});
    s.add({3, 4});
    s.assume({1, 3});
    ASSERT_TRUE(s.solve_nocancel_() == l_True);
    s.cancelUntil(1);
    ASSERT_EQ(s.decisionAt(1), L(1));
    uint64_t props = s.propagations;
    s.assume({1, -3});
    ASSERT_TRUE(s.solve_nocancel_() == l_True);
    EXPECT_EQ(s.decisionAt(1), L(1));
    EXPECT_EQ(s.decisionAt(2), L(-3));
    EXPECT_EQ(s.level(var(L(2))), 1);
    // Only the new levels were propagated: x1 and x2 were not taken from the trail again.
    EXPECT_LE(s.propagations - props, (uint64_t)2);
}

//=================================================================================================
// Clause addition.

TEST(SolverClauses, NormalisationAtLevelZero) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> before;
        std::vector<int> clause;
        bool result;
        bool stored;
        std::vector<int> stored_lits;  // in stored order
        bool ok_after;
    };
    const std::vector<Case> cases = {
        {"tautology", {}, {1, -1}, true, false, {}, true},
        {"duplicate dropped", {}, {1, 1, 2}, true, true, {1, 2}, true},
        {"true at level 0", {{3}}, {1, 3}, true, false, {}, true},
        {"false literal dropped", {{-3}}, {2, 3, 1}, true, true, {1, 2}, true},
        {"all false", {{-1}, {-2}}, {1, 2}, false, false, {}, false},
        {"empty clause", {}, {}, false, false, {}, false},
        {"unit propagates", {{-1, 2}}, {1}, true, false, {}, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Engine s;
        s.ensureVars(3);
        for (const auto& c : tc.before) s.add(c);
        int n_before = s.nClauses();
        vec<Lit> ps = lits(tc.clause);
        std::pair<bool, CRef> r = s.addClauseR_(ps);
        EXPECT_EQ(r.first, tc.result);
        EXPECT_EQ(r.second != CRef_Undef, tc.stored);
        EXPECT_EQ(s.nClauses(), n_before + (tc.stored ? 1 : 0));
        EXPECT_EQ(s.okay(), tc.ok_after);
        if (tc.stored) {
            const Clause& c = s.ca[r.second];
            std::vector<int> got;
            for (int i = 0; i < c.size(); i++) got.push_back(D(c[i]));
            EXPECT_EQ(got, tc.stored_lits);
            EXPECT_FALSE(c.learnt());
        }
    }
    // A unit is propagated at once, through the clauses already stored.
    Engine s;
    s.add({-1, 2});
    s.add({-2, 3});
    s.add({1});
    EXPECT_TRUE(s.value(L(3)) == l_True);
    EXPECT_EQ(s.level(var(L(3))), 0);
    EXPECT_EQ(s.nAssigns(), 3);
}

TEST(SolverClauses, AboveLevelZeroIsStoredAsPassed) {
    Engine s;
    s.ensureVars(6);
    s.newDecisionLevel();
    s.uncheckedEnqueue(L(-2));
    s.newDecisionLevel();
    s.uncheckedEnqueue(L(-3));
    ASSERT_EQ(s.propagate(), CRef_Undef);

    // Two unassigned watches: stored exactly in the given (unsorted) order, nothing enqueued.
    int trail_before = s.nAssigns();
    vec<Lit> ps = lits({5, 4});
    std::pair<bool, CRef> r = s.addClauseR_unsafe_(ps);
    ASSERT_TRUE(r.first);
    ASSERT_NE(r.second, CRef_Undef);
    EXPECT_EQ(s.ca[r.second][0], L(5));
    EXPECT_EQ(s.ca[r.second][1], L(4));
    EXPECT_EQ(s.nAssigns(), trail_before);
    EXPECT_TRUE(s.hasWatcher(L(-5), r.second));
    EXPECT_TRUE(s.hasWatcher(L(-4), r.second));

    // Unit on x1 under the current levels: the caller enqueues it with the clause as reason.
    vec<Lit> qs = lits({1, 3, 2});
    r = s.addClauseR_unsafe_(qs);
    ASSERT_TRUE(r.first);
    s.uncheckedEnqueue(L(1), r.second);
    EXPECT_EQ(s.propagate(), CRef_Undef);
    EXPECT_EQ(s.reason(var(L(1))), r.second);
    EXPECT_TRUE(s.locked(s.ca[r.second]));

    // Both clauses outlive the levels they were added at.
    s.cancelUntil(0);
    EXPECT_EQ(s.nClauses(), 2);
    s.assume({-1, -4});
    ASSERT_TRUE(s.solve_nocancel_() == l_True);
    EXPECT_TRUE(s.modelValue(L(5)) == l_True);
    EXPECT_TRUE(s.modelValue(L(2)) == l_True || s.modelValue(L(3)) == l_True);
    s.cancelUntil(0);
    s.assume({-1, -2, -3});
    ASSERT_TRUE(s.solve_nocancel_() == l_False);
    EXPECT_EQ(asSet(s.conflict), (std::set<int>{1, 2, 3}));
}

TEST(SolverClausesDeathTest, AboveLevelZeroRejectsAWatchThatHidesAnUnassignedLiteral) {
    const std::string out = std::string(ZELKOR_BUILD_DIR) + "/test_solver_failing_clause.txt";
    std::remove(out.c_str());
    auto run = [&out]() {
        Engine s;
        s.ensureVars(4);
        s.newDecisionLevel();
        s.uncheckedEnqueue(L(-2));
        // ps[1] is assigned, but x3 after it is not: the clause would not be unit.
        vec<Lit> ps = lits({1, 2, 3, -4});
        fflush(stdout);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        s.addClauseR_unsafe_(ps);
    };
    EXPECT_DEATH(run(), "cond");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "failing clause: x1:U x2:F@1 x3:U ~x4:U \n");
}

//=================================================================================================
// Release, implication queries.

TEST(SolverRelease, ReleasedVariableIsPurgedAndRecycled) {
    Engine s;
    s.add({1, 2});
    s.add({-3, 1, 2, 4});  // x3 is a selector-like variable
    s.add({3, 4, 5});
    Var x3 = var(L(3));

    // Releasing an assigned literal does nothing.
    s.add({6});
    s.releaseVar(L(6));
    s.releaseVar(L(-6));
    EXPECT_EQ(s.released_vars.size(), 0);

    s.releaseVar(L(3));
    EXPECT_TRUE(s.value(L(3)) == l_True);
    EXPECT_TRUE(s.onTrail(x3));
    ASSERT_EQ(s.released_vars.size(), 1);

    ASSERT_TRUE(s.simplify(true));
    EXPECT_FALSE(s.onTrail(x3));
    EXPECT_EQ(s.released_vars.size(), 0);
    ASSERT_EQ(s.free_vars.size(), 1);
    // No clause mentions the released variable any more.
    for (int i = 0; i < s.clauses.size(); i++) {
        const Clause& c = s.ca[s.clauses[i]];
        for (int k = 0; k < c.size(); k++) EXPECT_NE(var(c[k]), x3);
    }
    EXPECT_EQ(s.nClauses(), 2);

    // Recycled first, with fresh state.
    int n = s.nVars();
    Var v = s.newVar();
    EXPECT_EQ(v, x3);
    EXPECT_EQ(s.nVars(), n);
    EXPECT_TRUE(s.value(v) == l_Undef);
    EXPECT_EQ(s.free_vars.size(), 0);
    EXPECT_EQ(s.newVar(), n);

    // The recycled number behaves as a new variable.
    s.add({-3, -1});
    s.add({-3, -2});
    s.assume({3});
    EXPECT_TRUE(s.solve_nocancel_() == l_False);
    EXPECT_EQ(asSet(s.conflict), std::set<int>{-3});
    s.cancelUntil(0);
    s.assume({-3});
    EXPECT_TRUE(s.solve_nocancel_() == l_True);
}

TEST(SolverRelease, NoPurgeWhileSatisfiedClausesAreKept) {
    // The simplifying engine keeps satisfied clauses; its released variables stay put.
    Engine s;
    s.add({1, 2});
    s.remove_satisfied = false;
    s.releaseVar(L(-2));
    ASSERT_TRUE(s.simplify(true));
    EXPECT_TRUE(s.onTrail(var(L(2))));
    EXPECT_EQ(s.released_vars.size(), 1);
    EXPECT_EQ(s.free_vars.size(), 0);
    EXPECT_EQ(s.newVar(), 2);
}

TEST(SolverImplies, Consequences) {
    struct Case {
        const char* name;
        std::vector<int> assumps;
        bool result;
        std::vector<int> out;  // in trail order
    };
    // x1 -> x2 -> x3, x4 -> ~x1, x5 isolated, x6 true at level 0.
    const std::vector<Case> cases = {
        {"chain", {1}, true, {2, -4, 3}},
        {"nothing implied", {5}, true, {}},
        {"true assumption skipped", {6, 5}, true, {}},
        {"false assumption", {-6}, false, {99}},
        {"conflict", {1, 4}, false, {99}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Engine s;
        s.add({-1, 2});
        s.add({-2, 3});
        s.add({-4, -1});
        s.ensureVars(5);
        s.add({6});
        vec<Lit> out;
        out.push(L(99));  // left as it was on failure
        vec<Lit> as = lits(tc.assumps);
        EXPECT_EQ(s.implies(as, out), tc.result);
        std::vector<int> got;
        for (int i = 0; i < out.size(); i++) got.push_back(D(out[i]));
        EXPECT_EQ(got, tc.out);
        EXPECT_EQ(s.decisionLevel(), 0);
        EXPECT_TRUE(s.value(L(2)) == l_Undef);
    }
}

//=================================================================================================
// Copies.

TEST(SolverCopy, CopyStandsWhereTheSourceStands) {
    Engine s;
    addPigeonHole(s, 4, 4);  // satisfiable
    s.assume({1, 6, 11});
    ASSERT_TRUE(s.solve_nocancel_() == l_True);
    s.cancelUntil(3);

    Engine c(s);
    EXPECT_EQ(c.decisionLevel(), 3);
    ASSERT_EQ(c.nAssigns(), s.nAssigns());
    for (int i = 0; i < s.nAssigns(); i++) EXPECT_EQ(c.trail[i], s.trail[i]);
    ASSERT_EQ(c.model.size(), s.model.size());
    for (int i = 0; i < s.model.size(); i++) EXPECT_TRUE(c.model[i] == s.model[i]);

    // Both continue identically.
    s.assume({1, 6, 11, 16});
    c.assume({1, 6, 11, 16});
    lbool rs = s.solve_nocancel_(), rc = c.solve_nocancel_();
    EXPECT_EQ(lbStr(rs), lbStr(rc));
    ASSERT_EQ(s.model.size(), c.model.size());
    for (int i = 0; i < s.model.size(); i++) EXPECT_TRUE(c.model[i] == s.model[i]);

    // A final conflict is copied too.
    s.cancelUntil(0);
    s.assume({1, 5});  // pigeons 0 and 1 in hole 0
    ASSERT_TRUE(s.solve_nocancel_() == l_False);
    Engine c2(s);
    EXPECT_EQ(asSet(c2.conflict), asSet(s.conflict));
    EXPECT_EQ(c2.decisionLevel(), s.decisionLevel());
}

TEST(SolverCopy, CopyIsIndependentOnceRebound) {
    Engine s;
    s.add({1, 2, 3});
    s.add({-1, 2});
    s.add({-2, 3, 4});
    Engine c(s);

    CRef cr = c.clauses[0];
    Lit w0 = ~c.ca[cr][0], w1 = ~c.ca[cr][1];
    c.removeClause(cr);
    // The copy's stale-entry test reads the copy's arena ...
    c.watches.lookup(w0);
    c.watches.lookup(w1);
    EXPECT_FALSE(c.hasWatcher(w0, cr));
    EXPECT_FALSE(c.hasWatcher(w1, cr));
    // ... and the source is untouched.
    EXPECT_FALSE(s.isRemoved(cr));
    s.watches.lookup(w0);
    EXPECT_TRUE(s.hasWatcher(w0, cr));
    EXPECT_TRUE(s.hasWatcher(w1, cr));
    EXPECT_EQ(s.nClauses(), 3);
    EXPECT_EQ(c.nClauses(), 2);

    // Compacting the copy's arena leaves the source's references valid.
    c.garbageCollect();
    c.add({-3});
    c.add({-4});
    EXPECT_TRUE(c.solve_() == l_True);
    s.add({-3});
    s.add({-4});
    EXPECT_TRUE(s.solve_() == l_False);  // the source still holds {1, 2, 3}
}

TEST(SolverCopy, CopyOrdersDecisionsByItsOwnPriorities) {
    Engine s;
    s.ensureVars(5);
    Engine c(s);
    // Only the copy prefers x4; a comparator still bound to the source would not see it.
    c.priority[3] = 1;
    c.order_heap.update(3);
    EXPECT_EQ(var(c.pickBranchLit()), 3);
    EXPECT_NE(var(s.pickBranchLit()), 3);
}

//=================================================================================================
// Budgets, restarts, interrupts, clause deletion.

TEST(SolverBudget, RestartScheduleSeenThroughConflictBudgets) {
    // Restart limits are 100 * (1 1 2 1 1 2 4 1 1 2 ...) with Luby and
    // 100 * 2^i without; cumulative ends 100 200 400 500 600 800 1200 1300 ...
    // and 100 300 700 1500 3100. A solve under a conflict budget ends inside
    // the search during which the budget is reached, so budgets midway
    // between two ends tell how many searches were started. (A search may
    // run a few conflicts past its limit before it sees it, hence midway.)
    struct Case {
        bool luby;
        int budget;
        uint64_t starts;
    };
    const std::vector<Case> cases = {
        {true, 50, 1},    {true, 150, 2},   {true, 300, 3},   {true, 450, 4},  {true, 550, 5},
        {true, 700, 6},   {true, 1000, 7},  {true, 1250, 8},  {true, 1350, 9}, {true, 1500, 10},
        {false, 50, 1},   {false, 200, 2},  {false, 500, 3},  {false, 1000, 4}, {false, 2300, 5},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << (tc.luby ? "luby" : "geometric") << " budget " << tc.budget);
        Engine s;
        s.luby_restart = tc.luby;
        addPigeonHole(s, 9, 8);
        s.conflict_budget = tc.budget;
        s.assume({});
        ASSERT_TRUE(s.solve_nocancel_() == l_Undef);
        EXPECT_GE(s.conflicts, (uint64_t)tc.budget);
        EXPECT_EQ(s.starts, tc.starts);
        EXPECT_EQ(s.decisionLevel(), 0);
    }
}

TEST(SolverBudget, BudgetsReturnUndefAndTheEngineStaysUsable) {
    struct Case {
        const char* name;
        int64_t conflicts, propagations;
    };
    for (Case tc : {Case{"conflicts", 300, -1}, Case{"propagations", -1, 5000}}) {
        SCOPED_TRACE(tc.name);
        Engine s;
        addPigeonHole(s, 7, 6);
        s.conflict_budget = tc.conflicts;
        s.propagation_budget = tc.propagations;
        s.assume({-1, -2});
        ASSERT_TRUE(s.solve_nocancel_() == l_Undef);
        EXPECT_LE(s.decisionLevel(), 2);
        EXPECT_EQ(s.conflict.size(), 0);
        EXPECT_EQ(s.model.size(), 0);
        if (tc.conflicts >= 0) {
            EXPECT_GE(s.conflicts, (uint64_t)tc.conflicts);
        }
        if (tc.propagations >= 0) {
            EXPECT_GE(s.propagations, (uint64_t)tc.propagations);
        }
        EXPECT_TRUE(s.okay());

        s.budgetOff();
        s.cancelUntil(0);
        s.assume({-1, -2});
        ASSERT_TRUE(s.solve_nocancel_() == l_False);
        for (int i = 0; i < s.conflict.size(); i++) EXPECT_TRUE(s.conflict[i] == L(1) || s.conflict[i] == L(2));
        EXPECT_EQ(s.okay(), s.conflict.size() > 0);
    }
}

TEST(SolverBudget, BudgetAlreadyReachedReturnsAtOnce) {
    Engine s;
    addPigeonHole(s, 5, 4);
    s.conflict_budget = 0;
    s.assume({1, 6});
    ASSERT_TRUE(s.solve_nocancel_() == l_Undef);
    EXPECT_EQ(s.conflicts, 0);
    EXPECT_EQ(s.decisions, 0);
    EXPECT_LE(s.decisionLevel(), 2);
}

TEST(SolverBudget, InterruptFlagStopsEverySolve) {
    zelkor::Control& ctl = zelkor::getGlobalControl();
    Engine s;
    s.setSearchHooks(&ctl);
    addPigeonHole(s, 6, 5);
    ctl.asynch_interrupt = true;
    lbool r = s.solve_();
    bool within = s.withinBudget();
    ctl.asynch_interrupt = false;  // raised flags are never cleared in a run; the test must
    EXPECT_TRUE(r == l_Undef);
    EXPECT_FALSE(within);
    EXPECT_EQ(s.conflicts, 0);
    EXPECT_EQ(s.decisions, 0);
    EXPECT_TRUE(s.withinBudget());
    EXPECT_TRUE(s.solve_() == l_False);
}

TEST(SolverBudget, SolveAsksTheControlObjectForAStatusLine) {
    zelkor::Control& ctl = zelkor::getGlobalControl();
    const int32_t interval = ctl.status_interval, verbosity = ctl.verbosity;
    int lines = 0;
    ctl.status_interval = 0;  // no alarm: only the line already due is printed
    ctl.verbosity = 1;
    ctl.fn_printStatusLine = [&lines] { lines++; };
    ctl.status_timeout = true;
    Engine s;
    s.setSearchHooks(&ctl);
    addPigeonHole(s, 5, 4);
    lbool r = s.solve_();
    ctl.fn_printStatusLine = nullptr;
    ctl.status_interval = interval;
    ctl.verbosity = verbosity;
    EXPECT_TRUE(r == l_False);
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(ctl.status_timeout);
}

TEST(SolverReduceDB, RemovesTheLessActiveHalfButNoBinaryClauseOrReason) {
    // 20 learnt clauses of three literals with activities 0..19 over disjoint
    // variables, and 4 binary ones with activity 0.
    Engine s;
    s.garbage_frac = 1e9;  // keep the references stable
    s.ensureVars(80);
    std::vector<CRef> longs, bins;
    for (int i = 0; i < 20; i++) {
        vec<Lit> ps = lits({3 * i + 1, 3 * i + 2, 3 * i + 3});
        CRef cr = s.ca.alloc(ps, true);
        s.ca[cr].activity() = (float)i;
        s.learnts.push(cr);
        s.attachClause(cr);
        longs.push_back(cr);
    }
    for (int i = 0; i < 4; i++) {
        vec<Lit> ps = lits({61 + 2 * i, 62 + 2 * i});
        CRef cr = s.ca.alloc(ps, true);
        s.learnts.push(cr);
        s.attachClause(cr);
        bins.push_back(cr);
    }
    // The two least active long clauses become reasons.
    s.newDecisionLevel();
    for (int d : {-1, -2, -4, -5}) s.uncheckedEnqueue(L(d));
    ASSERT_EQ(s.propagate(), CRef_Undef);
    ASSERT_EQ(s.reason(var(L(3))), longs[0]);
    ASSERT_EQ(s.reason(var(L(6))), longs[1]);

    s.reduceDB();
    // Half of the 24 (the 12 lowest in the order) may go; the two reasons stay.
    std::set<CRef> expect = {longs[0], longs[1]};
    for (int i = 12; i < 20; i++) expect.insert(longs[i]);
    expect.insert(bins.begin(), bins.end());
    std::set<CRef> kept;
    for (int i = 0; i < s.learnts.size(); i++) {
        EXPECT_FALSE(s.isRemoved(s.learnts[i]));
        kept.insert(s.learnts[i]);
    }
    EXPECT_EQ(kept, expect);
    for (int i = 2; i < 12; i++) EXPECT_TRUE(s.isRemoved(longs[i]));
    EXPECT_EQ(s.nLearnts(), 14);
    EXPECT_EQ(s.reason(var(L(3))), longs[0]);
}

//=================================================================================================
// DIMACS output.

TEST(SolverDimacs, WritesTheReducedProblem) {
    Engine s;
    s.add({1, 2});
    s.add({-1, 3});
    s.add({2, 8});
    s.add({1, 9, 10});
    s.add({8});   // satisfies {2, 8}
    s.add({-9});  // x9 is dropped from {1, 9, 10}
    const std::string path = std::string(ZELKOR_BUILD_DIR) + "/test_solver_dimacs.cnf";
    s.toDimacs(path.c_str(), L(5));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Variables are renumbered by first appearance; the header counts those of the clauses only.
    EXPECT_EQ(text.str(), "p cnf 4 4\n5 0\n1 2 0\n-1 3 0\n1 4 0\n");

    Engine u;
    u.add({1});
    u.add({-1});
    u.toDimacs(path.c_str());
    std::ifstream in2(path);
    std::stringstream text2;
    text2 << in2.rdbuf();
    EXPECT_EQ(text2.str(), "p cnf 1 2\n1 0\n-1 0\n");
}

//=================================================================================================
// Incremental use against exhaustive evaluation.

// All 2^n assignments at once, 64 per word: bit a of the mask is assignment a.
class Exhaustive {
    int n;
    int words;
    std::vector<std::vector<uint64_t>> var_true;  // per variable

   public:
    explicit Exhaustive(int n_) : n(n_), words(n_ >= 6 ? 1 << (n_ - 6) : 1), var_true(n_) {
        for (int v = 0; v < n; v++) {
            var_true[v].assign(words, 0);
            for (int a = 0; a < (1 << n); a++)
                if ((a >> v) & 1) var_true[v][a >> 6] |= uint64_t(1) << (a & 63);
        }
    }
    // Whether the clauses (over variables < n) and the unit literals have a common model.
    bool sat(const std::vector<std::vector<Lit>>& cls, const std::vector<Lit>& units) const {
        std::vector<uint64_t> all(words, ~uint64_t(0));
        if (n < 6) all[0] = (uint64_t(1) << (1 << n)) - 1;
        auto apply = [&](const std::vector<Lit>& c) {
            for (int w = 0; w < words; w++) {
                uint64_t m = 0;
                for (Lit p : c) m |= sign(p) ? ~var_true[var(p)][w] : var_true[var(p)][w];
                all[w] &= m;
            }
        };
        for (const auto& c : cls) apply(c);
        for (Lit u : units) apply({u});
        for (uint64_t w : all)
            if (w) return true;
        return false;
    }
};

int n_added_above_zero = 0;

// Clause addition at any level, the way the adapter does it: keep the levels
// when two literals can be watched, backtrack to where the clause becomes
// unit and assign its first literal, fall back to level 0 otherwise.
void addAtAnyLevel(Engine& s, std::vector<Lit> c) {
    int lvl = s.decisionLevel();
    int n_undef = 0, n_true = 0;
    for (Lit p : c) n_undef += s.value(p) == l_Undef, n_true += s.value(p) == l_True;
    auto rank = [&](Lit p) {
        return s.value(p) == l_Undef ? 3 * lvl + 3 : s.value(p) == l_True ? 3 * lvl + 2 : s.level(var(p));
    };
    std::stable_sort(c.begin(), c.end(), [&](Lit a, Lit b) { return rank(a) > rank(b); });
    vec<Lit> ps;
    for (Lit p : c) ps.push(p);
    if (lvl == 0 || c.size() < 2 || (n_undef < 2 && !(n_undef == 1 && n_true == 0))) {
        s.cancelUntil(0);
        s.addClause_(ps);
        return;
    }
    if (n_undef == 1) s.cancelUntil(s.level(var(c[1])));
    if (s.decisionLevel() == 0) {
        s.addClause_(ps);
        return;
    }
    std::pair<bool, CRef> r = s.addClauseR_unsafe_(ps);
    ASSERT_TRUE(r.first);
    n_added_above_zero++;
    if (s.value(ps[1]) == l_False) s.uncheckedEnqueue(ps[0], r.second);
}

// Number of leading levels that still agree with the next assumption list.
int sharedLevels(Engine& s, const std::vector<Lit>& as) {
    int k = 0;
    for (int i = 0; i < (int)as.size() && i < s.decisionLevel(); i++) {
        Lit d = s.decisionAt(i + 1);
        bool agrees = d == as[i] ||
                      (d == lit_Undef && s.value(as[i]) == l_True && s.level(var(as[i])) < i + 1);
        if (!agrees) break;
        k = i + 1;
    }
    return k;
}

const Exhaustive& exhaustive(int n) {
    static std::vector<std::unique_ptr<Exhaustive>> cache;
    if ((int)cache.size() <= n) cache.resize(n + 1);
    if (!cache[n]) cache[n].reset(new Exhaustive(n));
    return *cache[n];
}

TEST(SolverIncremental, AnswersAgreeWithExhaustiveEvaluation) {
    std::mt19937 rng(20261220);
    int n_sat = 0, n_unsat_core = 0, n_unsat_plain = 0;
    for (int iter = 0; iter < 1500; iter++) {
        SCOPED_TRACE(testing::Message() << "iteration " << iter);
        const int n = 4 + rng() % 8;
        std::unique_ptr<Engine> s(new Engine);
        s->ensureVars(n);
        std::vector<std::vector<Lit>> cls;  // the live clause set, in engine numbering
        std::vector<Lit> released;          // units of released variables not yet recycled
        auto randLit = [&](int nv) { return mkLit(rng() % nv, rng() & 1); };
        auto randClause = [&](int nv, bool no_units = false) {
            std::vector<Lit> c;
            int len = no_units ? 2 + rng() % 2 : 1 + rng() % 4;
            if (rng() % 3 == 0) len = 2;
            for (int k = 0; k < len; k++) c.push_back(randLit(nv));
            return c;
        };
        // Up to about 6 clauses per variable: many sets need search to be refuted.
        const int n_initial = n + rng() % (5 * n);
        for (int k = 0; k < n_initial; k++) {
            cls.push_back(randClause(n, true));
            addAtAnyLevel(*s, cls.back());
        }

        auto check = [&](const std::vector<Lit>& as, lbool r) {
            const Exhaustive& ex = exhaustive(s->nVars());
            std::vector<std::vector<Lit>> all = cls;
            for (Lit u : released) all.push_back({u});
            bool expect = ex.sat(all, as);
            ASSERT_NE(lbStr(r), "U");
            ASSERT_EQ(r == l_True, expect);
            if (r == l_True) {
                ASSERT_EQ(s->model.size(), s->nVars());
                for (const auto& c : cls) {
                    bool sat = false;
                    for (Lit p : c) sat = sat || s->modelValue(p) == l_True;
                    ASSERT_TRUE(sat);
                }
                for (Lit a : as) ASSERT_TRUE(s->modelValue(a) == l_True);
                n_sat++;
            } else {
                std::vector<Lit> core;
                for (int i = 0; i < s->conflict.size(); i++) {
                    Lit q = ~s->conflict[i];
                    ASSERT_TRUE(std::find(as.begin(), as.end(), q) != as.end());
                    core.push_back(q);
                }
                ASSERT_FALSE(ex.sat(all, core));
                if (core.empty()) {
                    ASSERT_FALSE(s->okay());
                    n_unsat_plain++;
                } else
                    n_unsat_core++;
            }
        };

        for (int step = 0; step < 16 && s->okay(); step++) {
            int op = rng() % 6;
            if (op <= 1) {
                // A clause, at whatever level the engine stands (often a partial assignment).
                if (s->decisionLevel() > 1 && rng() % 2) s->cancelUntil(1 + rng() % s->decisionLevel());
                std::vector<Lit> c = randClause(n);
                if (s->decisionLevel() > 0 && rng() % 4) {
                    // One or two unassigned literals and some false ones: the clause
                    // is added above level 0, as a unit or with two free watches.
                    std::vector<Lit> free_lits, false_lits;
                    for (Var v = 0; v < n; v++)
                        if (s->value(v) == l_Undef)
                            free_lits.push_back(mkLit(v, rng() & 1));
                        else
                            false_lits.push_back(mkLit(v, s->value(v) == l_True));
                    if (!free_lits.empty()) {
                        std::shuffle(free_lits.begin(), free_lits.end(), rng);
                        std::shuffle(false_lits.begin(), false_lits.end(), rng);
                        c.assign(free_lits.begin(), free_lits.begin() + std::min<size_t>(free_lits.size(), 1 + rng() % 2));
                        for (size_t k = 0; k < false_lits.size() && k < rng() % 4; k++) c.push_back(false_lits[k]);
                    }
                }
                cls.push_back(c);
                addAtAnyLevel(*s, cls.back());
            } else if (op <= 3) {
                // Solve under assumptions that often share a prefix with the last ones.
                std::vector<Lit> as;
                int na = rng() % 5;
                for (int k = 0; k < s->assumptions.size() && k < na && rng() % 4; k++) as.push_back(s->assumptions[k]);
                while ((int)as.size() < na) as.push_back(randLit(n));
                s->cancelUntil(sharedLevels(*s, as));
                s->assumptions.clear();
                for (Lit a : as) s->assumptions.push(a);
                lbool r = s->solve_nocancel_();
                check(as, r);
            } else if (op == 4 && s->nVars() < 14) {
                // A clause switched by a temporary selector, then retired.
                s->cancelUntil(0);
                Var t = s->newVar();
                released.erase(std::remove_if(released.begin(), released.end(), [t](Lit u) { return var(u) == t; }),
                               released.end());
                std::vector<Lit> c = randClause(n);
                c.push_back(mkLit(t));
                cls.push_back(c);
                addAtAnyLevel(*s, c);
                std::vector<Lit> as = {mkLit(t, true)};
                if (rng() & 1) as.push_back(randLit(n));
                s->assumptions.clear();
                for (Lit a : as) s->assumptions.push(a);
                lbool r = s->solve_nocancel_();
                check(as, r);
                s->cancelUntil(0);
                s->releaseVar(mkLit(t));
                cls.pop_back();  // satisfied for good
                released.push_back(mkLit(t));
            } else {
                // Continue on a copy; the source is dropped at once.
                std::unique_ptr<Engine> c(new Engine(*s));
                s = std::move(c);
            }
        }
    }
    printf("[ figures  ] answers: %d sat, %d unsat with core, %d unsat; %d clauses added above level 0\n", n_sat,
           n_unsat_core, n_unsat_plain, n_added_above_zero);
    // The generator must reach all three kinds of answer.
    EXPECT_GT(n_sat, 100);
    EXPECT_GT(n_unsat_core, 100);
    EXPECT_GT(n_unsat_plain, 100);
    EXPECT_GT(n_added_above_zero, 100);
}

}  // namespace
