// Guided and unguided MUS enumeration, run in-process on small formulas
// whose complete families of MUSes and MCSes are known by brute force: the
// MUSes reported must be exactly the formula's MUSes, each once; every
// correction set must come with a model that witnesses it, every one flagged
// minimal must be a true MCS, and with unguided minimisation on every one
// must be. Over hand-made formulas with one trait each and over generated
// plain CNF and GCNF inputs (hard clauses, multi-clause and empty groups),
// on all four back ends and the options that change the path. The checks
// both modes must pass are written once, over the mode; what only one mode
// promises is in test_guided.cc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/enumrun.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"

namespace {

using namespace zelkortest;

// What sets one mode's runs apart.
struct Mode {
  const char* name;
  bool guided;
  std::vector<EnumConfig> (*configs)();
  // Generated formulas: the seed of the first family, how many each family
  // makes, and how many must be unsatisfiable and have more than two MUSes.
  uint64_t generated_seed;
  int per_family, min_unsat, min_many;
  // Interrupted runs: the seed and how many formulas.
  uint64_t interrupt_seed;
  int interrupted;
};

const Mode kModes[] = {
    {"Guided", true, guidedConfigs, 2000, 80, 160, 50, 515151, 8},
    {"Unguided", false, unguidedConfigs, 1000, 60, 120, 40, 424242, 6},
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class EnumModes : public ::testing::TestWithParam<Mode> {};

void checkRun(const Gcnf& f, const GroundTruth& t, const EnumConfig& c) {
  SCOPED_TRACE(c.name());
  EnumResult r = runEnumeration(f, c);
  ASSERT_FALSE(r.sat_instance);
  EXPECT_EQ("", checkComplete(t, r, everyCsIsMcs(c)));
  EXPECT_EQ(std::to_string(t.muses.size()) + " MUSes found", lastLine(r.stdout_text));
  if (c.guided()) {
    EXPECT_NE(std::string::npos, r.stdout_text.find("HS is unsat\n"));
    // Every correction set of these small formulas is learnt, and the run's
    // sink sees each one once.
    uint64_t singletons = 0;
    for (const CsReport& cs : r.cses) singletons += cs.groups.size() == 1;
    EXPECT_EQ(r.cses.size(), r.num_mcses);
    EXPECT_EQ(singletons, r.num_singleton_mcses);
    return;
  }
  // Without minimisation nothing reaches the correction-set sink.
  if (!c.allmus_find_mcses) {
    EXPECT_TRUE(r.cses.empty());
  }
  uint64_t singletons = 0;
  for (const auto& m : t.mcses) singletons += m.size() == 1;
  // A one-group MCS is found whatever the path: its group is in every MUS,
  // and no hitting set avoids it until it has been learnt.
  if (c.allmus_find_mcses) {
    EXPECT_EQ(singletons, r.num_singleton_mcses);
  }
  EXPECT_LE(r.num_singleton_mcses, r.num_mcses);
}

TEST_P(EnumModes, FixturesMatchTheGroundTruth) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    ASSERT_FALSE(t.satisfiable);
    int i = 0;
    for (EnumConfig c : GetParam().configs()) {
      setBackend(c, i++);
      checkRun(fx.f, t, c);
    }
  }
}

// Under the LBD back ends the hitting-set solver is the CDCL engine or the
// LBD engine itself (hs_classic on or off); every configuration of the mode
// must find the ground truth with either.
TEST_P(EnumModes, HittingSetSolverOfEitherEngineFamily) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    int i = 0;
    for (EnumConfig c : GetParam().configs())
      for (bool classic : {false, true}) {
        c.backend = 2 + i++ % 2;
        c.hs_classic = classic;
        checkRun(fx.f, t, c);
      }
  }
}

// Activity lines only add output: the results stay exact, and every
// hitting-set proposal is announced with its size.
TEST_P(EnumModes, ActivityLinesLeaveTheResultsExact) {
  for (const EnumFixture& fx : enumFixtures()) {
    SCOPED_TRACE(fx.name);
    GroundTruth t = groundTruth(fx.f);
    EnumConfig c;
    c.setGuided(GetParam().guided);
    c.print_activity_line = true;
    EnumResult r = runEnumeration(fx.f, c);
    EXPECT_EQ("", checkComplete(t, r, everyCsIsMcs(c)));
    if (!t.hardUnsat) {
      EXPECT_NE(std::string::npos, r.stdout_text.find(" val = T HS size = ")) << r.stdout_text;
    }
  }
}

