// Partial MUS enumeration (findSomeMus), driven in-process over every back
// end and over the options that change its paths (model rotation and its
// variants, correction-set rotation, f_b^eq).
//
// The main check is differential against brute-force ground truth over
// generated formulas: plain CNF where every clause is a group, and GCNF with
// hard clauses, multi-clause and empty groups. Every set reported as minimal
// must be a MUS of the formula, none twice; every correction set reported
// on the way must be witnessed by its model; when the formula has a single
// MUS that one is found; when the search ends every MUS found is blocked in
// the hitting-set solver and nothing else is. Interrupts are raised from
// inside the sinks at every possible point of a run, which must then give
// false and a prefix of the uninterrupted run's MUSes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/searchrun.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using zelkor::BaseSolver;
using zelkor::MUSSolver;

using Config = SearchConfig;

// Made on first use: a configuration starts from the options, which are
// not set up before main.
const std::vector<Config>& configs() {
  static const std::vector<Config> v = {
      {true, true, true, true, true},    {false, true, true, true, true},  {true, false, true, true, true},
      {true, true, false, true, true},   {true, true, true, false, true},  {true, true, true, true, false},
      {false, false, false, false, false},
  };
  return v;
}

const auto& groupList = groupSet;

// The engine set for enumeration over every soft group.
struct Harness : SearchHarness {
  Harness(const Gcnf& f, const Backend& b, const Config& c) : SearchHarness(f, b, c) { m->all_muses = true; }

  // Whether the hitting-set solver admits the given groups all together.
  zelkor::lbool hsAdmits(const std::vector<int>& gs) {
    BaseSolver& hs = *m->hssolver;
    hs.assumptions().clear();
    for (int g : gs) hs.assumptions().push_back(m->ex2in(selectorOf(w, g)));
    const zelkor::lbool r = hs.solve();
    hs.cancelUntil(0);
    hs.assumptions().clear();
    return r;
  }
};

std::vector<Named> formulas(int count, uint64_t salt) { return searchFormulas(count, 7919, salt); }

// Everything a complete run must satisfy; returns the number of MUSes.
size_t checkCompleteRun(Harness& h, const GroundTruth& gt, bool ret, const std::string& ctx) {
  EXPECT_TRUE(ret) << ctx;
  EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
  EXPECT_EQ(h.bad_cs, "") << ctx;
  EXPECT_EQ(h.m->stats.num_muses, h.muses.size()) << ctx;
  EXPECT_GE(h.muses.size(), 1u) << ctx;
  std::set<std::vector<int>> seen;
  const std::set<std::vector<int>> truth(gt.muses.begin(), gt.muses.end());
  for (const auto& mu : h.muses) {
    const std::vector<int> s = sorted(mu);
    EXPECT_TRUE(truth.count(s)) << ctx << ": " << groupList(s) << " is no MUS";
    EXPECT_TRUE(seen.insert(s).second) << ctx << ": " << groupList(s) << " reported twice";
  }
  if (gt.muses.size() == 1 && h.muses.size() == 1) {
    EXPECT_EQ(sorted(h.muses[0]), gt.muses[0]) << ctx;
  }
  if (gt.hardUnsat) {
    EXPECT_EQ(h.muses.size(), 1u) << ctx;
  }
  // Each MUS found is excluded from the hitting-set solver, and nothing
  // more: a MUS without one of its groups is no superset of any MUS found.
  for (const auto& mu : h.muses) {
    EXPECT_EQ(h.hsAdmits(mu), zelkor::l_False) << ctx << ": " << groupList(mu) << " not blocked";
    if (mu.empty()) continue;
    std::vector<int> less(mu.begin() + 1, mu.end());
    EXPECT_EQ(h.hsAdmits(less), zelkor::l_True) << ctx << ": " << groupList(less) << " blocked";
  }
  EXPECT_TRUE(h.s->assumptions().empty()) << ctx;
  EXPECT_EQ(h.m->hssolver->decisionLevel(), 0) << ctx;
  return h.muses.size();
}

