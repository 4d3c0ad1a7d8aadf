// Both simplifying engines are trusted on nothing: every answer is compared
// with cadical, every model (extended to the eliminated variables) is
// evaluated on the clauses as they were added, every final conflict is
// re-refuted by cadical, and after every solve the occurrence bookkeeping is
// recounted from the live clauses. Generated formulas cover random,
// structured and definition-heavy inputs (the last ones are where
// elimination does most); small hand-made clause sets pin the subsumption,
// strengthening and elimination rules whose effect a plain SAT/UNSAT answer
// would hide. The two engines implement the same rules, so one typed suite
// holds both to them; what only the LBD engine has (selector mode, blocking
// clauses, the proof output, the learnt purge) is tested on it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "glucose/SimpSolver.h"
#include "minisat/SimpSolver.h"
#include "support/cnfgen.h"
#include "support/oracle.h"
#include "support/searchhook.h"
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

using ClauseSet = std::set<std::vector<int>>;

// Where an engine keeps its problem clauses: the LBD engine stores clauses
// made only of selectors in a vector of their own.
template <class S>
struct ProblemVectors {
    template <class E>
    static std::vector<const vec<CRef>*> of(const E& s) {
        return {&s.clauses};
    }
};
template <>
struct ProblemVectors<Glucose::SimpSolver> {
    template <class E>
    static std::vector<const vec<CRef>*> of(const E& s) {
        return {&s.clauses, &s.blocking_clauses};
    }
};

// Opens an engine's protected state to the tests; S is the engine.
template <class S>
struct Engine : S {
    using S::ca;
    using S::cancelUntil;
    using S::clauses;
    using S::conflict_budget;
    using S::decisionLevel;
    using S::elim_heap;
    using S::elimclauses;
    using S::extendModel;
    using S::free_vars;
    using S::frozen;
    using S::learnts;
    using S::max_simp_var;
    using S::n_occ;
    using S::n_touched;
    using S::newDecisionLevel;
    using S::occurs;
    using S::propagate;
    using S::trail;
    using S::uncheckedEnqueue;
    using S::use_simplification;

    friend struct ProblemVectors<S>;

    Engine() = default;
    // As the engine wrappers do: rebind right after copying.
    Engine(const Engine& other) : S(other) { this->update_members_with_references(); }

