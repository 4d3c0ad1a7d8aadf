// The four back ends behind the solver interface. The model-based tester
// drives each of them the way the MUS engine does: soft groups guarded by
// frozen selectors, long series of solves whose assumption lists share
// prefixes, blocking clauses and other clauses added at whatever level the
// trail stands, new groups, retired selectors, manual pushes, the copies,
// resets and budgets. Every model is evaluated on the clauses the solver must
// still respect, every core is checked for shape and confirmed
// unsatisfiable by cadical (support/opsequence.h, shared with the adapter's
// tester). The fixtures after it pin where the back ends differ: pruning
// against elimination of retired selectors, frozen and eliminated marks and
// what copies carry of them, incremental mode of the LBD engines, and the
// clause shapes an eliminating engine must file where elimination looks for
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "support/cnfgen.h"
#include "support/opsequence.h"
#include "support/oracle.h"
#include "support/searchhook.h"
#include "support/solverchecks.h"
#include "support/testutil.h"
#include "backend/backends.h"
#include "app/control.h"
#include "backend/engine_adapter.h"

using namespace zelkor;
using zelkortest::Answer;
using zelkortest::Assignment;
using zelkortest::Cnf;
using zelkortest::Oracle;
using zelkortest::Rng;
using zelkortest::Subject;
using zelkortest::UnsatClaims;
using zelkortest::addAll;
using zelkortest::checkTrail;
using zelkortest::dimacs;
using zelkortest::dimacsSet;
using zelkortest::lit;
using zelkortest::lits;
using zelkortest::restrict;

