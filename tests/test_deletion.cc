// Deletion-based MUS extraction and model rotation, driven in-process at
// the MUSSolver level over the minisat back end.
//
// The main check is differential: every result is handed to cadical, which
// must find the hard clauses plus the returned groups unsatisfiable and the
// set without any one group satisfiable. That runs over generated formulas
// (plain CNF, where every clause is a group, and GCNF with hard clauses,
// multi-clause and empty groups) and over every combination of the options
// that steer the extraction, since each combination takes other paths
// through correction-set guidance, refinement and the rotation variants.
// Smaller fixtures pin the behaviours a wrong result would not show: which
// group is tested first, that rotation replaces tests, that a budget or an
// interrupt gives a still unsatisfiable answer, and that a satisfiable input
// is reported as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/musengine.h"
#include "support/oracle.h"
#include "support/testutil.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using zelkor::BaseSolver;
using zelkor::MUSSolver;

struct Config : MusSettings {
  Config() {
    algorithm = zelkor::ALG_DELETE;
    mr = recursive_mr = eager_rmr = use_cs = fbeq = true;
    shuffle_conflict = false;
  }

  std::string name() const {
    std::ostringstream o;
    o << (mr ? "" : "-no") << "-mr " << (recursive_mr ? "" : "-no") << "-recursivemr " << (eager_rmr ? "" : "-no")
      << "-eagerrmr " << (use_cs ? "" : "-no") << "-cs " << (fbeq ? "" : "-no") << "-fbeq "
      << (shuffle_conflict ? "" : "-no") << "-shuffle-conflict";
    return o.str();
  }
};

std::vector<Config> allConfigs() {
  return everyCombination(Config(), {&Config::mr, &Config::recursive_mr, &Config::eager_rmr, &Config::use_cs,
                                     &Config::fbeq, &Config::shuffle_conflict});
}

// What one extraction produced, with the engine's counters.
struct Outcome : ExtractionOutcome {
  int tests = 0, rotated = 0, csadded = 0;
  size_t mr_calls = 0, iterations = 0;
  int sat_solves = 0;
  int testSolves = 0;  // solves of kind TEST_SOLVE, whatever their outcome
};

using Hook = std::function<void(MUSSolver&)>;

// How to call the extraction: findMus, or musBudget over the given
// candidate groups (all when empty) with the given budget.
struct Call {
  int64_t budget = -1;
  std::vector<int> candidates;
  Hook hook;
};

Outcome extract(const Gcnf& f, const Config& c, const Call& call = Call()) {
  Extraction x(f, zelkor::makeMinisatSolver(), c);
  Outcome o;
  // Groups outside the candidates take no part, so the model owes them nothing.
  const Gcnf judged = call.candidates.empty() ? f : onlyGroups(f, call.candidates);
  x.record(o, [&judged](const std::vector<int>& cs, const zelkor::Model& model) {
    return witnessError(judged, cs, model);
  });
  if (call.hook) call.hook(x.m);
  x.run(o, call.budget, call.candidates);
  const MUSSolver& m = x.m;
  o.tests = m.stats.test_clauses_add;
  o.rotated = m.stats.model_rotate_clauses;
  o.csadded = m.stats.csadded;
  o.mr_calls = m.stats.mr_times.size();
  o.iterations = m.stats.delete_iteration_stats.size();
  o.sat_solves = m.stats.sat_solves;
  o.testSolves = o.solves[zelkor::TEST_SOLVE];
  return o;
}