TEST(PartialEnumeration, ReportsOnlyDistinctMusesOverGeneratedFormulas) {
  const std::vector<Named> fs = formulas(90, 11);
  size_t unsat = 0, found = 0, total = 0, sat = 0, branched = 0;
  for (const Named& nf : fs) {
    const GroundTruth gt = groundTruth(nf.f);
    if (!gt.satisfiable) {
      unsat++;
      total += gt.muses.size();
    } else {
      sat++;
    }
    // Every back end with the default options and with two others, in turn.
    const size_t nconfigs = configs().size();
    for (size_t bi = 0; bi < 4; bi++)
      for (size_t turn : {(size_t)0, (size_t)1, (size_t)2}) {
        const size_t ci = turn == 0 ? 0 : 1 + (bi + unsat + sat + 3 * turn) % (nconfigs - 1);
        const Backend& b = kBackends[bi];
        const Config& c = configs()[ci];
        const std::string ctx = nf.name + " " + b.name + " " + c.name();
        Harness h(nf.f, b, c);
        if (gt.satisfiable) {
          EXPECT_THROW(h.m->findSomeMus(), zelkor::SatInstance) << ctx;
          EXPECT_TRUE(h.muses.empty()) << ctx;
          continue;
        }
        const bool ret = h.m->findSomeMus();
        const size_t n = checkCompleteRun(h, gt, ret, ctx);
        found += n;
        if (n > 1) branched++;  // runs that found more than one MUS
      }
  }
  // The generator must produce both kinds, or the loop above proves little.
  EXPECT_GE(unsat, 20u);
  EXPECT_GE(sat, 1u);
  // A search that stopped at its first MUS would pass everything else.
  EXPECT_GE(branched, unsat / 2);
  RecordProperty("unsat_formulas", (int)unsat);
  RecordProperty("muses_found", (int)found);
  RecordProperty("muses_existing", (int)total);
}

// Random 3-SAT of 38 to 55 clauses, one group per clause: too many groups
// for the complete family, so each MUS found is checked on its own.
TEST(PartialEnumeration, MediumFormulasGiveTrueMuses) {
  int unsat = 0, multi = 0;
  for (uint64_t seed = 0; seed < 24; seed++) {
    Rng rng(seed + 1000);
    const int n = rng.range(7, 10);
    const Gcnf f = asGroups(randomKSat(rng, n, (int)(n * 5.5), 3));
    const bool sat = dpllSatisfiable(f.flatten());
    const Backend& b = kBackends[seed % 4];
    const Config& c = configs()[seed % configs().size()];
    const std::string ctx = "seed " + std::to_string(seed) + " " + b.name + " " + c.name();
    Harness h(f, b, c);
    if (sat) {
      EXPECT_THROW(h.m->findSomeMus(), zelkor::SatInstance) << ctx;
      continue;
    }
    unsat++;
    EXPECT_TRUE(h.m->findSomeMus()) << ctx;
    EXPECT_EQ(h.bad_cs, "") << ctx;
    EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
    ASSERT_GE(h.muses.size(), 1u) << ctx;
    std::set<std::vector<int>> seen;
    for (const auto& mu : h.muses) {
      EXPECT_TRUE(isMUS(f, mu)) << ctx << ": " << groupList(sorted(mu));
      EXPECT_TRUE(seen.insert(sorted(mu)).second) << ctx << ": " << groupList(sorted(mu)) << " twice";
    }
    if (h.muses.size() > 1) multi++;
  }
  EXPECT_GE(unsat, 8);
  EXPECT_GE(multi, 3);
}

