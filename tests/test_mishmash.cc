// The default single-MUS algorithm, driven in-process at the MUSSolver
// level on all four back ends.
//
// The main check is differential: every MUS an extraction returns is
// verified (unsatisfiable with the hard clauses, satisfiable without any one
// of its groups), by the tests' own DPLL procedure for small formulas and by
// cadical for larger ones, over generated formulas and over random
// combinations of the options that steer the algorithm: the heuristic that
// picks the critical group of an MCS, correction-set rotation and backbone
// literals, the model-rotation variants, criticality mining, and the three
// guards against slow progress with their thresholds set so that they fire
// all the time. Alongside: every correction set the sink receives is
// witnessed by its model, each MCS has exactly its chosen group made
// critical, and the reset counters agree with the rotation history.
//
// A stopped run is simulated by a solver that answers l_Undef from its k-th
// solve on, for every k up to the length of a run, so that the stop lands in
// every kind of solve the algorithm makes: the answer must still be
// unsatisfiable and be flagged as not minimal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/forwarding.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/oracle.h"
#include "support/testutil.h"
#include "support/witness.h"
#include "backend/backends.h"
#include "mus/mus_solver.h"

namespace {

using namespace zelkortest;
using Minisat::mkLit;
using Minisat::toInt;
using zelkor::BaseSolver;
using zelkor::lbool;
using zelkor::Lit;
using zelkor::Model;
using zelkor::MUSSolver;

// Forwards to a real solver, but from its `failFrom`-th solve on (counted
// from 1; 0: never) answers l_Undef without solving, as an interrupt or an
// exhausted budget would.
class StoppingSolver : public ForwardingSolver {
 public:
  StoppingSolver(std::unique_ptr<BaseSolver> inner, int failFrom)
      : ForwardingSolver(std::move(inner)), failFrom(failFrom) {}
  int solves = 0;

  lbool solve() override {
    solves++;
    if (stopped()) return zelkor::l_Undef;
    return in->solve();
  }
  // Stopped, the solver looks like one out of budget.
  bool withinBudget() const override { return !stopped() && in->withinBudget(); }

 private:
  bool stopped() const { return failFrom > 0 && solves >= failFrom; }
  int failFrom;
};

struct Config : MusSettings {
  int backend = 0;

  Config() {
    algorithm = zelkor::ALG_MISHMASH;
    clause_selection = (zelkor::ClauseSelection)3;
    mcs_rotate = true;
    mcs_backbone = false;
    mr = recursive_mr = eager_rmr = fbeq = true;
    force_unsat = true;
    force_unsat_timeout = 100;
    stall_reset = false;
    stall_reset_timeout = 500;
    mr_trigger_reset = true;
    mr_trigger_ratio = 0.1;
    mr_trigger_window = 100;
    first_core = true;
    crit_walk = true;
    crit_walk_flips = 5000;
    mcs_proof_refine = true;
    first_core_budget = true;
    first_core_conflicts = 0;
  }

