// Hand-made clause sets for the rules of the two simplifying engines that a
// SAT/UNSAT answer would hide: subsumption with strengthening, and the bound
// on variable elimination. Both engines implement the same rules, so one
// table with one runner serves both; a runner is a template over the
// engine's test subclass, which provides ensureVars, add, load, liveClauses
// (sorted DIMACS vectors), units, assignment and checkBookkeeping.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/oracle.h"

namespace zelkortest {

struct SubsumptionCase {
    const char* name;
    std::vector<std::vector<int>> clauses;  // added in this order
    int sub_lim;
    std::set<std::vector<int>> expectClauses;
    std::set<int> expectUnits;
};

inline const std::vector<SubsumptionCase>& subsumptionCases() {
    static const std::vector<SubsumptionCase> cases = {
        {"subsumed", {{1, 2}, {1, 2, 3}}, 1000, {{1, 2}}, {}},
        {"subsumed, added first", {{1, 2, 3}, {1, 2}}, 1000, {{1, 2}}, {}},
        {"identical", {{1, 2, 3}, {3, 2, 1}}, 1000, {{1, 2, 3}}, {}},
        {"self-subsuming, three to two literals", {{1, 2}, {-1, 2, 3}}, 1000, {{1, 2}, {2, 3}}, {}},
        {"self-subsuming to unit", {{1, 2}, {-1, 2}}, 1000, {}, {2}},
        {"two negations: neither", {{1, 2}, {-1, -2, 3}}, 1000, {{1, 2}, {-1, -2, 3}}, {}},
        {"unit added later subsumes", {{1, 2, 3}, {4, 5}, {1}}, 1000, {{4, 5}}, {1}},
        {"unit added later strengthens", {{-1, 2, 3}, {1}}, 1000, {{2, 3}}, {1}},
        {"strengthened then subsumes", {{-1, 2, 3}, {2, 3, 4}, {1}}, 1000, {{2, 3}}, {1}},
        // (-1 2 3) leaves x1's list while that list is being scanned; the
        // candidate that moves into its place must still be examined.
        {"strengthened candidate leaves the list", {{1, 2}, {-1, 2, 3}, {1, 2, 4}}, 1000, {{1, 2}, {2, 3}}, {}},
        {"sub-lim: long candidates untouched", {{1, 2}, {1, 2, 3}, {-1, 2, 4}}, 3, {{1, 2}, {1, 2, 3}, {-1, 2, 4}}, {}},
        {"sub-lim: short candidates still", {{1, 2}, {1, 2}, {-1, 2, 4}}, 3, {{1, 2}, {-1, 2, 4}}, {}},
    };
    return cases;
}

// Every variable is frozen and elimination is off, so only subsumption and
// strengthening act. `more(s, tc)` adds an engine's own checks per case.
template <class Engine, class More>
void runSubsumptionCases(const std::vector<SubsumptionCase>& cases, More more) {
    for (const SubsumptionCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Engine s;
        s.use_elim = false;
        s.subsumption_lim = tc.sub_lim;
        s.ensureVars(5);
        for (int v = 0; v < 5; v++) s.setFrozen(v, true);
        for (const auto& c : tc.clauses) ASSERT_TRUE(s.add(c));
        ASSERT_TRUE(s.eliminate());
        std::set<std::vector<int>> expect;
        for (std::vector<int> c : tc.expectClauses) {
            std::sort(c.begin(), c.end());
            expect.insert(c);
        }
        EXPECT_EQ(expect, s.liveClauses());
        EXPECT_EQ(tc.expectUnits, s.units());
        EXPECT_EQ("", s.checkBookkeeping());
        more(s, tc);
    }
}

// The elimination bound: variable 1 is the only one allowed to go.
struct ElimCase {
    const char* name;
    std::vector<std::vector<int>> clauses;
    int grow, cl_lim;
    bool frozen, expectEliminated;
};

inline std::vector<int> withRange(int l, int from, int to) {
    std::vector<int> v = {l};
    for (int i = from; i <= to; i++) v.push_back(i);
    return v;
}

inline const std::vector<ElimCase>& eliminationCases() {
    // 3 x 3 occurrences, 9 resolvents > 6 clauses.
    const std::vector<std::vector<int>> ninePairs = {{1, 2}, {1, 3}, {1, 4}, {-1, 5}, {-1, 6}, {-1, 7}};
    static const std::vector<ElimCase> cases = {
        {"9 resolvents", ninePairs, 0, 20, false, false},
        {"9 resolvents, grow 3", ninePairs, 3, 20, false, true},
        {"9 resolvents, grow 2", ninePairs, 2, 20, false, false},
        // Six of the nine are tautological.
        {"3 resolvents", {{1, 2}, {1, 3}, {1, 4}, {-1, -2, -3}, {-1, -3, -4}, {-1, -2, -4}}, 0, 20, false, true},
        {"pure", {{1, 2}, {1, 3, 4}, {1, -2, 5}}, 0, 20, false, true},
        {"pure but frozen", {{1, 2}, {1, 3, 4}}, 0, 20, true, false},
        {"resolvent of 20", {withRange(1, 2, 11), withRange(-1, 12, 21)}, 0, 20, false, true},
        {"resolvent of 21", {withRange(1, 2, 12), withRange(-1, 13, 22)}, 0, 20, false, false},
        {"resolvent of 21, no limit", {withRange(1, 2, 12), withRange(-1, 13, 22)}, 0, -1, false, true},
    };
    return cases;
}

template <class Engine>
void runEliminationCases() {
    for (const ElimCase& tc : eliminationCases()) {
        SCOPED_TRACE(tc.name);
        Engine s;
        s.grow = tc.grow;
        s.clause_lim = tc.cl_lim;
        Cnf f;
        for (const auto& c : tc.clauses) f.add(c);
        s.load(f);
        for (int v = 1; v < s.nVars(); v++) s.setFrozen(v, true);
        s.setFrozen(0, tc.frozen);
        ASSERT_TRUE(s.solve());
        EXPECT_EQ(tc.expectEliminated, s.isEliminated(0));
        EXPECT_EQ(tc.expectEliminated ? 1 : 0, s.eliminated_vars);
        EXPECT_EQ(-1, firstFalsified(f, s.assignment()));
        EXPECT_EQ("", s.checkBookkeeping());
    }
}

}  // namespace zelkortest
