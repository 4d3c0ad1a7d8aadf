// The group model: selector numbering, occurrence lists and the group
// queries, checked on hand-made formulas for the boundary shapes and against
// brute-force recomputation on random group formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zelkor/zelkor.h"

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
  EXPECT_EQ(-1, w.firstBVar);
  EXPECT_EQ(-2, w.lastBVar);
  EXPECT_EQ(2, w.maxvar);
  EXPECT_EQ(3, w.nVars());
  w.relax();
  EXPECT_EQ(3, w.firstBVar);
  EXPECT_EQ(7, w.lastBVar);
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

TEST(WcnfNumbering, UnusedVariablesAndGroupNumbersStillShapeTheNumbering) {
  // Variables 2..4 never occur; group 2 is never used.
  Wcnf w;
  w.addClause(lits({1, -5}), 3);
  w.addClause(lits({5}), 0);
  w.addClause(lits({-1}), 1);
  w.relax();
  EXPECT_EQ(2, w.nXVars());
  EXPECT_EQ(5, w.firstBVar);
  EXPECT_EQ(8, w.lastBVar);
  EXPECT_EQ((std::vector<int>{6, 7, 8}), rangeOf(w));
  EXPECT_TRUE(w.getGroupClauses(2).empty());
  EXPECT_TRUE(w.getGroupClauses(mkLit(7)).empty());
  EXPECT_EQ(4u, w.groups().size());
  EXPECT_EQ(9, w.nVars());
}

TEST(WcnfNumbering, OnlyHardClauses) {
  Wcnf w;
  w.addClause(lits({1, 2}), 0);
  w.addClause(lits({-2}), 0);
  w.relax();
  EXPECT_EQ(2, w.firstBVar);
  EXPECT_EQ(w.firstBVar, w.lastBVar);
  EXPECT_TRUE(w.bvars().empty());
  EXPECT_EQ(3, w.nVars());  // counts the reserved selector
  EXPECT_EQ(1u, w.groups().size());
}

TEST(WcnfNumbering, NoClausesAtAll) {
  Wcnf w;
  EXPECT_TRUE(w.bvars().empty());
  w.relax();
  EXPECT_EQ(0, w.firstBVar);
  EXPECT_EQ(-2, w.lastBVar);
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
  EXPECT_EQ(2, w.firstBVar);
  ASSERT_EQ(1u, w.getGroupClauses(1).size());
  EXPECT_EQ(0, w.getClause(w.getGroupClauses(1)[0]).size());
  ASSERT_EQ(1u, w.getGroupClauses(0).size());
  EXPECT_EQ(0, w.getClause(w.getGroupClauses(0)[0]).size());
  for (int x = 0; x < 2 * w.nVars(); x++) {
    Lit l = Minisat::toLit(x);
    size_t want = (l == mkLit(1)) ? 1 : 0;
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
  ASSERT_EQ(3, w.firstBVar);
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
  ASSERT_EQ(2, w.firstBVar);
  ASSERT_EQ(4, w.lastBVar);
  // A derived hard clause over selectors, as the MUS engine adds them.
  w.addClause(lits({-4, -5}), 0);
  EXPECT_EQ(4, w.lastBVar);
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
  EXPECT_DEATH(none.getGroupLiterals(mkLit(1)), "lastBVar > 0");
  Wcnf empty_hard;
  empty_hard.addClause(lits({}), 0);
  empty_hard.relax();
  EXPECT_EQ(0, empty_hard.lastBVar);
  EXPECT_DEATH(empty_hard.getGroupVariables(mkLit(0)), "lastBVar > 0");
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

    int maxv = -1, maxg = -1;
    std::vector<bool> used(nvars, false);
    for (auto& [g, c] : input) {
      maxg = std::max(maxg, g);
      for (Lit l : c) maxv = std::max(maxv, var(l)), used[var(l)] = true;
    }
    EXPECT_EQ((int)std::count(used.begin(), used.end(), true), w.nXVars());
    EXPECT_EQ(ncls, w.nClauses());
    EXPECT_EQ(maxv + 1, w.firstBVar);
    EXPECT_EQ(maxg + 1, (int)w.groups().size());
    EXPECT_EQ(maxg < 0 ? -2 : maxv + 1 + maxg, w.lastBVar);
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
    if (w.lastBVar > 0) {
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