  std::string name() const {
    std::ostringstream o;
    o << "-backend=" << kBackends[backend].name << " -cs-heuristic=" << (int)clause_selection
      << (mcs_rotate ? " -" : " -no-") << "mcs-rotate" << (mcs_backbone ? " -" : " -no-") << "mcs-backbone"
      << (mr ? " -" : " -no-") << "mr" << (recursive_mr ? " -" : " -no-") << "recursivemr"
      << (eager_rmr ? " -" : " -no-") << "eagerrmr" << (fbeq ? " -" : " -no-") << "fbeq" << (amc ? " -" : " -no-")
      << "amc" << (force_unsat ? " -" : " -no-") << "force-unsat -force-unsat-timeout=" << force_unsat_timeout
      << (stall_reset ? " -" : " -no-") << "stall-reset -stall-check-timeout=" << stall_reset_timeout
      << (mr_trigger_reset ? " -" : " -no-") << "mr-trigger-reset -mr-trigger-ratio=" << mr_trigger_ratio
      << " -mr-trigger-window=" << mr_trigger_window << (first_core ? " -" : " -no-") << "first-core"
      << (crit_walk ? " -" : " -no-") << "crit-walk -crit-walk-flips=" << crit_walk_flips
      << (mcs_proof_refine ? " -" : " -no-") << "mcs-proof-refine"
      << (first_core_budget ? " -" : " -no-") << "first-core-budget -first-core-conflicts=" << first_core_conflicts;
    return o.str();
  }
};

// A random combination; the guards get thresholds at which they act.
Config randomConfig(Rng& rng) {
  Config c;
  c.backend = (int)rng.below(4);
  c.clause_selection = (zelkor::ClauseSelection)rng.below(4);
  c.mcs_rotate = rng.coin();
  c.mcs_backbone = rng.coin();
  c.mr = !rng.chance(0.25);
  c.recursive_mr = rng.coin();
  c.eager_rmr = rng.coin();
  c.fbeq = !rng.chance(0.25);
  c.amc = rng.chance(0.3);
  c.force_unsat = rng.coin();
  const double timeouts[] = {-1, 0, 100};
  c.force_unsat_timeout = timeouts[rng.below(3)];
  c.stall_reset = rng.coin();
  c.stall_reset_timeout = timeouts[rng.below(3)] * 5;
  c.mr_trigger_reset = rng.coin();
  c.mr_trigger_ratio = rng.coin() ? 0.1 : 2.0;
  const uint32_t windows[] = {1, 2, 3, 100};
  c.mr_trigger_window = windows[rng.below(4)];
  c.first_core = rng.coin();
  c.crit_walk = rng.coin();
  c.crit_walk_flips = rng.coin() ? 1 : 5000;
  c.mcs_proof_refine = rng.coin();
  c.first_core_budget = !rng.chance(0.25);
  // Allowances so small that the turns change hands again and again.
  const uint64_t allowances[] = {0, 1, 2, 5};
  c.first_core_conflicts = allowances[rng.below(4)];
  return c;
}

// What one extraction produced. `fault` takes the judgement of the
// correction sets, bad_witness stays empty.
struct Outcome : ExtractionOutcome {
  std::string fault;  // first inconsistency seen by the sinks
  int mcsadded = 0, mcsremoved = 0, refined = 0, proofRefined = 0, walkCrits = 0;
  int softGroups = 0;  // that the formula has
  size_t iterations = 0;
  std::vector<zelkor::IterationStats> iterStats;
  std::vector<uint64_t> mr_added;
  double avg = 0, moving = 0;
  uint64_t resets = 0, blocks = 0;
  // -first-core-budget: the refutation's turns, those that ran out, the
  // search's turns that ran out.
  uint64_t turns = 0, turnsOut = 0, searchOut = 0;
  int stopperSolves = 0;  // solves the StoppingSolver was asked for
  std::string out;  // captured standard output, when asked for
};

using Hook = std::function<void(MUSSolver&)>;

struct RunPlan {
  int failFrom = 0;         // StoppingSolver; 0: never stops
  int64_t budget = -1;      // propagation budget of musBudget; -1: findMus
  bool captureOut = false;
  Hook hook;
};

// Which group of an MCS the heuristic must pick: its position in cs.
struct McsSeen {
  std::vector<Lit> members;  // undecided members at report time, in order
  std::vector<double> activity;
};

Outcome extract(const Gcnf& f, const Config& c, const RunPlan& run = RunPlan()) {
  std::unique_ptr<BaseSolver> s = makeBackend(c.backend);
  StoppingSolver* stopper = nullptr;
  if (run.failFrom > 0) {
    auto st = std::make_unique<StoppingSolver>(std::move(s), run.failFrom);
    stopper = st.get();
    s = std::move(st);
  }
  Extraction x(f, std::move(s), c);
  MUSSolver& m = x.m;
  const zelkor::Wcnf& w = x.w;

  Outcome o;
  o.softGroups = (int)f.softGroups().size();
  std::vector<McsSeen> mcses;
  std::string lastMemberFault;
  auto checkChoice = [&](const McsSeen& k) {
    // Exactly one member critical, the others removed; which one is the
    // heuristic's to say.
    if (!o.fault.empty() || k.members.size() < 2 || c.amc) return;
    int crit = -1;
    for (size_t i = 0; i < k.members.size(); i++) {
      const Lit b = k.members[i];
      if (m.isCrit(~b)) {
        if (crit >= 0) o.fault = "two critical groups from one MCS";
        crit = (int)i;
      } else if (!m.isRedundant(b)) {
        o.fault = "an MCS member left undecided";
      }
    }
    if (crit < 0) {
      o.fault = "no critical group from an MCS";
      return;
    }
    const Lit chosen = k.members[(size_t)crit];
    switch ((int)c.clause_selection) {
      case 0:
        if (crit != 0) o.fault = "cs-heuristic 0 did not pick the first member";
        break;
      case 1:
        if (crit != (int)k.members.size() - 1) o.fault = "cs-heuristic 1 did not pick the last member";
        break;
      case 2:
        for (Lit b : k.members) {
          const auto& cb = w.getGroupClauses(m.in2ex(b));
          const auto& cc = w.getGroupClauses(m.in2ex(chosen));
          const bool smaller = cb.size() == 1 && cc.size() == 1
                                   ? w.getClause(cb[0]).size() < w.getClause(cc[0]).size()
                                   : cb.size() < cc.size();
          if (smaller) o.fault = "cs-heuristic 2 did not pick a smallest member";
        }
        break;
      case 3:
        for (double a : k.activity)
          if (a > k.activity[(size_t)crit]) o.fault = "cs-heuristic 3 did not pick a most active member";
        break;
    }
  };
  x.record(o, [&](const std::vector<int>& cs, const Model& model) {
    const std::string e = witnessErrorCutShort(f, cs, model);
    if (o.fault.empty() && !e.empty()) o.fault = "correction set report: " + e;
    // Only the last report of a stopped run may be cut short.
    if (o.fault.empty() && !lastMemberFault.empty()) o.fault = lastMemberFault;
    lastMemberFault = witnessError(f, cs, model);
    if (!lastMemberFault.empty()) lastMemberFault = "correction set report: " + lastMemberFault;
    if (!mcses.empty()) checkChoice(mcses.back());
    McsSeen k;
    for (int g : cs) {
      const Lit b = m.ex2in(selectorOf(w, g));
      if (m.isUndecided(b)) {
        k.members.push_back(b);
        k.activity.push_back(m.solver->varActivity(Minisat::var(b)));
      }
    }
    mcses.push_back(k);
    return std::string();
  });
  if (run.hook) run.hook(m);

  if (run.captureOut) testing::internal::CaptureStdout();
  try {
    x.run(o, run.budget);
  } catch (...) {
    if (run.captureOut) testing::internal::GetCapturedStdout();
    throw;
  }
  if (run.captureOut) o.out = testing::internal::GetCapturedStdout();
  if (!mcses.empty() && o.complete) checkChoice(mcses.back());
  if (o.complete && o.fault.empty()) o.fault = lastMemberFault;

  o.mcsadded = m.stats.mcsadded;
  o.mcsremoved = m.stats.mcsremoved;
  o.refined = m.stats.refine_clauses;
  o.proofRefined = m.stats.mcs_refine_removed;
  o.walkCrits = m.stats.walk_crits;
  o.iterations = m.stats.mishmash_iteration_stats.size();
  o.iterStats = m.stats.mishmash_iteration_stats;
  o.mr_added = m.mr_trigger.mr_added;
  o.avg = m.mr_trigger.mr_added_average;
  o.moving = m.mr_trigger.mr_added_moving_average;
  o.resets = m.stats.mr_trigger_resets;
  o.blocks = m.stats.mr_trigger_blocks;
  o.turns = m.stats.first_core_turns;
  o.turnsOut = m.stats.first_core_outs;
  o.searchOut = m.stats.first_core_search_outs;
  if (stopper != nullptr) o.stopperSolves = stopper->solves;
  return o;
}

// Small unsatisfiable formulas (DPLL decides them) with a satisfiable hard
// part: plain CNF, GCNF with hard clauses, multi-clause and empty groups,
// unit clauses and the occasional tautology or repeated literal.
std::vector<Named> smallCorpus(int count) {
  std::vector<Named> out;
  for (uint64_t seed = 1; (int)out.size() < count && seed < 100000; seed++) {
    Rng rng(seed);
    const int n = rng.range(4, 12);
    Cnf base;
    switch (seed % 3) {
      case 0:
        base = randomKSat(rng, n, n * rng.range(4, 7), 3);
        break;
      case 1:
        base = randomMixed(rng, n, n * rng.range(3, 6), 1, 4);
        break;
      default:
        base = randomKSat(rng, n, n * rng.range(5, 8), rng.range(2, 3));
        if (rng.chance(0.3)) addNoise(rng, base, 0.2, 0.1);
        break;
    }
    if (base.clauses.size() > 80) continue;
    Gcnf g = seed % 4 == 0 ? asGroups(base) : groupClauses(rng, base, rng.chance(0.5) ? 0.0 : 0.2, rng.range(1, 3), 0.1);
    if (dpllSatisfiable(g.flatten()) || !dpllSatisfiable(g.subset({}))) continue;
    out.push_back({"small-" + std::to_string(seed), g});
  }
  return out;
}

// Larger ones, checked by cadical.
std::vector<Named> largerCorpus() {
  std::vector<Named> cands;
  for (uint64_t seed = 1; seed <= 6; seed++) {
    Rng rng(seed + 500);
    const int n = 20 + 5 * (int)seed;
    cands.push_back({"3sat-" + std::to_string(seed), asGroups(randomKSat(rng, n, (int)(5.0 * n), 3))});
    cands.push_back({"gcnf-" + std::to_string(seed), groupClauses(rng, randomKSat(rng, n, 6 * n, 3), 0.2, 3, 0.1)});
  }
  cands.push_back({"php4", asGroups(pigeonhole(4))});
  {
    Rng rng(31);
    cands.push_back({"colour", asGroups(graphColouring(rng, 9, 0.6, 3))});
    cands.push_back({"xor", asGroups(randomXor(rng, 9, 12))});
    cands.push_back({"parity", asGroups(parityChains(rng, 6, false))});
  }
  std::vector<Named> out;
  for (const Named& c : cands) {
    std::vector<Answer> a = oracle().solveAll({c.f.flatten(), c.f.subset({})});
    if (a[0] == Answer::Unsat && a[1] == Answer::Sat) out.push_back(c);
  }
  return out;
}

// The bookkeeping of a complete extraction; "" when consistent.
std::string bookkeepingFault(const Outcome& o) {
  if (!o.fault.empty()) return o.fault;
  if (o.mus_reports != 1 && o.groups.size() >= 2) return "MUS reported " + std::to_string(o.mus_reports) + " times";
  if (o.groups.size() >= 2) {
    if (sorted(o.reported) != sorted(o.groups)) return "the reported MUS differs from the returned one";
    if (!o.reported_minimal) return "the MUS was reported as not minimal";
    if (o.crits_size != (int)o.groups.size()) return "crits_size differs from the MUS size";
    if (o.crits_size + o.redundant_size + o.csunsatremoved != o.softGroups)
      return "groups neither critical nor removed";
    if (o.iterations < 1 || o.iterations > (size_t)o.softGroups) return "iteration count out of range";
    if (o.mcsadded < 1) return "no group was made critical by an MCS";
  }
  const std::vector<int> gs = sorted(o.groups);
  if (std::adjacent_find(gs.begin(), gs.end()) != gs.end()) return "a group twice in the MUS";
  return "";
}

//------------------------------------------------------------------------------------------------

TEST(MishmashMatrix, DefaultOptionsOnEveryBackend) {
  const std::vector<Named> fs = smallCorpus(150);
  ASSERT_GE(fs.size(), 150u);
  MusChecker checker(true);
  int runs = 0;
  for (const Named& nf : fs)
    for (int b = 0; b < 4; b++) {
      Config c;
      c.backend = b;
      SCOPED_TRACE(nf.name + " " + c.name() + "\n" + toGcnf(nf.f));
      Outcome o = extract(nf.f, c);
      runs++;
      ASSERT_TRUE(o.complete);
      EXPECT_EQ("", checker.check(nf.f, nf.name, o.groups));
      EXPECT_EQ("", bookkeepingFault(o));
      // Fewer than 101 rotations: the window average is the average, and
      // no reset has happened.
      EXPECT_EQ(0u, o.resets);
      if (o.mr_added.size() < 101) {
        EXPECT_EQ(o.avg, o.moving);
      }
      if (HasFailure()) return;
    }
  std::printf("[ figures  ] %zu formulas, %d extractions, %ld MUSes verified\n", fs.size(), runs, checker.checks);
}

TEST(MishmashMatrix, RandomOptionCombinations) {
  const std::vector<Named> fs = smallCorpus(300);
  MusChecker checker(true);
  int runs = 0, stallLines = 0, resets = 0, amcRuns = 0, turnsOut = 0, searchOut = 0;
  Rng rng(2024);
  for (const Named& nf : fs)
    for (int k = 0; k < 4; k++) {
      const Config c = randomConfig(rng);
      SCOPED_TRACE(nf.name + " " + c.name() + "\n" + toGcnf(nf.f));
      RunPlan run;
      run.captureOut = true;
      Outcome o = extract(nf.f, c, run);
      runs++;
      ASSERT_TRUE(o.complete);
      EXPECT_EQ("", checker.check(nf.f, nf.name, o.groups));
      EXPECT_EQ("", bookkeepingFault(o));
      size_t pos = 0;
      while ((pos = o.out.find("Stalled, resetting learnts and activities\n", pos)) != std::string::npos) {
        stallLines++;
        pos++;
      }
      if (!c.stall_reset || !c.force_unsat) {
        EXPECT_EQ(std::string::npos, o.out.find("Stalled"));
      }
      if (!c.mr) {
        EXPECT_TRUE(o.mr_added.empty());
      }
      if (!c.mr_trigger_reset) {
        EXPECT_EQ(0u, o.resets);
      }
      if (!c.first_core || !c.first_core_budget) {
        EXPECT_EQ(0u, o.turns);
      }
      resets += (int)o.resets;
      amcRuns += c.amc;
      turnsOut += o.turnsOut > 0;
      searchOut += o.searchOut > 0;
      if (HasFailure()) return;
    }
  std::printf("[ figures  ] %zu formulas, %d extractions (%d with amc), %ld MUSes verified, %d stall resets, %d "
              "rotation-triggered resets, %d runs with a refutation's turn and %d with a search's turn out of "
              "budget\n",
              fs.size(), runs, amcRuns, checker.checks, stallLines, resets, turnsOut, searchOut);
  // The guards did act, or their combinations tested nothing.
  EXPECT_GT(stallLines, 0);
  EXPECT_GT(resets, 0);
  EXPECT_GT(turnsOut, 0);
  EXPECT_GT(searchOut, 0);
}

TEST(MishmashMatrix, LargerFormulasCheckedByCadical) {
  const std::vector<Named> fs = largerCorpus();
  ASSERT_GE(fs.size(), 8u);
  MusChecker checker(true);
  Rng rng(77);
  int runs = 0;
  for (const Named& nf : fs) {
    std::vector<Config> cs;
    for (int b = 0; b < 4; b++) {
      Config d;
      d.backend = b;
      cs.push_back(d);
    }
    for (int k = 0; k < 4; k++) cs.push_back(randomConfig(rng));
    for (const Config& c : cs) {
      SCOPED_TRACE(nf.name + " " + c.name());
      RunPlan run;
      run.captureOut = true;  // the stall resets speak
      Outcome o = extract(nf.f, c, run);
      runs++;
      ASSERT_TRUE(o.complete);
      EXPECT_EQ("", checker.check(nf.f, nf.name, o.groups)) << "groups:" << groupList(o.groups);
      EXPECT_EQ("", bookkeepingFault(o));
      if (HasFailure()) return;
    }
  }
  std::printf("[ figures  ] %zu formulas, %d extractions, %ld MUSes verified by cadical (%ld runs)\n", fs.size(),
              runs, checker.checks, oracle().runs());
}

// The reset counters follow from the rotation history: before each
// iteration the condition compares the averages of the entries so far.
TEST(MishmashMatrix, ResetCountersFollowTheRotationHistory) {
  const std::vector<Named> fs = smallCorpus(120);
  int triggered = 0;
  for (size_t i = 0; i < fs.size(); i++) {
    Config c;
    c.backend = (int)(i % 4);
    c.mr_trigger_ratio = i % 2 ? 2.0 : 0.9;
    const uint32_t windows[] = {0, 1, 2, 3};
    c.mr_trigger_window = windows[i % 4];
    c.amc = false;
    SCOPED_TRACE(fs[i].name + " " + c.name());
    Outcome o = extract(fs[i].f, c);
    ASSERT_TRUE(o.complete);
    // One entry per iteration, but for a last one that found the critical
    // groups alone unsatisfiable.
    ASSERT_LE(o.mr_added.size(), o.iterations);
    ASSERT_GE(o.mr_added.size() + 1, o.iterations);
    double avg = 0, mov = 0;
    uint64_t resets = 0, blocks = 0;
    int block = 0;
    for (size_t n = 0; n < o.iterations; n++) {
      if (avg * c.mr_trigger_ratio > mov) {
        if (block == 0) {
          resets++;
          block = (int)c.mr_trigger_window;
        }
        if (block > 0) {
          blocks++;
          block--;
        }
      } else if (block > 0) {
        block--;
      }
      if (n == o.mr_added.size()) break;
      const double N = (double)(n + 1), x = (double)o.mr_added[n];
      avg = ((N - 1) * avg + x) / N;
      if ((size_t)c.mr_trigger_window < n + 1)
        mov = (mov * c.mr_trigger_window - (double)o.mr_added[n - c.mr_trigger_window] + x) / c.mr_trigger_window;
      else
        mov = avg;
    }
    EXPECT_EQ(resets, o.resets);
    EXPECT_EQ(blocks, o.blocks);
    if (c.mr_trigger_window == 0 && !o.mr_added.empty()) {
      // The window average is undefined and never triggers.
      EXPECT_TRUE(std::isnan(o.moving));
      EXPECT_EQ(0u, o.resets);
    }
    triggered += o.resets > 0;
    if (HasFailure()) return;
  }
  EXPECT_GT(triggered, 0);
}

//------------------------------------------------------------------------------------------------
// Stopped runs.

// Every k from 1 to the number of solves of a complete run: the stop lands
// in each kind of solve the run makes.
TEST(MishmashIncomplete, StopInEverySolveGivesAnUnsatisfiableSuperset) {
  const std::vector<Named> small = smallCorpus(60);
  std::vector<Named> fs(small.begin(), small.begin() + 40);
  MusChecker checker(true);
  std::map<zelkor::SolveType, int> stoppedIn;
  int runs = 0;
  Rng rng(99);
  for (size_t i = 0; i < fs.size(); i++) {
    Config c = i % 2 ? randomConfig(rng) : Config();
    if (i % 4 == 1) c.amc = true;
    c.backend = (int)(i % 4);
    Outcome full = extract(fs[i].f, c);
    ASSERT_TRUE(full.complete);
    int total = 0;
    for (const auto& [t, n] : full.solves) total += n;
    for (int k = 1; k <= total; k++) {
      SCOPED_TRACE(fs[i].name + " " + c.name() + " stopped from solve " + std::to_string(k));
      RunPlan run;
      run.failFrom = k;
      Outcome o = extract(fs[i].f, c, run);
      runs++;
      int undef = 0;
      for (const auto& [t, n] : o.undefs)
        if (n > 0) {
          stoppedIn[t]++;
          undef += n;
        }
      // Turns of the first refutation and its search that ran out of their
      // own allowance answer l_Undef too, without stopping anything.
      if (o.stopperSolves < k) {
        // The run took another road and ended before solve k.
        EXPECT_TRUE(o.complete);
        EXPECT_EQ("", checker.check(fs[i].f, fs[i].name, o.groups));
        continue;
      }
      // The stop ends the extraction: no solve after it. Before it, turns of
      // the first refutation and its search may have run out of their own
      // allowance, each in one solve.
      if (o.turns == 0) {
        EXPECT_EQ(1, undef);
      } else {
        EXPECT_GE(undef, 1);
        EXPECT_LE(undef, 1 + (int)(o.turnsOut + o.searchOut));
      }
      EXPECT_FALSE(o.complete);
      EXPECT_FALSE(dpllSatisfiable(fs[i].f.subset(o.groups))) << "groups:" << groupList(o.groups);
      // A candidate set of at most one group is settled before the
      // algorithm starts, and reported by no one.
      if (o.iterations == 0) continue;
      ASSERT_GE(o.mus_reports, 1);
      EXPECT_FALSE(o.reported_minimal);
      EXPECT_EQ(sorted(o.groups), sorted(o.reported));
      EXPECT_EQ("", o.fault);
      if (HasFailure()) return;
    }
  }
  std::printf("[ figures  ] %d stopped runs: stopped in cs %d, mcs %d, test %d, amc %d\n", runs,
              stoppedIn[zelkor::CS_SOLVE], stoppedIn[zelkor::MCS_SOLVE], stoppedIn[zelkor::TEST_SOLVE],
              stoppedIn[zelkor::AMC_SOLVE]);
  for (zelkor::SolveType t : {zelkor::CS_SOLVE, zelkor::MCS_SOLVE, zelkor::TEST_SOLVE, zelkor::AMC_SOLVE})
    EXPECT_GT(stoppedIn[t], 0) << "no run stopped in a solve of kind " << t;
}

TEST(MishmashIncomplete, StopInTheFirstSolveReportsTwice) {
  // Two disjoint MUSes. The first solve is the correction-set search, or
  // with the first core the refutation of all candidates; stopped there,
  // the answer is every group.
  const Gcnf f = [] {
    Gcnf g;
    g.add(1, {1});
    g.add(2, {-1});
    g.add(3, {2});
    g.add(4, {-2});
    return g;
  }();
  for (bool firstCore : {false, true})
    for (int b = 0; b < 4; b++) {
      Config c;
      c.backend = b;
      c.first_core = firstCore;
      SCOPED_TRACE(c.name());
      RunPlan run;
      run.failFrom = 1;
      Outcome o = extract(f, c, run);
      EXPECT_FALSE(o.complete);
      EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), sorted(o.groups));
      EXPECT_EQ(1, o.undefs[firstCore ? zelkor::TEST_SOLVE : zelkor::CS_SOLVE]);
      EXPECT_EQ(1, o.solves[firstCore ? zelkor::TEST_SOLVE : zelkor::CS_SOLVE]);
      EXPECT_EQ(firstCore ? 0u : 1u, o.iterations);
      // Once where it stopped, once at the end of the loop, both not minimal.
      EXPECT_EQ(2, o.mus_reports);
      EXPECT_FALSE(o.reported_minimal);
      EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), sorted(o.reported));
    }
}