// Fixed formulas with a single MUS, which the search must find exactly once.
TEST(PartialEnumeration, SingleMusFixtures) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, Clause>> clauses;
    std::vector<int> expect;  // sorted
  };
  const std::vector<Case> cases = {
      // Only MUS is all groups: every MCS has one group.
      {"chain", {{1, {1}}, {2, {-1, 2}}, {3, {-2, 3}}, {4, {-3}}}, {1, 2, 3, 4}},
      // Hard clauses alone unsatisfiable: the empty MUS, once.
      {"hard unsat", {{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2, 3}}}, {}},
      // A group falsified by the hard clauses is a MUS by itself.
      {"hard falsifies", {{0, {-1}}, {1, {1}}, {2, {2}}, {3, {-3}}}, {1}},
  };
  for (const Case& k : cases) {
    Gcnf f;
    for (const auto& [g, c] : k.clauses) f.add(g, c);
    for (const Backend& b : kBackends) {
      const std::string ctx = std::string(k.name) + " " + b.name;
      Harness h(f, b, Config());
      const bool ret = h.m->findSomeMus();
      EXPECT_TRUE(ret) << ctx;
      ASSERT_EQ(h.muses.size(), 1u) << ctx;
      EXPECT_EQ(sorted(h.muses[0]), k.expect) << ctx;
      EXPECT_EQ(h.m->stats.num_muses, 1u) << ctx;
    }
  }
}

TEST(PartialEnumeration, SatisfiableInputThrows) {
  Gcnf f;
  f.add(0, {1, 2});
  f.add(1, {-1});
  f.add(2, {2});
  for (const Backend& b : kBackends) {
    Harness h(f, b, Config());
    EXPECT_THROW(h.m->findSomeMus(), zelkor::SatInstance) << b.name;
    EXPECT_TRUE(h.muses.empty()) << b.name;
  }
}

// Interrupts raised after every MUS report and after every correction-set
// report of a run. Engines decide a solve that is trivial at level 0 without
// looking at the flag, so a run may still go on a little; but whatever it
// reports is the uninterrupted run's sequence from the start, a true result
// comes with all of it, and a false one with less.
TEST(PartialEnumeration, InterruptsKeepAPrefixOfTheResults) {
  const std::vector<Named> fs = formulas(16, 23);
  int interrupted_runs = 0, false_results = 0;
  for (const Named& nf : fs) {
    const GroundTruth gt = groundTruth(nf.f);
    if (gt.satisfiable) continue;
    for (const Backend& b : kBackends) {
      Harness ref(nf.f, b, Config());
      ASSERT_TRUE(ref.m->findSomeMus());
      const size_t n = ref.muses.size();
      for (int kind = 0; kind < 2; kind++) {
        const int limit = kind == 0 ? (int)n : ref.cs_reports;
        for (int k = 1; k <= limit; k++) {
          const std::string ctx = nf.name + " " + b.name + (kind == 0 ? " after MUS " : " after CS ") +
                                  std::to_string(k);
          Harness h(nf.f, b, Config());
          (kind == 0 ? h.interrupt_after_mus : h.interrupt_after_cs) = k;
          const bool ret = h.m->findSomeMus();
          zelkor::getGlobalControl().asynch_interrupt = false;
          interrupted_runs++;
          if (!ret) false_results++;
          ASSERT_LE(h.muses.size(), n) << ctx;
          EXPECT_TRUE(std::equal(h.muses.begin(), h.muses.end(), ref.muses.begin())) << ctx;
          if (ret) {
            EXPECT_EQ(h.muses.size(), n) << ctx;
          } else {
            EXPECT_LT(h.muses.size(), n) << ctx;
          }
          if (kind == 0) {
            EXPECT_GE(h.muses.size(), (size_t)k) << ctx;
          }
          EXPECT_EQ(h.m->stats.num_muses, h.muses.size()) << ctx;
          EXPECT_EQ(h.nonminimal_muses, 0) << ctx;
          EXPECT_EQ(h.bad_cs, "") << ctx;
          for (const auto& mu : h.muses) EXPECT_EQ(h.hsAdmits(mu), zelkor::l_False) << ctx;
          EXPECT_TRUE(h.s->assumptions().empty()) << ctx;
          EXPECT_EQ(h.m->hssolver->decisionLevel(), 0) << ctx;
        }
      }
    }
  }
  EXPECT_GT(interrupted_runs, 50);
  EXPECT_GT(false_results, interrupted_runs / 4);
}

