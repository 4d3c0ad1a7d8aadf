// The simplifying engine is trusted on nothing: every answer is compared with
// cadical, every model (extended to the eliminated variables) is evaluated on
// the clauses as they were added, every final conflict is re-refuted by
// cadical, and after every solve the occurrence bookkeeping is recounted from
// the live clauses. Generated formulas cover random, structured and
// definition-heavy inputs (the last ones are where elimination does most);
// small hand-made clause sets pin the subsumption, strengthening and
// elimination rules whose effect a plain SAT/UNSAT answer would hide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "minisat/simp/zelkor_SimpSolver.h"
#include "support/cnfgen.h"
#include "support/oracle.h"
#include "support/simpcases.h"
#include "support/testutil.h"

using namespace Minisat;
using zelkortest::Answer;
using zelkortest::Assignment;
using zelkortest::Cnf;
using zelkortest::Oracle;
using zelkortest::Rng;

namespace {


using zelkortest::dimacs;
using zelkortest::lit;

// Opens the engine's protected state to the tests.
struct Engine : SimpSolver {
    using SimpSolver::ca;
    using SimpSolver::cancelUntil;
    using SimpSolver::clauses;
    using SimpSolver::conflict_budget;
    using SimpSolver::decisionLevel;
    using SimpSolver::elimclauses;
    using SimpSolver::eliminated;
    using SimpSolver::extendModel;
    using SimpSolver::free_vars;
    using SimpSolver::frozen;
    using SimpSolver::learnts;
    using SimpSolver::max_simp_var;
    using SimpSolver::n_occ;
    using SimpSolver::newDecisionLevel;
    using SimpSolver::occurs;
    using SimpSolver::propagate;
    using SimpSolver::trail;
    using SimpSolver::uncheckedEnqueue;
    using SimpSolver::use_simplification;

    Engine() = default;
    // As the engine wrappers do: rebind right after copying.
    Engine(const Engine& other) : SimpSolver(other) { update_members_with_references(); }

    void ensureVars(int n) {
        while (nVars() < n) newVar();
    }
    bool add(const zelkortest::Clause& c) {
        int mx = 0;
        for (int d : c) mx = std::max(mx, std::abs(d));
        ensureVars(mx);
        vec<Lit> ps;
        for (int d : c) ps.push(lit(d));
        return addClause_(ps);
    }
    bool load(const Cnf& f) {
        ensureVars(f.nvars);
        bool res = true;
        for (const auto& c : f.clauses) res = add(c) && res;
        return res;
    }
    lbool solveUnder(const std::vector<int>& assumps) {
        vec<Lit> as;
        for (int d : assumps) {
            ensureVars(std::abs(d));
            as.push(lit(d));
        }
        return solveLimited(as);
    }
    Assignment assignment() const {
        Assignment a(model.size(), -1);
        for (int i = 0; i < model.size(); i++) a[i] = model[i] == l_True ? 1 : model[i] == l_False ? 0 : -1;
        return a;
    }
    // The live problem clauses as sorted DIMACS vectors, and the level-0 units.
    std::set<std::vector<int>> liveClauses() const {
        std::set<std::vector<int>> out;
        for (int i = 0; i < clauses.size(); i++) {
            const Clause& c = ca[clauses[i]];
            if (c.mark() != 0) continue;
            std::vector<int> v;
            for (int k = 0; k < c.size(); k++) v.push_back(dimacs(c[k]));
            std::sort(v.begin(), v.end());
            out.insert(v);
        }
        return out;
    }
    std::set<int> units() const {
        std::set<int> out;
        int end = decisionLevel() == 0 ? trail.size() : 0;
        for (int i = 0; i < end; i++) out.insert(dimacs(trail[i]));
        return out;
    }