TEST(MishmashIncomplete, PropagationBudgetGivesAnUnsatisfiableSuperset) {
  Rng rng(77);
  Gcnf f = asGroups(randomKSat(rng, 40, 190, 3));
  ASSERT_EQ(Answer::Unsat, oracle().solve(f.flatten()));
  MusChecker checker(true);
  int incomplete = 0, complete = 0;
  for (int64_t budget : {0, 50, 200, 1000, 5000, 20000, 100000, 1000000000}) {
    for (int b = 0; b < 4; b++) {
      Config c;
      c.backend = b;
      SCOPED_TRACE("budget " + std::to_string(budget) + " " + c.name());
      RunPlan run;
      run.budget = budget;
      Outcome o = extract(f, c, run);
      if (o.complete) {
        complete++;
        EXPECT_EQ("", checker.check(f, "budget", o.groups));
      } else {
        incomplete++;
        EXPECT_FALSE(o.reported_minimal);
        EXPECT_EQ(sorted(o.groups), sorted(o.reported));
        EXPECT_EQ(Answer::Unsat, oracle().solve(f.subset(o.groups))) << "groups:" << groupList(o.groups);
      }
    }
  }
  EXPECT_GT(incomplete, 0);
  EXPECT_GT(complete, 0);
}

//------------------------------------------------------------------------------------------------
// Fixtures.