    void ensureVars(int n) {
        while (this->nVars() < n) this->newVar();
    }
    bool add(const zelkortest::Clause& c) {
        vec<Lit> ps;
        for (int d : c) {
            ensureVars(std::abs(d));
            ps.push(lit(d));
        }
        return this->addClause_(ps);
    }
    bool load(const Cnf& f) {
        ensureVars(f.nvars);
        bool res = true;
        for (const auto& c : f.clauses) res = add(c) && res;
        return res;
    }
    static vec<Lit> lits(const std::vector<int>& ds) {
        vec<Lit> out;
        for (int d : ds) out.push(lit(d));
        return out;
    }
    lbool solveUnder(const std::vector<int>& assumps) {
        for (int d : assumps) ensureVars(std::abs(d));
        return this->solveLimited(lits(assumps));
    }
    Assignment assignment() const {
        const auto& m = this->model;
        Assignment a(m.size(), -1);
        for (int i = 0; i < m.size(); i++) a[i] = m[i] == l_True ? 1 : m[i] == l_False ? 0 : -1;
        return a;
    }
    std::vector<int> core() const {
        std::vector<int> out;
        for (int i = 0; i < this->conflict.size(); i++) out.push_back(dimacs(this->conflict[i]));
        return out;
    }
    template <class C>
    static std::vector<int> sorted(const C& c) {
        std::vector<int> v;
        for (int k = 0; k < c.size(); k++) v.push_back(dimacs(c[k]));
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<const vec<CRef>*> problemVectors() const { return ProblemVectors<S>::of(*this); }
    // The live problem clauses as sorted DIMACS vectors, and the level-0 units.
    ClauseSet liveClauses() const {
        ClauseSet out;
        for (const vec<CRef>* cs : problemVectors())
            for (int i = 0; i < cs->size(); i++)
                if (ca[(*cs)[i]].mark() == 0) out.insert(sorted(ca[(*cs)[i]]));
        return out;
    }
    std::set<int> units() const {
        std::set<int> out;
        for (int i = 0; decisionLevel() == 0 && i < trail.size(); i++) out.insert(dimacs(trail[i]));
        return out;
    }
    int removedInClauseVectors() const {
        int n = 0;
        for (const vec<CRef>* cs : problemVectors())
            for (int i = 0; i < cs->size(); i++) n += ca[(*cs)[i]].mark() != 0;
        return n;
    }

    // Recounts what the engine keeps incrementally: n_occ and the occurrence
    // lists against the live problem clauses, and that no live clause,
    // learnt or not, mentions an eliminated variable. "" when all agree.
    std::string checkBookkeeping() {
        std::ostringstream err;
        const int n = this->nVars();
        std::vector<int> count(2 * n, 0), perVar(n, 0);
        std::vector<const vec<CRef>*> all = problemVectors();
        all.push_back(&learnts);
        for (const vec<CRef>* cs : all)
            for (int i = 0; i < cs->size(); i++) {
                const auto& c = ca[(*cs)[i]];
                if (c.mark() != 0) continue;
                for (int k = 0; k < c.size(); k++) {
                    if (this->isEliminated(var(c[k])))
                        err << (cs == &learnts ? "learnt" : "problem") << " clause mentions eliminated x"
                            << var(c[k]) + 1 << "; ";
                    if (cs == &learnts) continue;
                    count[toInt(c[k])]++;
                    perVar[var(c[k])]++;
                }
            }
        if (!use_simplification) return err.str();
        for (int v = 0; v < n; v++) {
            for (Lit p : {mkLit(v), ~mkLit(v)})
                if (n_occ[p] != count[toInt(p)])
                    err << "n_occ[" << dimacs(p) << "] = " << n_occ[p] << ", counted " << count[toInt(p)] << "; ";
            if (this->isEliminated(v)) continue;
            const vec<CRef>& os = occurs.lookup(v);
            for (int j = 0; j < os.size(); j++) {
                const auto& c = ca[os[j]];
                bool has = false;
                for (int k = 0; k < c.size(); k++) has = has || var(c[k]) == v;
                if (!has) err << "occurs[x" << v + 1 << "] holds a clause without it; ";
            }
            if (os.size() != perVar[v]) err << "occurs[x" << v + 1 << "] has " << os.size() << ", counted " << perVar[v] << "; ";
        }
        return err.str();
    }
};

using MinisatEngine = Engine<Minisat::SimpSolver>;
// The LBD engine's selector mode, which the other engine does not have.
struct GlucoseEngine : Engine<Glucose::SimpSolver> {
    using Glucose::SimpSolver::assumptions;
    using Glucose::SimpSolver::blocking_clauses;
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

// Gates defined over earlier signals (and/or with random input signs, and
// two-input equivalences), with a few output constraints: elimination
// removes most gate variables, and some outputs make it unsatisfiable.
Cnf gateNetwork(Rng& rng, int inputs, int gates, int outputs) {
    Cnf f;
    f.nvars = inputs;
    for (int g = 0; g < gates; g++) {
        int a = rng.range(1, f.nvars) * (rng.coin() ? 1 : -1);
        int b = rng.range(1, f.nvars) * (rng.coin() ? 1 : -1);
        int o = f.freshVar();
        switch (rng.range(0, 2)) {
            case 0:  // o <-> a & b
                f.add({-o, a});
                f.add({-o, b});
                f.add({o, -a, -b});
                break;
            case 1:  // o <-> a | b
                f.add({o, -a});
                f.add({o, -b});
                f.add({-o, a, b});
                break;
            default:  // o <-> a
                f.add({-o, a});
                f.add({o, -a});
        }
    }
    for (int k = 0; k < outputs; k++) {
        int o = f.nvars - rng.range(0, std::min(gates, 6) - 1);
        f.add({rng.coin() ? o : -o});
    }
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
    {"gates", [](Rng& r, int s) { return gateNetwork(r, 4 + s % 5, 15 + s % 25, 1 + s % 5); }},
    {"noisy gates", [](Rng& r, int s) {
         Cnf f = gateNetwork(r, 5, 20 + s % 10, 2 + s % 4);
         zelkortest::addNoise(r, f, 0.2, 0.2);
         return f;
     }},
};

// budget -1 keeps the engine's own effort bound, whose allowance no formula
// here exhausts; the others set the bound and a zero allowance, so that it
// cuts runs short on these small formulas too (budget 0: unbounded).
struct Config {
    const char* name;
    bool asymm, rcheck;
    int grow, cl_lim, sub_lim;
    int budget = -1;
};

const Config kConfigs[] = {
    {"default", false, false, 0, 20, 1000},
    {"asymm", true, false, 0, 20, 1000},
    {"rcheck", false, true, 0, 20, 1000},
    {"grow+nolimit", false, false, 4, -1, -1},
    {"tight", true, true, -1, 3, 3},
    {"unbounded", false, false, 0, 20, 1000, 0},
    {"budget 3", false, false, 0, 20, 1000, 3},
    {"budget 3+asymm+grow", true, false, 4, -1, -1, 3},
};
constexpr int kNumConfigs = sizeof(kConfigs) / sizeof(kConfigs[0]);

template <class E>
void configure(E& s, const Config& c) {
    s.use_asymm = c.asymm;
    s.use_rcheck = c.rcheck;
    s.grow = c.grow;
    s.clause_lim = c.cl_lim;
    s.subsumption_lim = c.sub_lim;
    if (c.budget >= 0) {
        s.elim_budget = c.budget;
        s.elim_budget_floor = 0;
    }
}

// A question for cadical, with the answer the engine implied.
struct Query {
    Cnf f;
    Answer expect;
    std::string what;
};

void runQueries(const std::vector<Query>& qs) {
    std::vector<Cnf> fs;
    for (const Query& q : qs) fs.push_back(q.f);
    std::vector<Answer> got = zelkortest::oracle().solveAll(fs);
    for (size_t i = 0; i < qs.size(); i++)
        EXPECT_EQ(qs[i].expect, got[i]) << qs[i].what << ": cadical says " << zelkortest::answerName(got[i]);
}

// Checks one answer under assumptions: a model must satisfy f and the
// assumptions; a final conflict must consist of negated assumptions and
// refute f on its own, as all the assumptions do (cadical, through qs).
template <class E>
void checkAnswer(const E& s, const Cnf& f, const std::vector<int>& assumps, lbool res, std::vector<Query>& qs,
                 const std::string& what) {
    ASSERT_NE(l_Undef, res) << what;
    if (res == l_True) {
        Assignment a = s.assignment();
        ASSERT_EQ(-1, zelkortest::firstFalsified(f, a)) << what;
        for (int l : assumps) ASSERT_TRUE(zelkortest::isTrue(a, l)) << what << ": assumption " << l;
        qs.push_back({Oracle::withUnits(f, assumps), Answer::Sat, what});
        return;
    }
    std::vector<int> core = s.core();
    std::set<int> negAssumps;
    for (int l : assumps) negAssumps.insert(-l);
    for (int l : core) ASSERT_TRUE(negAssumps.count(l)) << what << ": conflict literal " << l << " is no negated assumption";
    if (core.empty()) {
        ASSERT_FALSE(s.okay()) << what;
    }
    qs.push_back({Oracle::withUnits(f, negated(core)), Answer::Unsat, what + " (core)"});
    qs.push_back({Oracle::withUnits(f, assumps), Answer::Unsat, what});
}

// Up to maxCount assumptions over distinct variables of `vars`.
std::vector<int> randomAssumptions(Rng& rng, const std::vector<int>& vars, int maxCount) {
    std::vector<int> out;
    std::set<int> used;
    int k = vars.empty() ? 0 : rng.range(0, maxCount);
    for (int i = 0; i < k; i++) {
        int v = vars[rng.below(vars.size())];
        if (used.insert(v).second) out.push_back(rng.coin() ? v : -v);
    }
    return out;
}

template <class E>
class SimpEngines : public testing::Test {};
using SimpEngineTypes = testing::Types<MinisatEngine, GlucoseEngine>;
struct SimpEngineNames {
    template <class E>
    static std::string GetName(int) {
        return std::is_same<E, MinisatEngine>::value ? "Minisat" : "Glucose";
    }
};
TYPED_TEST_SUITE(SimpEngines, SimpEngineTypes, SimpEngineNames);

template <class E>
const char* engineName() {
    return std::is_same<E, MinisatEngine>::value ? "minisat-simp" : "glucose-simp";
}

//=================================================================================================
// Plain solves on generated formulas, under every configuration.

TYPED_TEST(SimpEngines, AnswersAgreeWithCadicalAndExtendedModelsSatisfyTheInput) {
    using E = TypeParam;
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
            E s;
            configure(s, cfg);
            s.load(fs[i]);
            bool res = s.solve();
            ASSERT_EQ(expected[i], res ? Answer::Sat : Answer::Unsat);
            (res ? sat : unsat)++;
            if (res) {
                ASSERT_EQ(-1, zelkortest::firstFalsified(fs[i], s.assignment()));
            }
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
    printf("[%s] %zu formulas x %d configurations: %d SAT, %d UNSAT, %ld variables eliminated\n", engineName<E>(),
           fs.size(), kNumConfigs, sat, unsat, eliminated);
}

//=================================================================================================
// Frozen variables, assumptions and final conflicts, over repeated solves
// with clauses added in between (some above level 0).

TYPED_TEST(SimpEngines, FrozenVariablesSurviveAndAnswersCoresAndModelsHoldAcrossSolves) {
    using E = TypeParam;
    std::vector<Query> qs;
    int solves = 0, unsafeAdds = 0, retired = 0;
    long eliminated = 0;
    for (int seed = 0; seed < 40; seed++) {
        Rng rng(7919 * seed + 3);
        const Config& cfg = kConfigs[seed % kNumConfigs];
        Cnf f = seed % 4 == 0   ? zelkortest::randomKSat(rng, 30, 110 + seed % 8, 3)
                : seed % 4 == 1 ? circuit(rng, 5, 15 + seed % 10, seed % 2 == 0, false)
                : seed % 4 == 2 ? definitionChain(rng, 30)
                                : gateNetwork(rng, 6, 25 + seed % 10, seed % 3);
        E s;
        configure(s, cfg);
        s.load(f);

        // Frozen: a random third of the variables, fixed for the run unless retired.
        std::vector<int> frozenVars;
        for (int v = 1; v <= f.nvars; v++)
            if (rng.chance(0.33)) {
                frozenVars.push_back(v);
                s.setFrozen(v - 1, true);
            }

        for (int round = 0; round < 8 && s.okay(); round++) {
            std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " (" + cfg.name + ")";
            std::vector<int> assumps = randomAssumptions(rng, frozenVars, 5);
            // Also an assumption on a variable neither frozen nor eliminated
            // yet: it must survive this solve and be released after.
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

            // New clauses over frozen variables and fresh ones only.
            for (int k = rng.range(1, 4); k > 0; k--) {
                zelkortest::Clause c;
                std::set<int> cv;
                for (int j = rng.chance(0.1) ? 1 : rng.range(2, 3); j > 0; j--) {
                    int v = frozenVars.empty() || rng.chance(0.3) ? f.freshVar() : frozenVars[rng.below(frozenVars.size())];
                    if (cv.insert(v).second) c.push_back(rng.coin() ? v : -v);
                }
                f.add(c);
                s.ensureVars(f.nvars);

                // Now and then store it above level 0, as the adapter does when
                // it keeps assumption levels: the elimination must see it too.
                bool added = false;
                if (c.size() >= 2 && s.okay() && !frozenVars.empty() && rng.chance(0.7)) {
                    int d = frozenVars[rng.below(frozenVars.size())];
                    if (!cv.count(d) && s.value(d - 1) == l_Undef) {
                        s.newDecisionLevel();
                        s.uncheckedEnqueue(lit(rng.coin() ? d : -d));
                        if (s.propagate() == CRef_Undef && s.value(lit(c[0])) == l_Undef &&
                            s.value(lit(c[1])) == l_Undef) {
                            vec<Lit> ps = E::lits(c);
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
    printf("[%s] %d incremental solves, %d clauses stored above level 0, %d variables retired, %ld eliminated, %zu cadical checks\n",
           engineName<E>(), solves, unsafeAdds, retired, eliminated, qs.size());
}

//=================================================================================================
// Subsumption and strengthening on hand-made clause sets.

TYPED_TEST(SimpEngines, SubsumptionAndStrengtheningHandMadeCases) {
    using E = TypeParam;
    std::vector<zelkortest::SubsumptionCase> cases = zelkortest::subsumptionCases();
    cases.push_back({"four to three literals", {{1, 2, 3}, {-1, 2, 3, 4}}, 1000, {{1, 2, 3}, {2, 3, 4}}, {}});
    zelkortest::runSubsumptionCases<E>(cases, [](E& s, const zelkortest::SubsumptionCase& tc) {
        EXPECT_EQ(0, s.eliminated_vars);
        // Removed clauses are gone from the clause vectors after preprocessing.
        EXPECT_EQ(0, s.removedInClauseVectors());
        // A strengthened clause is watched by its new size: the engine
        // still propagates correctly through it.
        Cnf f;
        f.nvars = 5;
        for (auto& c : tc.clauses) f.add(c);
        for (int v = 1; v <= 5; v++)
            for (int sg : {1, -1}) {
                bool r = s.solve(lit(sg * v));
                EXPECT_EQ(r ? Answer::Sat : Answer::Unsat, zelkortest::oracle().solveUnder(f, {sg * v})) << "assuming " << sg * v;
            }
    });
}

//=================================================================================================
// The elimination bound (only x1 may go), the saved-clause stack and
// model extension.

TYPED_TEST(SimpEngines, EliminationBoundOnResolventsAndTheirLength) { zelkortest::runEliminationCases<TypeParam>(); }

//=================================================================================================
// The effort bound: a run stops when its steps are spent and the next run
// goes on where it stopped; past the allowance a run that stalls drops its
// candidates; frozen variables never wait among the candidates.

// 3000 triples (a b) (-a c) (b -c): every variable can go.
Cnf eliminableTriples(int n) {
    Cnf f;
    for (int i = 0; i < n; i++) {
        const int a = 3 * i + 1, b = a + 1, c = a + 2;
        f.add({a, b});
        f.add({-a, c});
        f.add({b, -c});
    }
    return f;
}

TYPED_TEST(SimpEngines, EffortBudgetEndsARunAndTheNextGoesOn) {
    using E = TypeParam;
    const Cnf f = eliminableTriples(3000);
    int unbounded = 0;
    {
        E s;
        s.elim_budget = 0;
        s.elim_budget_floor = 0;
        s.load(f);
        ASSERT_TRUE(s.solve());
        unbounded = s.eliminated_vars;
        EXPECT_EQ(0, s.elim_cutoffs);
        EXPECT_EQ("", s.checkBookkeeping());
    }
    ASSERT_GT(unbounded, 6000);

    E s;
    s.elim_budget = 1;
    s.elim_budget_floor = 0;
    s.load(f);
    // Every tenth variable frozen, some of them only after the first run.
    for (int v = 0; v < s.nVars(); v += 20) s.setFrozen(v, true);
    ASSERT_TRUE(s.solve());
    const int first = s.eliminated_vars;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, unbounded / 2);
    EXPECT_GE(s.elim_cutoffs, 1);
    ASSERT_EQ(-1, zelkortest::firstFalsified(f, s.assignment()));
    EXPECT_EQ("", s.checkBookkeeping());
    for (int v = 10; v < s.nVars(); v += 20)
        if (!s.isEliminated(v)) s.setFrozen(v, true);
    for (int v = 0; v < s.nVars(); v++)
        if (s.frozen[v]) {
            ASSERT_FALSE(s.elim_heap.inHeap(v)) << "frozen x" << v + 1 << " waits as a candidate";
        }

    // Each further run takes another slice, until nothing is left.
    int last = first, runs = 1;
    while (runs < 100 && (s.elim_heap.size() > 0 || s.n_touched > 0)) {
        ASSERT_TRUE(s.solve());
        runs++;
        EXPECT_GE(s.eliminated_vars, last);
        last = s.eliminated_vars;
        ASSERT_EQ(-1, zelkortest::firstFalsified(f, s.assignment()));
        ASSERT_EQ("", s.checkBookkeeping());
    }
    EXPECT_GE(runs, 2);
    EXPECT_GT(last, first);
    for (int v = 0; v < s.nVars(); v++)
        if (s.frozen[v]) {
            EXPECT_FALSE(s.isEliminated(v)) << "frozen x" << v + 1;
        }
}

// Preprocessing asks the hook too: stopped, it eliminates nothing, drops
// its candidates and leaves sound bookkeeping, and once the flag is down the
// search still answers right. A hook that is not raised changes nothing.
TYPED_TEST(SimpEngines, AStopRequestedByTheHookEndsPreprocessing) {
    using E = TypeParam;
    const Cnf f = eliminableTriples(1000);
    const struct {
        const char* what;
        bool hooked, raised;
    } cases[] = {{"no hook", false, false}, {"hook not raised", true, false}, {"hook raised", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zelkortest::TestHook hook;
        E s;
        if (c.hooked) s.setSearchHooks(&hook);
        s.load(f);
        hook.stop = c.raised;
        s.eliminate();
        if (c.raised) {
            EXPECT_EQ(0, s.eliminated_vars);
            EXPECT_EQ(0, s.elim_heap.size());
        } else {
            EXPECT_GT(s.eliminated_vars, 1000);
        }
        EXPECT_EQ("", s.checkBookkeeping());
        E copy(s);
        EXPECT_EQ(c.hooked ? &hook : nullptr, copy.searchHooks());
        hook.stop = false;
        ASSERT_TRUE(s.solve());
        EXPECT_EQ(-1, zelkortest::firstFalsified(f, s.assignment()));
    }
}

TYPED_TEST(SimpEngines, StalledEliminationDropsItsCandidates) {
    using E = TypeParam;
    // Random 3-CNF at ratio 4: only the rare variables with at most one
    // occurrence on a side can go, and the cheapest-first order tries them
    // first; the rest is thousands of futile tries.
    Rng rng(4242);
    const Cnf f = zelkortest::randomKSat(rng, 4000, 16000, 3);
    int merges[2], eliminated[2];
    for (int bounded = 0; bounded < 2; bounded++) {
        E s;
        s.elim_budget = bounded ? 1000 : 0;
        s.elim_budget_floor = 0;
        s.load(f);
        ASSERT_TRUE(s.eliminate());
        merges[bounded] = s.merges;
        eliminated[bounded] = s.eliminated_vars;
        EXPECT_EQ(bounded, s.elim_cutoffs > 0);
        EXPECT_EQ(0, s.elim_heap.size());
        EXPECT_EQ("", s.checkBookkeeping());
    }
    EXPECT_GT(eliminated[0], 0);
    EXPECT_GT(eliminated[1], 0);
    EXPECT_LT(merges[1], merges[0] / 2);
}

TYPED_TEST(SimpEngines, SavedClausesAndTheValuesTheyGive) {
    using E = TypeParam;
    const auto code = [](int d) { return (uint32_t)toInt(lit(d)); };
    auto stackOf = [](const E& s) {
        std::vector<uint32_t> stack;
        for (int i = 0; i < s.elimclauses.size(); i++) stack.push_back(s.elimclauses[i]);
        return stack;
    };
    {
        // x3 occurs once each way: the tie saves the positive side, (x1 x3)
        // with x3 moved to the front, then the record of ~x3.
        E s;
        s.ensureVars(3);
        s.setFrozen(0, true);
        s.setFrozen(1, true);
        ASSERT_TRUE(s.add({1, 3}));
        ASSERT_TRUE(s.add({-3, 2}));
        ASSERT_TRUE(s.eliminate());
        ASSERT_TRUE(s.isEliminated(2));
        EXPECT_EQ((std::vector<uint32_t>{code(3), code(1), 2, code(-3), 1}), stackOf(s));
        EXPECT_EQ((ClauseSet{{1, 2}}), s.liveClauses());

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
    }
    {
        // x3 occurs twice negatively and once positively: the positive side is
        // saved, (x3 x1) with x3 moved to the front, then the record of ~x3.
        E s;
        s.ensureVars(4);
        for (int v : {0, 1, 3}) s.setFrozen(v, true);
        ASSERT_TRUE(s.add({1, 3}));
        ASSERT_TRUE(s.add({-3, 2}));
        ASSERT_TRUE(s.add({4, -3}));
        ASSERT_TRUE(s.eliminate());
        ASSERT_TRUE(s.isEliminated(2));
        EXPECT_EQ((std::vector<uint32_t>{code(3), code(1), 2, code(-3), 1}), stackOf(s));
        EXPECT_EQ((ClauseSet{{1, 2}, {1, 4}}), s.liveClauses());
        for (lbool x1 : {l_False, l_True}) {
            s.model.clear();
            for (lbool v : {x1, l_True, l_Undef, l_True}) s.model.push(v);
            s.extendModel();
            EXPECT_TRUE(s.model[2] == (x1 == l_False ? l_True : l_False));
            EXPECT_TRUE(s.model[0] == x1);
        }
    }
    {
        // A variable with only positive occurrences: nothing to resolve, its
        // clauses saved, and the final record makes it true.
        E p;
        p.ensureVars(3);
        p.setFrozen(1, true);
        p.setFrozen(2, true);
        ASSERT_TRUE(p.add({1, 2}));
        ASSERT_TRUE(p.add({1, -3}));
        ASSERT_TRUE(p.add({-2, 3}));
        ASSERT_TRUE(p.solve(lit(-2), lit(-3)));
        ASSERT_TRUE(p.isEliminated(0));
        EXPECT_TRUE(p.model[0] == l_True);
        EXPECT_EQ((ClauseSet{{-2, 3}}), p.liveClauses());
    }
    {
        // Two eliminations in a row: the later one is extended first, so the
        // earlier one sees its value. x1 = x2 and x2 = x3 with only x3 frozen.
        E c;
        Cnf f;
        for (const auto& cl : std::vector<std::vector<int>>{{-1, 2}, {1, -2}, {-2, 3}, {2, -3}, {1, 4}}) f.add(cl);
        c.load(f);
        c.setFrozen(2, true);
        c.setFrozen(3, true);
        ASSERT_TRUE(c.solve(lit(-3)));
        EXPECT_EQ(2, c.eliminated_vars);
        EXPECT_EQ(-1, zelkortest::firstFalsified(f, c.assignment()));
        ASSERT_FALSE(c.solve(lit(-3), lit(-4)));
        std::vector<int> core = c.core();
        std::sort(core.begin(), core.end());
        EXPECT_EQ((std::vector<int>{3, 4}), core);
    }
}

//=================================================================================================
// Odd corners of the interface.

TYPED_TEST(SimpEngines, RedundancyCheckSkipsImpliedClauses) {
    using E = TypeParam;
    for (bool rcheck : {false, true}) {
        SCOPED_TRACE(rcheck ? "rcheck on" : "rcheck off");
        E s;
        s.use_rcheck = rcheck;
        s.ensureVars(4);
        ASSERT_TRUE(s.add({-1, 2}));
        ASSERT_TRUE(s.add({-2, 3}));
        vec<Lit> ps = E::lits({-1, 3});
        std::pair<bool, CRef> r = s.addClauseR_(ps);
        EXPECT_TRUE(r.first);
        EXPECT_EQ(rcheck, r.second == CRef_Undef);
        EXPECT_EQ(rcheck ? 2 : 3, s.nClauses());
        // Not implied: stored in both modes.
        ps = E::lits({1, 4});
        EXPECT_NE(CRef_Undef, s.addClauseR_(ps).second);
        EXPECT_EQ(0, s.decisionLevel());
        EXPECT_EQ("", s.checkBookkeeping());
    }
}

TYPED_TEST(SimpEngines, RefutationDuringPreprocessingLeavesNoConflictAndNoModel) {
    TypeParam s;
    s.ensureVars(3);
    s.setFrozen(2, true);
    for (const auto& c : std::vector<std::vector<int>>{{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}) ASSERT_TRUE(s.add(c));
    ASSERT_TRUE(s.okay());
    EXPECT_EQ(l_False, s.solveUnder({3}));
    EXPECT_EQ(0, s.conflict.size());
    EXPECT_EQ(0, s.model.size());
    EXPECT_FALSE(s.okay());
    EXPECT_FALSE(s.solve(lit(3)));
    EXPECT_EQ(0, s.conflict.size());
    EXPECT_EQ(l_False, s.solveUnder({}));
}

TYPED_TEST(SimpEngines, BudgetsGiveUndefAndTheNextSolveIsRight) {
    using E = TypeParam;
    std::vector<Query> qs;
    int undef = 0;
    for (int k = 0; k < 6; k++) {
        Rng rng(37 * k + 5);
        Cnf f = k % 2 == 0 ? zelkortest::pigeonhole(6 + k / 4) : zelkortest::randomKSat(rng, 110, 470, 3);
        E s;
        s.load(f);
        s.setFrozen(0, true);
        std::string what = "budget case " + std::to_string(k);
        s.conflict_budget = (int64_t)s.conflicts + 30;
        if (s.solveUnder({1}) == l_Undef) {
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

TYPED_TEST(SimpEngines, CopiesAreIndependentEngines) {
    using E = TypeParam;
    std::vector<Query> qs;
    for (int seed = 0; seed < 12; seed++) {
        Rng rng(104729 * seed + 1);
        Cnf f = seed % 4 == 0   ? circuit(rng, 5, 20, false, false)
                : seed % 4 == 2 ? gateNetwork(rng, 5, 25, 0)
                                : zelkortest::randomKSat(rng, 30, 100, 3);
        std::vector<int> frz;
        auto a = std::make_unique<E>();
        a->load(f);
        for (int v = 1; v <= f.nvars; v += 3) {
            frz.push_back(v);
            a->setFrozen(v - 1, true);
        }
        // Copied before any solve, or after one (with variables eliminated).
        if (seed % 3 != 0) checkAnswer(*a, f, {}, a->solveUnder({}), qs, "source before copy, seed " + std::to_string(seed));
        auto b = std::make_unique<E>(*a);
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
        EXPECT_EQ(0, b->removedInClauseVectors());

        std::vector<int> asA = randomAssumptions(rng, frz, 3), asB = randomAssumptions(rng, frz, 3);
        checkAnswer(*a, f, asA, a->solveUnder(asA), qs, "source, seed " + std::to_string(seed));
        EXPECT_EQ("", a->checkBookkeeping());
        a.reset();

        checkAnswer(*b, fb, asB, b->solveUnder(asB), qs, "copy, seed " + std::to_string(seed));
        EXPECT_EQ("", b->checkBookkeeping());
        // And the copy stays usable for more work of its own.
        zelkortest::Clause c = {frz[0], frz[frz.size() - 1]};
        fb.add(c);
        b->add(c);
        checkAnswer(*b, fb, {}, b->solveUnder({}), qs, "copy again, seed " + std::to_string(seed));
    }
    runQueries(qs);
}

TYPED_TEST(SimpEngines, TurningSimplificationOffIsFinalAndReleasedVariablesAreRecycled) {
    using E = TypeParam;
    std::vector<Query> qs;
    for (bool gates : {false, true}) {
        SCOPED_TRACE(gates ? "gate network" : "circuit");
        Rng rng(gates ? 4243 : 4242);
        Cnf f;
        if (gates) {
            f = gateNetwork(rng, 5, 25, 0);
        } else {
            // Without its output constraints a circuit is satisfiable.
            f = circuit(rng, 5, 20, false, false);
            f.clauses.resize(f.clauses.size() - 3);
        }
        E s;
        s.load(f);
        s.setFrozen(0, true);
        lbool r = s.solve_(true, true);
        ASSERT_EQ(l_True, r);
        checkAnswer(s, f, {}, r, qs, "turning off");
        EXPECT_FALSE(s.use_simplification);
        EXPECT_EQ(s.nVars(), s.max_simp_var);
        EXPECT_GT(s.eliminated_vars, 0);
        // What elimination removed is gone from the clause vectors too.
        EXPECT_EQ(0, s.removedInClauseVectors());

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
        const int before = s.eliminated_vars;
        r = s.solveUnder({1});
        checkAnswer(s, f, {1}, r, qs, "after turning off");
        EXPECT_EQ(before, s.eliminated_vars);

        // A variable created after the switch is recycled once released; one
        // from before is not (saved clauses may mention it).
        if (s.okay()) {
            Var w = s.newVar();
            s.releaseVar(mkLit(w));
            s.releaseVar(mkLit(0, s.value(0) == l_False));
            ASSERT_TRUE(s.simplify(true));
            ASSERT_EQ(1, s.free_vars.size());
            EXPECT_EQ(w, s.free_vars[0]);
            EXPECT_EQ(w, s.newVar());
        }
    }
    runQueries(qs);
}

TYPED_TEST(SimpEngines, PreprocessingAgainWithNothingNewDoesNoWork) {
    Rng rng(99);
    Cnf f = circuit(rng, 6, 30, false, false);
    f.clauses.resize(f.clauses.size() - 3);
    TypeParam s;
    s.load(f);
    for (int v = 0; v < 6; v++) s.setFrozen(v, true);
    ASSERT_TRUE(s.eliminate());
    ASSERT_GT(s.eliminated_vars, 0);
    const int merges = s.merges, elim = s.eliminated_vars;
    const ClauseSet before = s.liveClauses();
    ASSERT_TRUE(s.eliminate());
    EXPECT_EQ(merges, s.merges);
    EXPECT_EQ(elim, s.eliminated_vars);
    EXPECT_EQ(before, s.liveClauses());

    // A new clause over frozen inputs touches only what it mentions: the
    // next run must see it (here it subsumes nothing, so nothing changes
    // but the clause itself) and stays consistent.
    ASSERT_TRUE(s.add({1, -2}));
    ASSERT_TRUE(s.eliminate());
    ClauseSet after = before;
    after.insert({-2, 1});
    EXPECT_EQ(after, s.liveClauses());
    EXPECT_EQ("", s.checkBookkeeping());
}

TYPED_TEST(SimpEngines, SubstituteReplacesAVariableByALiteral) {
    TypeParam s;
    s.ensureVars(4);
    for (int v = 1; v < 4; v++) s.setFrozen(v, true);
    Cnf f;
    for (const auto& c : std::vector<std::vector<int>>{{1, 2}, {-1, 3}, {-1, -2, -3}}) f.add(c);
    s.load(f);
    ASSERT_TRUE(s.substitute(0, lit(-4)));
    EXPECT_TRUE(s.isEliminated(0));
    EXPECT_EQ((ClauseSet{{-4, 2}, {3, 4}, {-3, -2, 4}}), s.liveClauses());
    ASSERT_TRUE(s.solve());
    // The original clauses hold with x1 read as ~x4.
    Assignment a = s.assignment();
    a[0] = a[3] == 1 ? 0 : 1;
    EXPECT_EQ(-1, zelkortest::firstFalsified(f, a));
    EXPECT_EQ("", s.checkBookkeeping());
}

//=================================================================================================
// The MUS engine's use: incremental mode, clause i entered as (b_i v C_i)
// with a frozen selector b_i above the problem variables, solves assuming
// ~b for varying subsets of groups, assumption levels kept between solves
// that share a prefix, and selector-only clauses (blocking clauses, units
// that retire or fix groups) added at level 0 in between.

TEST(GlucoseSimpSelectors, CoresOverSelectorsAreRealAndModelsSatisfyTheSwitchedOnGroups) {
    std::vector<Query> qs;
    int solves = 0, unsatSolves = 0, keptLevels = 0, blockingAdded = 0;
    long eliminated = 0;
    for (int seed = 0; seed < 24; seed++) {
        Rng rng(3571 * seed + 7);
        Cnf f = seed % 3 == 0   ? zelkortest::randomKSat(rng, 20, 90, 3)
                : seed % 3 == 1 ? gateNetwork(rng, 5, 15 + seed % 10, 3)
                                : zelkortest::pigeonhole(3 + seed % 2);
        const int n = f.nvars, m = (int)f.size();
        GlucoseEngine s;
        s.ensureVars(n + m);
        s.setIncrementalMode();
        s.initNbInitialVars(n - 1);  // the first selector (0-based n) is the first one above
        // The hard part: a few clauses go in without selectors.
        std::vector<bool> hard(m, false);
        Cnf hardPart;
        hardPart.nvars = n;
        for (int i = 0; i < m; i++) {
            const int b = n + 1 + i;
            if (rng.chance(0.15)) {
                hard[i] = true;
                hardPart.add(f.clauses[i]);
                ASSERT_TRUE(s.add(f.clauses[i]));
                continue;
            }
            s.setFrozen(b - 1, true);
            zelkortest::Clause c = f.clauses[i];
            c.insert(c.begin(), b);
            s.add(c);
        }
        // What the engine holds, as a formula over problem and selector variables.
        Cnf withSel = hardPart;
        for (int i = 0; i < m; i++)
            if (!hard[i]) {
                zelkortest::Clause c = f.clauses[i];
                c.push_back(n + 1 + i);
                withSel.add(c);
            }

        std::vector<int> prev;
        for (int round = 0; round < 12 && s.okay(); round++) {
            std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            // Groups switched on: the previous list's prefix plus a random tail.
            std::vector<int> assumps(prev.begin(), prev.begin() + rng.range(0, (int)prev.size()));
            std::set<int> on;
            for (int l : assumps) on.insert(-l);
            for (int i = 0; i < m; i++)
                if (!hard[i] && !on.count(n + 1 + i) && rng.chance(0.5)) {
                    assumps.push_back(-(n + 1 + i));
                    on.insert(n + 1 + i);
                }
            // The adapter keeps the levels of a shared prefix of assumptions;
            // otherwise it starts from level 0, where preprocessing runs.
            size_t shared = 0;
            while (shared < prev.size() && shared < assumps.size() && prev[shared] == assumps[shared]) shared++;
            if (shared < (size_t)s.decisionLevel()) s.cancelUntil((int)shared);
            if (s.decisionLevel() > 0) keptLevels++;

            for (int d : assumps) s.ensureVars(std::abs(d));
            s.budgetOff();
            vec<Lit> as = GlucoseEngine::lits(assumps);
            as.copyTo(s.assumptions);
            lbool res = s.solve_nocancel_(true, false);
            solves++;
            for (int i = 0; i < m; i++)
                if (!hard[i]) {
                    ASSERT_FALSE(s.isEliminated(n + i)) << what << ": selector of group " << i;
                }
            if (res == l_True) {
                // Every switched-on group holds, and the hard clauses.
                Assignment a = s.assignment();
                ASSERT_EQ(-1, zelkortest::firstFalsified(withSel, a)) << what;
                for (int i = 0; i < m; i++)
                    if (!hard[i] && on.count(n + 1 + i)) {
                        ASSERT_EQ(-1, zelkortest::firstFalsified({n, {f.clauses[i]}}, a)) << what << ": group " << i;
                    }
            } else {
                ASSERT_EQ(l_False, res) << what;
                unsatSolves++;
            }
            checkAnswer(s, withSel, assumps, res, qs, what);
            ASSERT_EQ("", s.checkBookkeeping()) << what;
            prev = assumps;

            // Between solves, at level 0: a blocking clause over some
            // selectors (at least one of these groups is off), or a unit
            // that removes a group for good or makes it hard.
            if (rng.chance(0.5)) {
                s.cancelUntil(0);
                prev.clear();
                std::vector<int> sel;
                for (int i = 0; i < m; i++)
                    if (!hard[i] && rng.chance(0.3)) sel.push_back(n + 1 + i);
                if (sel.size() >= 2 && rng.coin()) {
                    withSel.add(sel);
                    s.add(sel);
                    blockingAdded++;
                } else if (!sel.empty()) {
                    int u = rng.coin() ? sel[0] : -sel[0];
                    withSel.add({u});
                    s.add({u});
                }
            }
        }
        s.cancelUntil(0);
        eliminated += s.eliminated_vars;
    }
    runQueries(qs);
    EXPECT_GT(unsatSolves, 0);
    EXPECT_GT(solves - unsatSolves, 0);
    EXPECT_GT(keptLevels, 0);
    EXPECT_GT(blockingAdded, 0);
    EXPECT_GT(eliminated, 0);
    printf("[glucose-simp] selector mode: %d solves (%d UNSAT, %d from kept levels), %d blocking clauses, %ld eliminated\n",
           solves, unsatSolves, keptLevels, blockingAdded, eliminated);
}

TEST(GlucoseSimpSelectors, SelectorOnlyClausesAreBlockingClausesAndStillSimplified) {
    GlucoseEngine s;
    s.ensureVars(6);
    s.setIncrementalMode();
    s.initNbInitialVars(2);  // x4.. are selectors
    for (int v = 0; v < 6; v++) s.setFrozen(v, true);
    ASSERT_TRUE(s.add({4, 5, 6}));
    ASSERT_EQ(1, s.blocking_clauses.size());
    EXPECT_EQ(0, s.nClauses());
    EXPECT_EQ("", s.checkBookkeeping());
    // A shorter blocking clause subsumes it; a collection then drops it.
    ASSERT_TRUE(s.add({4, 5}));
    ASSERT_TRUE(s.add({1, -4}));
    ASSERT_TRUE(s.eliminate());
    EXPECT_EQ((ClauseSet{{4, 5}, {-4, 1}}), s.liveClauses());
    s.garbageCollect();
    EXPECT_EQ(0, s.removedInClauseVectors());
    EXPECT_EQ(1, s.blocking_clauses.size());
    EXPECT_EQ("", s.checkBookkeeping());
    // And it constrains: with x1 false, x4 is off, so x5 must be on.
    ASSERT_TRUE(s.solve(lit(-1), lit(-5)) == false);
    ASSERT_TRUE(s.solve(lit(-1)));
    EXPECT_TRUE(s.model[4] == l_True);
}

//=================================================================================================
// Learnt clauses: kept when a solve eliminates nothing, purged of the
// eliminated variables' clauses when one does.

TEST(GlucoseSimpLearnts, PurgedOnlyWhenAVariableIsEliminated) {
    int purgedCases = 0, cases = 0;
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(977 * seed + 3);
        // Mostly hard enough that 300 conflicts do not decide it.
        const int n = 200;
        Cnf f = zelkortest::randomKSat(rng, n, 852, 3);
        Cnf g = gateNetwork(rng, 6, 40, 0);
        // Gates over the random formula's first variables, numbered above it.
        for (auto c : g.clauses) {
            for (int& l : c) l = std::abs(l) <= 6 ? l : (l > 0 ? l + n : l - n);
            f.add(c);
        }
        GlucoseEngine s;
        s.load(f);
        for (int v = 0; v < s.nVars(); v++) s.setFrozen(v, true);
        s.setConfBudget(300);
        if (s.solveUnder({}) != l_Undef) continue;
        cases++;
        ASSERT_GT(s.nLearnts(), 0);
        auto learntsNow = [&] {
            std::vector<std::vector<int>> out;
            for (int i = 0; i < s.learnts.size(); i++) out.push_back(GlucoseEngine::sorted(s.ca[s.learnts[i]]));
            return out;
        };
        // The learnt clauses that should survive: those not satisfied at
        // level 0 (level-0 simplification drops those in any case) and
        // without an eliminated variable, in their order.
        auto survivors = [&](const std::vector<std::vector<int>>& cs) {
            std::set<int> units = s.units();
            std::vector<std::vector<int>> out;
            for (const auto& c : cs)
                if (std::none_of(c.begin(), c.end(), [&](int l) { return units.count(l) || s.isEliminated(std::abs(l) - 1); }))
                    out.push_back(c);
            return out;
        };
        const std::vector<std::vector<int>> before = learntsNow();

        // Nothing can be eliminated: the learnt clauses stay (a zero budget
        // stops the search before it learns anything).
        s.setConfBudget(0);
        ASSERT_EQ(l_Undef, s.solveUnder({}));
        ASSERT_EQ(0, s.eliminated_vars);
        EXPECT_EQ(survivors(before), learntsNow());

        // The gate variables may go now.
        for (int v = n; v < s.nVars(); v++) s.setFrozen(v, false);
        const std::vector<std::vector<int>> before2 = learntsNow();
        s.setConfBudget(0);
        ASSERT_EQ(l_Undef, s.solveUnder({}));
        ASSERT_GT(s.eliminated_vars, 0);
        const std::vector<std::vector<int>> expect = survivors(before2);
        EXPECT_EQ(expect, learntsNow());
        if (std::any_of(before2.begin(), before2.end(), [&](const std::vector<int>& c) {
                return std::any_of(c.begin(), c.end(), [&](int l) { return s.isEliminated(std::abs(l) - 1); });
            }))
            purgedCases++;
        EXPECT_EQ("", s.checkBookkeeping());
    }
    // The purge must actually have had something to do.
    EXPECT_GT(purgedCases, 0);
    printf("[glucose-simp] learnt purge: %d undecided formulas, %d with learnt clauses over eliminated variables\n", cases,
           purgedCases);
}

TEST(GlucoseSimpInterface, PreprocessingLeavesNoRemovedClausesWithOrWithoutACollection) {
    // Many subsumed clauses push the wasted fraction past the collection
    // threshold during elimination; a single one in a large formula does
    // not, and the base engine would then keep relocating it.
    for (int extra : {200, 1}) {
        SCOPED_TRACE(std::to_string(extra) + " subsumed clauses");
        Rng rng(5 + extra);
        Cnf f = gateNetwork(rng, 6, 60, 0);
        if (extra == 1) {
            // An easy satisfiable bulk over variables of its own.
            const int base = f.nvars;
            for (auto c : zelkortest::randomKSat(rng, 200, 500, 3).clauses) {
                for (int& l : c) l += l > 0 ? base : -base;
                f.add(c);
            }
        }
        const int y = f.freshVar();
        for (int k = 0; k < extra; k++) {
            zelkortest::Clause c = f.clauses[rng.below(f.size())];
            c.push_back(rng.coin() ? y : -y);
            f.add(c);
        }
        GlucoseEngine s;
        s.load(f);
        // With one subsumed clause nothing else may go, or eliminations
        // would waste enough for a collection after all.
        for (int v = 0; v < s.nVars(); v++) s.setFrozen(v, extra == 1 || v < 6 || v >= 6 + 60);
        ASSERT_TRUE(s.solve());
        EXPECT_EQ(-1, zelkortest::firstFalsified(f, s.assignment()));
        EXPECT_EQ(0, s.removedInClauseVectors());
        EXPECT_EQ((int)s.liveClauses().size(), s.nClauses() + s.blocking_clauses.size());
        EXPECT_EQ("", s.checkBookkeeping());
    }
}

TEST(GlucoseSimpInterface, StrengtheningIsWrittenToTheProof) {
    const std::string path = zelkortest::oracle().directory() + "/strengthen.drat";
    FILE* out = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, out);
    GlucoseEngine s;
    s.certifiedUNSAT = true;
    s.certifiedOutput = out;
    s.use_elim = false;
    s.ensureVars(4);
    for (int v = 0; v < 4; v++) s.setFrozen(v, true);
    ASSERT_TRUE(s.add({1, 2, 3}));
    ASSERT_TRUE(s.add({-1, 2, 3, 4}));  // strengthened to (2 3 4)
    ASSERT_TRUE(s.add({-2, 3}));
    ASSERT_TRUE(s.add({2, 3}));  // with (-2 3): strengthened to the unit 3
    ASSERT_TRUE(s.eliminate());
    fclose(out);
    s.certifiedOutput = nullptr;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("2 3 4 0")) << "strengthened clause";
    EXPECT_TRUE(has("d -1 2 3 4 0")) << "its old form";
    EXPECT_TRUE(has("3 0")) << "a two-literal clause strengthened to a unit";
    // Each two-literal clause is deleted once, by the removal (one of them
    // after strengthening to the unit, the other subsumed by it).
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "d 2 3 0"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "d -2 3 0"));
    EXPECT_EQ(std::set<int>{3}, s.units());
}

}  // namespace
