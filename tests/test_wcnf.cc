// The group model: selector numbering, occurrence lists and the group
// queries, checked on hand-made formulas for the boundary shapes and against
// brute-force recomputation on random group formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mus/mus_solver.h"

using namespace zelkor;
using Minisat::CRef;
using Minisat::Lit;
using Minisat::mkLit;
using Minisat::var;

namespace {

// DIMACS-numbered clause to literals.
std::vector<Lit> lits(std::initializer_list<int> d) {
  std::vector<Lit> out;
  for (int v : d) out.push_back(mkLit((v > 0 ? v : -v) - 1, v < 0));
  return out;
}

std::vector<int> rangeOf(const Wcnf& w) {
  std::vector<int> r;
  for (int v : w.bvars()) r.push_back(v);
  return r;
}

std::vector<Lit> clauseLits(Wcnf& w, CRef cr) {
  std::vector<Lit> out;
  const Minisat::Clause& c = w.getClause(cr);
  for (int i = 0; i < c.size(); i++) out.push_back(c[i]);
  return out;
}

TEST(WcnfNumbering, CnfClausesGetSelectorsAboveTheInputVariables) {
  // Highest DIMACS variable 3, four clauses numbered 1..4 as the reader does.
  Wcnf w;
  w.addClause(lits({1, -2}), 1);
  w.addClause(lits({2, 3}), 2);
  w.addClause(lits({-3}), 3);
  w.addClause(lits({-1, 3}), 4);
  EXPECT_EQ(-1, w.first_bvar);
  EXPECT_EQ(-2, w.last_bvar);
  EXPECT_EQ(2, w.maxvar);
  EXPECT_EQ(3, w.nVars());
  w.relax();
  EXPECT_EQ(3, w.first_bvar);
  EXPECT_EQ(7, w.last_bvar);
  EXPECT_EQ(7, w.maxvar);
  EXPECT_EQ(8, w.nVars());
  EXPECT_EQ(3, w.nXVars());
  EXPECT_EQ(4, w.nClauses());
  EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), rangeOf(w));
  EXPECT_EQ(5, w.varFromBvarIdx(2));
  EXPECT_EQ(2, w.bvarIdx(5));
  EXPECT_EQ(2, w.bvarIdx(mkLit(5, true)));
  EXPECT_FALSE(w.isBvar(2));
  EXPECT_TRUE(w.isBvar(3));  // the reserved selector of group 0
  EXPECT_TRUE(w.isBvar(mkLit(7, true)));
  EXPECT_FALSE(w.isBvar(8));
  // The selector of variable 5 stands for clause 2.
  ASSERT_EQ(1u, w.getGroupClauses(mkLit(5)).size());
  EXPECT_EQ(lits({2, 3}), clauseLits(w, w.getGroupClauses(mkLit(5))[0]));
  EXPECT_EQ(lits({-3}), clauseLits(w, w.getGroupClauses(3)[0]));
  EXPECT_TRUE(w.getGroupClauses(0).empty());
}