TEST(MishmashFixtures, McsOfOneGroupNeedsNoRefutation) {
  // {x}, {~x}: each iteration's MCS is one group, decided by its
  // correction-set solve alone (rotation and the walk off, which would find
  // the second group from the first). Only the closing check refutes.
  Gcnf f;
  f.add(1, {1});
  f.add(2, {-1});
  for (int b = 0; b < 4; b++) {
    Config c;
    c.backend = b;
    c.mr = false;
    c.crit_walk = false;
    c.first_core = false;
    SCOPED_TRACE(c.name());
    Outcome o = extract(f, c);
    ASSERT_TRUE(o.complete);
    EXPECT_EQ(std::vector<int>({1, 2}), sorted(o.groups));
    ASSERT_EQ(2u, o.iterations);
    for (const zelkor::IterationStats& is : o.iterStats) EXPECT_EQ(1, is.satsolves);
    EXPECT_EQ(0, o.solves[zelkor::MCS_SOLVE]);
    EXPECT_EQ(1, o.solves[zelkor::TEST_SOLVE]);
    EXPECT_EQ(2, o.mcsadded);
    EXPECT_EQ(0, o.mcsremoved);
  }
}

TEST(MishmashFixtures, ForcedRefutationAfterEveryFruitlessIteration) {
  // Same formula: neither iteration removes a group. With a timeout that
  // has already passed (0 may not have, within the clock's resolution) the
  // first is followed by a refutation; the second empties the conflict,
  // which leaves nothing to refute.
  Gcnf f;
  f.add(1, {1});
  f.add(2, {-1});
  for (bool force : {false, true}) {
    Config c;
    c.mr = false;
    c.crit_walk = false;
    c.force_unsat_timeout = -1;
    c.force_unsat = force;
    c.first_core = false;
    SCOPED_TRACE(c.name());
    Outcome o = extract(f, c);
    ASSERT_TRUE(o.complete);
    ASSERT_EQ(2u, o.iterations);
    EXPECT_EQ(force ? 2 : 1, o.iterStats[0].satsolves);
    EXPECT_EQ(1, o.iterStats[1].satsolves);
    // With the refutation done, no closing check is needed.
    EXPECT_EQ(1, o.solves[zelkor::TEST_SOLVE]);
  }
}

