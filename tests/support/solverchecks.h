// Checks on answers and trails of any solver behind the BaseSolver
// interface, shared by the testers of the adapter and of the four back ends
// so that both hold every engine to the same rules. Header-only because the
// checks report through GoogleTest, which only the test programs link.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/oracle.h"
#include "support/testutil.h"
#include "backend/base_solver.h"

namespace zelkortest {

// The trail reads must describe one trail: the level slices concatenate to
// the whole trail, every literal on it is true at its level, and a level's
// first literal is its decision.
inline void checkTrail(zelkor::BaseSolver& s, const std::string& ctx) {
    using zelkor::Lit;
    const int dl = s.decisionLevel();
    std::vector<Lit> all;
    for (int lvl = 0; lvl <= dl; lvl++) {
        std::vector<Lit> at = s.forcedAt(lvl);
        for (Lit l : at) {
            ASSERT_EQ(s.value(l), zelkor::l_True) << ctx;
            ASSERT_EQ(s.levelOf(Minisat::var(l)), lvl) << ctx;
        }
        if (lvl > 0) {
            ASSERT_EQ(s.decisionAtLevel(lvl), at.empty() ? zelkor::lit_Undef : at[0]) << ctx;
        }
        all.insert(all.end(), at.begin(), at.end());
    }
    ASSERT_EQ(all, s.forced()) << ctx;
    ASSERT_EQ(s.forcedAt(0), s.entailed()) << ctx;
}

// Unsatisfiability claims are collected and answered by cadical in batches;
// a refused claim is kept for replay as `<prefix>_<n>.cnf` (judgeClaims).
struct UnsatClaims {
    Oracle& oracle;
    std::string prefix;
    std::vector<Claim> claims;
    long sat = 0, unsat = 0, verified = 0;  // answers seen, claims confirmed
    UnsatClaims(Oracle& o, std::string savePrefix) : oracle(o), prefix(std::move(savePrefix)) {}
    void add(const Cnf& f, const std::string& w) { claims.push_back({w, f, Answer::Unsat, nullptr}); }
    void verify() {
        verified += (long)claims.size();
        for (const auto& bad : judgeClaims(oracle, claims, prefix)) ADD_FAILURE() << bad.second;
        claims.clear();
    }
};

// The model a satisfies every clause of f but the tautologies: a copy is
// rebuilt from stored clauses only, so it may lack a variable that only
// tautologies mention.
inline void checkModelOnNonTautologies(const Cnf& f, const Assignment& a, const std::string& ctx) {
    Cnf g;
    for (const auto& c : f.clauses) {
        bool taut = false;
        for (int d : c) taut = taut || std::find(c.begin(), c.end(), -d) != c.end();
        if (!taut) g.add(c);
    }
    long bad = firstFalsified(g, a);
    if (bad >= 0) {
        std::string cl;
        for (int d : g.clauses[bad]) cl += " " + std::to_string(d);
        FAIL() << ctx << " model falsifies clause " << bad << ":" << cl;
    }
}

// After an l_False answer under assumptions `as`: the core holds only
// negated assumptions, at most one of them (the failed one) decided at level
// 0, and `all` with the core's assumptions must be unsatisfiable — the last
// is queued on `claims` for cadical.
inline void checkCore(zelkor::BaseSolver& s, const Cnf& all, const std::vector<zelkor::Lit>& as,
                      UnsatClaims& claims, const std::string& ctx) {
    std::set<int> negated;
    for (zelkor::Lit l : as) negated.insert(-dimacs(l));
    std::vector<int> units;
    int atLevel0 = 0;
    const Minisat::LSet& core = s.core();
    for (int i = 0; i < core.size(); i++) {
        ASSERT_TRUE(negated.count(dimacs(core[i])))
            << ctx << " core literal " << dimacs(core[i]) << " is no negated assumption";
        units.push_back(-dimacs(core[i]));
        zelkor::Var v = Minisat::var(core[i]);
        if (s.value(v) != zelkor::l_Undef && s.levelOf(v) == 0) atLevel0++;
    }
    ASSERT_LE(atLevel0, 1) << ctx;
    claims.add(Oracle::withUnits(all, units), ctx + " core");
}

}  // namespace zelkortest