namespace {

struct Backend {
    const char* name;
    std::unique_ptr<BaseSolver> (*make)(const EngineSettings&);
    bool eliminates;  // variable elimination (frozen/eliminated marks)
    bool prunes;      // retired selectors lose their clauses at the cleanup
    bool lbd;         // the LBD engine (incremental mode)
    // setFrozen is honoured: the engine eliminates variables, with marks of
    // its own (eliminates) or inside a library that restores them.
    bool freezes = eliminates;
};

// The LBD engines as designed and with the run's default tuning for many
// selector assumptions. Each factory sets what its back end is about on top
// of the settings it is given (a test's fork settings, say); engines built
// later in a test (copies, fresh engines) take the same settings.
EngineSettings lbdTuned(EngineSettings s, int selector_levels) {
    s.lbd_bump_selectors = true;
    s.lbd_special_inc = 0;
    s.lbd_first_watch = true;
    s.lbd_selector_levels = selector_levels;
    return s;
}
EngineSettings oneLevel(EngineSettings s) {
    s.assumption_level = true;
    return s;
}
std::unique_ptr<BaseSolver> minisatPlain(const EngineSettings& s) { return makeMinisatSolver(s); }
std::unique_ptr<BaseSolver> minisatSimpPlain(const EngineSettings& s) { return makeMinisatSimpSolver(s); }
std::unique_ptr<BaseSolver> glucoseAsDesigned(const EngineSettings& s) { return makeGlucoseSolver(s); }
std::unique_ptr<BaseSolver> glucoseSimpAsDesigned(const EngineSettings& s) { return makeGlucoseSimpSolver(s); }
std::unique_ptr<BaseSolver> glucoseTuned(const EngineSettings& s) { return makeGlucoseSolver(lbdTuned(s, 2)); }
std::unique_ptr<BaseSolver> glucoseSimpTuned(const EngineSettings& s) {
    return makeGlucoseSimpSolver(lbdTuned(s, 2));
}
// Selectors counted at their own levels, the third way an LBD may see them.
std::unique_ptr<BaseSolver> glucoseSelectorLevels(const EngineSettings& s) {
    return makeGlucoseSolver(lbdTuned(s, 1));
}
// All assumptions on one decision level.
std::unique_ptr<BaseSolver> minisatOneLevel(const EngineSettings& s) { return makeMinisatSolver(oneLevel(s)); }
std::unique_ptr<BaseSolver> minisatSimpOneLevel(const EngineSettings& s) {
    return makeMinisatSimpSolver(oneLevel(s));
}
std::unique_ptr<BaseSolver> glucoseOneLevel(const EngineSettings& s) { return makeGlucoseSolver(oneLevel(s)); }
// With the run's tuning, selectors counting as one level: on one level that
// level is the assumptions' own.
std::unique_ptr<BaseSolver> glucoseTunedOneLevel(const EngineSettings& s) {
    return makeGlucoseSolver(oneLevel(lbdTuned(s, 2)));
}
std::unique_ptr<BaseSolver> glucoseSimpTunedOneLevel(const EngineSettings& s) {
    return makeGlucoseSimpSolver(oneLevel(lbdTuned(s, 2)));
}

const Backend kBackends[] = {
    {"minisat", minisatPlain, false, true, false},
    {"minisat_simp", minisatSimpPlain, true, false, false},
    {"glucose", glucoseAsDesigned, false, true, true},
    {"glucose_simp", glucoseSimpAsDesigned, true, false, true},
    // The library restores what it eliminated whenever a variable comes
    // back, so nothing is ever off limits: no elimination marks.
    {"cadical", makeCadicalSolver, false, false, false, true},
};

// The tuned LBD engines go through the MUS engine's operation sequences.
const Backend kTunedBackends[] = {
    {"glucose_tuned", glucoseTuned, false, true, true},
    {"glucose_simp_tuned", glucoseSimpTuned, true, false, true},
    {"glucose_selector_levels", glucoseSelectorLevels, false, true, true},
};

const Backend kOneLevelBackends[] = {
    {"minisat_one_level", minisatOneLevel, false, true, false},
    {"minisat_simp_one_level", minisatSimpOneLevel, true, false, false},
    {"glucose_one_level", glucoseOneLevel, false, true, true},
    {"glucose_tuned_one_level", glucoseTunedOneLevel, false, true, true},
    {"glucose_simp_tuned_one_level", glucoseSimpTunedOneLevel, true, false, true},
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class Backends : public testing::TestWithParam<Backend> {};
class TunedBackends : public testing::TestWithParam<Backend> {};
class OneLevelBackends : public testing::TestWithParam<Backend> {};

bool usable(BaseSolver& s, int dimacsVar) { return dimacsVar <= s.nVars() && !s.isEliminated(dimacsVar - 1); }

// The MUS engine's use of a back end: soft groups guarded by frozen
// selectors, blocking clauses, new groups and retired selectors on top of
// the shared operations.
class BackendSequence : public zelkortest::OpSequence {
public:
    BackendSequence(const Backend& be, uint64_t seed, UnsatClaims& claims, std::string& log,
                    const EngineSettings& settings)
        : OpSequence(std::string(be.name) + " ", seed, claims, log), be(be) {
        eliminates = be.eliminates;
        n = rng.range(5, 14);
        const int groups = rng.range(2 * n, 5 * n);
        Cnf soft =
            rng.coin() ? zelkortest::randomKSat(rng, n, groups, 3) : zelkortest::randomMixed(rng, n, groups, 1, 4);
        subjects.emplace_back();
        Subject& first = subjects[0];
        first.s = be.make(settings);
        first.all.nvars = first.must.nvars = n;
        while (first.s->nVars() < n) first.s->newVar();
        // A few input variables are frozen too, the others are fair game for
        // elimination.
        for (int v = 0; v < n; v++)
            if (rng.below(3) == 0) first.s->setFrozen(v, true);
        for (int g = 0; g < groups; g++) {
            std::vector<int> c = soft.clauses[g];
            c.push_back(n + 1 + g);
            first.selectors.push_back(n + 1 + g);
            addGroupClause(first, c);
        }
        first.s->setBvars(n);
        ops = {
            {"solve", 7, [this](Subject& sub, const std::string& ctx) { solve(sub, ctx); }},
            {"clause", 2,
             [this](Subject& sub, const std::string& ctx) {
                 addClause(sub, zelkortest::randomClause(rng, *sub.s, n + (int)sub.selectors.size(), 4), ctx);
             }},
            {"blocking clause", 2, [this](Subject& sub, const std::string& ctx) { block(sub, ctx); }},
            {"new group", 1, [this](Subject& sub, const std::string& ctx) { newGroup(sub, ctx); }},
            {"retire", 1, [this](Subject& sub, const std::string& ctx) { retire(sub, ctx); }},
            {"push", first.s->abilities().manual_search ? 2 : 0,
             [this](Subject& sub, const std::string& ctx) {
                 const int v = rng.range(1, n);
                 Lit l = lit_Undef;
                 if (usable(*sub.s, v)) l = rng.coin() ? lit(v) : lit(-v);
                 push(sub, l, ctx);
             }},
            {"backtrack", 1, [this](Subject& sub, const std::string&) { backtrack(sub); }},
            {"shrink", 1, [this](Subject& sub, const std::string&) { shrinkAssumptions(sub); }},
            {"reset", 1, [this](Subject& sub, const std::string& ctx) { resetHeuristics(sub, ctx); }},
            {"budget solve", 1, [this](Subject& sub, const std::string& ctx) { budgetSolve(sub, ctx); }},
            {"copy", 5, [this](Subject& sub, const std::string& ctx) { copy(sub, ctx); }},
        };
    }

    long eliminatedVars() const {
        long e = 0;
        for (const Subject& sub : subjects)
            for (Var v = 0; v < sub.s->nVars(); v++) e += sub.s->isEliminated(v);
        return e;
    }

protected:
    const Backend& be;

    // Assumptions as the MUS engine makes them: a prefix of the pending
    // list, then groups switched on (negated selectors) and now and then an
    // input literal; never a retired selector, never an eliminated variable.
    std::vector<Lit> randomAssumptions(Subject& sub) override {
        BaseSolver& s = *sub.s;
        const std::vector<Lit>& prev = s.assumptions();
        std::vector<Lit> as;
        std::set<int> used;
        const size_t keep = rng.below(prev.size() + 1);
        for (size_t i = 0; i < keep; i++) {
            int v = Minisat::var(prev[i]) + 1;
            if (sub.retired.count(v) || !usable(s, v) || used.count(v)) continue;
            as.push_back(prev[i]);
            used.insert(v);
        }
        int extra = rng.range(0, 6);
        for (int tries = 0; extra > 0 && tries < 30; tries++) {
            int v;
            Lit l;
            if (rng.below(4) == 0) {
                v = rng.range(1, n);
                l = rng.coin() ? lit(v) : lit(-v);
            } else {
                v = sub.selectors[rng.below(sub.selectors.size())];
                l = lit(-v);
            }
            if (sub.retired.count(v) || !usable(s, v) || used.count(v)) continue;
            used.insert(v);
            as.push_back(l);
            extra--;
        }
        return as;
    }

    // The trail is consistent with the clause. The one excuse is an engine
    // whose clauses are unsatisfiable by themselves (it stores nothing
    // more), which a solve without assumptions must then confirm.
    void checkAddedClause(Subject& sub, const std::vector<int>& c, const std::string& ctx) override {
        BaseSolver& s = *sub.s;
        if (sub.refuted || !s.abilities().manual_search) return;
        bool taut = false;
        for (int d : c) taut = taut || std::find(c.begin(), c.end(), -d) != c.end();
        if (taut) return;
        std::string problem;
        if (s.propagate() == PropResult::failed) {
            if (s.decisionLevel() > 0) return;  // a manual push that the caller has yet to undo
            problem = "level 0 conflicting";
        } else {
            problem = zelkortest::addedClauseProblem(s, c);
        }
        if (problem.empty()) return;
        std::vector<Lit> pending = s.assumptions();
        s.assumptions().clear();
        const lbool r = s.solve();
        const bool refuted = r == l_False && s.core().size() == 0;
        s.assumptions() = pending;
        ASSERT_TRUE(refuted) << ctx << " " << problem;
        sub.refuted = true;
    }

    // An engine that prunes the clauses of retired selectors gives its
    // exact copy no such flags, so the two may part.
    // An engine whose copies drop the learnt clauses searches differently.
    bool cloneFollowsSource(const Subject& sub) const override {
        return sub.s->abilities().exact_copies && (!be.prunes || sub.retired.empty());
    }

    // A blocking clause over live selectors: one of these groups must be
    // switched off.
    void block(Subject& sub, const std::string& ctx) {
        std::vector<int> c;
        for (int k = rng.range(1, 4); k > 0; k--) {
            int b = sub.selectors[rng.below(sub.selectors.size())];
            if (!sub.retired.count(b) && usable(*sub.s, b)) c.push_back(b);
        }
        if (!c.empty()) addClause(sub, c, ctx);
    }

    // A new group: its selector is frozen by its creator.
    void newGroup(Subject& sub, const std::string& ctx) {
        BaseSolver& s = *sub.s;
        Var b = s.newVar();
        ASSERT_EQ(b, n + (int)sub.selectors.size()) << ctx;
        s.setFrozen(b, true);
        sub.selectors.push_back(b + 1);
        sub.all.nvars = sub.must.nvars = b + 1;
        std::vector<int> c = zelkortest::randomClause(rng, s, n, 3);
        c.push_back(b + 1);
        addGroupClause(sub, c);
    }

    // Retire a group: never assumed again.
    void retire(Subject& sub, const std::string& ctx) {
        BaseSolver& s = *sub.s;
        int b = sub.selectors[rng.below(sub.selectors.size())];
        if (sub.retired.count(b)) return;
        sub.retired.insert(b);
        s.setRedundantBvar(b - 1);
        std::vector<Lit>& pending = s.assumptions();
        pending.erase(
            std::remove_if(pending.begin(), pending.end(), [&](Lit l) { return Minisat::var(l) == b - 1; }),
            pending.end());
        sub.must = restrict(sub.must, {}, sub.retired);
        if (be.eliminates) {
            ASSERT_FALSE(s.isFrozen(b - 1)) << ctx;
        }
    }
};

void runMusEngineSequences(const Backend& be, int seeds, const EngineSettings& settings = EngineSettings()) {
    UnsatClaims claims(zelkortest::oracle(), "backends_claim_");
    long eliminated = 0;
    if (!zelkortest::runSeeds(seeds, claims, [&](uint64_t seed, std::string& log) {
            BackendSequence seq(be, seed, claims, log, settings);
            seq.run(45);
            eliminated += seq.eliminatedVars();
        }))
        return;
    const std::string tally = zelkortest::settleClaims(claims);
    // And an eliminating engine must have eliminated something.
    EXPECT_EQ(eliminated > 0, be.eliminates);
    std::printf("%s: %s; %ld variables eliminated\n", be.name, tally.c_str(), eliminated);
}

// A fixture that pushes literals by hand or reads activities says nothing
// about an engine without them; the run refuses every option that needs
// them on such an engine (refusal() in backend/refusal.cc).
#define SKIP_WITHOUT(ability)                        \
    if (!GetParam().make({})->abilities().ability) \
    GTEST_SKIP() << GetParam().name << " has no " #ability

TEST_P(Backends, SequencesOfMusEngineOperations) { runMusEngineSequences(GetParam(), 600); }
TEST_P(TunedBackends, SequencesOfMusEngineOperations) { runMusEngineSequences(GetParam(), 300); }
TEST_P(OneLevelBackends, SequencesOfMusEngineOperations) { runMusEngineSequences(GetParam(), 300); }

// The same sequences with the forks of one short search made plain (no
// preprocessing in a simplifying engine's copy) and lean (no learnt clauses
// taken along); the copies' answers, final conflicts and models are checked
// as before.
class LeanForkBackends : public testing::TestWithParam<Backend> {};
TEST_P(LeanForkBackends, SequencesOfMusEngineOperations) {
    EngineSettings forks;
    forks.plain_forks = forks.lean_forks = true;
    runMusEngineSequences(GetParam(), 300, forks);
}

//=================================================================================================
// Where the back ends differ.

// A level-0 cleanup that runs whatever pruning the engine does, however
// recently it last cleaned up.
void forceCleanup(BaseSolver& s) {
    s.cancelUntil(0);
    bool ok = true;
    if (auto* a = dynamic_cast<MiniSolver<MinisatWrapper>*>(&s)) ok = a->getSolver().simplify(true);
    else if (auto* b = dynamic_cast<MiniSolver<MinisatSimpWrapper>*>(&s)) ok = b->getSolver().simplify(true);
    else if (auto* c = dynamic_cast<MiniSolver<GlucoseWrapper>*>(&s)) ok = c->getSolver().simplify(true);
    else if (auto* d = dynamic_cast<MiniSolver<GlucoseSimpWrapper>*>(&s)) ok = d->getSolver().simplify(true);
    else FAIL() << "unknown back end";
    ASSERT_TRUE(ok);
}

// Whether pushing `push` at a new level makes `implied` true: the probe for a
// clause being present without reading the engine's lists.
bool implies(BaseSolver& s, int push, int implied) {
    s.cancelUntil(0);
    s.newDecisionLevel();
    s.enqueue(lit(push));
    const bool conflict = s.propagate() == PropResult::failed;
    const bool r = !conflict && s.value(lit(implied)) == l_True;
    s.cancelUntil(0);
    return r;
}

// The group (x1 | b) and the blocking clause (b | x2) over selector b = x4,
// then b retired. An engine without elimination drops both clauses at its
// next cleanup; an eliminating one keeps them, thaws b, and lets the next
// preprocessing eliminate it (it occurs only positively); the LBD variant
// also stops deciding on it.
TEST_P(Backends, RetiredSelectorIsPrunedOrLeftToElimination) {
    SKIP_WITHOUT(manual_search);
    const Backend& be = GetParam();
    auto s = be.make({});
    s->addClause(lits({1, 4}));
    s->addClause(lits({4, 2}));
    s->addClause(lits({-1, 3}));
    s->setBvars(3);
    EXPECT_EQ(s->isFrozen(3), be.eliminates);
    s->setRedundantBvar(3);
    EXPECT_FALSE(s->isFrozen(3));
    EXPECT_EQ(s->isDecisionVar(3), !(be.eliminates && be.lbd));
    EXPECT_EQ(s->getStats().dec_vars, (uint64_t)(be.eliminates && be.lbd ? 3 : 4));
    // Nothing is removed by the declaration itself.
    EXPECT_TRUE(implies(*s, -1, 4));
    EXPECT_TRUE(implies(*s, -2, 4));
    forceCleanup(*s);
    EXPECT_EQ(implies(*s, -1, 4), !be.prunes);
    EXPECT_EQ(implies(*s, -2, 4), !be.prunes);
    EXPECT_TRUE(implies(*s, 1, 3));
    EXPECT_FALSE(s->isEliminated(3));
    // The next solve from level 0 preprocesses.
    s->setVarPolarity(0, l_True);  // x1 false first: b must be true
    s->setVarPolarity(1, l_True);
    ASSERT_EQ(s->solve(), l_True);
    EXPECT_EQ(s->isEliminated(3), be.eliminates);
    if (!be.prunes) {
        // Eliminated or not, the model satisfies b's clauses.
        EXPECT_TRUE(s->model().value(lit(1)) == l_True || s->model().value(lit(4)) == l_True);
        EXPECT_TRUE(s->model().value(lit(2)) == l_True || s->model().value(lit(4)) == l_True);
    }
}

struct BvarsCase {
    const char* name;
    int vars;        // created before setBvars
    int firstbvar;
    int later;       // created after it
};

TEST_P(Backends, DeclaringSelectorsFreezesOnlyThoseThatExist) {
    const Backend& be = GetParam();
    const std::vector<BvarsCase> cases = {
        {"selectors from x3", 6, 2, 2},
        {"first selector beyond the variables", 4, 4, 3},
        {"all selectors", 3, 0, 1},
    };
    for (const BvarsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = be.make({});
        for (int v = 0; v < c.vars; v++) s->newVar();
        s->setBvars(c.firstbvar);
        for (int v = 0; v < c.later; v++) s->newVar();
        for (Var v = 0; v < s->nVars(); v++)
            EXPECT_EQ(s->isFrozen(v), be.eliminates && v >= c.firstbvar && v < c.vars) << "x" << v + 1;
        // The LBD engines switch to incremental mode, in which every
        // variable from firstbvar on, also a later one, is a selector.
        const Glucose::Solver* g = nullptr;
        if (auto* a = dynamic_cast<MiniSolver<GlucoseWrapper>*>(s.get())) g = &a->getSolver();
        if (auto* b = dynamic_cast<MiniSolver<GlucoseSimpWrapper>*>(s.get())) g = &b->getSolver();
        ASSERT_EQ(g != nullptr, be.lbd);
        if (g) {
            EXPECT_TRUE(g->isIncremental());
            for (Var v = 0; v < s->nVars(); v++) EXPECT_EQ(g->isSelector(v), v >= c.firstbvar) << "x" << v + 1;
        }
    }
    // Without setBvars an LBD engine is not incremental.
    auto s = be.make({});
    if (auto* a = dynamic_cast<MiniSolver<GlucoseWrapper>*>(s.get())) {
        EXPECT_FALSE(a->getSolver().isIncremental());
    }
    // setFrozen is honoured only where something can be eliminated.
    s->newVar();
    s->setFrozen(0, true);
    EXPECT_EQ(s->isFrozen(0), be.freezes);
    s->setFrozen(0, false);
    EXPECT_FALSE(s->isFrozen(0));
}

// x1 occurs only positively, so the first solve from level 0 eliminates it
// (an eliminating engine), saving its clauses for model extension. Copies
// restricted to the current problem carry the mark, and the frozen marks,
// although they hold none of x1's clauses and eliminated nothing themselves.
TEST_P(Backends, CopiesCarryEliminationMarks) {
    const Backend& be = GetParam();
    auto s = be.make({});
    s->addClause(lits({1, 2, 3}));
    s->addClause(lits({1, -2}));
    s->addClause(lits({-3, 4, 5}));
    s->addClause(lits({-4, -5}));
    s->setFrozen(4, true);
    s->setVarPolarity(0, l_True);  // x1 false first
    ASSERT_EQ(s->solve(), l_True);
    ASSERT_EQ(s->isEliminated(0), be.eliminates);
    if (be.eliminates) {
        EXPECT_EQ(s->model().value(lit(1)), l_True);  // decided false, extended to true
    }
    s->cancelUntil(0);
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind);
        auto c = kind == 0 ? s->clone() : kind == 1 ? s->fork() : s->cloneInput();
        for (Var v = 0; v < s->nVars(); v++) {
            EXPECT_EQ(c->isEliminated(v), s->isEliminated(v)) << "x" << v + 1;
            EXPECT_EQ(c->isFrozen(v), s->isFrozen(v)) << "x" << v + 1;
        }
        if (kind > 0 && be.eliminates) {
            // Marked, not eliminated: the copy's own elimination count is 0.
            int own = -1;
            if (auto* a = dynamic_cast<MiniSolver<MinisatSimpWrapper>*>(c.get())) own = a->getSolver().eliminated_vars;
            if (auto* b = dynamic_cast<MiniSolver<GlucoseSimpWrapper>*>(c.get())) own = b->getSolver().eliminated_vars;
            EXPECT_EQ(own, 0);
            EXPECT_EQ(c->getStats().pre_time, 0.0);
        }
        // The copy extends its models with the source's saved clauses.
        c->setVarPolarity(0, l_True);
        ASSERT_EQ(c->solve(), l_True);
        if (be.eliminates) {
            EXPECT_EQ(c->model().value(lit(1)), l_True);
        }
        EXPECT_EQ(c->model().value(lit(4)) == l_True && c->model().value(lit(5)) == l_True, false);
    }
}