TEST(MishmashFixtures, HardClausesAloneUnsatisfiable) {
  Gcnf f;
  f.add(0, {1, 2});
  f.add(0, {-1, 2});
  f.add(0, {1, -2});
  f.add(0, {-1, -2});
  f.add(1, {3});
  f.add(2, {-3});
  f.add(3, {3, 4});
  for (int b = 0; b < 4; b++) {
    Config c;
    c.backend = b;
    SCOPED_TRACE(c.name());
    Outcome o = extract(f, c);
    EXPECT_TRUE(o.complete);
    EXPECT_TRUE(o.groups.empty());
  }
}

TEST(MishmashFixtures, FirstCoreCutsTheCandidatesToOneRefutation) {
  // A two-clause core behind a pigeonhole formula that is unsatisfiable too
  // but far harder to refute. The first refutation meets the core at once
  // and leaves only its two groups undecided; they need no further
  // refutation, and the first one stands in for the closing check.
  Gcnf f = asGroups(pigeonhole(5));
  const int n = f.maxGroup;
  const int x = f.nvars + 1;
  f.add(n + 1, {x});
  f.add(n + 2, {-x});
  for (int b = 0; b < 4; b++) {
    Config c;
    c.backend = b;
    SCOPED_TRACE(c.name());
    Outcome o = extract(f, c);
    ASSERT_TRUE(o.complete);
    EXPECT_EQ(std::vector<int>({n + 1, n + 2}), sorted(o.groups));
    EXPECT_EQ(n, o.refined);
    EXPECT_EQ(n, o.redundant_size);
    int decided = 0;
    for (const zelkor::IterationStats& is : o.iterStats) decided += is.clauses_determined;
    EXPECT_EQ(2, decided);
    EXPECT_EQ(1, o.solves[zelkor::TEST_SOLVE]);
    EXPECT_EQ(0, o.solves[zelkor::MCS_SOLVE]);
    EXPECT_EQ("", o.fault);

    // Without it the first correction sets come from the pigeonhole part,
    // whose groups the run must decide one MCS at a time.
    c.first_core = false;
    Outcome plain = extract(f, c);
    ASSERT_TRUE(plain.complete);
    EXPECT_TRUE(isMUS(f, plain.groups));
    EXPECT_EQ("", plain.fault);
    int plainSolves = 0, solves = 0;
    for (const auto& [t, k] : plain.solves) plainSolves += k;
    for (const auto& [t, k] : o.solves) solves += k;
    EXPECT_GT(plain.iterations, o.iterations);
    EXPECT_GT(plainSolves, solves);
  }
}