TEST(WcnfNumbering, UnusedVariablesAndGroupNumbersTakeNoPlace) {
  // Variables 2..4 never occur; group 2 is never used.
  Wcnf w;
  w.addClause(lits({1, -5}), 3);
  w.addClause(lits({5}), 0);
  w.addClause(lits({-1}), 1);
  w.relax();
  // Variables 1 and 5 become the model's 0 and 1, groups 0, 1 and 3 the
  // indices 0, 1 and 2.
  EXPECT_EQ(2, w.nXVars());
  EXPECT_EQ(2, w.first_bvar);
  EXPECT_EQ(4, w.last_bvar);
  EXPECT_EQ((std::vector<int>{3, 4}), rangeOf(w));
  EXPECT_EQ(3u, w.groups().size());
  EXPECT_EQ(5, w.nVars());
  EXPECT_EQ(lits({1, -2}), clauseLits(w, w.getGroupClauses(2)[0]));
  EXPECT_EQ(lits({2}), clauseLits(w, w.getGroupClauses(0)[0]));
  EXPECT_EQ(lits({-1}), clauseLits(w, w.getGroupClauses(1)[0]));
  // The way back to the input's numbers, and from them.
  EXPECT_EQ((std::vector<int>{0, 1, 3}), (std::vector<int>{w.groupNumber(0), w.groupNumber(1), w.groupNumber(2)}));
  EXPECT_EQ(0, w.inputVar(0));
  EXPECT_EQ(4, w.inputVar(1));
  EXPECT_EQ(mkLit(4, true), w.inputLit(mkLit(1, true)));
  EXPECT_EQ(4, w.maxInputVar());
  EXPECT_EQ(2, w.groupIndex(3));
  EXPECT_EQ(-1, w.groupIndex(2));
  EXPECT_EQ(-1, w.groupIndex(4));
  EXPECT_EQ(-1, w.groupIndex(-1));
  EXPECT_EQ(1, w.modelVar(4));
  EXPECT_EQ(var_Undef, w.modelVar(1));
  EXPECT_EQ(var_Undef, w.modelVar(5));
  // The hard clause is indexed in the model's numbering.
  EXPECT_EQ(1u, w.hardOccurrences(mkLit(1)).size());
  EXPECT_TRUE(w.hardOccurrences(mkLit(4)).empty());
}