// Clauses stored above level 0 must be filed where elimination looks for
// them, whichever way the adapter stores them: x1 occurs positively in two
// clauses; the clause added above level 0 is its only negative occurrence.
// Were it overlooked, x1 would be eliminated as pure and set true, and the
// search (deciding x2 the given way first) would falsify the added clause.
struct AboveZeroCase {
    const char* name;
    std::vector<int> push;     // one level each
    std::vector<int> clause;   // added then
    lbool x2pol;               // decision polarity of x2 afterwards
};

TEST_P(Backends, ClausesAddedAboveLevelZeroTakePartInElimination) {
    SKIP_WITHOUT(manual_search);
    const std::vector<AboveZeroCase> cases = {
        {"unit on the added clause", {2}, {-1, -2}, l_False},
        {"satisfied, one literal unassigned", {2}, {-1, 2}, l_True},
        {"satisfied, every literal assigned", {2, -3}, {-1, 2}, l_True},
        {"two literals unassigned", {5}, {-1, 2, -5}, l_True},
    };
    for (const AboveZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        s->addClause(lits({1, 3}));
        s->addClause(lits({1, 4}));
        for (int v = s->nVars(); v < 5; v++) s->newVar();
        s->setFrozen(2, true);  // x1 is the one to eliminate
        s->setFrozen(3, true);
        for (int d : c.push) {
            s->newDecisionLevel();
            s->enqueue(lit(d));
            ASSERT_EQ(s->propagate(), PropResult::ok);
        }
        const int level = s->decisionLevel();
        s->addClause(lits(c.clause));
        ASSERT_EQ(s->decisionLevel(), level);
        s->cancelUntil(0);
        s->setVarPolarity(1, c.x2pol);
        ASSERT_EQ(s->solve(), l_True);
        for (const auto& cl : {c.clause, {1, 3}, {1, 4}}) {
            bool sat = false;
            for (int d : cl) sat = sat || s->model().value(lit(d)) == l_True;
            EXPECT_TRUE(sat) << "clause starting " << cl[0];
        }
        EXPECT_EQ(s->isEliminated(0), GetParam().eliminates);
    }
}