// Random 3-SAT above the threshold: MCSes of several groups, and final
// conflicts of their proofs that leave groups out.
std::vector<Named> proofCorpus() {
  std::vector<Named> out;
  for (uint64_t seed = 1; out.size() < 6; seed++) {
    Rng rng(seed + 900);
    Gcnf g = asGroups(randomKSat(rng, 30, 150, 3));
    if (oracle().solve(g.flatten()) == Answer::Unsat) out.push_back({"3sat-" + std::to_string(seed), g});
  }
  return out;
}

TEST(MishmashFixtures, McsProofRefinesInPlaceOfTheRefutation) {
  // The solve that proves an MCS of two or more groups minimal is
  // unsatisfiable; refining by its final conflict leaves the refutation
  // after the MCS nothing to do, so with the option no refutation is made
  // at all (no first core, no forced refutation, and no closing check,
  // since the proofs have refuted the working formula). Without it there is
  // one per such MCS.
  int refinedSomewhere = 0;
  for (const Named& n : proofCorpus())
    for (int b = 0; b < 4; b++) {
      Config c;
      c.backend = b;
      c.first_core = false;
      c.force_unsat = false;
      c.crit_walk = false;
      for (bool refine : {true, false}) {
        c.mcs_proof_refine = refine;
        SCOPED_TRACE(n.name + " " + c.name());
        Outcome o = extract(n.f, c);
        ASSERT_TRUE(o.complete);
        EXPECT_TRUE(isMUS(n.f, o.groups));
        EXPECT_EQ("", bookkeepingFault(o));
        ASSERT_GT(o.mcsremoved, 0) << "no MCS of two groups";
        if (refine) {
          EXPECT_EQ(0, o.solves[zelkor::TEST_SOLVE]);
          EXPECT_EQ(o.proofRefined + o.mcsremoved, o.redundant_size);
          refinedSomewhere += o.proofRefined > 0;
        } else {
          EXPECT_GE(o.solves[zelkor::TEST_SOLVE], 1);
          EXPECT_EQ(0, o.proofRefined);
        }
      }
    }
  EXPECT_GT(refinedSomewhere, 0) << "no proof left a group out";
}