// Unsatisfiable formulas whose hard part alone is satisfiable (an input
// with unsatisfiable hard clauses has the empty MUS; fixtures cover that).
std::vector<Named> corpus() {
  std::vector<Named> out;
  auto keep = [&](const std::string& name, const Gcnf& g) {
    std::vector<Answer> a = oracle().solveAll({g.flatten(), g.subset({})});
    if (a[0] == Answer::Unsat && a[1] == Answer::Sat) out.push_back({name, g});
  };
  for (uint64_t seed = 1; seed <= 4; seed++) {
    Rng rng(seed);
    int n = 8 + 3 * (int)seed;
    keep("3sat-" + std::to_string(seed), asGroups(randomKSat(rng, n, (int)(5.5 * n), 3)));
  }
  for (uint64_t seed = 11; seed <= 13; seed++) {
    // Unit clauses: level-0 filtering, and fbeq binaries over fixed literals.
    Rng rng(seed);
    keep("mixed-" + std::to_string(seed), asGroups(randomMixed(rng, 12, 40, 1, 3)));
  }
  for (uint64_t seed = 21; seed <= 24; seed++) {
    // Hard clauses, groups of up to three clauses, empty groups.
    Rng rng(seed);
    Cnf base = randomKSat(rng, 14, 80, 3);
    keep("gcnf-" + std::to_string(seed), groupClauses(rng, base, 0.2, 3, 0.15));
  }
  keep("php3", asGroups(pigeonhole(3)));
  {
    Rng rng(31);
    keep("colour", asGroups(graphColouring(rng, 7, 0.6, 3)));
  }
  return out;
}

//------------------------------------------------------------------------------------------------
// Every option combination, every formula: a checked MUS, and counters that
// agree with it.

TEST(DeletionMatrix, EveryOptionCombinationGivesAGroupMus) {
  const std::vector<Named> fs = corpus();
  ASSERT_GE(fs.size(), 8u) << "too few generated formulas were unsatisfiable";
  MusChecker checker;
  int runs = 0;
  for (const Named& nf : fs) {
    for (const Config& c : allConfigs()) {
      SCOPED_TRACE(nf.name + " " + c.name());
      Outcome o = extract(nf.f, c);
      runs++;
      ASSERT_TRUE(o.complete);
      EXPECT_EQ("", checker.check(nf.f, nf.name, o.groups)) << "groups:" << groupList(o.groups);
      // The same group twice would be a group made critical twice.
      const std::vector<int> gs = sorted(o.groups);
      EXPECT_EQ(gs.end(), std::adjacent_find(gs.begin(), gs.end())) << "groups:" << groupList(o.groups);

      // Each group a solve proved critical was reported with its model.
      EXPECT_EQ("", o.bad_witness);
      EXPECT_GE(o.cs_reports, o.tests);
      if (!c.mr) {
        EXPECT_EQ(0u, o.mr_calls);
        EXPECT_EQ(0, o.rotated);
      } else {
        // One rotation per group that a satisfiable test proved critical.
        EXPECT_EQ((size_t)o.tests, o.mr_calls);
      }
      if (!c.use_cs) {
        EXPECT_EQ(0, o.csadded);
      }
      if (o.groups.size() >= 2) {
        // Each critical group came from a test, a rotation or a size-two
        // correction set, and was counted once.
        EXPECT_EQ((int)o.groups.size(), o.crits_size);
        EXPECT_LE(o.tests + o.rotated, o.crits_size);
        EXPECT_GE(o.tests + o.rotated + o.csadded, o.crits_size);
        // Every group ends critical or removed.
        const int soft = (int)nf.f.softGroups().size();
        EXPECT_EQ(soft, o.crits_size + o.redundant_size + o.csunsatremoved);
        EXPECT_GE(o.iterations, 1u);
        EXPECT_LE(o.iterations, (size_t)soft);
      }
      if (HasFailure()) return;
    }
  }
  std::printf("[ figures  ] %zu formulas, %d extractions, %zu distinct MUSes checked, %ld cadical runs\n",
              fs.size(), runs, checker.distinct(), oracle().runs());
}