//=================================================================================================
// The adapter's promises on every engine.

struct CoreCase {
    const char* name;
    std::vector<std::vector<int>> clauses;
    std::vector<int> assumptions;
    std::set<int> core;
    std::vector<int> bumped;     // variables the analysis must bump
    std::vector<int> untouched;  // variables it must not bump
    bool bothSigns = false;      // a variable assumed both ways
};

TEST_P(Backends, CoreHoldsTheNegatedAssumptionsOfTheCone) {
    const std::vector<CoreCase> cases = {
        {"implied assumption stays itself", {{-1, 2}, {-2, -3}}, {1, 2, 3}, {-2, -3}, {2}, {1, 4}},
        {"implication walked when not assumed", {{-1, 2}, {-2, -3}}, {1, 3}, {-1, -3}, {1, 2}, {4}},
        {"two assumptions in conflict", {{-1, -2}}, {1, 2}, {-1, -2}, {1}, {3, 4}},
        {"false at level 0", {{-1}}, {1}, {-1}, {}, {1}},
        {"false at level 0 below other levels", {{-1}, {2, 3}}, {2, 1}, {-1}, {}, {2, 3}},
        {"unrelated assumption left out", {{-1, -3}}, {1, 2, 3}, {-1, -3}, {1}, {2, 4}},
        {"clauses unsatisfiable alone", {{1}, {-1}}, {2}, {}, {}, {2}},
        {"both signs assumed", {{2, 3}}, {4, 1, -1}, {-1, 1}, {1}, {2, 3, 4}, true},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The LBD engine takes each assumption variable once (it asserts so).
        if (c.bothSigns && GetParam().lbd) continue;
        auto s = GetParam().make({});
        for (int v = 0; v < 4; v++) s->newVar();
        for (const auto& cl : c.clauses) s->addClause(lits(cl));
        s->assumptions() = lits(c.assumptions);
        ASSERT_EQ(s->solve(), l_False);
        EXPECT_TRUE(s->model().empty());
        if (!s->abilities().manual_search) {
            // The library analyses the final conflict itself: any set of
            // negated assumptions whose assumptions the clauses refute is a
            // core, none of the four variables' assignments escapes it.
            const std::set<int> core = dimacsSet(s->core());
            for (int d : core)
                EXPECT_NE(std::find(c.assumptions.begin(), c.assumptions.end(), -d), c.assumptions.end()) << d;
            for (int bits = 0; bits < 16; bits++) {
                auto holds = [&](int d) { return (((bits >> (std::abs(d) - 1)) & 1) != 0) == (d > 0); };
                bool sat = true;
                for (const auto& cl : c.clauses) sat = sat && std::any_of(cl.begin(), cl.end(), holds);
                for (int d : core) sat = sat && holds(-d);
                EXPECT_FALSE(sat) << "assignment " << bits << " escapes the core";
            }
            continue;
        }
        EXPECT_EQ(dimacsSet(s->core()), c.core);
        ASSERT_EQ(s->getStats().conflicts, 0u);  // no learning: activity comes from the analysis
        // An eliminated variable takes no part in the analysis.
        for (int v : c.bumped) {
            if (!s->isEliminated(v - 1)) {
                EXPECT_GT(s->varActivity(v - 1), 0.0) << "x" << v;
            }
        }
        for (int v : c.untouched) EXPECT_EQ(s->varActivity(v - 1), 0.0) << "x" << v;
    }
}

TEST_P(Backends, EmptyAssumptionsOnUnsatisfiableClausesGiveAnEmptyCore) {
    auto s = GetParam().make({});
    addAll(*s, zelkortest::pigeonhole(4));
    ASSERT_EQ(s->solve(), l_False);
    EXPECT_EQ(s->core().size(), 0);
    EXPECT_EQ(s->decisionLevel(), 0);
    EXPECT_TRUE(s->model().empty());
}

// Each literal implies a private literal, so every assumption level holds
// more than its decision, and no solve has a conflict: the propagation
// counter then tells exactly how much of the trail a solve rebuilt.
struct ReuseCase {
    const char* name;
    std::vector<std::vector<int>> extra;  // clauses besides the implications
    std::vector<int> first, second;
    int kept;  // decision levels the second solve keeps
};

TEST_P(Backends, SolveKeepsTheAssumptionLevelsThatAgree) {
    SKIP_WITHOUT(manual_search);
    const std::vector<ReuseCase> cases = {
        {"[a,b,c] then [a,b,d]", {}, {1, 2, 3}, {1, 2, 4}, 2},
        {"same list again", {}, {1, 2, 3}, {1, 2, 3}, 3},
        {"reordered", {}, {1, 2, 3}, {2, 1, 3}, 0},
        {"prefix", {}, {1, 2, 3}, {1}, 1},
        {"longer list", {}, {1, 2}, {1, 2, 3, 4}, 2},
        {"assumption true at level 0", {{1}}, {1, 2}, {1, 2, 3}, 2},
        {"assumption implied by an earlier one", {{-2, 1}}, {2, 1}, {2, 1, 3}, 2},
        {"no assumptions before", {}, {}, {1}, 0},
    };
    for (const ReuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        for (int v = 1; v <= 4; v++) s->addClause(lits({-v, v + 4}));
        for (const auto& cl : c.extra) s->addClause(lits(cl));
        // Assumed later: an eliminating engine must keep them.
        for (Var v = 0; v < 4; v++) s->setFrozen(v, true);
        s->assumptions() = lits(c.first);
        ASSERT_EQ(s->solve(), l_True);
        ASSERT_GE(s->decisionLevel(), c.kept);
        int prefix = 0;
        for (int lvl = 0; lvl <= c.kept; lvl++) prefix += (int)s->forcedAt(lvl).size();
        std::vector<Lit> keptTrail = s->forced();
        keptTrail.resize(prefix);

        const Statistics before = s->getStats();
        s->assumptions() = lits(c.second);
        ASSERT_EQ(s->solve(), l_True);
        const Statistics after = s->getStats();
        ASSERT_EQ(after.conflicts, before.conflicts);
        EXPECT_EQ(after.propagations - before.propagations, (uint64_t)(s->forced().size() - prefix));
        // Without elimination every variable ends on the trail.
        if (!GetParam().eliminates) {
            EXPECT_EQ((int)s->forced().size(), s->nVars());
        }
        std::vector<Lit> now = s->forced();
        now.resize(prefix);
        EXPECT_EQ(now, keptTrail);
        for (size_t i = 0; i < c.second.size(); i++) {
            Lit d = s->decisionAtLevel((int)i + 1);
            Lit a = lit(c.second[i]);
            EXPECT_TRUE(d == a || (d == lit_Undef && s->levelOf(Minisat::var(a)) <= (int)i))
                << "level " << i + 1;
        }
    }
}