// What is wrong with the witnesses of an extraction's result ("" when
// nothing): each must violate its own group and satisfy every other group
// of the result.
std::string witnessFault(const Gcnf& f, const zelkor::Wcnf& w, const zelkor::WitnessStore& store,
                         const std::vector<int>& groups) {
  std::vector<uint64_t> bits;
  auto truth = [&bits, &w](int lit) {
    const zelkor::Lit l = modelLit(w, lit);
    const int v = Minisat::var(l);
    return (bool)((bits[(size_t)v / 64] >> (v % 64)) & 1) != Minisat::sign(l);
  };
  for (int g : groups) {
    store.assignment(g, bits);
    bool violated = false;
    for (const auto& gc : f.clauses) {
      const bool sat = std::any_of(gc.second.begin(), gc.second.end(), truth);
      if (gc.first == g) {
        violated = violated || !sat;
      } else if (!sat && (gc.first == 0 || std::find(groups.begin(), groups.end(), gc.first) != groups.end())) {
        return "the witness of group " + std::to_string(g) + " violates group " + std::to_string(gc.first);
      }
    }
    if (!violated) return "the witness of group " + std::to_string(g) + " satisfies it";
  }
  return "";
}

TEST(MishmashFixtures, WalkFindsCriticalGroupsWithTheirWitnesses) {
  // Rotation off: the groups made critical without an MCS of their own are
  // the walk's, and each needs an assignment that falsifies it alone.
  int found = 0;
  std::vector<Named> fs = proofCorpus();
  {
    // Hard clauses and groups of two clauses, which the walk must keep
    // apart from the single clauses.
    Rng rng(4242);
    for (uint64_t seed = 1; fs.size() < 9; seed++) {
      Gcnf g = groupClauses(rng, randomKSat(rng, 24, 130, 3), 0.15, 2, 0.0);
      if (oracle().solveAll({g.flatten(), g.subset({})}) == std::vector<Answer>{Answer::Unsat, Answer::Sat})
        fs.push_back({"gcnf-" + std::to_string(seed), g});
    }
  }
  for (const Named& n : fs)
    for (int b = 0; b < 4; b++)
      for (bool walk : {true, false}) {
        Config c;
        c.backend = b;
        c.mr = false;
        c.crit_walk = walk;
        SCOPED_TRACE(n.name + " " + c.name());
        Extraction x(n.f, makeBackend(b), c);
        x.m.witnesses.reset(new zelkor::WitnessStore(x.w.first_bvar, (int)x.w.groups().size()));
        ExtractionOutcome o;
        x.record(o);
        x.run(o);
        ASSERT_TRUE(o.complete);
        EXPECT_TRUE(isMUS(n.f, o.groups));
        EXPECT_EQ("", witnessFault(n.f, x.w, *x.m.witnesses, o.groups));
        const int walked = x.m.stats.walk_crits, fromMcs = x.m.stats.mcsadded;
        EXPECT_EQ((int)o.groups.size(), fromMcs + walked);
        if (walk) found += walked;
        else EXPECT_EQ(0, walked);
      }
  EXPECT_GT(found, 0) << "the walk found nothing";
}

// A pigeonhole formula is minimally unsatisfiable and hard to refute, while
// each of its correction sets (one clause) is easy to find: with a one-conflict
// allowance every refutation's turn runs out, the search decides every
// group, and the closing solve is the only proof. The same formula with the
// allowance for its size, and without the turns.
TEST(MishmashFixtures, FirstRefutationOutOfBudgetLeavesTheProofToTheClosingSolve) {
  const Gcnf f = asGroups(pigeonhole(6));
  const int n = f.maxGroup;
  for (int b = 0; b < 4; b++) {
    Config c;
    c.backend = b;
    c.first_core_conflicts = 1;
    // The local search would decide every group in the search's first turn.
    c.crit_walk = false;
    SCOPED_TRACE(c.name());
    RunPlan run;
    run.captureOut = true;
    run.hook = [](MUSSolver& m) { m.opts.print_activity_line = true; };
    Outcome o = extract(f, c, run);
    ASSERT_TRUE(o.complete);
    EXPECT_EQ(n, (int)o.groups.size());
    EXPECT_TRUE(isMUS(f, o.groups));
    EXPECT_EQ("", bookkeepingFault(o));
    ASSERT_GE(o.turns, 2u);
    EXPECT_EQ(o.turns, o.turnsOut);
    EXPECT_GE(o.searchOut + 1, o.turns);
    // Each turn's refutation gave up; one more solve of the kind closed.
    EXPECT_EQ((int)o.turns, o.undefs[zelkor::TEST_SOLVE]);
    EXPECT_EQ((int)o.turns + 1, o.solves[zelkor::TEST_SOLVE]);
    EXPECT_EQ(0, o.refined);
    EXPECT_NE(std::string::npos, o.out.find("first core ncrits 0 maybe " + std::to_string(n) +
                                            " redundant 0 budget of 1 conflicts ran out"))
        << o.out.substr(0, 2000);
    EXPECT_NE(std::string::npos, o.out.find("budget of 2 conflicts ran out")) << o.out.substr(0, 2000);

    // Unbudgeted, the one refutation is the proof.
    c.first_core_budget = false;
    Outcome plain = extract(f, c);
    ASSERT_TRUE(plain.complete);
    EXPECT_EQ(n, (int)plain.groups.size());
    EXPECT_EQ(0u, plain.turns);
    EXPECT_EQ(1, plain.solves[zelkor::TEST_SOLVE]);
    EXPECT_EQ(0, plain.undefs[zelkor::TEST_SOLVE]);
  }
}