// A budget or an interrupt that stops the first solve: nothing is found.
TEST(PartialEnumeration, StoppedBeforeTheFirstSolve) {
  Gcnf f;
  f.add(1, {1});
  f.add(2, {-1, 2});
  f.add(3, {-2});
  f.add(4, {-1});
  enum Stop { ConflictBudget, PropagationBudget, Interrupt };
  for (const Backend& b : kBackends)
    for (Stop st : {ConflictBudget, PropagationBudget, Interrupt}) {
      const std::string ctx = std::string(b.name) + " stop " + std::to_string((int)st);
      Harness h(f, b, Config());
      if (st == ConflictBudget) h.s->setConflictBudget(0);
      if (st == PropagationBudget) h.s->setPropagationBudget(0);
      if (st == Interrupt) zelkor::getGlobalControl().asynch_interrupt = true;
      const bool ret = h.m->findSomeMus();
      zelkor::getGlobalControl().asynch_interrupt = false;
      EXPECT_FALSE(ret) << ctx;
      EXPECT_TRUE(h.muses.empty()) << ctx;
      EXPECT_EQ(h.m->stats.num_muses, 0u) << ctx;
    }
}

// At verbosity 2 each MUS is announced with its level, every MUS but the
// last is followed by a backtrack, and the end of the search is announced
// once.
TEST(PartialEnumeration, VerboseLinesFollowTheSearch) {
  int checked = 0;
  for (const Named& nf : formulas(60, 5)) {
    if (groundTruth(nf.f).satisfiable) continue;
    Harness h(nf.f, kBackends[0], Config());
    h.m->verbosity = 2;
    std::string out;
    const bool ret = quietly([&] { return h.m->findSomeMus(); }, out);
    EXPECT_TRUE(ret) << nf.name;
    auto count = [&out](const std::string& needle) {
      size_t n = 0;
      for (size_t p = out.find(needle); p != std::string::npos; p = out.find(needle, p + 1)) n++;
      return n;
    };
    EXPECT_EQ(count("reporting MUS at dlvl "), h.muses.size()) << nf.name << "\n" << out;
    EXPECT_EQ(count("Backtracking to level "), h.muses.size() - 1) << nf.name << "\n" << out;
    EXPECT_EQ(count("partial MUS generation finished\n"), 1u) << nf.name << "\n" << out;
    if (h.muses.size() > 1) checked++;
  }
  EXPECT_GE(checked, 2);
}

// With activity lines on, the search writes one "fork" line per fork (the
// first one and one per backtrack) and one "MCS" line per branching.
TEST(PartialEnumeration, ActivityLinesFollowTheForks) {
  int checked = 0;
  for (const Named& nf : formulas(30, 19)) {
    if (groundTruth(nf.f).satisfiable) continue;
    Harness h(nf.f, kBackends[checked % 4], Config());
    h.m->opts.print_activity_line = true;
    std::string out;
    EXPECT_TRUE(quietly([&] { return h.m->findSomeMus(); }, out)) << nf.name;
    std::istringstream lines(out);
    size_t forks = 0, mcs = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string t0, t1, tag;
      words >> t0 >> t1 >> tag;
      if (tag == "fork") forks++;
      if (tag == "MCS") mcs++;
    }
    EXPECT_EQ(forks, h.muses.size()) << nf.name << "\n" << out;
    EXPECT_GE(mcs, h.muses.size() - 1) << nf.name << "\n" << out;
    checked++;
  }
  EXPECT_GE(checked, 10);
}