// php(6) is out of reach of preprocessing alone (all variables frozen) and
// of a search without conflicts.
TEST_P(Backends, ExhaustedBudgetOrInterruptGivesUndef) {
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind);
        auto s = GetParam().make({});
        addAll(*s, zelkortest::pigeonhole(6));
        for (Var v = 0; v < s->nVars(); v++) s->setFrozen(v, true);
        s->assumptions() = lits({1, 2});
        if (kind == 0) s->setConflictBudget(0);
        if (kind == 1 && !s->abilities().propagation_budget) continue;
        if (kind == 1) s->setPropagationBudget(0);
        // The process control stops only the engines it is installed in.
        if (kind == 2) s->setSearchHooks(&getGlobalControl());
        if (kind == 2) getGlobalControl().asynch_interrupt = true;
        EXPECT_FALSE(s->withinBudget());
        EXPECT_EQ(s->solve(), l_Undef);
        EXPECT_TRUE(s->model().empty());
        EXPECT_LE(s->decisionLevel(), 2);
        getGlobalControl().asynch_interrupt = false;  // this process's flag, raised by the test
        s->setConflictBudget(-1);
        s->setPropagationBudget(-1);
        EXPECT_EQ(s->conflictBudget(), -1);
        EXPECT_EQ(s->propagationBudget(), -1);
        EXPECT_TRUE(s->withinBudget());
        EXPECT_EQ(s->solve(), l_False);
        EXPECT_GT(s->getStats().conflicts, 0u);
    }
}