// A two-clause core in a formula that is otherwise satisfiable with room to
// spare: the first turn refutes it well within its allowance, and the run
// goes on as without the turns.
TEST(MishmashFixtures, FirstRefutationWithinBudgetEndsTheTurns) {
  Rng rng(12);
  Gcnf f = asGroups(randomKSat(rng, 60, 150, 3));
  ASSERT_EQ(Answer::Sat, oracle().solve(f.flatten()));
  const int n = f.maxGroup;
  const int x = f.nvars + 1;
  f.add(n + 1, {x, x + 1});
  f.add(n + 2, {-x});
  f.add(n + 3, {-x - 1});
  for (int b = 0; b < 4; b++)
    for (bool budget : {true, false}) {
      Config c;
      c.backend = b;
      c.first_core_budget = budget;
      SCOPED_TRACE(c.name());
      Outcome o = extract(f, c);
      ASSERT_TRUE(o.complete);
      EXPECT_EQ(std::vector<int>({n + 1, n + 2, n + 3}), sorted(o.groups));
      EXPECT_EQ(budget ? 1u : 0u, o.turns);
      EXPECT_EQ(0u, o.turnsOut);
      EXPECT_EQ(0u, o.searchOut);
      EXPECT_EQ(1, o.solves[zelkor::TEST_SOLVE]);
      EXPECT_EQ(0, o.undefs[zelkor::TEST_SOLVE]);
      EXPECT_EQ(n, o.refined);
    }
}

TEST(MishmashFixtures, ActivityLinesNameEveryStep) {
  // A cube of eight patterns over three variables plus two disjoint units:
  // MCS solves, rotation and refutation all show up.
  Gcnf f;
  for (int p = 0; p < 8; p++) {
    Clause cl;
    for (int i = 0; i < 3; i++) cl.push_back((p >> i) & 1 ? -(i + 1) : i + 1);
    f.add(p + 1, cl);
  }
  f.add(9, {4});
  f.add(10, {-4});
  f.add(11, {4, 1});
  RunPlan run;
  run.captureOut = true;
  run.hook = [](MUSSolver& m) { m.opts.print_activity_line = true; };
  Config c;
  c.first_core = false;
  Outcome o = extract(f, c, run);
  EXPECT_TRUE(o.complete);
  EXPECT_TRUE(isMUS(f, o.groups));
  for (const char* w : {"      cs ", " CS size = ", " conflicts = ", "     MCS ", " MCS size ", "      MR ", " finishing"})
    EXPECT_NE(std::string::npos, o.out.find(w)) << w << " in\n" << o.out;
}

// Stopped anywhere, a run on a satisfiable input either finds out or ends
// incomplete: the set it returns is only unsatisfiable if the input is, so
// it must never be claimed minimal.
TEST(MishmashSatisfiable, StoppedRunsNeverClaimAMus) {
  std::vector<Named> fs;
  for (uint64_t seed = 70; fs.size() < 8; seed++) {
    Rng rng(seed);
    Gcnf g = seed % 2 ? groupClauses(rng, randomKSat(rng, 12, 40, 3), 0.1, 2, 0.1) : asGroups(randomKSat(rng, 12, 40, 3));
    if (dpllSatisfiable(g.flatten())) fs.push_back({"3sat-" + std::to_string(seed), g});
  }
  int incomplete = 0;
  for (const Named& nf : fs)
    for (bool firstCore : {false, true})
      for (int k = 1; k <= 6; k++) {
        Config c;
        c.first_core = firstCore;
        SCOPED_TRACE(nf.name + " " + c.name() + " stopped from solve " + std::to_string(k));
        RunPlan run;
        run.failFrom = k;
        run.captureOut = true;
        try {
          Outcome o = extract(nf.f, c, run);
          EXPECT_FALSE(o.complete);
          EXPECT_FALSE(o.reported_minimal);
          incomplete++;
        } catch (zelkor::SatInstance&) {
        }
        if (HasFailure()) return;
      }
  EXPECT_GT(incomplete, 0);
}

TEST(MishmashSatisfiable, EveryCombinationThrowsSatInstance) {
  std::vector<Named> fs;
  auto from = [](std::vector<std::pair<int, Clause>> cls) {
    Gcnf g;
    for (const auto& [grp, cl] : cls) g.add(grp, cl);
    return g;
  };
  fs.push_back({"two units", from({{1, {1}}, {2, {2}}})});
  fs.push_back({"three units", from({{1, {1}}, {2, {2}}, {3, {3}}})});
  fs.push_back({"implied by hard", from({{0, {1}}, {1, {1}}, {2, {2}}})});
  fs.push_back({"unit and implication", from({{1, {1}}, {2, {-1, 2}}})});
  fs.push_back({"hard and soft", from({{0, {1, 2}}, {1, {-1}}, {2, {3}}, {3, {2, -3}}})});
  for (uint64_t seed = 40; fs.size() < 60; seed++) {
    Rng rng(seed);
    const Cnf base = seed % 2 ? randomKSat(rng, 12, 30, 3) : randomMixed(rng, 10, 25, 1, 3);
    Gcnf g = seed % 3 ? groupClauses(rng, base, 0.1, 2, 0.1) : asGroups(base);
    if (dpllSatisfiable(g.flatten())) fs.push_back({"3sat-" + std::to_string(seed), g});
  }
  Rng rng(5);
  int runs = 0;
  for (const Named& nf : fs)
    for (int k = 0; k < 12; k++) {
      const Config c = k < 4 ? [k] {
        Config d;
        d.backend = k;
        return d;
      }()
                             : randomConfig(rng);
      SCOPED_TRACE(nf.name + " " + c.name());
      // Rotation's own diagnostics go to the captured output.
      testing::internal::CaptureStdout();
      EXPECT_THROW(extract(nf.f, c), zelkor::SatInstance);
      testing::internal::GetCapturedStdout();
      runs++;
      if (HasFailure()) return;
    }
  EXPECT_EQ(60 * 12, runs);
}

}  // namespace