// A candidate set short of all groups: groups never named stay out of the
// SAT engine and out of the answer, also for rotation, whose occurrence
// lists still mention them.
TEST(DeletionMatrix, CandidateSubsetGivesAMusInsideIt) {
  const std::vector<Named> fs = corpus();
  MusChecker checker;
  int checked = 0;
  for (size_t i = 0; i < fs.size(); i++) {
    const Named& nf = fs[i];
    Outcome full = extract(nf.f, Config());
    ASSERT_TRUE(full.complete);
    // The MUS found plus every third other group: unsatisfiable, and
    // usually holding further MUSes.
    std::vector<char> in((size_t)nf.f.maxGroup + 1, 0);
    for (int g : full.groups) in[(size_t)g] = 1;
    Call call;
    for (int g : nf.f.softGroups())
      if (in[(size_t)g] || (g + (int)i) % 3 == 0) call.candidates.push_back(g);
    for (const Config& c : allConfigs()) {
      if (c.shuffle_conflict || !c.fbeq) continue;
      SCOPED_TRACE(nf.name + " " + c.name());
      Outcome o = extract(nf.f, c, call);
      ASSERT_TRUE(o.complete);
      for (int g : o.groups) EXPECT_TRUE(std::binary_search(call.candidates.begin(), call.candidates.end(), g)) << g;
      EXPECT_EQ("", checker.check(nf.f, nf.name, o.groups)) << "groups:" << groupList(o.groups);
      EXPECT_EQ("", o.bad_witness);
      checked++;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(checked, 0);
}

//------------------------------------------------------------------------------------------------
// Fixtures with known answers.

// The clause of sign pattern p over variables 1..k: variable i + 1 is
// negated when bit i of p is set.
Clause pattern(int k, int p) {
  Clause c;
  for (int i = 0; i < k; i++) c.push_back((p >> i) & 1 ? -(i + 1) : i + 1);
  return c;
}

// All 2^k clauses over k variables, pattern p in group p + 1: a MUS in which
// every model violates exactly one clause, and flipping one variable moves
// the violation to a neighbouring pattern. No clause is short enough to
// become unit at level 0, so rotation can walk the whole cube.
Gcnf cube(int k) {
  Gcnf f;
  for (int p = 0; p < (1 << k); p++) f.add(p + 1, pattern(k, p));
  return f;
}

TEST(DeletionFixtures, KnownAnswers) {
  Config nocs;
  nocs.use_cs = false;
  nocs.mr = false;
  Config withcs;
  withcs.mr = false;
  struct Case {
    const char* name;
    Gcnf f;
    Config c;
    std::vector<int> mus;  // in the returned order
    int maxSatSolves;      // -1: not checked
  };
  const std::vector<Case> cases = {
      // Two disjoint MUSes; testing from the back refutes group 4 first and
      // the final conflict, {1, 2}, drops group 3; then group 2 is tested.
      {"back first", gcnfOf({{1, {1}}, {2, {-1}}, {3, {2}}, {4, {-2}}}), nocs, {2, 1}, -1},
      // Hard clauses alone unsatisfiable: the empty MUS, found by a
      // refutation (no cs) or by the correction-set solve (cs).
      {"hard unsat, no cs", gcnfOf({{0, {1}}, {0, {-1}}, {1, {2}}, {2, {-2}}}), nocs, {}, -1},
      {"hard unsat, cs", gcnfOf({{0, {1, 2}}, {0, {-1, 2}}, {0, {1, -2}}, {0, {-1, -2}}, {1, {3}}, {2, {-3}}}),
       withcs, {}, -1},
      // A group falsified by unit hard clauses is the MUS, found by level-0
      // filtering; one solve shows that the hard part needs it.
      {"falsified by hard units", gcnfOf({{0, {1}}, {0, {2}}, {1, {3}}, {2, {-1, -2}}, {3, {-3}}}), withcs,
       {2}, 1},
      // Falsified at level 0 too, but the hard part is unsatisfiable by
      // itself in a way propagation does not show: the MUS is empty.
      {"falsified, hard unsat", gcnfOf({{0, {1}}, {0, {2, 3}}, {0, {-2, 3}}, {0, {2, -3}}, {0, {-2, -3}},
                                             {1, {-1}}, {2, {4}}}),
       withcs, {}, -1},
      // One candidate: returned after the solves that confirm the hard part
      // satisfiable and the group needed (a satisfiable input would end
      // here unnoticed).
      {"single group", gcnfOf({{0, {1}}, {1, {-1}}}), withcs, {1}, 1},
      // One candidate over an unsatisfiable hard part: the empty MUS, not
      // the group.
      {"single group, hard unsat", gcnfOf({{0, {1}}, {0, {-1}}, {1, {1}}}), withcs, {}, -1},
      {"single group, hard unsat, no cs", gcnfOf({{0, {1, 2}}, {0, {-1, 2}}, {0, {1, -2}}, {0, {-1, -2}}, {1, {1}}}),
       nocs, {}, -1},
      // A group satisfied by a hard unit is dropped at level 0 and never
      // part of the answer.
      {"satisfied by hard unit", gcnfOf({{0, {5}}, {1, {5, 1}}, {2, {1}}, {3, {-1}}}), nocs, {3, 2}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Outcome o = extract(k.f, k.c);
    EXPECT_TRUE(o.complete);
    EXPECT_EQ(k.mus, o.groups);
    if (k.maxSatSolves >= 0) {
      EXPECT_LE(o.sat_solves, k.maxSatSolves);
    }
  }
}

TEST(DeletionFixtures, SingletonCorrectionSetsNeedNoTestSolve) {
  // {x}, {~x}: once one group is critical, every model switches off the
  // other one alone, which decides it without a test.
  Config c;
  c.mr = false;
  Outcome o = extract(gcnfOf({{1, {1}}, {2, {-1}}}), c);
  ASSERT_TRUE(o.complete);
  EXPECT_EQ(std::vector<int>({1, 2}), sorted(o.groups));
  EXPECT_EQ(2, o.tests);
  EXPECT_GE(o.csadded, 1);
  // Tests solved = groups not decided by a singleton set, plus the closing
  // refutation (no solve of this run was unsatisfiable).
  EXPECT_EQ(o.tests - o.csadded + 1, o.testSolves);
}

TEST(DeletionFixtures, MusIsInTheOrderGroupsBecameCritical) {
  // Without correction sets the last group is tested first and proven
  // critical first; rotation adds the others in the order it meets them.
  Config c;
  c.use_cs = false;
  Outcome o = extract(cube(3), c);
  ASSERT_TRUE(o.complete);
  ASSERT_EQ(8u, o.groups.size());
  EXPECT_EQ(8, o.groups.front());
  EXPECT_NE(sorted(o.groups), o.groups);
}

TEST(DeletionFixtures, GlobalMcsesAreRefused) {
  zelkor::Wcnf w;
  std::unique_ptr<BaseSolver> s = zelkor::makeMinisatSolver();
  MUSSolver m(w, s.get());
  m.single_mus = true;
  m.opts.algorithm = zelkor::ALG_DELETE;
  w.addClause({Minisat::mkLit(0)}, 1);
  w.addClause({~Minisat::mkLit(0)}, 2);
  w.relax();
  m.takeHardClauses();
  std::vector<zelkor::Lit> mus;
  try {
    m.findMus(mus, true);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("amc cannot find global MCSes", e.what());
  }
}

TEST(DeletionFixtures, ActivityLinesNameEveryStep) {
  // Two disjoint MUSes over a cube: a refuted test with refinement, a
  // satisfiable test, rotation, and (with cs) correction-set lines.
  Gcnf f = cube(3);
  f.add(9, {4});
  f.add(10, {-4});
  struct Case {
    bool cs;
    std::vector<std::string> wanted;
  };
  const Case cases[] = {
      {false, {"    test ncrits 0 maybe 10 redundant 0 test = x", " val = F", " val = T", "  refine ", " clauses\n",
               "      MR ", " added "}},
      {true, {"      cs ", " CS size = ", "    test ", "      MR "}},
  };
  for (const Case& k : cases) {
    Config c;
    c.use_cs = k.cs;
    Call call;
    call.hook = [](MUSSolver& m) { m.opts.print_activity_line = true; };
    testing::internal::CaptureStdout();
    Outcome o = extract(f, c, call);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(o.complete);
    for (const std::string& w : k.wanted) EXPECT_NE(std::string::npos, out.find(w)) << w << " in\n" << out;
  }
}

//------------------------------------------------------------------------------------------------
// Model rotation, without correction sets so that the tested group is known
// (always the last undecided one).

struct RotationVariant {
  bool mr, recursive, eager;
};
const RotationVariant kRotationVariants[] = {{true, true, true},   {true, true, false}, {true, false, true},
                                             {true, false, false}, {false, true, true}, {false, false, false}};

Config rotationConfig(const RotationVariant& k) {
  Config c;
  c.use_cs = false;
  c.mr = k.mr;
  c.recursive_mr = k.recursive;
  c.eager_rmr = k.eager;
  return c;
}

TEST(Rotation, RecursiveRotationWalksTheCubeFromOneTest) {
  const int k = 4, n = 1 << k;
  for (const RotationVariant& v : kRotationVariants) {
    Config c = rotationConfig(v);
    SCOPED_TRACE(c.name());
    Outcome o = extract(cube(k), c);
    ASSERT_TRUE(o.complete);
    ASSERT_EQ((size_t)n, o.groups.size());
    if (!v.mr) {
      EXPECT_EQ(n, o.tests);
      EXPECT_EQ(0, o.rotated);
      EXPECT_EQ(0u, o.mr_calls);
    } else if (v.recursive) {
      // Both variants reach every pattern, each counted once.
      EXPECT_EQ(1, o.tests);
      EXPECT_EQ(n - 1, o.rotated);
    } else {
      // One flip away only: the first rotation finds the k neighbours.
      EXPECT_GE(o.tests, 2);
      EXPECT_GE(o.rotated, k);
      EXPECT_EQ(n, o.tests + o.rotated);
    }
  }
}

// Flips rotation must refuse or count once. Each case runs on the rotation
// variants (all of them, or the recursive ones), and recursive rotation
// must find the MUS from a single test.
TEST(Rotation, FlipsAreTakenOnlyWhenTheyViolateOneGroup) {
  Gcnf redundant = cube(3);
  redundant.add(9, pattern(3, 0));
  Gcnf hard;
  hard.add(0, pattern(3, 0));
  hard.add(1, pattern(3, 0));
  for (int p = 1; p < 8; p++) hard.add(p + 1, pattern(3, p));
  Gcnf twoClauses;
  twoClauses.add(1, pattern(3, 0));
  twoClauses.add(1, pattern(3, 1));
  for (int p = 2; p < 8; p++) twoClauses.add(p, pattern(3, p));
  struct Case {
    const char* name;
    const Gcnf& f;
    bool every_variant;
    std::vector<int> mus;  // sorted
    int rotated;           // groups found by recursive rotation
  };
  const Case cases[] = {
      // Group 9 repeats pattern 0; tested first, it is redundant. Every flip
      // into pattern 0 then violates groups 1 and 9, and only group 1 counts.
      {"redundant group does not block a flip", redundant, false, {1, 2, 3, 4, 5, 6, 7, 8}, 7},
      // Pattern 0 is hard, and group 1 is a soft copy of it, so group 1 is
      // redundant. A flip into pattern 0 violates only group 1 among the
      // soft groups, but also the hard clause: taking it would make group 1
      // "critical".
      {"flip that breaks a hard clause is refused", hard, true, {2, 3, 4, 5, 6, 7, 8}, 6},
      // Patterns 0 and 1 form group 1. Every flip into either of them makes
      // a literal false that both clauses contain, so the group is listed
      // twice for it; it is still the one group violated.
      {"group met through two of its clauses is one violation", twoClauses, false, {1, 2, 3, 4, 5, 6, 7}, 6},
  };
  for (const Case& k : cases)
    for (const RotationVariant& v : kRotationVariants) {
      if (!k.every_variant && (!v.mr || !v.recursive)) continue;
      Config c = rotationConfig(v);
      SCOPED_TRACE(std::string(k.name) + " " + c.name());
      Outcome o = extract(k.f, c);
      ASSERT_TRUE(o.complete);
      EXPECT_EQ(k.mus, sorted(o.groups));
      if (v.mr && v.recursive) {
        EXPECT_EQ(1, o.tests);
        EXPECT_EQ(k.rotated, o.rotated);
      }
    }
}

TEST(Rotation, UnitGroupFixedAtLevelZero) {
  // Once {~x} is critical its literal is true at level 0. Judged by the
  // engine's level-0 values (-no-mr-fixed), rotation from it stops at once
  // and {x} needs a test of its own; judged by the clauses, the flip of x
  // breaks only {x}, which the rotation finds.
  struct Case {
    bool mr_fixed;
    int tests, rotated;
    unsigned mr_calls;
  };
  for (const Case& k : {Case{false, 2, 0, 2u}, Case{true, 1, 1, 1u}}) {
    SCOPED_TRACE(k.mr_fixed ? "mr-fixed" : "no-mr-fixed");
    Config c;
    c.use_cs = false;
    c.mr_fixed = k.mr_fixed;
    Outcome o = extract(gcnfOf({{1, {1}}, {2, {-1}}}), c);
    ASSERT_TRUE(o.complete);
    EXPECT_EQ(std::vector<int>({2, 1}), o.groups);
    EXPECT_EQ(k.tests, o.tests);
    EXPECT_EQ(k.rotated, o.rotated);
    EXPECT_EQ(k.mr_calls, o.mr_calls);
  }
}

// Long clauses (more than 16 literals, whose true literals rotation counts
// and keeps up to date under each flip) whose literals are refuted one by
// one: some by a unit, some through a fresh variable, some both ways, so
// that some refutations are redundant. The long clauses share variables.
// Rotation meets the long clauses at every depth of its recursion, as the
// group it starts from, the one it moves to and one it merely checks.
Gcnf refutedLongClauses(Rng& rng) {
  Gcnf f;
  const int pool = 40;
  int g = 0, fresh = pool;
  std::vector<int> sign(pool + 1, 0);  // the sign a variable has in the long clauses, 0 when in none
  for (int j = 0; j < 3; j++) {
    std::vector<int> vars;
    for (int v = 1; v <= pool; v++) vars.push_back(v);
    for (int i = pool - 1; i > 0; i--) std::swap(vars[i], vars[rng.below(i + 1)]);
    Clause c;
    for (int i = 0, len = rng.range(17, 24); i < len; i++) {
      const int v = vars[i];
      if (sign[v] == 0) sign[v] = rng.coin() ? 1 : -1;
      c.push_back(sign[v] * v);
    }
    f.add(++g, c);
  }
  for (int v = 1; v <= pool; v++) {
    if (sign[v] == 0) continue;
    const int l = sign[v] * v;
    const int how = (int)rng.below(3);
    if (how != 1) f.add(++g, {-l});
    if (how != 0) {
      f.add(++g, {-l, ++fresh});
      f.add(++g, {-fresh});
    }
  }
  return f;
}

// An extraction that keeps a witness for every group it makes critical, as
// a run with -print-witnesses does; what is wrong with the witnesses of the
// result ("" when nothing): each must violate its own group and satisfy
// every other group of the result. A rotation that misjudged a flip keeps a
// model that breaks a second group.
std::string extractWithWitnesses(const Gcnf& f, const Config& c, Outcome& o) {
  Extraction x(f, zelkor::makeMinisatSolver(), c);
  x.record(o);
  x.m.witnesses.reset(new zelkor::WitnessStore(x.w.first_bvar, (int)x.w.groups().size()));
  x.run(o);
  o.rotated = x.m.stats.model_rotate_clauses;
  std::vector<uint64_t> bits;
  // The witnesses assign the model's variables; the formula names the file's.
  auto truth = [&bits, &x](int lit) {
    const zelkor::Lit l = modelLit(x.w, lit);
    const int v = Minisat::var(l);
    return (bool)((bits[(size_t)v / 64] >> (v % 64)) & 1) != Minisat::sign(l);
  };
  for (int g : o.groups) {
    x.m.witnesses->assignment(g, bits);
    for (const auto& gc : f.clauses) {
      if (gc.first != g && std::find(o.groups.begin(), o.groups.end(), gc.first) == o.groups.end()) continue;
      const bool sat = std::any_of(gc.second.begin(), gc.second.end(), truth);
      if (gc.first != g && !sat) return "the witness of group " + std::to_string(g) + " violates group " +
                                         std::to_string(gc.first);
    }
    bool violated = false;
    for (const auto& gc : f.clauses)
      if (gc.first == g && !std::any_of(gc.second.begin(), gc.second.end(), truth)) violated = true;
    if (!violated) return "the witness of group " + std::to_string(g) + " satisfies it";
  }
  return "";
}

TEST(Rotation, LongClausesThroughTheRecursion) {
  MusChecker checker;
  for (uint64_t seed = 1; seed <= 4; seed++) {
    Rng rng(seed);
    const Gcnf f = refutedLongClauses(rng);
    const std::string fname = "long" + std::to_string(seed);
    int rotated = 0;
    for (const RotationVariant& v : kRotationVariants)
      for (bool fixed : {false, true})
        for (zelkor::Algorithm alg : {zelkor::ALG_DELETE, zelkor::ALG_MISHMASH}) {
          Config c = rotationConfig(v);
          c.mr_fixed = fixed;
          c.algorithm = alg;
          c.use_cs = alg == zelkor::ALG_MISHMASH;
          SCOPED_TRACE(fname + " " + c.name() + (fixed ? " -mr-fixed" : " -no-mr-fixed") +
                       (alg == zelkor::ALG_DELETE ? " delete" : " mishmash"));
          Outcome o;
          const std::string wrong = extractWithWitnesses(f, c, o);
          ASSERT_TRUE(o.complete);
          EXPECT_EQ("", wrong);
          EXPECT_EQ("", checker.check(f, fname, o.groups)) << "groups:" << groupList(o.groups);
          rotated += o.rotated;
        }
    // Or the counts were never put to work.
    EXPECT_GT(rotated, 0);
  }
}

//------------------------------------------------------------------------------------------------
// Budgets and interrupts.

TEST(DeletionIncomplete, PropagationBudgetGivesAnUnsatisfiableSuperset) {
  Rng rng(77);
  Gcnf f = asGroups(randomKSat(rng, 40, 190, 3));
  ASSERT_EQ(Answer::Unsat, oracle().solve(f.flatten()));
  MusChecker checker;
  int incomplete = 0, complete = 0;
  for (int64_t budget : {0, 50, 200, 1000, 5000, 20000, 100000, 1000000000}) {
    for (bool cs : {false, true}) {
      Config c;
      c.use_cs = cs;
      SCOPED_TRACE("budget " + std::to_string(budget) + (cs ? " cs" : " no cs"));
      Call call;
      call.budget = budget;
      Outcome o = extract(f, c, call);
      if (o.complete) {
        complete++;
        EXPECT_EQ("", checker.check(f, "budget", o.groups));
      } else {
        incomplete++;
        EXPECT_EQ(Answer::Unsat, oracle().solve(f.subset(o.groups))) << "groups:" << groupList(o.groups);
        EXPECT_FALSE(o.groups.empty());
      }
    }
  }
  // Both outcomes must have happened, or the ladder tested nothing.
  EXPECT_GT(incomplete, 0);
  EXPECT_GT(complete, 0);
}

// In a child process, since the interrupt flag is process-wide and never
// cleared: the flag is raised from the first critical-group report, so the
// run stops in the middle. The child writes what it returned and exits 0 when
// the result was flagged incomplete.
void interruptedRun(const Gcnf& f, bool cs, const std::string& out) {
  Config c;
  c.use_cs = cs;
  Call call;
  call.hook = [](MUSSolver& m) {
    m.setSearchHooks(&zelkor::getGlobalControl());
    m.registerCsCallback([](const std::vector<zelkor::Lit>&, const zelkor::Model&, bool) {
      zelkor::getGlobalControl().interrupt();
    });
  };
  Outcome o = extract(f, c, call);
  std::ofstream os(out);
  writeInts(os, o.groups);
  writeInts(os, {o.mus_reports, o.reported_minimal});
  writeInts(os, o.reported);
  os.close();
  std::exit(o.complete ? 2 : 0);
}

TEST(DeletionIncomplete, InterruptGivesAnUnsatisfiableSuperset) {
  Rng rng(5);
  Gcnf f = asGroups(randomKSat(rng, 30, 150, 3));
  ASSERT_EQ(Answer::Unsat, oracle().solve(f.flatten()));
  for (bool cs : {false, true}) {
    SCOPED_TRACE(cs ? "cs" : "no cs");
    const std::string out = oracle().directory() + "/interrupted" + (cs ? "_cs" : "") + ".txt";
    EXPECT_EXIT(interruptedRun(f, cs, out), ::testing::ExitedWithCode(0), "");
    std::ifstream in(out);
    std::vector<int> groups = readInts(in);
    std::vector<int> meta = readInts(in);
    std::vector<int> reported = readInts(in);
    ASSERT_EQ(2u, meta.size());
    EXPECT_EQ(Answer::Unsat, oracle().solve(f.subset(groups))) << "groups:" << groupList(groups);
    // The first critical group is known, the rest was undecided: a proper
    // superset of that one group, not the whole formula's MUS search undone.
    EXPECT_GE(groups.size(), 2u);
    if (cs) {
      // Stopped in the correction-set solve: the set is also reported, as
      // not minimal.
      EXPECT_EQ(1, meta[0]);
      EXPECT_EQ(0, meta[1]);
      EXPECT_EQ(groups, reported);
    } else {
      // Stopped in a test: no report.
      EXPECT_EQ(0, meta[0]);
    }
    std::remove(out.c_str());
  }
}

//------------------------------------------------------------------------------------------------
// Satisfiable inputs break the premise of the extraction; every option
// combination must say so rather than return a "MUS" or fail an assertion.

TEST(DeletionSatisfiable, EveryOptionCombinationThrowsSatInstance) {
  std::vector<Named> fs;
  fs.push_back({"two units", gcnfOf({{1, {1}}, {2, {2}}})});
  // At most one candidate left: no correction set or test would show it.
  fs.push_back({"no groups", gcnfOf({{0, {1, 2}}, {0, {-1}}})});
  fs.push_back({"one group", gcnfOf({{1, {1}}, {1, {-1, 2}}})});
  fs.push_back({"implied by hard", gcnfOf({{0, {1}}, {1, {1}}, {2, {2}}})});
  // With correction sets every model here happens to switch off exactly the
  // group tested, so only the closing refutation notices.
  fs.push_back({"unit and implication", gcnfOf({{1, {1}}, {2, {-1, 2}}})});
  fs.push_back({"hard and soft", gcnfOf({{0, {1, 2}}, {1, {-1}}, {2, {3}}, {3, {2, -3}}})});
  for (uint64_t seed = 40; fs.size() < 9; seed++) {
    Rng rng(seed);
    Gcnf g = asGroups(randomKSat(rng, 20, 60, 3));
    if (oracle().solve(g.flatten()) == Answer::Sat) fs.push_back({"3sat-" + std::to_string(seed), g});
  }
  for (const Named& nf : fs)
    for (const Config& c : allConfigs()) {
      SCOPED_TRACE(nf.name + " " + c.name());
      EXPECT_THROW(extract(nf.f, c), zelkor::SatInstance);
      if (HasFailure()) return;
    }
}

}  // namespace