// Numbers far apart, arriving out of order: the model holds what is used,
// in the input's order, each group's clauses in the order they were read.
// The variable cases take both ways of numbering (a table by input index
// while the largest index is near the literal count, sorting beyond), the
// group cases both ways of ordering late groups (counting, sorting).
TEST(WcnfNumbering, SparseNumbersAreNumberedByTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::vector<int>>> clauses;  // group, DIMACS literals
    std::vector<int> groups;                                // input numbers in use, increasing
    std::vector<int> vars;                                  // DIMACS numbers in use, increasing
  };
  const int G = 2147483647, V = 1 << 30;
  const std::vector<Case> cases = {
      {"far group and variable, in order", {{1, {-1}}, {G, {V}}, {G, {-V, 1}}}, {0, 1, G}, {1, V}},
      {"far group first", {{G, {V}}, {1, {-1}}, {G, {-V, 1}}, {0, {1, V}}}, {0, 1, G}, {1, V}},
      {"late groups few enough to count", {{5, {2}}, {3, {-2}}, {4, {3}}, {3, {-3}}, {5, {}}}, {0, 3, 4, 5}, {2, 3}},
      {"late groups far apart", {{G, {7}}, {1000000, {-7}}, {G - 1, {7, 9}}, {1000000, {9}}, {G - 1, {-9}}},
       {0, 1000000, G - 1, G}, {7, 9}},
      {"gaps within a table's reach", {{2, {4, -900}}, {1, {900}}, {2, {-4}}}, {0, 1, 2}, {4, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wcnf m;
    std::vector<std::vector<std::vector<int>>> want(c.groups.size());
    for (const auto& [g, d] : c.clauses) {
      std::vector<Lit> ls;
      for (int x : d) ls.push_back(mkLit((x > 0 ? x : -x) - 1, x < 0));
      m.addClause(ls, g);
      const size_t gi = std::find(c.groups.begin(), c.groups.end(), g) - c.groups.begin();
      std::vector<int> dense;
      for (int x : d) {
        const int v = (int)(std::find(c.vars.begin(), c.vars.end(), x > 0 ? x : -x) - c.vars.begin()) + 1;
        dense.push_back(x > 0 ? v : -v);
      }
      want[gi].push_back(dense);
    }
    m.relax();
    ASSERT_EQ(c.groups.size(), m.groups().size());
    EXPECT_EQ((int)c.vars.size(), m.nXVars());
    EXPECT_EQ((int)c.vars.size(), m.first_bvar);
    EXPECT_EQ(c.vars.back() - 1, m.maxInputVar());
    for (size_t gi = 0; gi < c.groups.size(); gi++) {
      EXPECT_EQ(c.groups[gi], m.groupNumber((int)gi));
      EXPECT_EQ((int)gi, m.groupIndex(c.groups[gi]));
      std::vector<std::vector<int>> got;
      for (CRef cr : m.getGroupClauses((int)gi)) {
        std::vector<int> d;
        for (Lit l : clauseLits(m, cr)) d.push_back(Minisat::sign(l) ? -(var(l) + 1) : var(l) + 1);
        got.push_back(d);
      }
      EXPECT_EQ(want[gi], got) << "group " << c.groups[gi];
    }
    for (size_t v = 0; v < c.vars.size(); v++) {
      EXPECT_EQ(c.vars[v] - 1, m.inputVar((int)v));
      EXPECT_EQ((int)v, m.modelVar(c.vars[v] - 1));
    }
    EXPECT_EQ(var_Undef, m.modelVar(c.vars.back()));
  }
}

TEST(WcnfNumbering, OnlyHardClauses) {
  Wcnf w;
  w.addClause(lits({1, 2}), 0);
  w.addClause(lits({-2}), 0);
  w.relax();
  EXPECT_EQ(2, w.first_bvar);
  EXPECT_EQ(w.first_bvar, w.last_bvar);
  EXPECT_TRUE(w.bvars().empty());
  EXPECT_EQ(3, w.nVars());  // counts the reserved selector
  EXPECT_EQ(1u, w.groups().size());
}

TEST(WcnfNumbering, NoClausesAtAll) {
  Wcnf w;
  EXPECT_TRUE(w.bvars().empty());
  w.relax();
  EXPECT_EQ(0, w.first_bvar);
  EXPECT_EQ(-2, w.last_bvar);
  EXPECT_TRUE(w.bvars().empty());
  EXPECT_EQ(0, w.bvars().size());
  EXPECT_EQ(0, w.nVars());
  EXPECT_EQ(0, w.nXVars());
  EXPECT_EQ(0, w.nClauses());
  EXPECT_TRUE(w.groups().empty());
}

TEST(WcnfNumbering, EmptyClausesAreStoredButTouchNoVariable) {
  Wcnf w;
  w.addClause(lits({}), 1);
  EXPECT_EQ(-1, w.maxvar);
  w.addClause(lits({2}), 2);
  w.addClause(lits({}), 0);
  EXPECT_EQ(3, w.nClauses());
  EXPECT_EQ(1, w.maxvar);
  w.relax();
  EXPECT_EQ(1, w.first_bvar);  // variable 2 is the only one
  ASSERT_EQ(1u, w.getGroupClauses(1).size());
  EXPECT_EQ(0, w.getClause(w.getGroupClauses(1)[0]).size());
  ASSERT_EQ(1u, w.getGroupClauses(0).size());
  EXPECT_EQ(0, w.getClause(w.getGroupClauses(0)[0]).size());
  for (int x = 0; x < 2 * w.nVars(); x++) {
    Lit l = Minisat::toLit(x);
    size_t want = (l == mkLit(0)) ? 1 : 0;
    EXPECT_EQ(want, w.softBvarOccurrences(l).size()) << x;
    EXPECT_TRUE(w.hardOccurrences(l).empty()) << x;
  }
}

TEST(WcnfOccurrences, RepeatedLiteralsAndHardClauses) {
  Wcnf w;
  w.addClause(lits({1, 1, -2}), 1);
  w.addClause(lits({1, 3}), 2);
  w.addClause(lits({1, -3}), 0);
  w.addClause(lits({-2, 1}), 1);
  w.relax();  // selectors: group 1 -> 4, group 2 -> 5
  ASSERT_EQ(3, w.first_bvar);
  // One entry per clause occurrence, in group order then clause order.
  EXPECT_EQ((std::vector<Lit>{mkLit(4), mkLit(4), mkLit(4), mkLit(5)}), w.softBvarOccurrences(mkLit(0)));
  EXPECT_EQ((std::vector<Lit>{mkLit(4), mkLit(4)}), w.softBvarOccurrences(mkLit(1, true)));
  EXPECT_EQ((std::vector<Lit>{mkLit(5)}), w.softBvarOccurrences(mkLit(2)));
  EXPECT_TRUE(w.softBvarOccurrences(mkLit(2, true)).empty());  // only in the hard clause
  const std::vector<CRef>& h = w.hardOccurrences(mkLit(2, true));
  ASSERT_EQ(1u, h.size());
  EXPECT_EQ(lits({1, -3}), clauseLits(w, h[0]));
  EXPECT_EQ(h, w.hardOccurrences(mkLit(0)));
  EXPECT_TRUE(w.hardOccurrences(mkLit(1, true)).empty());
  // Far past every variable the tables grow instead of failing.
  EXPECT_TRUE(w.softBvarOccurrences(mkLit(1000)).empty());
  EXPECT_TRUE(w.hardOccurrences(mkLit(1000, true)).empty());

  EXPECT_EQ(lits({1, -2}), w.getGroupLiterals(mkLit(4)));
  EXPECT_EQ((std::vector<int>{0, 1}), w.getGroupVariables(mkLit(4)));
}

TEST(WcnfOccurrences, ClausesAddedAfterRelaxKeepTheNumbering) {
  Wcnf w;
  w.addClause(lits({1}), 1);
  w.addClause(lits({-1, 2}), 2);
  w.relax();
  ASSERT_EQ(2, w.first_bvar);
  ASSERT_EQ(4, w.last_bvar);
  // A derived hard clause over selectors, as the MUS engine adds them.
  w.addClause(lits({-4, -5}), 0);
  EXPECT_EQ(4, w.last_bvar);
  EXPECT_EQ(3, w.nClauses());
  ASSERT_EQ(1u, w.hardOccurrences(mkLit(3, true)).size());
  EXPECT_EQ(lits({-4, -5}), clauseLits(w, w.hardOccurrences(mkLit(4, true))[0]));
  EXPECT_TRUE(w.softBvarOccurrences(mkLit(3, true)).empty());
  EXPECT_EQ(1u, w.getGroupClauses(0).size());
  // A later soft clause joins its group's selector at once.
  w.addClause(lits({2}), 2);
  EXPECT_EQ((std::vector<Lit>{mkLit(4), mkLit(4)}), w.softBvarOccurrences(mkLit(1)));
}

TEST(WcnfGather, GroupLiteralsAndVariablesInFirstOccurrenceOrder) {
  Wcnf w;
  w.addClause(lits({3, -1, 3}), 1);
  w.addClause(lits({1, -1, 2}), 1);
  w.addClause(lits({-3, 1}), 2);
  w.addClause(lits({}), 3);
  w.relax();
  Lit g1 = mkLit(w.varFromBvarIdx(1)), g2 = mkLit(w.varFromBvarIdx(2)), g3 = mkLit(w.varFromBvarIdx(3));
  EXPECT_EQ(lits({3, -1, 1, 2}), w.getGroupLiterals(g1));
  EXPECT_EQ((std::vector<int>{2, 0, 1}), w.getGroupVariables(g1));
  // Marks left behind by one query would hide literals from the next.
  EXPECT_EQ(lits({-3, 1}), w.getGroupLiterals(g2));
  EXPECT_EQ((std::vector<int>{2, 0}), w.getGroupVariables(g2));
  EXPECT_EQ(lits({3, -1, 1, 2}), w.getGroupLiterals(~g1));  // the sign of the selector is irrelevant
  EXPECT_TRUE(w.getGroupLiterals(g3).empty());
  EXPECT_TRUE(w.getGroupVariables(g3).empty());
}

TEST(WcnfGatherDeathTest, AssertsOnAModelWithoutSoftGroups) {
  // Only a model with soft groups has selectors above 0 to ask about.
  Wcnf none;
  none.relax();
  EXPECT_DEATH(none.getGroupLiterals(mkLit(1)), "last_bvar > 0");
  Wcnf empty_hard;
  empty_hard.addClause(lits({}), 0);
  empty_hard.relax();
  EXPECT_EQ(0, empty_hard.last_bvar);
  EXPECT_DEATH(empty_hard.getGroupVariables(mkLit(0)), "last_bvar > 0");
}

// Random group formulas: every query agrees with a recomputation from the
// clauses as they were added.
TEST(WcnfRandom, QueriesAgreeWithBruteForce) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    int nvars = 1 + rng() % 30, ngroups = 1 + rng() % 12, ncls = rng() % 60;
    std::vector<std::pair<int, std::vector<Lit>>> input;
    Wcnf w;
    for (int i = 0; i < ncls; i++) {
      std::vector<Lit> c;
      for (int k = rng() % 5; k > 0; k--) c.push_back(mkLit(rng() % nvars, rng() % 2));
      int g = rng() % ngroups;
      input.emplace_back(g, c);
      w.addClause(c, g);
    }
    w.relax();

    // The model numbers the variables and groups in use in their order,
    // group 0 always; the rest of the checks speak the model's numbers.
    std::vector<int> vmap(nvars, -1), gmap(ngroups, -1);
    for (auto& [g, c] : input) {
      gmap[g] = 0;
      for (Lit l : c) vmap[var(l)] = 0;
    }
    if (!input.empty()) gmap[0] = 0;
    int nv = 0, ng = 0;
    for (int& v : vmap)
      if (v == 0) v = nv++;
    for (int g = 0; g < ngroups; g++)
      if (gmap[g] == 0) {
        EXPECT_EQ(g, w.groupNumber(ng));
        gmap[g] = ng++;
      }
    for (auto& [g, c] : input) {
      g = gmap[g];
      for (Lit& l : c) l = mkLit(vmap[var(l)], Minisat::sign(l));
    }
    const int maxg = ng - 1;
    EXPECT_EQ(nv, w.nXVars());
    EXPECT_EQ(ncls, w.nClauses());
    EXPECT_EQ(nv, w.first_bvar);
    EXPECT_EQ(ng, (int)w.groups().size());
    EXPECT_EQ(maxg < 0 ? -2 : nv + maxg, w.last_bvar);
    EXPECT_EQ(std::max(maxg, 0), w.bvars().size());

    // Clause lists per group, in order of addition.
    for (int g = 0; g <= maxg; g++) {
      std::vector<std::vector<Lit>> want, got;
      for (auto& [gi, c] : input)
        if (gi == g) want.push_back(c);
      for (CRef cr : w.getGroupClauses(g)) got.push_back(clauseLits(w, cr));
      EXPECT_EQ(want, got) << "group " << g;
    }
    // Occurrence lists per literal.
    for (int x = 0; x < 2 * nvars; x++) {
      Lit l = Minisat::toLit(x);
      std::vector<Lit> soft;
      std::vector<std::vector<Lit>> hard, hard_got;
      for (int g = 1; g <= maxg; g++)
        for (auto& [gi, c] : input)
          if (gi == g)
            for (Lit m : c)
              if (m == l) soft.push_back(mkLit(w.varFromBvarIdx(g)));
      for (auto& [gi, c] : input)  // as for soft clauses, once per occurrence
        if (gi == 0)
          for (Lit m : c)
            if (m == l) hard.push_back(c);
      for (CRef cr : w.hardOccurrences(l)) hard_got.push_back(clauseLits(w, cr));
      EXPECT_EQ(soft, w.softBvarOccurrences(l)) << "literal " << x;
      EXPECT_EQ(hard, hard_got) << "literal " << x;
    }
    // Group literals and variables, first occurrence order, no repeats.
    if (w.last_bvar > 0) {
      for (int b : w.bvars()) {
        std::vector<Lit> wl;
        std::vector<int> wv;
        for (auto& [gi, c] : input)
          if (gi == w.bvarIdx(b))
            for (Lit m : c) {
              if (std::find(wl.begin(), wl.end(), m) == wl.end()) wl.push_back(m);
              if (std::find(wv.begin(), wv.end(), var(m)) == wv.end()) wv.push_back(var(m));
            }
        EXPECT_EQ(wl, w.getGroupLiterals(mkLit(b)));
        EXPECT_EQ(wv, w.getGroupVariables(mkLit(b)));
      }
    }
  }
}

}  // namespace