    // Recounts what the engine keeps incrementally: n_occ and the occurrence
    // lists against the live problem clauses, and that no live clause, learnt
    // or not, mentions an eliminated variable. "" when all agree.
    std::string checkBookkeeping() {
        std::ostringstream err;
        std::vector<int> count(2 * nVars(), 0), perVar(nVars(), 0);
        for (int i = 0; i < clauses.size(); i++) {
            const Clause& c = ca[clauses[i]];
            if (c.mark() != 0) continue;
            for (int k = 0; k < c.size(); k++) {
                if (isEliminated(var(c[k]))) err << "problem clause mentions eliminated x" << var(c[k]) + 1 << "; ";
                count[toInt(c[k])]++;
                perVar[var(c[k])]++;
            }
        }
        for (int i = 0; i < learnts.size(); i++) {
            const Clause& c = ca[learnts[i]];
            if (c.mark() != 0) continue;
            for (int k = 0; k < c.size(); k++)
                if (isEliminated(var(c[k]))) err << "learnt clause mentions eliminated x" << var(c[k]) + 1 << "; ";
        }
        if (!use_simplification) return err.str();
        for (int v = 0; v < nVars(); v++) {
            for (int s = 0; s < 2; s++)
                if (n_occ[mkLit(v, s)] != count[toInt(mkLit(v, s))])
                    err << "n_occ[" << dimacs(mkLit(v, s)) << "] = " << n_occ[mkLit(v, s)] << ", counted "
                        << count[toInt(mkLit(v, s))] << "; ";
            if (isEliminated(v)) continue;
            const vec<CRef>& os = occurs.lookup(v);
            int live = 0;
            for (int j = 0; j < os.size(); j++) {
                const Clause& c = ca[os[j]];
                bool has = false;
                for (int k = 0; k < c.size(); k++) has = has || var(c[k]) == v;
                if (!has) err << "occurs[x" << v + 1 << "] holds a clause without it; ";
                live++;
            }
            if (live != perVar[v]) err << "occurs[x" << v + 1 << "] has " << live << ", counted " << perVar[v] << "; ";
        }
        return err.str();
    }
};

std::vector<int> negated(const std::vector<int>& ls) {
    std::vector<int> out;
    for (int l : ls) out.push_back(-l);
    return out;
}

// And/or/xor gates over earlier signals, Tseitin-encoded: every gate
// variable is defined by its inputs, which is what elimination removes best.
// With `miter`, two copies of the circuit get the same inputs and outputs that
// must differ somewhere (unsatisfiable unless `mutate` changed a gate).
Cnf circuit(Rng& rng, int inputs, int gates, bool miter, bool mutate) {
    Cnf f;
    f.nvars = inputs;
    std::vector<int> kinds, as, bs;
    for (int g = 0; g < gates; g++) {
        kinds.push_back(rng.range(0, 2));
        as.push_back(rng.range(0, inputs + g - 1));
        bs.push_back(rng.range(0, inputs + g - 1));
    }
    auto build = [&](bool mutated) {
        std::vector<int> sig;
        for (int i = 1; i <= inputs; i++) sig.push_back(i);
        for (int g = 0; g < gates; g++) {
            int a = sig[as[g]] * (g % 3 == 0 ? -1 : 1), b = sig[bs[g]];
            int o = f.freshVar();
            int kind = kinds[g];
            if (mutated && g == gates / 2) kind = (kind + 1) % 3;
            if (kind == 0) {  // o = a & b
                f.add({-o, a});
                f.add({-o, b});
                f.add({o, -a, -b});
            } else if (kind == 1) {  // o = a | b
                f.add({o, -a});
                f.add({o, -b});
                f.add({-o, a, b});
            } else {  // o = a ^ b
                f.add({-o, a, b});
                f.add({-o, -a, -b});
                f.add({o, -a, b});
                f.add({o, a, -b});
            }
            sig.push_back(o);
        }
        return std::vector<int>(sig.end() - std::min(gates, 3), sig.end());
    };
    std::vector<int> out1 = build(false);
    if (!miter) {
        for (int o : out1) f.add({rng.coin() ? o : -o});
        return f;
    }
    std::vector<int> out2 = build(mutate);
    // Some output pair differs: d_i -> (o1_i xor o2_i), at least one d_i.
    zelkortest::Clause some;
    for (size_t i = 0; i < out1.size(); i++) {
        int d = f.freshVar();
        f.add({-d, out1[i], out2[i]});
        f.add({-d, -out1[i], -out2[i]});
        some.push_back(d);
    }
    f.add(some);
    return f;
}

// A chain of equivalences and implications x1 -> x2 -> ... with side
// clauses; elimination collapses it, and the answer depends on the ends.
Cnf definitionChain(Rng& rng, int n) {
    Cnf f;
    f.nvars = n;
    for (int i = 1; i < n; i++) {
        f.add({-i, i + 1});
        if (rng.chance(0.4)) f.add({i, -(i + 1)});
        if (rng.chance(0.3)) f.add({i, rng.range(1, n), -rng.range(1, n)});
    }
    f.add({1});
    f.add({rng.coin() ? n : -n});
    return f;
}

struct Family {
    const char* name;
    Cnf (*make)(Rng&, int seed);
};

const Family kFamilies[] = {
    {"random3", [](Rng& r, int s) { int n = 25 + s % 30; return zelkortest::randomKSat(r, n, (int)(n * zelkortest::kThreshold3Sat), 3); }},
    {"mixed", [](Rng& r, int s) { int n = 20 + s % 15; return zelkortest::randomMixed(r, n, 3 * n, 1, 5); }},
    {"pigeonhole", [](Rng&, int s) { return zelkortest::pigeonhole(2 + s % 4); }},
    {"parity", [](Rng& r, int s) { return zelkortest::parityChains(r, 4 + s % 12, s % 2 == 0); }},
    {"xor", [](Rng& r, int s) { int n = 10 + s % 12; return zelkortest::randomXor(r, n, n); }},
    {"colouring", [](Rng& r, int s) { return zelkortest::graphColouring(r, 8 + s % 6, 0.4, 3); }},
    {"circuit", [](Rng& r, int s) { return circuit(r, 4 + s % 5, 10 + s % 20, false, false); }},
    {"miter", [](Rng& r, int s) { return circuit(r, 4 + s % 4, 8 + s % 16, true, s % 3 == 0); }},
    {"chain", [](Rng& r, int s) { return definitionChain(r, 10 + s % 40); }},
    {"noisy", [](Rng& r, int s) {
         Cnf f = circuit(r, 5, 12 + s % 10, true, s % 2 == 0);
         zelkortest::addNoise(r, f, 0.2, 0.2);
         return f;
     }},
};

struct Config {
    const char* name;
    bool asymm, rcheck;
    int grow, cl_lim, sub_lim;
};

const Config kConfigs[] = {
    {"default", false, false, 0, 20, 1000},
    {"asymm", true, false, 0, 20, 1000},
    {"rcheck", false, true, 0, 20, 1000},
    {"grow+nolimit", false, false, 4, -1, -1},
    {"tight", true, true, -1, 3, 3},
};

void configure(Engine& s, const Config& c) {
    s.use_asymm = c.asymm;
    s.use_rcheck = c.rcheck;
    s.grow = c.grow;
    s.clause_lim = c.cl_lim;
    s.subsumption_lim = c.sub_lim;
}

//=================================================================================================
// Plain solves on generated formulas, under every configuration.

TEST(SimpDiff, AnswersAgreeWithCadicalAndExtendedModelsSatisfyTheInput) {
    std::vector<Cnf> fs;
    std::vector<std::string> names;
    for (const Family& fam : kFamilies)
        for (int seed = 0; seed < 14; seed++) {
            Rng rng(1000 * seed + 17);
            fs.push_back(fam.make(rng, seed));
            names.push_back(std::string(fam.name) + "/" + std::to_string(seed));
        }
    std::vector<Answer> expected = zelkortest::oracle().solveAll(fs);

    int sat = 0, unsat = 0;
    long eliminated = 0;
    for (const Config& cfg : kConfigs) {
        long elimThisConfig = 0;
        for (size_t i = 0; i < fs.size(); i++) {
            SCOPED_TRACE(names[i] + " under " + cfg.name);
            Engine s;
            configure(s, cfg);
            s.load(fs[i]);
            bool res = s.solve();
            ASSERT_EQ(expected[i], res ? Answer::Sat : Answer::Unsat);
            if (res) {
                sat++;
                ASSERT_EQ(-1, zelkortest::firstFalsified(fs[i], s.assignment()));
            } else
                unsat++;
            ASSERT_EQ("", s.checkBookkeeping());
            elimThisConfig += s.eliminated_vars;
        }
        // The structured families are full of definitions: a configuration
        // that eliminates nothing would test nothing here.
        EXPECT_GT(elimThisConfig, 0) << cfg.name;
        eliminated += elimThisConfig;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    printf("[simp] %zu formulas x %zu configurations: %d SAT, %d UNSAT, %ld variables eliminated\n", fs.size(),
           sizeof(kConfigs) / sizeof(kConfigs[0]), sat, unsat, eliminated);
}

//=================================================================================================
// Frozen variables, assumptions and final conflicts, over repeated solves
// with clauses added in between.

struct Query {
    Cnf f;
    Answer expect;
    std::string what;
};

// Checks one answer under assumptions; what needs cadical goes to `qs`.
void checkAnswer(Engine& s, const Cnf& f, const std::vector<int>& assumps, lbool res, std::vector<Query>& qs,
                 const std::string& what) {
    ASSERT_NE(l_Undef, res) << what;
    if (res == l_True) {
        Assignment a = s.assignment();
        ASSERT_EQ(-1, zelkortest::firstFalsified(f, a)) << what;
        for (int l : assumps) ASSERT_TRUE(zelkortest::isTrue(a, l)) << what << ": assumption " << l;
        qs.push_back({Oracle::withUnits(f, assumps), Answer::Sat, what});
        return;
    }
    std::vector<int> core;
    for (int i = 0; i < s.conflict.size(); i++) core.push_back(dimacs(s.conflict[i]));
    std::set<int> negAssumps;
    for (int l : assumps) negAssumps.insert(-l);
    for (int l : core) ASSERT_TRUE(negAssumps.count(l)) << what << ": conflict literal " << l << " is no negated assumption";
    if (core.empty()) {
        ASSERT_FALSE(s.okay()) << what;
    }
    // The core alone refutes the formula; so do all assumptions.
    qs.push_back({Oracle::withUnits(f, negated(core)), Answer::Unsat, what + " (core)"});
    qs.push_back({Oracle::withUnits(f, assumps), Answer::Unsat, what});
}

void runQueries(const std::vector<Query>& qs) {
    std::vector<Cnf> fs;
    for (const Query& q : qs) fs.push_back(q.f);
    std::vector<Answer> got = zelkortest::oracle().solveAll(fs);
    for (size_t i = 0; i < qs.size(); i++)
        EXPECT_EQ(qs[i].expect, got[i]) << qs[i].what << ": cadical says " << zelkortest::answerName(got[i]);
}

std::vector<int> randomAssumptions(Rng& rng, const std::vector<int>& vars, int maxCount) {
    std::vector<int> out;
    if (vars.empty()) return out;
    int k = rng.range(0, maxCount);
    for (int i = 0; i < k; i++) {
        int v = vars[rng.below(vars.size())];
        out.push_back(rng.coin() ? v : -v);
    }
    return out;
}

TEST(SimpIncremental, FrozenVariablesSurviveAndAnswersCoresAndModelsHoldAcrossSolves) {
    std::vector<Query> qs;
    int solves = 0, unsafeAdds = 0, retired = 0;
    long eliminated = 0;
    for (int seed = 0; seed < 40; seed++) {
        Rng rng(7919 * seed + 3);
        const Config& cfg = kConfigs[seed % (sizeof(kConfigs) / sizeof(kConfigs[0]))];
        Cnf f = seed % 3 == 0   ? zelkortest::randomKSat(rng, 30, 110, 3)
                : seed % 3 == 1 ? circuit(rng, 5, 15 + seed % 10, seed % 2 == 0, false)
                                : definitionChain(rng, 30);
        Engine s;
        configure(s, cfg);
        s.load(f);

        // Frozen: a random third of the variables, fixed for the run unless retired.
        std::vector<int> frozenVars;
        for (int v = 1; v <= f.nvars; v++)
            if (rng.chance(0.33)) {
                frozenVars.push_back(v);
                s.setFrozen(v - 1, true);
            }

        for (int round = 0; round < 8; round++) {
            std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " (" + cfg.name + ")";
            std::vector<int> assumps = randomAssumptions(rng, frozenVars, 5);
            // Sometimes also assume a variable that is neither frozen nor
            // eliminated yet: it must survive this solve and be released after.
            int extra = 0;
            for (int tries = 0; tries < 5 && extra == 0; tries++) {
                int v = rng.range(1, s.nVars());
                if (rng.chance(0.5) && !s.isEliminated(v - 1) && !s.frozen[v - 1]) extra = v;
            }
            if (extra) assumps.push_back(rng.coin() ? extra : -extra);

            lbool res = s.solveUnder(assumps);
            solves++;
            for (int v : frozenVars) ASSERT_FALSE(s.isEliminated(v - 1)) << what << ": frozen x" << v;
            if (extra) {
                ASSERT_FALSE(s.isEliminated(extra - 1)) << what << ": assumed x" << extra;
                ASSERT_FALSE(s.frozen[extra - 1]) << what << ": x" << extra << " stayed frozen";
            }
            checkAnswer(s, f, assumps, res, qs, what);
            ASSERT_EQ("", s.checkBookkeeping()) << what;
            if (!s.okay()) break;

            // New clauses over frozen variables and fresh ones only.
            int nnew = rng.range(1, 4);
            for (int k = 0; k < nnew; k++) {
                zelkortest::Clause c;
                int len = rng.chance(0.1) ? 1 : rng.range(2, 3);
                for (int j = 0; j < len; j++) {
                    int v;
                    if (frozenVars.empty() || rng.chance(0.3)) {
                        v = f.freshVar();
                        s.ensureVars(v);
                    } else
                        v = frozenVars[rng.below(frozenVars.size())];
                    c.push_back(rng.coin() ? v : -v);
                }
                f.add(c);

                // Now and then store it above level 0, as the adapter does when
                // it keeps assumption levels: the elimination must see it too.
                bool added = false;
                std::set<int> cv;
                for (int l : c) cv.insert(std::abs(l));
                if (c.size() >= 2 && cv.size() == c.size() && rng.chance(0.7) && !frozenVars.empty()) {
                    int d = frozenVars[rng.below(frozenVars.size())];
                    if (!cv.count(d) && s.value(d - 1) == l_Undef) {
                        s.newDecisionLevel();
                        s.uncheckedEnqueue(lit(rng.coin() ? d : -d));
                        if (s.propagate() == CRef_Undef && s.value(lit(c[0])) == l_Undef &&
                            s.value(lit(c[1])) == l_Undef) {
                            vec<Lit> ps;
                            for (int l : c) ps.push(lit(l));
                            ASSERT_TRUE(s.addClauseR_unsafe_(ps).first);
                            added = true;
                            unsafeAdds++;
                        }
                        s.cancelUntil(0);
                    }
                }
                if (!added) s.add(c);
            }

            // Retire a frozen variable now and then, as the MUS engine does
            // with selectors it no longer needs; clauses added later avoid it.
            if (!frozenVars.empty() && rng.chance(0.25)) {
                size_t i = rng.below(frozenVars.size());
                s.setFrozen(frozenVars[i] - 1, false);
                frozenVars.erase(frozenVars.begin() + i);
                retired++;
            }
        }
        eliminated += s.eliminated_vars;
    }
    runQueries(qs);
    EXPECT_GT(eliminated, 0);
    EXPECT_GT(unsafeAdds, 0);
    printf("[simp] %d incremental solves, %d clauses stored above level 0, %d variables retired, %ld eliminated, %zu cadical checks\n",
           solves, unsafeAdds, retired, eliminated, qs.size());
}

//=================================================================================================
// Subsumption and strengthening on hand-made clause sets.

TEST(SimpSubsumption, HandMadeCases) {
    zelkortest::runSubsumptionCases<Engine>(zelkortest::subsumptionCases(), [](Engine& s, const zelkortest::SubsumptionCase&) {
        EXPECT_EQ(0, s.eliminated_vars);
    });
}

//=================================================================================================
// The elimination bound: variable 1 is the only one allowed to go.

TEST(SimpElimination, BoundOnResolventsAndTheirLength) { zelkortest::runEliminationCases<Engine>(); }

//=================================================================================================
// The saved-clause stack and model extension.

TEST(SimpExtension, SavedClausesAndTheValuesTheyGive) {
    // x3 occurs once each way: the tie saves the positive side, (x1 x3)
    // with x3 moved to the front, then the record of ~x3.
    Engine s;
    s.ensureVars(3);
    s.setFrozen(0, true);
    s.setFrozen(1, true);
    ASSERT_TRUE(s.add({1, 3}));
    ASSERT_TRUE(s.add({-3, 2}));
    ASSERT_TRUE(s.eliminate());
    ASSERT_TRUE(s.isEliminated(2));
    std::vector<uint32_t> stack(s.elimclauses.size());
    for (int i = 0; i < s.elimclauses.size(); i++) stack[i] = s.elimclauses[i];
    const std::vector<uint32_t> expect = {(uint32_t)toInt(lit(3)), (uint32_t)toInt(lit(1)), 2,
                                          (uint32_t)toInt(lit(-3)), 1};
    EXPECT_EQ(expect, stack);
    EXPECT_EQ((std::set<std::vector<int>>{{1, 2}}), s.liveClauses());

    // x1 false: the saved clause needs x3. x1 true: x3 keeps the default of
    // the last record (false).
    const struct {
        lbool x1, x2, x3;
    } rows[] = {{l_False, l_True, l_False}, {l_True, l_False, l_False}, {l_True, l_True, l_False}};
    const lbool expectX3[] = {l_True, l_False, l_False};
    for (int r = 0; r < 3; r++) {
        s.model.clear();
        s.model.push(rows[r].x1);
        s.model.push(rows[r].x2);
        s.model.push(rows[r].x3);
        s.extendModel();
        EXPECT_EQ(rows[r].x1, s.model[0]) << r;
        EXPECT_EQ(rows[r].x2, s.model[1]) << r;
        EXPECT_TRUE(s.model[2] == expectX3[r]) << "row " << r;
    }

    // A variable with only positive occurrences: nothing to resolve, its
    // clauses saved, and the final record makes it true.
    Engine p;
    p.ensureVars(3);
    p.setFrozen(1, true);
    p.setFrozen(2, true);
    ASSERT_TRUE(p.add({1, 2}));
    ASSERT_TRUE(p.add({1, -3}));
    ASSERT_TRUE(p.add({-2, 3}));
    ASSERT_TRUE(p.solve(lit(-2), lit(-3)));
    ASSERT_TRUE(p.isEliminated(0));
    EXPECT_TRUE(p.model[0] == l_True);
    EXPECT_EQ((std::set<std::vector<int>>{{-2, 3}}), p.liveClauses());
}

//=================================================================================================
// Odd corners of the interface.

TEST(SimpInterface, RedundancyCheckSkipsImpliedClauses) {
    for (bool rcheck : {false, true}) {
        SCOPED_TRACE(rcheck ? "rcheck on" : "rcheck off");
        Engine s;
        s.use_rcheck = rcheck;
        s.ensureVars(4);
        ASSERT_TRUE(s.add({-1, 2}));
        ASSERT_TRUE(s.add({-2, 3}));
        vec<Lit> ps;
        ps.push(lit(-1));
        ps.push(lit(3));
        std::pair<bool, CRef> r = s.addClauseR_(ps);
        EXPECT_TRUE(r.first);
        EXPECT_EQ(rcheck, r.second == CRef_Undef);
        EXPECT_EQ(rcheck ? 2 : 3, s.nClauses());
        // Not implied: stored in both modes.
        ps.clear();
        ps.push(lit(1));
        ps.push(lit(4));
        EXPECT_NE(CRef_Undef, s.addClauseR_(ps).second);
        EXPECT_EQ(0, s.decisionLevel());
        EXPECT_EQ("", s.checkBookkeeping());
    }
}

TEST(SimpInterface, RefutationDuringPreprocessingLeavesNoConflict) {
    Engine s;
    s.ensureVars(3);
    s.setFrozen(2, true);
    ASSERT_TRUE(s.add({1, 2}));
    ASSERT_TRUE(s.add({1, -2}));
    ASSERT_TRUE(s.add({-1, 2}));
    ASSERT_TRUE(s.add({-1, -2}));
    ASSERT_TRUE(s.okay());
    EXPECT_EQ(l_False, s.solveUnder({3}));
    EXPECT_EQ(0, s.conflict.size());
    EXPECT_EQ(0, s.model.size());
    EXPECT_FALSE(s.okay());
    EXPECT_EQ(l_False, s.solveUnder({}));
}

TEST(SimpInterface, BudgetsGiveUndefAndTheNextSolveIsRight) {
    std::vector<Query> qs;
    int undef = 0;
    for (int k = 0; k < 6; k++) {
        Rng rng(31 * k + 5);
        Cnf f = k % 2 == 0 ? zelkortest::pigeonhole(5 + k / 4) : zelkortest::randomKSat(rng, 110, 470, 3);
        Engine s;
        s.load(f);
        s.ensureVars(1);
        s.setFrozen(0, true);
        std::string what = "budget case " + std::to_string(k);
        s.conflict_budget = (int64_t)s.conflicts + 30;
        lbool first = s.solveUnder({1});
        if (first == l_Undef) {
            undef++;
            EXPECT_EQ(0, s.decisionLevel());
        }
        s.budgetOff();
        std::vector<int> as = {k % 3 == 0 ? 1 : -1};
        lbool second = s.solveUnder(as);
        checkAnswer(s, f, as, second, qs, what);
        EXPECT_EQ("", s.checkBookkeeping()) << what;
    }
    EXPECT_GT(undef, 0);
    runQueries(qs);
}

TEST(SimpInterface, CopiesAreIndependentEngines) {
    std::vector<Query> qs;
    for (int seed = 0; seed < 12; seed++) {
        Rng rng(104729 * seed + 1);
        Cnf f = seed % 2 == 0 ? circuit(rng, 5, 20, false, false) : zelkortest::randomKSat(rng, 30, 100, 3);
        std::vector<int> frz;
        auto a = std::make_unique<Engine>();
        a->load(f);
        for (int v = 1; v <= f.nvars; v += 3) {
            frz.push_back(v);
            a->setFrozen(v - 1, true);
        }
        // Copied before any solve, or after one (with variables eliminated).
        lbool ra = l_Undef;
        if (seed % 3 != 0) {
            ra = a->solveUnder({});
            checkAnswer(*a, f, {}, ra, qs, "source before copy, seed " + std::to_string(seed));
        }
        auto b = std::make_unique<Engine>(*a);
        EXPECT_EQ(a->eliminated_vars, b->eliminated_vars);

        // The copy diverges: extra clauses, a collection, and then the
        // source goes away before the copy is used.
        Cnf fb = f;
        for (int k = 0; k < 3; k++) {
            zelkortest::Clause c = {frz[rng.below(frz.size())], -frz[rng.below(frz.size())]};
            fb.add(c);
            b->add(c);
        }
        b->garbageCollect();

        std::vector<int> asA = randomAssumptions(rng, frz, 3), asB = randomAssumptions(rng, frz, 3);
        lbool rA = a->solveUnder(asA);
        checkAnswer(*a, f, asA, rA, qs, "source, seed " + std::to_string(seed));
        EXPECT_EQ("", a->checkBookkeeping());
        a.reset();

        lbool rB = b->solveUnder(asB);
        checkAnswer(*b, fb, asB, rB, qs, "copy, seed " + std::to_string(seed));
        EXPECT_EQ("", b->checkBookkeeping());
        // And the copy stays usable for more work of its own.
        zelkortest::Clause c = {frz[0], frz[frz.size() - 1]};
        fb.add(c);
        b->add(c);
        lbool rB2 = b->solveUnder({});
        checkAnswer(*b, fb, {}, rB2, qs, "copy again, seed " + std::to_string(seed));
    }
    runQueries(qs);
}

TEST(SimpInterface, TurningSimplificationOffIsFinalAndReleasedVariablesAreRecycled) {
    std::vector<Query> qs;
    Rng rng(4242);
    // Without its output constraints a circuit is satisfiable.
    Cnf f = circuit(rng, 5, 20, false, false);
    f.clauses.resize(f.clauses.size() - 3);
    Engine s;
    s.load(f);
    s.setFrozen(0, true);
    lbool r = s.solve_(true, true);
    ASSERT_EQ(l_True, r);
    checkAnswer(s, f, {}, r, qs, "turning off");
    EXPECT_FALSE(s.use_simplification);
    EXPECT_EQ(s.nVars(), s.max_simp_var);
    EXPECT_GT(s.eliminated_vars, 0);

    // More clauses over variables that were not eliminated, and a fresh one.
    int fresh = s.nVars() + 1;
    s.ensureVars(fresh);
    for (int k = 0; k < 5; k++) {
        int v = rng.range(1, f.nvars);
        if (s.isEliminated(v - 1)) continue;
        zelkortest::Clause c = {rng.coin() ? v : -v, rng.coin() ? fresh : -fresh};
        f.add(c);
        s.add(c);
    }
    int before = s.eliminated_vars;
    r = s.solveUnder({1});
    checkAnswer(s, f, {1}, r, qs, "after turning off");
    EXPECT_EQ(before, s.eliminated_vars);

    // A variable created after the switch is recycled once released; one
    // from before is not.
    if (s.okay()) {
        Var w = s.newVar();
        s.releaseVar(mkLit(w));
        Var old = 0;
        s.releaseVar(mkLit(old, s.value(old) == l_False));
        ASSERT_TRUE(s.simplify(true));
        ASSERT_EQ(1, s.free_vars.size());
        EXPECT_EQ(w, s.free_vars[0]);
        EXPECT_EQ(w, s.newVar());
    }
    runQueries(qs);
}

TEST(SimpInterface, PreprocessingAgainWithNothingNewDoesNoWork) {
    Rng rng(99);
    Cnf f = circuit(rng, 6, 30, false, false);
    f.clauses.resize(f.clauses.size() - 3);
    Engine s;
    s.load(f);
    for (int v = 0; v < 6; v++) s.setFrozen(v, true);
    ASSERT_TRUE(s.eliminate());
    ASSERT_GT(s.eliminated_vars, 0);
    const int merges = s.merges, elim = s.eliminated_vars;
    const std::set<std::vector<int>> before = s.liveClauses();
    ASSERT_TRUE(s.eliminate());
    EXPECT_EQ(merges, s.merges);
    EXPECT_EQ(elim, s.eliminated_vars);
    EXPECT_EQ(before, s.liveClauses());

    // A new clause over frozen inputs touches only what it mentions: the
    // next run must see it (here it subsumes nothing, so nothing changes
    // but the clause itself) and stays consistent.
    ASSERT_TRUE(s.add({1, -2}));
    ASSERT_TRUE(s.eliminate());
    std::set<std::vector<int>> after = before;
    after.insert({-2, 1});
    EXPECT_EQ(after, s.liveClauses());
    EXPECT_EQ("", s.checkBookkeeping());
}

TEST(SimpInterface, SubstituteReplacesAVariableByALiteral) {
    Engine s;
    s.ensureVars(4);
    for (int v = 1; v < 4; v++) s.setFrozen(v, true);
    ASSERT_TRUE(s.add({1, 2}));
    ASSERT_TRUE(s.add({-1, 3}));
    ASSERT_TRUE(s.add({-1, -2, -3}));
    ASSERT_TRUE(s.substitute(0, lit(-4)));
    EXPECT_TRUE(s.isEliminated(0));
    EXPECT_EQ((std::set<std::vector<int>>{{-4, 2}, {3, 4}, {-3, -2, 4}}), s.liveClauses());
    ASSERT_TRUE(s.solve());
    // The original clauses hold with x1 read as ~x4.
    Assignment a = s.assignment();
    a[0] = a[3] == 1 ? 0 : 1;
    Cnf f;
    f.add({1, 2});
    f.add({-1, 3});
    f.add({-1, -2, -3});
    EXPECT_EQ(-1, zelkortest::firstFalsified(f, a));
    EXPECT_EQ("", s.checkBookkeeping());
}

}  // namespace