// An engine stops where its hook asks and is usable afterwards; an engine
// without a hook, or under another hook, is not stopped by it nor by the
// process control's flag.
TEST_P(Backends, SearchStopsWhereItsHookAsks) {
    enum Setup { StopAfterReports, NoHookUnderTheProcessFlag, OtherEngineStopped };
    const struct {
        const char* what;
        Setup setup;
    } cases[] = {
        {"the hook stops after 50 reports", StopAfterReports},
        {"no hook, process control flag raised", NoHookUnderTheProcessFlag},
        {"another engine's hook stopped", OtherEngineStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = GetParam().make({});
        addAll(*s, zelkortest::pigeonhole(7));
        for (Var v = 0; v < s->nVars(); v++) s->setFrozen(v, true);
        EXPECT_EQ(s->searchHooks(), nullptr);
        zelkortest::TestHook mine, other;
        auto t = GetParam().make({});
        addAll(*t, zelkortest::pigeonhole(4));
        switch (c.setup) {
            case StopAfterReports:
                mine.stop_after = 50;
                s->setSearchHooks(&mine);
                break;
            case NoHookUnderTheProcessFlag:
                getGlobalControl().asynch_interrupt = true;
                break;
            case OtherEngineStopped:
                s->setSearchHooks(&mine);
                t->setSearchHooks(&other);
                other.stop = true;
                EXPECT_FALSE(t->withinBudget());
                EXPECT_EQ(t->solve(), l_Undef);
                break;
        }
        const lbool r = s->solve();
        getGlobalControl().asynch_interrupt = false;  // this process's flag, raised by the test
        if (c.setup == StopAfterReports) {
            EXPECT_EQ(r, l_Undef);
            EXPECT_TRUE(mine.stop);
            EXPECT_FALSE(s->withinBudget());
            // The own engines report once per conflict and stop at the next
            // check; the library polls its terminator at a pace of its own.
            if (std::string(GetParam().name) != "cadical") {
                EXPECT_LE(s->getStats().conflicts, 50u);
            }
            mine.stop = false;
            mine.stop_after = -1;
            EXPECT_TRUE(s->withinBudget());
            EXPECT_EQ(s->solve(), l_False);
        } else {
            EXPECT_EQ(r, l_False);
            EXPECT_TRUE(s->withinBudget());
        }
        if (c.setup == OtherEngineStopped) {
            EXPECT_FALSE(mine.stop);
            EXPECT_GT(mine.reports, 0);
            other.stop = false;
            EXPECT_EQ(t->solve(), l_False);
        }
    }
}

// Every kind of copy answers to the hook of its source.
TEST_P(Backends, CopiesAnswerToTheirSourcesHook) {
    zelkortest::TestHook hook;
    auto s = GetParam().make({});
    s->setSearchHooks(&hook);
    addAll(*s, zelkortest::pigeonhole(6));
    for (Var v = 0; v < s->nVars(); v++) s->setFrozen(v, true);
    s->assumptions() = lits({1});
    const struct {
        const char* what;
        std::unique_ptr<BaseSolver> (BaseSolver::*copy)() const;
        bool has_problem;
    } cases[] = {
        {"clone", &BaseSolver::clone, true},
        {"fork", &BaseSolver::fork, true},
        {"cloneInput", &BaseSolver::cloneInput, true},
        {"cloneBlank", &BaseSolver::cloneBlank, false},
        {"cloneBlankPlain", &BaseSolver::cloneBlankPlain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hook.stop = false;
        std::unique_ptr<BaseSolver> copy = (s.get()->*c.copy)();
        EXPECT_EQ(copy->searchHooks(), &hook);
        EXPECT_TRUE(copy->withinBudget());
        hook.stop = true;
        EXPECT_FALSE(copy->withinBudget());
        if (c.has_problem) {
            EXPECT_EQ(copy->solve(), l_Undef);
            hook.stop = false;
            EXPECT_EQ(copy->solve(), l_False);
        }
    }
    // A copy may be moved to a hook of its own without taking its source along.
    zelkortest::TestHook own;
    std::unique_ptr<BaseSolver> copy = s->clone();
    copy->setSearchHooks(&own);
    EXPECT_EQ(s->searchHooks(), &hook);
    hook.stop = true;
    EXPECT_TRUE(copy->withinBudget());
    EXPECT_FALSE(s->withinBudget());
}

// A reset between a solve cut short and the next. Stopped on the LBD
// engines' first reduction threshold (2000 conflicts; the budget is checked
// before the schedule), the next solve finds a reduction due with no learnt
// clause left: it is skipped and the search goes on to the right answer.
TEST_P(Backends, ResetForgetsLearntClausesAndActivity) {
    const struct {
        int holes;
        int64_t budget;
    } cases[] = {{8, 100}, {7, 2000}, {6, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        auto s = GetParam().make({});
        addAll(*s, zelkortest::pigeonhole(c.holes));
        for (Var v = 0; v < s->nVars(); v++) s->setFrozen(v, true);
        s->setConflictBudget(c.budget);
        ASSERT_EQ(s->solve(), l_Undef);
        s->setConflictBudget(-1);
        ASSERT_GT(s->getStats().num_learnts, 0u);
        s->resetHeuristics();
        EXPECT_EQ(s->decisionLevel(), 0);
        EXPECT_EQ(s->getStats().num_learnts, 0u);
        for (int v = 0; v < s->nVars() && s->abilities().activities; v++) ASSERT_EQ(s->varActivity(v), 0.0);
        EXPECT_EQ(s->solve(), l_False);
        EXPECT_EQ(s->core().size(), 0);
    }
}

TEST_P(Backends, BlankCopyIsAnEmptyEngineOfTheSameKind) {
    auto s = GetParam().make({});
    addAll(*s, zelkortest::pigeonhole(3));
    auto b = s->cloneBlank();
    EXPECT_EQ(typeid(*b), typeid(*s));
    EXPECT_EQ(b->nVars(), 0);
    EXPECT_EQ(b->nClauses(), 0);
    EXPECT_EQ(b->solve(), l_True);
    EXPECT_TRUE(b->model().empty());
    EXPECT_EQ(s->solve(), l_False);
}

//=================================================================================================
// Copies and clause shapes the adapter must carry soundly.

// An engine whose clauses are unsatisfiable stops storing clauses, so its
// lists may look satisfiable; every copy restricted or exact must still
// answer unsatisfiable, with an empty core, with or without assumptions.
struct InconsistentCase {
    const char* name;
    std::vector<std::vector<int>> clauses;  // after {1, 2}, {-1, 3}
    bool search;                            // refuted by a solve, not on addition
    int push;                               // a level opened before the last clause (0: none)
};

TEST_P(Backends, CopiesOfAnInconsistentEngineAreInconsistent) {
    const std::vector<InconsistentCase> cases = {
        {"empty clause", {{}}, false, 0},
        {"complementary units", {{4}, {-4}}, false, 0},
        {"clause false at level 0 added above it", {{-1}, {-2}, {1, 2}}, false, 3},
        {"refuted by the search", {{4, 5}, {4, -5}, {-4, 5}, {-4, -5}}, true, 0},
    };
    for (const InconsistentCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        for (int v = 0; v < 6; v++) s->newVar();
        for (Var v = 0; v < 6; v++) s->setFrozen(v, true);
        s->addClause(lits({1, 2}));
        s->addClause(lits({-1, 3}));
        // Without a trail to push on, the clause arrives at level 0.
        for (size_t i = 0; i < c.clauses.size(); i++) {
            if (c.push && i + 1 == c.clauses.size() && s->abilities().manual_search) {
                s->newDecisionLevel();
                s->enqueue(lit(c.push));
                ASSERT_EQ(s->propagate(), PropResult::ok);
            }
            s->addClause(lits(c.clauses[i]));
        }
        s->assumptions() = lits({6});
        ASSERT_EQ(s->solve(), l_False);
        ASSERT_TRUE(s->core().size() == 0 || c.search);
        if (c.search) {
            s->assumptions().clear();
            ASSERT_EQ(s->solve(), l_False);
        }
        EXPECT_EQ(s->core().size(), 0);
        for (int kind = 0; kind < 3; kind++) {
            SCOPED_TRACE(kind);
            auto k = kind == 0 ? s->clone() : kind == 1 ? s->fork() : s->cloneInput();
            for (const std::vector<int>& as : {std::vector<int>{}, std::vector<int>{6, -3}}) {
                k->assumptions() = lits(as);
                EXPECT_EQ(k->solve(), l_False);
                EXPECT_EQ(k->core().size(), 0);
                // A copy of the copy too.
                auto kk = k->fork();
                EXPECT_EQ(kk->solve(), l_False);
            }
        }
        // The blank copy is a fresh engine, not a copy of the refutation.
        auto b = s->cloneBlank();
        EXPECT_EQ(b->solve(), l_True);
    }
}

// A clause satisfied at the current level (above 0) is stored where the
// trail stands, without backtracking, and constrains every later search:
// after the return to level 0, each literal is forced once all the others
// are assumed false, and assuming all false is refuted by the clause alone.
struct SatisfiedCase {
    const char* name;
    std::vector<int> push;     // one level each
    std::vector<int> clause;
};

TEST_P(Backends, ClausesSatisfiedAboveLevelZeroOutliveTheirLevel) {
    SKIP_WITHOUT(manual_search);
    const std::vector<SatisfiedCase> cases = {
        {"true and unassigned", {1}, {4, 1}},
        {"true above a false literal", {1, -2}, {2, 1}},
        {"two true literals and a free one", {1, 3}, {5, 1, 3}},
        {"true at level 0 and free", {2}, {5, 6}},
        {"true after propagation", {-3}, {4, 7}},
    };
    for (const SatisfiedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        for (int v = 0; v < 8; v++) s->newVar();
        for (Var v = 0; v < 8; v++) s->setFrozen(v, true);
        s->addClause(lits({6}));
        s->addClause(lits({3, 7}));
        for (int d : c.push) {
            s->newDecisionLevel();
            s->enqueue(lit(d));
            ASSERT_EQ(s->propagate(), PropResult::ok);
        }
        bool satisfied = false;
        for (int d : c.clause) satisfied = satisfied || s->value(lit(d)) == l_True;
        ASSERT_TRUE(satisfied);
        const int level = s->decisionLevel();
        s->addClause(lits(c.clause));
        EXPECT_EQ(s->decisionLevel(), level);
        checkTrail(*s, c.name);
        s->cancelUntil(0);
        // x6 holds at level 0: such a clause constrains nothing more.
        if (std::find(c.clause.begin(), c.clause.end(), 6) != c.clause.end()) continue;
        for (size_t i = 0; i < c.clause.size(); i++) {
            std::vector<int> as;
            for (size_t j = 0; j < c.clause.size(); j++)
                if (j != i) as.push_back(-c.clause[j]);
            s->assumptions() = lits(as);
            ASSERT_EQ(s->solve(), l_True);
            EXPECT_EQ(s->model().value(lit(c.clause[i])), l_True) << c.clause[i];
        }
        std::vector<int> as;
        for (int d : c.clause) as.push_back(-d);
        s->assumptions() = lits(as);
        ASSERT_EQ(s->solve(), l_False);
        EXPECT_GT(s->core().size(), 0);
        for (int d : dimacsSet(s->core()))
            EXPECT_NE(std::find(c.clause.begin(), c.clause.end(), d), c.clause.end()) << d;
    }
}

// Clauses added at whatever level the trail stands are resolved on like the
// others when the next solve from level 0 eliminates variables: the answers
// (under assumptions on the frozen variables) agree with cadical on every
// clause given, and models satisfy all of them.
TEST_P(Backends, EliminationOverClausesStoredAboveLevelZeroAgreesWithCadical) {
    SKIP_WITHOUT(manual_search);
    const Backend& be = GetParam();
    std::vector<Cnf> queries;
    std::vector<lbool> answers;
    std::vector<std::string> where;
    long eliminated = 0, above = 0;
    for (uint64_t seed = 1; seed <= 120; seed++) {
        Rng rng(seed);
        const int n = rng.range(8, 14);
        Cnf f = rng.coin() ? zelkortest::randomKSat(rng, n, rng.range(3 * n, 5 * n), 3)
                           : zelkortest::randomMixed(rng, n, rng.range(2 * n, 4 * n), 2, 4);
        f.nvars = n;
        auto s = be.make({});
        while (s->nVars() < n) s->newVar();
        std::vector<int> frozen;
        for (int v = 1; v <= n; v++)
            if (rng.below(4) == 0) {
                s->setFrozen(v - 1, true);
                frozen.push_back(v);
            }
        const size_t first = f.size() / 3;
        for (size_t i = 0; i < first; i++) s->addClause(lits(f.clauses[i]));
        for (size_t i = first; i < f.size(); i++) {
            // Now and then a push, as the MUS engine reads consequences.
            if (rng.below(3) == 0) {
                const int v = rng.range(1, n);
                const Lit l = rng.coin() ? lit(v) : lit(-v);
                if (s->value(l) == l_Undef) {
                    s->newDecisionLevel();
                    s->enqueue(l);
                    if (s->propagate() == PropResult::failed) s->cancelUntil(s->decisionLevel() - 1);
                }
            }
            above += s->decisionLevel() > 0;
            s->addClause(lits(f.clauses[i]));
        }
        s->cancelUntil(0);
        for (int round = 0; round < 3; round++) {
            std::vector<int> as;
            if (round > 0)
                for (int v : frozen)
                    if (rng.coin()) as.push_back(rng.coin() ? v : -v);
            s->assumptions() = lits(as);
            const lbool r = s->solve();
            ASSERT_NE(r, l_Undef);
            const std::string ctx = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            if (r == l_True) {
                Assignment a(n);
                for (int v = 0; v < n; v++) a[v] = s->model()[v] == l_True ? 1 : 0;
                ASSERT_EQ(zelkortest::firstFalsified(f, a), -1) << ctx;
                for (int d : as) ASSERT_TRUE(zelkortest::isTrue(a, d)) << ctx;
            }
            queries.push_back(Oracle::withUnits(f, as));
            answers.push_back(r);
            where.push_back(ctx);
        }
        for (Var v = 0; v < s->nVars(); v++) eliminated += s->isEliminated(v);
    }
    const std::vector<Answer> truth = zelkortest::oracle().solveAll(queries);
    long sat = 0;
    for (size_t i = 0; i < truth.size(); i++) {
        EXPECT_EQ(truth[i], answers[i] == l_True ? Answer::Sat : Answer::Unsat) << where[i];
        sat += answers[i] == l_True;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(sat, 0);
    EXPECT_LT(sat, (long)answers.size());
    EXPECT_EQ(eliminated > 0, be.eliminates);
}

//=================================================================================================
// The wrappers on their own: hooks and prints, the same in all four.

// Opens an engine's lists to the fixtures.
template <class W>
struct Open : W {
    using W::attachClause;
    using W::ca;
    using W::clauses;
    using W::learnts;
    using W::removeClause;
    using W::removeUseless;

    bool mentions(const Minisat::vec<uint32_t>& cs, Var v) const {
        for (int i = 0; i < cs.size(); i++)
            for (int j = 0; j < ca[cs[i]].size(); j++)
                if (Minisat::var(ca[cs[i]][j]) == v) return true;
        return false;
    }
    void add(const std::vector<int>& c) {
        Minisat::vec<Lit> ps;
        for (int d : c) {
            while (Minisat::var(lit(d)) >= this->nVars()) this->newVar();
            ps.push(lit(d));
        }
        this->addClause(ps);
    }
    // A learnt clause kept by the owner; returns its reference.
    uint32_t learnt(const std::vector<int>& c) {
        Minisat::vec<Lit> ps;
        for (int d : c) ps.push(lit(d));
        const uint32_t cr = ca.alloc(ps, true);
        learnts.push(cr);
        attachClause(cr);
        return cr;
    }
};

template <class W>
class Wrappers : public testing::Test {};
using WrapperTypes = testing::Types<MinisatWrapper, MinisatSimpWrapper, GlucoseWrapper, GlucoseSimpWrapper>;
TYPED_TEST_SUITE(Wrappers, WrapperTypes);

TYPED_TEST(Wrappers, AnalyzeFinalIsTheEnginesOwnWithoutTheHook) {
    for (bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "hook set" : "hook empty");
        Open<TypeParam> w;
        w.add({-1, 2});
        w.add({-2, -3});
        int calls = 0;
        if (hook)
            w.ovr.fn_analyzeFinal = [&](TypeParam&, Lit p, Minisat::LSet& out) {
                calls++;
                out.clear();
                out.insert(p);
            };
        Minisat::vec<Lit> as;
        as.push(lit(1));
        as.push(lit(2));
        as.push(lit(3));
        EXPECT_FALSE(w.solve(as));
        if (hook) {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(dimacsSet(w.conflict), (std::set<int>{-3}));
        } else {
            // The engine walks through the implied assumption to its source.
            EXPECT_EQ(dimacsSet(w.conflict), (std::set<int>{-1, -3}));
        }
    }
}

// An owner that keeps clause references of its own relocates them in the
// hook, once per collection, from the engine's arena into the new one.
TYPED_TEST(Wrappers, RelocationHookMovesTheOwnersReferences) {
    Open<TypeParam> w;
    for (int i = 0; i < 200; i++) w.add({i % 50 + 1, (i * 7) % 50 + 51, -((i * 13) % 50 + 101)});
    uint32_t mine = w.learnt({1, 2, 3, 4});
    int calls = 0;
    const void* arena = &w.ca;
    w.ovr.fn_relocAll = [&](TypeParam& self, auto& from, auto& to) {
        calls++;
        EXPECT_EQ(&self, &w);
        EXPECT_EQ((const void*)&from, arena);
        EXPECT_NE(&from, &to);
        from.reloc(mine, to);
    };
    for (int i = 0; i < 150; i++) w.removeClause(w.clauses[i]);
    w.garbageCollect();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(w.ca[mine].size(), 4);
    EXPECT_EQ(dimacs(w.ca[mine][3]), 4);
    EXPECT_TRUE(w.ca[mine].learnt());
    // The LBD engine leaves removed entries in its list until its own
    // cleanup; the others drop them in the collection.
    if (!std::is_same_v<TypeParam, GlucoseWrapper>) {
        EXPECT_EQ(w.clauses.size(), 50);
    }
    EXPECT_TRUE(w.solve());
}

TYPED_TEST(Wrappers, PrintsGoThroughTheControlObject) {
    Control& ctl = getGlobalControl();
    std::vector<std::string> seen;
    ctl.fn_printStats = [&] { seen.push_back("stats"); };
    ctl.fn_printHeader = [&](double t) { seen.push_back("header " + std::to_string((int)t)); };
    ctl.fn_printFooter = [&] { seen.push_back("footer"); };
    ctl.fn_printStatusLine = [&] { seen.push_back("status"); };
    Open<TypeParam> w;
    w.setSearchHooks(&ctl);
    w.newVar();
    w.printHeader(3);
    w.printStatusLine();
    w.printFooter();
    w.printStats();
    ctl.fn_printStats = nullptr;
    ctl.fn_printHeader = nullptr;
    ctl.fn_printFooter = nullptr;
    ctl.fn_printStatusLine = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"header 3", "status", "footer", "stats"}));
    // Unset, only the status line falls back to the engine's own output.
    testing::internal::CaptureStdout();
    w.printHeader(3);
    w.printFooter();
    w.printStats();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    w.printStatusLine();
    const bool lbd = std::is_same_v<TypeParam, GlucoseWrapper> || std::is_same_v<TypeParam, GlucoseSimpWrapper>;
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 2), lbd ? "c " : "| ");
}