TEST_P(EnumModes, HardClausesAloneUnsatisfiableGiveTheEmptyMUSOnce) {
  Gcnf f = gcnfOf({{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2}}, {3, {3}}});
  for (const EnumConfig& c : splitConfigs(GetParam().guided)) {
    SCOPED_TRACE(c.name());
    EnumResult r = runEnumeration(f, c);
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(1u, r.muses.size());
    EXPECT_TRUE(r.muses[0].empty());
    EXPECT_EQ(1u, r.num_muses);
    EXPECT_TRUE(r.cses.empty());
    EXPECT_EQ("1 MUSes found", lastLine(r.stdout_text));
  }
}

TEST_P(EnumModes, SatisfiableInputsRaiseSatInstance) {
  for (const EnumFixture& fx : satFixtures()) {
    SCOPED_TRACE(fx.name);
    ASSERT_TRUE(groundTruth(fx.f).satisfiable);
    for (const EnumConfig& c : splitConfigs(GetParam().guided)) {
      SCOPED_TRACE(c.name());
      EnumResult r = runEnumeration(fx.f, c);
      EXPECT_TRUE(r.sat_instance);
      EXPECT_TRUE(r.muses.empty());
      // Unguided minimisation may report correction sets before the run
      // finds the input satisfiable; guided enumeration reports none.
      if (c.guided()) {
        EXPECT_TRUE(r.cses.empty());
      }
    }
  }
}

TEST_P(EnumModes, GeneratedFormulasMatchTheGroundTruth) {
  const Mode& mode = GetParam();
  const std::vector<EnumConfig> configs = mode.configs();
  int unsat = 0, sat = 0, many = 0, k = 0;
  for (const EnumFamily& fam : enumFamilies()) {
    Rng rng(mode.generated_seed + k);
    for (int i = 0; i < mode.per_family; i++) {
      Gcnf f = fam.make(rng);
      if (f.maxGroup > 14) continue;
      SCOPED_TRACE(std::string(fam.name) + " #" + std::to_string(i) + "\n" + toGcnf(f));
      GroundTruth t = groundTruth(f);
      EnumConfig c = configs[(size_t)k % configs.size()];
      setBackend(c, k / (int)configs.size());
      k++;
      if (t.satisfiable) {
        sat++;
        EnumResult r = runEnumeration(f, c);
        EXPECT_TRUE(r.sat_instance) << c.name();
        continue;
      }
      unsat++;
      many += t.muses.size() > 2;
      checkRun(f, t, c);
    }
  }
  // The families must produce what the check is about.
  EXPECT_GT(unsat, mode.min_unsat);
  EXPECT_GT(many, mode.min_many);
  EXPECT_GT(sat, 5);
}

TEST_P(EnumModes, InterruptedRunsReportOnlyTrueMUSes) {
  const Mode& mode = GetParam();
  Rng rng(mode.interrupt_seed);
  for (int i = 0; i < mode.interrupted; i++) {
    Gcnf f;
    GroundTruth t;
    do {
      f = asGroups(randomMixed(rng, 5, 13, 1, 3));
      t = groundTruth(f);
    } while (t.satisfiable || t.muses.size() < 4);
    for (int k : {1, 2}) {
      EnumConfig c;
      c.setGuided(mode.guided);
      setSplit(c, i % 2 == 0);
      c.backend = i % 4;
      SCOPED_TRACE(c.name() + " interrupted at MUS " + std::to_string(k) + "\n" + toGcnf(f));
      const std::string out = std::string(ZELKOR_BUILD_DIR) + "/test_" + mode.name + "_interrupt_" +
                              std::to_string(getpid()) + ".txt";
      EXPECT_EXIT(interruptedRun(f, c, k, out), ::testing::ExitedWithCode(0), "");
      InterruptedOutcome o = readInterrupted(out);
      std::remove(out.c_str());
      ASSERT_EQ(0, o.nonminimal);
      // The next step after a MUS is a solve, which sees the flag.
      EXPECT_EQ((size_t)k, o.muses.size());
      for (const auto& m : o.muses) EXPECT_TRUE(std::binary_search(t.muses.begin(), t.muses.end(), m)) << groupList(m);
      if (!mode.guided) {
        EXPECT_NE(std::string::npos, o.output.find("Interrupted after " + std::to_string(k) + " MUSes, "));
      } else if (!c.allmus_use_bt) {
        // Seed extraction returns to the hitting-set solve, which is the
        // one interrupted; the backtracking search stops in its own next
        // solve.
        EXPECT_NE(std::string::npos, o.output.find("HS interrupted\n"));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, EnumModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& p) { return std::string(p.param.name); });

}  // namespace