// The first MCS branched on at level 1 splits the search: every MUS found
// holds exactly one of its groups, and the branches run from its last group
// to its first, so the position of that group never rises along the
// report order. The MCS is read from the verbose branching line
// ("\tv(sz=N)[x..,x..]", engine literals).
TEST(PartialEnumeration, FirstBranchingOrdersTheMuses) {
  int checked = 0;
  std::vector<Named> fs = formulas(60, 31);
  for (uint64_t seed = 0; seed < 30; seed++) {
    Rng rng(seed + 2000);
    const int n = rng.range(7, 10);
    fs.push_back({"3-sat seed " + std::to_string(seed), asGroups(randomKSat(rng, n, (int)(n * 5.5), 3))});
  }
  for (const Named& nf : fs) {
    if (dpllSatisfiable(nf.f.flatten())) continue;
    Harness h(nf.f, kBackends[checked % 4], Config());
    h.m->verbosity = 2;
    std::string out;
    const bool ret = quietly([&] { return h.m->findSomeMus(); }, out);
    ASSERT_TRUE(ret) << nf.name;
    const size_t at = out.find(" at dlvl 1 ");
    if (at == std::string::npos) continue;
    const size_t open = out.find("\tv(sz=", at), lb = out.find('[', open), rb = out.find(']', lb);
    ASSERT_NE(rb, std::string::npos) << out;
    std::vector<int> mcs;
    std::stringstream items(out.substr(lb + 1, rb - lb - 1));
    for (std::string item; std::getline(items, item, ',');) {
      ASSERT_EQ(item[0], 'x') << out;
      const zelkor::Var v = std::stoi(item.substr(1)) - 1;
      mcs.push_back(h.w.groupNumber(h.w.bvarIdx(h.m->in2ex(v))));
    }
    ASSERT_GE(mcs.size(), 2u) << out;
    int prev = (int)mcs.size();
    for (const auto& mu : h.muses) {
      int pos = -1, hits = 0;
      for (size_t i = 0; i < mcs.size(); i++)
        if (std::count(mu.begin(), mu.end(), mcs[i])) {
          hits++;
          pos = (int)i;
        }
      EXPECT_EQ(hits, 1) << nf.name << ": " << groupList(sorted(mu)) << " vs " << groupList(mcs);
      EXPECT_LE(pos, prev) << nf.name << ": " << groupList(sorted(mu)) << " vs " << groupList(mcs);
      prev = pos;
    }
    checked++;
  }
  EXPECT_GE(checked, 10);
}

// Guided enumeration, over either search inside a seed (the backtracking
// search of partial enumeration, or seed extraction), on formulas of about 20
// to 30 groups, too many for the brute force: its family of MUSes must equal
// that of unguided enumeration, each MUS once. These runs learn many
// correction sets while a MUS search holds the hitting-set solver above
// level 0.
class GuidedEnumeration : public testing::TestWithParam<bool> {};

TEST_P(GuidedEnumeration, AgreesWithUnguidedOnLargerFormulas) {
  int compared = 0;
  size_t total = 0;
  for (uint64_t seed = 0; seed < 40; seed++) {
    Rng rng(seed + 5000);
    const int n = rng.range(5, 6);
    // Even seeds: a clause per group; odd ones: hard clauses and groups of
    // up to two clauses.
    const Gcnf f = seed % 2 == 0 ? asGroups(randomKSat(rng, n, (int)(n * 4.5), 3))
                                 : groupClauses(rng, randomKSat(rng, n + 1, (int)(n * 6), 3), 0.1, 2, 0.05);
    if (dpllSatisfiable(f.flatten())) continue;
    std::vector<std::vector<int>> fam[2];
    for (int alg = 0; alg < 2; alg++) {
      Harness h(f, kBackends[seed % 4], Config());
      h.m->opts.allmus_algorithm = alg == 0 ? zelkor::ALL_ALG_GUIDED : zelkor::ALL_ALG_UNGUIDED;
      h.m->opts.allmus_use_bt = GetParam();
      std::string out;
      const bool ret = quietly([&] { return h.m->findAllMus(); }, out);
      EXPECT_TRUE(ret) << seed;
      EXPECT_EQ(h.nonminimal_muses, 0) << seed;
      EXPECT_EQ(h.bad_cs, "") << seed;
      for (const auto& mu : h.muses) fam[alg].push_back(sorted(mu));
      std::sort(fam[alg].begin(), fam[alg].end());
      EXPECT_EQ(std::adjacent_find(fam[alg].begin(), fam[alg].end()), fam[alg].end()) << seed << " duplicate";
    }
    EXPECT_EQ(fam[0], fam[1]) << "seed " << seed;
    if (!fam[0].empty()) {
      EXPECT_TRUE(isMUS(f, fam[0][0])) << seed;
    }
    compared++;
    total += fam[0].size();
  }
  EXPECT_GE(compared, 8);
  RecordProperty("muses_compared", (int)total);
}

INSTANTIATE_TEST_SUITE_P(Search, GuidedEnumeration, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Backtracking" : "Seed"; });

}  // namespace