// The engines without elimination prune alike, and a clone starts without
// the retired-selector flags: only the source drops the clauses of a
// selector retired before the copy.
template <class W>
class PlainWrappers : public testing::Test {};
using PlainWrapperTypes = testing::Types<MinisatWrapper, GlucoseWrapper>;
TYPED_TEST_SUITE(PlainWrappers, PlainWrapperTypes);

template <class W>
std::unique_ptr<BaseSolver> makePlain() {
    if constexpr (std::is_same_v<W, MinisatWrapper>)
        return makeMinisatSolver();
    else
        return makeGlucoseSolver();
}

TYPED_TEST(PlainWrappers, CloneCarriesNoRetiredSelectors) {
    auto s = makePlain<TypeParam>();
    s->addClause(lits({1, 2, 5}));
    s->addClause(lits({-5, 3}));
    s->addClause(lits({1, 2, 3}));
    s->setRedundantBvar(4);
    auto c = s->clone();
    auto& src = dynamic_cast<MiniSolver<TypeParam>&>(*s).getSolver();
    auto& cpy = dynamic_cast<MiniSolver<TypeParam>&>(*c).getSolver();
    EXPECT_TRUE(cpy.redundant.empty());
    EXPECT_FALSE(src.redundant.empty());
    EXPECT_TRUE(src.isRedundantBvar(4));
    ASSERT_TRUE(src.simplify(true));
    ASSERT_TRUE(cpy.simplify(true));
    EXPECT_EQ(s->nClauses(), 1);
    EXPECT_EQ(c->nClauses(), 3);
    // The copy's hook is its own: its cores come from the adapter analysis.
    c->addClause(lits({-1, 2}));
    c->addClause(lits({-2, -3}));
    c->assumptions() = lits({1, 2, 3});
    ASSERT_EQ(c->solve(), l_False);
    EXPECT_EQ(dimacsSet(c->core()), (std::set<int>{-2, -3}));
    s.reset();  // the copy must not depend on its source
    EXPECT_EQ(c->solve(), l_False);
    EXPECT_EQ(dimacsSet(c->core()), (std::set<int>{-2, -3}));
}

TYPED_TEST(PlainWrappers, RetiredSelectorLosesItsClausesAtTheNextCleanup) {
    Open<TypeParam> w;
    w.add({1, 2, 5});
    w.add({-5, 3});
    w.add({1, 2, 3});
    w.add({-1, 4});
    w.learnt({-5, 2, 4});
    w.learnt({1, 3, 4});
    const Var s = 4;
    w.setRedundantBvar(s);
    // Retiring costs nothing until the engine cleans up at level 0.
    EXPECT_TRUE(w.mentions(w.clauses, s));
    EXPECT_TRUE(w.mentions(w.learnts, s));
    EXPECT_EQ(w.nClauses(), 4);
    ASSERT_TRUE(w.simplify(true));
    EXPECT_FALSE(w.mentions(w.clauses, s));
    EXPECT_FALSE(w.mentions(w.learnts, s));
    EXPECT_EQ(w.nClauses(), 2);
    EXPECT_EQ(w.nLearnts(), 1);
    EXPECT_EQ(w.clauses.size(), 2);
    EXPECT_EQ(w.learnts.size(), 1);
    EXPECT_TRUE(w.solve());
}

// The CDCL engine's clause count; the LBD engine counts removals elsewhere.
TEST(MinisatWrapper, PruningDropsStaleEntriesOnceAndKeepsEmptyClauses) {
    Open<MinisatWrapper> w;
    w.add({1, 2, 5});    // flagged selector
    w.add({1, 3});       // kept
    w.add({2, 3, -5});   // removed before the pruning: a stale entry
    w.add({-2, 4});      // kept
    w.setRedundantBvar(4);
    Minisat::vec<uint32_t> cs;
    for (int i = 0; i < w.clauses.size(); i++) cs.push(w.clauses[i]);
    w.removeClause(cs[2]);
    Minisat::vec<Lit> none;
    const uint32_t empty = w.ca.alloc(none, false);
    cs.push(empty);
    const uint32_t kept1 = cs[1], kept2 = cs[3];
    const int clausesBefore = w.nClauses();
    const uint32_t wastedBefore = w.ca.wasted();

    w.removeUseless(cs);
    ASSERT_EQ(cs.size(), 3);
    EXPECT_EQ(cs[0], kept1);
    EXPECT_EQ(cs[1], kept2);
    EXPECT_EQ(cs[2], empty);
    // Exactly one clause (the flagged one) left the engine.
    EXPECT_EQ(w.nClauses(), clausesBefore - 1);
    EXPECT_GT(w.ca.wasted(), wastedBefore);
    const uint32_t wastedAfter = w.ca.wasted();
    w.removeUseless(cs);
    EXPECT_EQ(cs.size(), 3);
    EXPECT_EQ(w.ca.wasted(), wastedAfter);
}

//=================================================================================================
// All assumptions on one decision level.

// A conflict on the assumption level ends the solve, and its final
// conflict is read from the conflict clause; a learnt unit takes the
// search to level 0, from where the assumptions are placed again. Every
// variable is frozen and no clause strengthens another, so preprocessing
// leaves the clauses as they are.
struct OneLevelCase {
    const char* name;
    std::vector<std::vector<int>> clauses;
    std::vector<int> assumptions;
    int first;  // decided first (negative, the default phase), 0 for none
    lbool answer;
    std::set<int> core;
    uint64_t conflicts;
    int unit;  // a variable a learnt unit fixes at level 0, or 0
};

TEST_P(OneLevelBackends, ConflictsOnTheAssumptionLevel) {
    const std::vector<OneLevelCase> cases = {
        {"conflict clause on level 1, the unrelated assumption left out",
         {{-1, 5}, {-2, 6}, {-5, -6, 7}, {-7, -3}}, {4, 1, 2, 3}, 0, l_False, {-1, -2, -3}, 1, 0},
        {"two assumptions in one clause", {{-1, -2}}, {1, 2}, 0, l_False, {-1, -2}, 1, 0},
        {"false at level 0", {{-3}}, {1, 3}, 0, l_False, {-3}, 0, 0},
        {"learnt unit, then the assumptions placed again and refuted",
         {{5, 6}, {5, 7}, {-6, -7}, {-1, -5, 8}, {-2, -8, -5}}, {1, 2}, 5, l_False, {-1, -2}, 2, 5},
        {"learnt unit, then the assumptions placed again",
         {{5, 6}, {5, 7}, {-6, -7}, {-1, -5, 8}}, {1, 2}, 5, l_True, {}, 1, 5},
    };
    for (const OneLevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        for (int v = 0; v < 8; v++) s->newVar();
        for (Var v = 0; v < 8; v++) s->setFrozen(v, true);
        for (const auto& cl : c.clauses) s->addClause(lits(cl));
        if (c.first) s->setVarPriority(c.first - 1, 1);
        s->assumptions() = lits(c.assumptions);
        ASSERT_EQ(s->solve(), c.answer);
        EXPECT_EQ(s->getStats().conflicts, c.conflicts);
        if (c.unit) {
            EXPECT_EQ(s->levelOf(c.unit - 1), 0);
        }
        if (c.answer == l_False) {
            EXPECT_EQ(dimacsSet(s->core()), c.core);
            continue;
        }
        // Level 1 holds every assumption, in order, and what they imply.
        EXPECT_EQ(s->decisionAtLevel(1), lit(c.assumptions[0]));
        for (int a : c.assumptions) {
            EXPECT_EQ(s->value(lit(a)), l_True) << a;
            EXPECT_EQ(s->levelOf(std::abs(a) - 1), 1) << a;
        }
        EXPECT_EQ(s->levelOf(7), 1);
    }
}

// As SolveKeepsTheAssumptionLevelsThatAgree: the one level stands when the
// assumptions it holds start the new list, and the rest go on it.
struct OneLevelReuseCase {
    const char* name;
    std::vector<int> first, second;
    bool kept;
};

TEST_P(OneLevelBackends, SolveKeepsTheAssumptionLevelWhenItStartsTheList) {
    const std::vector<OneLevelReuseCase> cases = {
        {"same list again", {1, 2, 3}, {1, 2, 3}, true},
        {"longer list", {1, 2}, {1, 2, 3, 4}, true},
        {"[a,b,c] then [a,b,d]", {1, 2, 3}, {1, 2, 4}, false},
        {"prefix", {1, 2, 3}, {1}, false},
        {"reordered", {1, 2, 3}, {2, 1, 3}, false},
        {"no assumptions before", {}, {1}, false},
        {"no assumptions after", {1}, {}, false},
    };
    for (const OneLevelReuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = GetParam().make({});
        for (int v = 1; v <= 4; v++) s->addClause(lits({-v, v + 4}));
        for (Var v = 0; v < 8; v++) s->setFrozen(v, true);
        s->assumptions() = lits(c.first);
        ASSERT_EQ(s->solve(), l_True);
        const int keptLevels = c.kept ? 1 : 0;
        int prefix = 0;
        for (int lvl = 0; lvl <= keptLevels; lvl++) prefix += (int)s->forcedAt(lvl).size();
        std::vector<Lit> keptTrail = s->forced();
        keptTrail.resize(prefix);

        const Statistics before = s->getStats();
        s->assumptions() = lits(c.second);
        ASSERT_EQ(s->solve(), l_True);
        const Statistics after = s->getStats();
        ASSERT_EQ(after.conflicts, before.conflicts);
        EXPECT_EQ(after.propagations - before.propagations, (uint64_t)(s->forced().size() - prefix));
        std::vector<Lit> now = s->forced();
        now.resize(prefix);
        EXPECT_EQ(now, keptTrail);
        for (int a : c.second) EXPECT_EQ(s->levelOf(a - 1), 1) << a;
    }
}

std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(All, Backends, testing::ValuesIn(kBackends), backendName);
INSTANTIATE_TEST_SUITE_P(Lbd, TunedBackends, testing::ValuesIn(kTunedBackends), backendName);
INSTANTIATE_TEST_SUITE_P(OneLevel, OneLevelBackends, testing::ValuesIn(kOneLevelBackends), backendName);
INSTANTIATE_TEST_SUITE_P(LeanForks, LeanForkBackends, testing::ValuesIn(kBackends), backendName);

}  // namespace
