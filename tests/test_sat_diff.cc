// Differential tests of the CDCL engine against cadical.
//
// Nothing here pins an internal step: every answer of the engine is checked
// on its own terms. A model must satisfy every clause (and the assumptions);
// an unsatisfiable answer, or a final conflict, must be confirmed by cadical
// on the same formula plus the unit clauses it implies. Thousands of small
// generated formulas go through this, after a check of the generators and
// the oracle themselves, in five groups:
//   (a) one solve per formula over many families (random k-SAT around the
//       threshold, mixed lengths with duplicate literals and tautologies,
//       pigeonhole, parity chains, XOR systems, graph colouring), with the
//       default parameters and again with random ones;
//   (b) series of solves under random assumptions on one engine;
//   (c) random sequences of incremental operations (clauses added at level 0
//       and above it, solves that keep their assumption levels, releases,
//       implication queries, literals pushed by hand, DIMACS dumps, copies
//       of the engine continued side by side);
//   (d) conflict and propagation budgets and the interrupt flag;
// and (e) the zelkor-sat driver on a few files.
//
// Seeds are fixed, so a failure reproduces. The counts scale with the
// environment variable ZELKOR_DIFF_SCALE (default 1; smaller under ASan).
// A failing formula is shrunk by clause removal and left in the build
// directory under findings/test_sat_diff/ (its assumptions as its last
// units, random parameters in its .args file); an engine crash leaves the
// case in sat_diff/crash.txt (an incremental sequence leaves its operations
// in a .trace file).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "minisat/Solver.h"
#include "support/cnfgen.h"
#include "support/oracle.h"
#include "support/shrink.h"
#include "support/subprocess.h"
#include "app/control.h"

using Minisat::lbool;
using Minisat::Lit;
using Minisat::Var;
using Minisat::vec;
using namespace zelkortest;

namespace {


double scale() {
#if defined(__SANITIZE_ADDRESS__)
  double s = 0.4;
#else
  double s = 1.0;
#endif
  if (const char* e = std::getenv("ZELKOR_DIFF_SCALE")) s = std::atof(e);
  return s;
}
int scaled(int n) { return std::max(1, (int)(n * scale())); }

// ---------------------------------------------------------------------------
// Crash notes: an assertion failure inside the engine ends the process, so
// the case being run is kept in a string that a signal handler writes out.

std::string g_crash_note;
const std::string* g_crash_live = nullptr;  // when set, written instead

void crashHandler(int sig) {
  std::string path = oracle().directory() + "/crash.txt";
  FILE* fp = std::fopen(path.c_str(), "w");
  if (fp) {
    const std::string& note = g_crash_live ? *g_crash_live : g_crash_note;
    std::fwrite(note.data(), 1, note.size(), fp);
    std::fclose(fp);
  }
  const char msg[] = "\n*** engine crashed; the case is in sat_diff/crash.txt\n";
  (void)!write(2, msg, sizeof msg - 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

struct CrashGuard {
  CrashGuard() {
    oracle();  // creates the directory
    signal(SIGABRT, crashHandler);
#if !defined(__SANITIZE_ADDRESS__)
    // Under ASan its own report of a bad access is worth more than the note.
    signal(SIGSEGV, crashHandler);
#endif
  }
  ~CrashGuard() {
    signal(SIGABRT, SIG_DFL);
    signal(SIGSEGV, SIG_DFL);
    g_crash_note.clear();
    g_crash_live = nullptr;
  }
};

// ---------------------------------------------------------------------------
// The engine with the protected parts that its real users (the wrappers and
// the adapter) reach: copy construction, the assumption levels, the
// unchecked clause addition.

Lit toLit(int d) { return Minisat::mkLit(std::abs(d) - 1, d < 0); }
int toDimacsLit(Lit p) { return Minisat::sign(p) ? -(Minisat::var(p) + 1) : Minisat::var(p) + 1; }

// How often the incremental tester got the unchecked addition to work,
// and how often the clause it added was unit.
long g_unsafe_adds = 0, g_unsafe_units = 0;

class Engine : public Minisat::Solver {
 public:
  // oneLevel: every assumption on one decision level (copies keep it).
  explicit Engine(bool oneLevel = false) { one_level = oneLevel; }
  Engine(const Engine& other) : Solver(other) { update_members_with_references(); }

  using Solver::cancelUntil;
  using Solver::decisionLevel;
  using Solver::level;

  void ensureVar(int d) {
    while (nVars() < std::abs(d)) newVar();
  }
  // Adds the whole formula at level 0; false once the engine knows it is
  // unsatisfiable.
  bool load(const Cnf& f) {
    ensureVar(f.nvars);
    for (const Clause& c : f.clauses) {
      vec<Lit> ps;
      for (int l : c) ps.push(toLit(l));
      if (!addClause_(ps)) return false;
    }
    return okay();
  }
  // A standalone solve from level 0; without `limited` the budgets are off.
  lbool solveWith(const std::vector<int>& assumps, bool limited = false) {
    cancelUntil(0);
    vec<Lit> as;
    for (int l : assumps) ensureVar(l), as.push(toLit(l));
    if (!limited) budgetOff();
    return solveLimited(as);
  }

  // Solves keeping the decision levels that still agree with the new
  // assumption list, as the adapter does between the MUS engine's calls.
  lbool solveKeep(const std::vector<int>& assumps) {
    vec<Lit> as;
    for (int l : assumps) ensureVar(l), as.push(toLit(l));
    cancelUntil(sharedLevels(as));
    as.copyTo(assumptions);
    return solve_nocancel_();
  }

  // Clause addition at the current decision level: watches go on the two
  // best literals and the engine backtracks only as far as the clause needs
  // (to where it becomes unit, or unassigned when all of it is false).
  // Clauses that a true literal satisfies, and units, go in at level 0.
  bool addAnyLevel(const Clause& c) {
    vec<Lit> ps;
    for (int l : c) ensureVar(l), ps.push(toLit(l));
    if (decisionLevel() == 0 || ps.size() < 2) {
      cancelUntil(0);
      return addClause_(ps);
    }
    auto rank = [&](Lit p) { return value(p) == Minisat::l_Undef ? 0 : value(p) == Minisat::l_True ? 1 : 2; };
    std::vector<Lit> v(ps.size());
    for (int i = 0; i < ps.size(); i++) v[i] = ps[i];
    std::stable_sort(v.begin(), v.end(), [&](Lit a, Lit b) {
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return rank(a) == 2 && level(Minisat::var(a)) > level(Minisat::var(b));
    });
    for (int i = 0; i < ps.size(); i++) ps[i] = v[i];
    if (rank(ps[0]) == 1 || rank(ps[1]) == 1) {
      cancelUntil(0);
      return addClause_(ps);
    }
    if (rank(ps[0]) == 0 && rank(ps[1]) == 2) {
      cancelUntil(level(Minisat::var(ps[1])));
    } else if (rank(ps[0]) == 2) {
      cancelUntil(std::max(0, std::min(level(Minisat::var(ps[1])), level(Minisat::var(ps[0])) - 1)));
    }
    if (decisionLevel() == 0) return addClause_(ps);
    std::pair<bool, Minisat::CRef> r = addClauseR_unsafe_(ps);
    EXPECT_TRUE(r.first);
    EXPECT_NE(r.second, Minisat::CRef_Undef);
    g_unsafe_adds++;
    if (value(ps[1]) == Minisat::l_False) uncheckedEnqueue(ps[0], r.second), g_unsafe_units++;
    return true;
  }

  Assignment modelAssignment() const {
    Assignment a;
    for (int i = 0; i < model.size(); i++) a.push_back(model[i] == Minisat::l_True ? 1 : model[i] == Minisat::l_False ? 0 : -1);
    return a;
  }
  std::vector<int> conflictLits() const {
    std::vector<int> out;
    for (int i = 0; i < conflict.size(); i++) out.push_back(toDimacsLit(conflict[i]));
    return out;
  }
  int recycledPending() const { return free_vars.size(); }
  std::vector<Lit> trailCopy() const { const Lit* t = trail; return std::vector<Lit>(t, t + trail.size()); }

  Minisat::CRef propagateNow() { return propagate(); }
  void push(Lit p) {
    newDecisionLevel();
    uncheckedEnqueue(p);
  }

  void setConflictLimit(int64_t extra) { conflict_budget = (int64_t)conflicts + extra; }
  void setPropagationLimit(int64_t extra) { propagation_budget = (int64_t)propagations + extra; }

 private:
  // The first decision literal of level L, lit_Undef for an empty level.
  Lit decisionAt(int L) const {
    int start = trail_lim[L - 1];
    int end = L < decisionLevel() ? trail_lim[L] : trail.size();
    return start == end ? Minisat::lit_Undef : trail[start];
  }
  int sharedLevels(const vec<Lit>& next) const {
    if (decisionLevel() == 0) return 0;
    if (one_level) {
      // Level 1 stands when the assumptions it holds start the new list.
      if (next.size() == 0 || assumps_placed < 0 || assumps_placed > next.size()) return 0;
      for (int i = 0; i < assumps_placed; i++)
        if (assumptions[i] != next[i]) return 0;
      return 1;
    }
    for (int i = 0; i < next.size(); i++) {
      int L = i + 1;
      Lit d = decisionAt(L);
      bool agrees = d == next[i] || (d == Minisat::lit_Undef && value(next[i]) == Minisat::l_True &&
                                     level(Minisat::var(next[i])) < L);
      if (!agrees) return i;
      if (L == decisionLevel()) return L;
    }
    return next.size();
  }
};

// A random setting of the engine's parameters. The defaults rarely collect
// garbage, reduce the learnt clauses or decide at random on formulas this
// small; these settings make all of that frequent, and switch the
// minimisation, phase saving and restart variants.
std::string randomiseParameters(Engine& e, Rng& rng) {
  auto pick = [&](std::initializer_list<double> xs) { return xs.begin()[rng.below(xs.size())]; };
  e.ccmin_mode = rng.range(0, 2);
  e.phase_saving = rng.range(0, 2);
  e.luby_restart = rng.coin();
  // Restart intervals stay long enough for the search to end: with learnt
  // clauses deleted, restarting after every conflict need not terminate.
  e.restart_first = (int)pick({20, 100});
  e.restart_inc = pick({1.5, 2, 3});
  e.random_var_freq = pick({0, 0.02, 0.1});
  e.rnd_pol = rng.chance(0.2);
  e.random_seed = 1 + (double)rng.below(1000000);
  e.garbage_frac = pick({0.2, 0.01, 1e-6});
  e.learntsize_factor = pick({1.0 / 3, 0.1});
  e.learntsize_adjust_start_confl = (int)pick({100, 10});
  e.min_learnts_lim = (int)pick({0, 2});
  e.var_decay = pick({0.95, 0.8});
  e.clause_decay = pick({0.999, 0.9});
  e.rnd_init_act = rng.chance(0.3);
  std::ostringstream o;
  o << "ccmin " << e.ccmin_mode << " phase " << e.phase_saving << " luby " << e.luby_restart << " rfirst "
    << e.restart_first << " rinc " << e.restart_inc << " rnd " << e.random_var_freq << " rndpol " << e.rnd_pol
    << " seed " << e.random_seed << " gc " << e.garbage_frac << " learnts " << e.learntsize_factor << "/"
    << e.learntsize_adjust_start_confl << "/" << e.min_learnts_lim << " decay " << e.var_decay << "/"
    << e.clause_decay;
  return o.str();
}

std::string litsText(const std::vector<int>& ls) {
  std::ostringstream o;
  o << '[';
  for (size_t i = 0; i < ls.size(); i++) o << (i ? " " : "") << ls[i];
  o << ']';
  return o.str();
}

// Our engine's answer for f under assumps on a fresh engine, with default
// parameters or those drawn from paramSeed; the shrinker's view of a case.
lbool freshAnswer(const Cnf& f, const std::vector<int>& assumps, uint64_t paramSeed, Assignment* model = nullptr,
                  std::vector<int>* core = nullptr) {
  Engine e;
  if (paramSeed) {
    Rng r(paramSeed);
    randomiseParameters(e, r);
  }
  if (!e.load(f)) return Minisat::l_False;
  lbool r = e.solveWith(assumps);
  if (model) *model = e.modelAssignment();
  if (core) *core = e.conflictLits();
  return r;
}

// Whether the engine's answer on (f, assumps) is wrong, judged by the model
// or by cadical.
bool engineWrongOn(const Cnf& f, const std::vector<int>& assumps, uint64_t paramSeed) {
  Assignment m;
  std::vector<int> core;
  lbool r = freshAnswer(f, assumps, paramSeed, &m, &core);
  if (r == Minisat::l_True) {
    if (firstFalsified(f, m) >= 0) return true;
    for (int a : assumps)
      if (!isTrue(m, a)) return true;
    return false;
  }
  std::vector<int> units;
  for (int l : core) units.push_back(-l);
  return oracle().solveUnder(f, units) != Answer::Unsat;
}

// Keeps a case the engine gets wrong among the findings (keepFinding): the
// assumptions become its last units, the parameters drawn from paramSeed go
// in its .args file. Returns a line for the failure message.
std::string keepEngineFinding(const Cnf& f, const std::vector<int>& assumps, const std::string& name,
                        uint64_t paramSeed = 0) {
  std::string args;
  if (paramSeed) {
    Engine e;
    Rng r(paramSeed);
    args = "parameters of seed " + std::to_string(paramSeed) + ": " + randomiseParameters(e, r);
  }
  return keepFinding(f, [&](const Cnf& g) { return engineWrongOn(g, assumps, paramSeed); }, name, args, 400, assumps);
}

// ---------------------------------------------------------------------------
// The generators and the oracle first: every other verdict here rests on
// them, and the MUS testers use the same MUS checks.

TEST(SatDiff, GeneratorsAndOracleKeepTheirPromises) {
  struct Known {
    std::string name;
    Cnf f;
    Answer answer;
  };
  Rng rng(31337);
  auto complete = [&](int nodes, int colours) { return graphColouring(rng, nodes, 1.0, colours); };
  std::vector<Known> known = {
      {"php2-1", pigeonhole(1), Answer::Unsat},       {"php4-3", pigeonhole(3), Answer::Unsat},
      {"php6-5", pigeonhole(5), Answer::Unsat},       {"parity-same-2", parityChains(rng, 2, true), Answer::Sat},
      {"parity-same-9", parityChains(rng, 9, true), Answer::Sat},
      {"parity-diff-2", parityChains(rng, 2, false), Answer::Unsat},
      {"parity-diff-9", parityChains(rng, 9, false), Answer::Unsat},
      {"k4-3colours", complete(4, 3), Answer::Unsat}, {"k3-3colours", complete(3, 3), Answer::Sat},
      {"empty", Cnf(), Answer::Sat},
  };
  std::vector<Cnf> fs;
  for (const Known& k : known) fs.push_back(k.f);
  std::vector<Answer> got = oracle().solveAll(fs);
  for (size_t i = 0; i < known.size(); i++)
    EXPECT_EQ(answerName(got[i]), answerName(known[i].answer)) << known[i].name;

  // Noise keeps the answer.
  std::vector<Cnf> plain, noisy;
  for (int i = 0; i < 40; i++) {
    int n = rng.range(5, 30);
    plain.push_back(randomMixed(rng, n, n * 4, 1, 4));
    noisy.push_back(plain.back());
    addNoise(rng, noisy.back(), 0.5, 0.5);
  }
  std::vector<Answer> a = oracle().solveAll(plain), b = oracle().solveAll(noisy);
  for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(answerName(a[i]), answerName(b[i])) << "noisy formula " << i;

  // Pigeonhole formulas are minimally unsatisfiable; one clause too many
  // makes them not minimal. As groups: the at-most-one clauses hard, one
  // group per pigeon.
  EXPECT_EQ(oracle().checkMUS(pigeonhole(3)), "");
  Cnf extra = pigeonhole(3);
  extra.add(extra.clauses[0]);
  EXPECT_NE(oracle().checkMUS(extra), "");
  Cnf sat = pigeonhole(3);
  sat.clauses.pop_back();
  EXPECT_NE(oracle().checkMUS(sat), "");
  Cnf php = pigeonhole(3), hard;
  std::vector<Cnf> pigeons;
  for (const Clause& c : php.clauses) {
    if (c[0] > 0) {
      pigeons.emplace_back();
      pigeons.back().add(c);
    } else {
      hard.add(c);
    }
  }
  EXPECT_EQ(pigeons.size(), 4u);
  EXPECT_EQ(oracle().checkGroupMUS(hard, pigeons), "");
  pigeons.push_back(pigeons[0]);
  EXPECT_EQ(oracle().checkGroupMUS(hard, pigeons), "without group 0 the set is UNSAT, not SAT");
}

// ---------------------------------------------------------------------------
// (a) One solve per formula.

struct Family {
  const char* name;
  int count;  // at scale 1
  Cnf (*make)(Rng&);
};

int threshold(int n, double ratio, Rng& rng) {
  return std::max(1, (int)(n * ratio + rng.range(-n / 10, n / 10)));
}

const Family kFamilies[] = {
    {"3sat-threshold", 2400,
     [](Rng& r) {
       int n = r.range(20, 120);
       return randomKSat(r, n, threshold(n, kThreshold3Sat, r), 3);
     }},
    {"2sat", 300,
     [](Rng& r) {
       int n = r.range(10, 80);
       return randomKSat(r, n, threshold(n, 1.0, r), 2);
     }},
    {"4sat", 400,
     [](Rng& r) {
       int n = r.range(15, 45);
       return randomKSat(r, n, threshold(n, 9.9, r), 4);
     }},
    {"5sat", 200,
     [](Rng& r) {
       int n = r.range(12, 30);
       return randomKSat(r, n, threshold(n, 21.1, r), 5);
     }},
    {"mixed-noisy", 1000,
     [](Rng& r) {
       int n = r.range(8, 60);
       Cnf f = randomMixed(r, n, (int)(n * (1.5 + r.below(300) / 100.0)), 1, 6);
       addNoise(r, f, 0.2, 0.1);
       return f;
     }},
    {"pigeonhole", 48,
     [](Rng& r) {
       Cnf f = pigeonhole(r.range(1, 6));
       if (r.coin()) addNoise(r, f, 0.2, 0.1);
       return f;
     }},
    {"parity", 300, [](Rng& r) { return parityChains(r, r.range(2, 24), r.coin()); }},
    {"xor", 400,
     [](Rng& r) {
       int n = r.range(8, 40);
       return randomXor(r, n, threshold(n, 0.9, r));
     }},
    {"colouring", 400,
     [](Rng& r) { return graphColouring(r, r.range(6, 22), 0.2 + r.below(30) / 100.0, r.range(3, 4)); }},
};

// Hand-written corner cases: no variables, the empty clause, units that
// clash, clauses that normalise away.
const std::vector<std::vector<Clause>> kCorners = {
    {},
    {{}},
    {{1}, {}},
    {{1}},
    {{1}, {-1}},
    {{1, -1}},
    {{1, 1, 1}},
    {{1, 1}, {-1, -1}},
    {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}},
    {{1, 2, -1}, {-2}},
    {{-3}, {3, 2, 2}, {-2, 1}, {-1, 3}},
    {{1, 2, 3}, {-1}, {-2}, {3, 3, -3}},
};

struct Outcome {
  std::string what;
  Cnf f;
  lbool ours;
  uint64_t paramSeed;  // 0: default parameters
};

// Checks our answers: models at once, every answer against cadical in a
// batch (a verified model against a cadical UNSAT would convict the oracle
// pipeline itself).
void confirmBatch(std::vector<Outcome>& batch, int& agreed) {
  std::vector<Cnf> fs;
  for (const Outcome& o : batch) fs.push_back(o.f);
  std::vector<Answer> as = oracle().solveAll(fs);
  for (size_t i = 0; i < batch.size(); i++) {
    Answer want = as[i];
    Answer got = batch[i].ours == Minisat::l_True ? Answer::Sat : batch[i].ours == Minisat::l_False ? Answer::Unsat : Answer::Unknown;
    if (got == want) {
      agreed++;
      continue;
    }
    ADD_FAILURE() << batch[i].what << ": engine says " << answerName(got) << ", cadical " << answerName(want) << "; "
                  << keepEngineFinding(batch[i].f, {}, "fail_" + batch[i].what, batch[i].paramSeed);
  }
  batch.clear();
}

// Runs every family `share` times its count (at least once each), on
// engines with default parameters or, with `vary`, random ones.
void runFamilies(double share, bool vary) {
  CrashGuard guard;
  std::vector<Outcome> batch;
  int checked = 0, agreed = 0, sat = 0, undecided = 0;
  auto run = [&](const std::string& name, const Cnf& f, uint64_t paramSeed) {
    Engine e;
    std::string what = name, params;
    if (paramSeed) {
      Rng r(paramSeed);
      params = randomiseParameters(e, r);
      what += "-params" + std::to_string(paramSeed);
    }
    g_crash_note = what + " " + params + "\n" + toDimacs(f);
    e.load(f);
    // A bad combination of parameters may make a search very long; those
    // runs are cut off and counted, not judged.
    if (paramSeed) e.setConflictLimit(200000);
    lbool r = e.solveWith({}, paramSeed != 0);
    e.budgetOff();
    if (r == Minisat::l_Undef) {
      undecided++;
      std::printf("[ cut off  ] %s: %s\n", what.c_str(), params.c_str());
      return;
    }
    checked++;
    if (r == Minisat::l_True) {
      sat++;
      long bad = firstFalsified(f, e.modelAssignment());
      EXPECT_EQ(bad, -1) << what << ": model falsifies clause " << bad << "; "
                         << keepEngineFinding(f, {}, "fail_" + what, paramSeed);
      // A second solve on the same engine starts from its learnt state.
      EXPECT_EQ(e.solveWith({}), Minisat::l_True) << what << ": second solve";
      EXPECT_EQ(firstFalsified(f, e.modelAssignment()), -1) << what << ": second model";
    } else {
      EXPECT_EQ(r, Minisat::l_False) << what;
      EXPECT_FALSE(e.okay()) << what << ": unsatisfiable without assumptions but still ok";
      EXPECT_EQ(e.conflict.size(), 0) << what << ": final conflict without assumptions";
      EXPECT_EQ(e.solveWith({}), Minisat::l_False) << what << ": second solve";
    }
    batch.push_back({what, f, r, paramSeed});
    if (batch.size() >= 64) confirmBatch(batch, agreed);
  };
  for (size_t i = 0; i < kCorners.size(); i++) {
    Cnf f;
    for (const Clause& c : kCorners[i]) f.add(c);
    run("corner-" + std::to_string(i), f, vary ? 77 + i : 0);
  }
  for (const Family& fam : kFamilies) {
    const int n = std::max(1, (int)(scaled(fam.count) * share));
    for (int i = 0; i < n; i++) {
      const uint64_t seed = 1000003ULL * (uint64_t)(&fam - kFamilies) + (uint64_t)i;
      Rng rng(seed);
      run(std::string(fam.name) + "-seed" + std::to_string(seed), fam.make(rng), vary ? 5000000ULL + seed : 0);
    }
  }
  confirmBatch(batch, agreed);
  std::printf("[ figures  ] %d formulas, %d satisfiable, %d answers agree with cadical; %d cut off\n", checked, sat,
              agreed, undecided);
  EXPECT_EQ(agreed, checked);
  EXPECT_LE(undecided, checked / 50);
  // The families are only worth their time if both answers come up.
  EXPECT_GT(sat, checked / 5);
  EXPECT_LT(sat, checked * 4 / 5);
}

TEST(SatDiff, GeneratedFormulasAgreeWithCadical) { runFamilies(1.0, false); }

// The same formulas (a share of them) under random engine parameters:
// frequent garbage collection and learnt-clause reduction, random decisions
// and polarities, every minimisation, phase-saving and restart mode.
TEST(SatDiff, ParameterVariantsAgreeWithCadical) { runFamilies(0.4, true); }

// ---------------------------------------------------------------------------
// (b) Assumptions: a final conflict may hold only negated assumptions, and
// the formula with those assumptions must be unsatisfiable.

std::vector<int> randomAssumptions(Rng& rng, int nvars, int maxLen) {
  std::vector<int> as;
  int len = rng.range(0, maxLen);
  for (int i = 0; i < len; i++) {
    int v = rng.range(1, nvars);
    as.push_back(rng.coin() ? v : -v);
  }
  // Now and then the same literal twice, or a literal and its negation.
  if (!as.empty() && rng.chance(0.1)) as.push_back(as[rng.below(as.size())]);
  if (!as.empty() && rng.chance(0.05)) as.push_back(-as[rng.below(as.size())]);
  return as;
}

struct CoreQuery {
  std::string what;
  Cnf f;
  std::vector<int> assumps;
  std::vector<int> core;
};

void confirmCores(std::vector<CoreQuery>& qs, int& confirmed) {
  std::vector<Cnf> fs;
  for (const CoreQuery& q : qs) {
    std::vector<int> units;
    for (int l : q.core) units.push_back(-l);
    fs.push_back(Oracle::withUnits(q.f, units));
  }
  std::vector<Answer> as = oracle().solveAll(fs);
  for (size_t i = 0; i < qs.size(); i++) {
    if (as[i] == Answer::Unsat) {
      confirmed++;
      continue;
    }
    ADD_FAILURE() << qs[i].what << ": assumptions " << litsText(qs[i].assumps) << " gave final conflict "
                  << litsText(qs[i].core) << " but cadical finds the formula with its negation "
                  << answerName(as[i]) << "; " << keepEngineFinding(qs[i].f, qs[i].assumps, "fail_" + qs[i].what);
  }
  qs.clear();
}

void assumptionsAgree(bool oneLevel) {
  CrashGuard guard;
  std::vector<CoreQuery> qs;
  int solves = 0, sat = 0, unsat = 0, confirmed = 0;
  const int formulas = scaled(800);
  for (int i = 0; i < formulas; i++) {
    const uint64_t seed = 7000000ULL + (uint64_t)i;
    Rng rng(seed);
    Cnf f;
    switch (i % 4) {
      case 0: case 1: {
        int n = rng.range(15, 70);
        f = randomKSat(rng, n, (int)(n * (3.0 + rng.below(120) / 100.0)), 3);
        break;
      }
      case 2: f = graphColouring(rng, rng.range(6, 16), 0.3, 3); break;
      default: {
        int n = rng.range(8, 40);
        f = randomMixed(rng, n, n * 3, 2, 5);
        addNoise(rng, f, 0.1, 0.05);
      }
    }
    Engine e(oneLevel);
    e.load(f);
    const int rounds = 12;
    for (int k = 0; k < rounds && e.okay(); k++) {
      std::vector<int> as = randomAssumptions(rng, std::max(1, f.nvars), 8);
      const std::string what = "assume-seed" + std::to_string(seed) + "-round" + std::to_string(k);
      g_crash_note = what + " assumptions " + litsText(as) + "\n" + toDimacs(f);
      lbool r = e.solveWith(as);
      solves++;
      if (r == Minisat::l_True) {
        sat++;
        Assignment m = e.modelAssignment();
        EXPECT_EQ(firstFalsified(f, m), -1) << what << "; " << keepEngineFinding(f, as, "fail_" + what);
        for (int a : as) EXPECT_TRUE(isTrue(m, a)) << what << ": assumption " << a << " not in the model";
        EXPECT_EQ(e.conflict.size(), 0) << what;
        continue;
      }
      ASSERT_EQ(r, Minisat::l_False) << what;
      unsat++;
      std::vector<int> core = e.conflictLits();
      std::set<int> negated;
      for (int a : as) negated.insert(-a);
      for (int l : core) EXPECT_TRUE(negated.count(l)) << what << ": final conflict literal " << l
                                                       << " is no negated assumption of " << litsText(as);
      if (core.empty()) {
        EXPECT_FALSE(e.okay()) << what << ": empty final conflict on a consistent engine";
      } else {
        EXPECT_TRUE(e.okay()) << what << ": a failed assumption made the engine inconsistent";
      }
      qs.push_back({what, f, as, core});
      if (qs.size() >= 64) confirmCores(qs, confirmed);
    }
  }
  confirmCores(qs, confirmed);
  std::printf("[ figures  ] %d solves under assumptions: %d SAT (models checked), %d UNSAT (%d cores confirmed)\n",
              solves, sat, unsat, confirmed);
  EXPECT_EQ(confirmed, unsat);
  EXPECT_GT(unsat, solves / 10);
  EXPECT_GT(sat, solves / 10);
}

TEST(SatDiff, AssumptionsAgreeWithCadical) { assumptionsAgree(false); }
TEST(SatDiff, AssumptionsOnOneLevelAgreeWithCadical) { assumptionsAgree(true); }

// ---------------------------------------------------------------------------
// (c) The model-based incremental tester.
//
// Each subject is an engine with a reference formula of what it was told,
// in reference variables of its own: a released engine variable keeps its
// unit clause in the reference, and when the engine hands the number out
// again the new variable gets a fresh reference variable.

struct Subject {
  std::unique_ptr<Engine> e;
  Cnf ref;
  std::vector<int> e2r;    // engine var -> reference var
  std::vector<int> fixed;  // reference var - 1 -> literal forced by a release, or 0
  std::vector<char> dead;  // engine var released and not yet handed out again

  explicit Subject(bool oneLevel) : e(new Engine(oneLevel)) {}
  Subject(const Subject& o) : e(new Engine(*o.e)), ref(o.ref), e2r(o.e2r), fixed(o.fixed), dead(o.dead) {}

  int refLit(int engineLit) const {
    int r = e2r[(size_t)std::abs(engineLit) - 1];
    return engineLit < 0 ? -r : r;
  }
  std::vector<int> refLits(const std::vector<int>& ls) const {
    std::vector<int> out;
    for (int l : ls) out.push_back(refLit(l));
    return out;
  }
  // The reference assignment of a model: released variables at their forced
  // value, the others as the engine's model says.
  Assignment refModel() const {
    Assignment a((size_t)ref.nvars, -1);
    for (size_t r = 0; r < fixed.size(); r++)
      if (fixed[r]) a[r] = fixed[r] > 0 ? 1 : 0;
    Assignment m = e->modelAssignment();
    for (size_t v = 0; v < e2r.size() && v < m.size(); v++)
      if (!dead[v]) a[(size_t)e2r[v] - 1] = m[v];
    return a;
  }
  // The new engine variable as a DIMACS number, or 0 (after reporting)
  // when the engine breaks its numbering.
  int newVar(const std::string& where) {
    Var v = e->newVar();
    if (v < (Var)e2r.size()) {
      if (!dead[(size_t)v]) {
        ADD_FAILURE() << where << ": newVar handed out live variable " << v;
        return 0;
      }
      EXPECT_EQ(e->value(v), Minisat::l_Undef) << where << ": recycled variable " << v << " is assigned";
      e2r[(size_t)v] = ++ref.nvars;
      dead[(size_t)v] = 0;
    } else if (v == (Var)e2r.size()) {
      e2r.push_back(++ref.nvars);
      dead.push_back(0);
    } else {
      ADD_FAILURE() << where << ": newVar skipped to " << v;
      return 0;
    }
    fixed.resize((size_t)ref.nvars, 0);
    return v + 1;
  }
  int randomLiveLit(Rng& rng) const {
    for (;;) {
      int v = rng.range(1, (int)e2r.size());
      if (!dead[(size_t)v - 1]) return rng.coin() ? v : -v;
    }
  }
  int liveVars() const { return (int)std::count(dead.begin(), dead.end(), 0); }
};

// The operations of a sequence, to replay it by hand.
std::string saveTrace(uint64_t seed, const std::string& trace) {
  std::string path = oracle().directory() + "/fail_incremental_seed" + std::to_string(seed) + ".trace";
  if (FILE* fp = std::fopen(path.c_str(), "w")) {
    std::fputs(trace.c_str(), fp);
    std::fclose(fp);
  }
  return path;
}

struct SeqQuery {
  std::string what;  // sequence, step, and what was claimed
  Cnf f;             // must be unsatisfiable, or when `same` is given...
  uint64_t seed;     // of the sequence
  bool equisat = false;
  Cnf same;          // ...have the answer of this formula

  SeqQuery(std::string w, Cnf formula, uint64_t s) : what(std::move(w)), f(std::move(formula)), seed(s) {}
};

void incrementalSequences(bool oneLevel) {
  CrashGuard guard;
  const int sequences = scaled(500);
  const int steps = 80;
  std::vector<SeqQuery> qs;
  std::map<uint64_t, std::string> traces;  // of the sequences with queries pending
  long ops = 0, solves = 0, sat = 0, unsat = 0, copies = 0, releases = 0, recycled = 0, dimacs = 0, pushes = 0;
  g_unsafe_adds = g_unsafe_units = 0;
  int confirmed = 0, queries = 0;

  auto flush = [&]() {
    std::vector<Cnf> fs;
    for (const SeqQuery& q : qs) {
      fs.push_back(q.f);
      if (q.equisat) fs.push_back(q.same);
    }
    std::vector<Answer> all = oracle().solveAll(fs);
    std::vector<Answer> as, want;
    for (size_t i = 0, k = 0; i < qs.size(); i++) {
      as.push_back(all[k++]);
      want.push_back(qs[i].equisat ? all[k++] : Answer::Unsat);
    }
    for (size_t i = 0; i < qs.size(); i++) {
      if (as[i] == want[i] && as[i] != Answer::Unknown) {
        confirmed++;
        continue;
      }
      if (qs[i].equisat) {
        ADD_FAILURE() << qs[i].what << ": cadical says " << answerName(as[i]) << " for the file, "
                      << answerName(want[i]) << " for the formula; operations in "
                      << saveTrace(qs[i].seed, traces[qs[i].seed]) << ", formula in "
                      << oracle().save(qs[i].same, "fail_todimacs_seed" + std::to_string(qs[i].seed) + ".cnf");
        continue;
      }
      const std::string name = "fail_incremental_seed" + std::to_string(qs[i].seed);
      std::string tpath = saveTrace(qs[i].seed, traces[qs[i].seed]);
      ADD_FAILURE() << qs[i].what << " but cadical says " << answerName(as[i]) << "; operations in " << tpath
                    << "; " << keepEngineFinding(qs[i].f, {}, name);
    }
    queries += (int)qs.size();
    qs.clear();
    traces.clear();
  };

  for (int s = 0; s < sequences; s++) {
    const uint64_t seed = 90000000ULL + (uint64_t)s;
    Rng rng(seed);
    std::string trace = "sequence seed " + std::to_string(seed) + "\n";
    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.emplace_back(new Subject(oneLevel));
    {
      Subject& S = *subjects[0];
      // Half the sequences run with random parameters, which bring garbage
      // collection and learnt-clause reduction between the operations.
      if (rng.coin()) trace += "parameters " + randomiseParameters(*S.e, rng) + "\n";
      int n = rng.range(6, 30);
      for (int v = 0; v < n; v++) S.newVar("init");
      Cnf init = randomKSat(rng, n, (int)(n * (2.5 + rng.below(150) / 100.0)), 3);
      for (const Clause& c : init.clauses) {
        S.ref.add(S.refLits(c));
        vec<Lit> ps;
        for (int l : c) ps.push(toLit(l));
        S.e->addClause_(ps);
      }
      trace += "init " + toDimacs(init);
    }
    bool stop = false;
    for (int step = 0; step < steps && !stop && !::testing::Test::HasFatalFailure(); step++) {
      const size_t who = rng.below(subjects.size());
      Subject& S = *subjects[who];
      Engine& e = *S.e;
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " engine " + std::to_string(who);
      trace += "[step " + std::to_string(step) + ", engine " + std::to_string(who) + "] ";
      g_crash_live = &trace;
      ops++;
      if (!e.okay()) {
        // Inconsistent for good: every later solve must say so at once.
        EXPECT_EQ(e.solveKeep({S.randomLiveLit(rng)}), Minisat::l_False) << where;
        trace += "solve on an inconsistent engine\n";
        stop = true;
        continue;
      }
      const int op = (int)rng.below(100);
      if (op < 28) {
        // A new clause, above level 0 when the engine stands there.
        Clause c;
        int len = rng.chance(0.1) ? 1 : rng.range(2, 4);
        if (rng.chance(0.1)) {
          int v = S.newVar(where);
          if (!v) break;
          c.push_back(rng.coin() ? v : -v);
        }
        // Above level 0 mostly literals the trail falsifies, as in the
        // blocking clauses the MUS engine adds after a model.
        const bool blocking = e.decisionLevel() > 0 && rng.chance(0.6);
        while ((int)c.size() < len) {
          int l = S.randomLiveLit(rng);
          if (blocking && e.value(toLit(l)) == Minisat::l_True) l = -l;
          c.push_back(l);
        }
        const int lvl = e.decisionLevel();
        trace += "add at level " + std::to_string(lvl) + " " + litsText(c) + "\n";
        bool ok = e.addAnyLevel(c);
        S.ref.add(S.refLits(c));
        if (!ok) {
          EXPECT_FALSE(e.okay()) << where;
          qs.push_back({where + ": adding " + litsText(c) + " made the engine inconsistent", S.ref, seed});
        }
      } else if (op < 36) {
        // A literal pushed by hand on a level of its own, as the MUS engine
        // does to read consequences; pending assignments are propagated
        // first, and a push that conflicts is taken back.
        int dl = e.decisionLevel();
        if (dl > 0 && e.propagateNow() != Minisat::CRef_Undef) e.cancelUntil(--dl);
        int l = S.randomLiveLit(rng);
        if (e.value(toLit(l)) != Minisat::l_Undef) continue;
        trace += "push " + std::to_string(l) + " at level " + std::to_string(dl + 1) + "\n";
        pushes++;
        e.push(toLit(l));
        if (e.propagateNow() != Minisat::CRef_Undef) {
          trace += "  -> conflict\n";
          e.cancelUntil(dl);
        }
      } else if (op < 65) {
        std::vector<int> as;
        int len = rng.range(0, 6);
        for (int i = 0; i < len; i++) as.push_back(S.randomLiveLit(rng));
        const bool keep = rng.chance(0.7);
        // Now and then a budget of a few conflicts, which may stop the search
        // with the assumption levels on the trail.
        const int64_t budget = keep && rng.chance(0.15) ? (int64_t)rng.below(4) : -1;
        trace += std::string(keep ? "solve keeping levels " : "solve ") + litsText(as) +
                 (budget >= 0 ? " budget " + std::to_string(budget) : "") + "\n";
        if (budget >= 0) e.setConflictLimit(budget);
        lbool r = keep ? e.solveKeep(as) : e.solveWith(as);
        e.budgetOff();
        trace += r == Minisat::l_True    ? "  -> SAT\n"
                 : r == Minisat::l_False ? "  -> UNSAT, conflict " + litsText(e.conflictLits()) + "\n"
                                         : "  -> UNDEF\n";
        if (r == Minisat::l_Undef) {
          EXPECT_GE(budget, 0) << where << ": unbounded solve stopped";
          EXPECT_LE(e.decisionLevel(), (int)as.size()) << where << ": more than the assumption levels left";
          continue;
        }
        solves++;
        if (keep && r == Minisat::l_True) {
          // Purged numbers waiting for reuse are no variables of the formula.
          EXPECT_EQ(e.nAssigns(), e.nVars() - e.recycledPending()) << where << ": the model is not left on the trail";
        }
        if (keep && r == Minisat::l_False) {
          // On one level the assumptions stand together, or level 0 alone.
          const int above = oneLevel ? 2 : std::max(1, (int)as.size());
          EXPECT_LT(e.decisionLevel(), above) << where << ": levels left above the failed assumption";
        }
        if (r == Minisat::l_True) {
          sat++;
          Assignment m = S.refModel();
          long bad = firstFalsified(S.ref, m);
          EXPECT_EQ(bad, -1) << where << ": model falsifies reference clause " << bad << "; operations in "
                             << saveTrace(seed, trace);
          for (int a : as) EXPECT_TRUE(isTrue(m, S.refLit(a))) << where << ": assumption " << a << " not in the model";
        } else {
          ASSERT_EQ(r, Minisat::l_False) << where << "; operations in " << saveTrace(seed, trace);
          unsat++;
          std::vector<int> core = e.conflictLits();
          std::set<int> negated;
          for (int a : as) negated.insert(-a);
          std::vector<int> units;
          for (int l : core) {
            EXPECT_TRUE(negated.count(l)) << where << ": conflict literal " << l << " is no negated assumption of "
                                          << litsText(as) << "; operations in " << saveTrace(seed, trace);
            units.push_back(-S.refLit(l));
          }
          if (core.empty()) {
            EXPECT_FALSE(e.okay()) << where << ": empty conflict on a consistent engine";
          } else {
            EXPECT_TRUE(e.okay()) << where << ": a failed assumption made the engine inconsistent";
          }
          qs.push_back({where + ": final conflict " + litsText(core) + " under " + litsText(as),
                        Oracle::withUnits(S.ref, units), seed});
        }
      } else if (op < 72) {
        // Releasing a variable fixes it by a unit clause; once its number is
        // purged, newVar may hand it out again.
        int l = S.randomLiveLit(rng);
        e.cancelUntil(0);
        trace += "release " + std::to_string(l) + "\n";
        const bool assigned = e.value(toLit(l)) != Minisat::l_Undef;
        e.releaseVar(toLit(l));
        if (!assigned) {
          releases++;
          const int r = S.refLit(l);
          S.ref.add({r});
          S.fixed[(size_t)std::abs(r) - 1] = r;
          S.dead[(size_t)std::abs(l) - 1] = 1;
          if (S.liveVars() == 0 && !S.newVar(where)) stop = true;
        }
      } else if (op < 78) {
        e.cancelUntil(0);
        trace += "simplify\n";
        if (!e.simplify()) qs.push_back({where + ": simplify found the engine inconsistent", S.ref, seed});
      } else if (op < 84) {
        trace += "newVar\n";
        const size_t before = S.e2r.size();
        if (!S.newVar(where)) stop = true;
        if (S.e2r.size() == before) recycled++;
      } else if (op < 89) {
        std::vector<int> as;
        int len = rng.range(1, 4);
        for (int i = 0; i < len; i++) as.push_back(S.randomLiveLit(rng));
        e.cancelUntil(0);
        trace += "implies " + litsText(as) + "\n";
        vec<Lit> in, out;
        for (int a : as) in.push(toLit(a));
        bool ok = e.implies(in, out);
        EXPECT_EQ(e.decisionLevel(), 0) << where << ": implies left a decision level open";
        if (!ok) {
          qs.push_back({where + ": implies " + litsText(as) + " found a conflict",
                        Oracle::withUnits(S.ref, S.refLits(as)), seed});
        } else if (out.size() > 0) {
          int p = toDimacsLit(out[(int)rng.below((uint64_t)out.size())]);
          std::vector<int> units = S.refLits(as);
          units.push_back(-S.refLit(p));
          qs.push_back({where + ": implies " + litsText(as) + " gave " + std::to_string(p),
                        Oracle::withUnits(S.ref, units), seed});
        }
      } else if (op < 92) {
        // The engine's own DIMACS of what it holds (simplified and renumbered)
        // under assumptions that are not false: equisatisfiable with the
        // reference and the assumptions.
        e.cancelUntil(0);
        std::vector<int> as;
        vec<Lit> in;
        for (int i = rng.range(0, 3); i > 0; i--) {
          int a = S.randomLiveLit(rng);
          if (e.value(toLit(a)) == Minisat::l_False) continue;
          as.push_back(a);
          in.push(toLit(a));
        }
        trace += "toDimacs " + litsText(as) + "\n";
        const std::string path = oracle().directory() + "/dimacs_" + std::to_string(getpid()) + ".cnf";
        e.toDimacs(path.c_str(), in);
        bool read = false;
        Cnf written = readDimacsFile(path, &read);
        EXPECT_TRUE(read) << where << ": toDimacs wrote no file";
        std::remove(path.c_str());
        SeqQuery q{where + ": toDimacs under " + litsText(as), written, seed};
        q.equisat = true;
        q.same = Oracle::withUnits(S.ref, S.refLits(as));
        qs.push_back(q);
        dimacs++;
      } else {
        // Copy the engine where it stands (possibly above level 0) and go on
        // with both; at most three live at once.
        trace += "copy engine " + std::to_string(who) + "\n";
        copies++;
        std::unique_ptr<Subject> c(new Subject(S));
        EXPECT_EQ(c->e->decisionLevel(), e.decisionLevel()) << where;
        EXPECT_TRUE(c->e->trailCopy() == e.trailCopy()) << where << ": copy has another trail";
        EXPECT_EQ(c->e->modelAssignment(), e.modelAssignment()) << where;
        EXPECT_EQ(c->e->conflictLits(), e.conflictLits()) << where;
        EXPECT_EQ(c->e->okay(), e.okay()) << where;
        if (subjects.size() >= 3) subjects.erase(subjects.begin() + (long)rng.below(subjects.size()));
        subjects.push_back(std::move(c));
      }
    }
    g_crash_live = nullptr;
    traces[seed] = trace;
    if (qs.size() >= 64) flush();
  }
  flush();
  std::printf("[ figures  ] %d sequences, %ld operations: %ld solves (%ld SAT, %ld UNSAT), %ld clauses added above level 0 "
              "(%ld of them unit), %ld pushes, %ld releases, %ld recycled numbers, %ld copies, %ld DIMACS dumps; "
              "%d cadical queries, %d confirmed\n",
              sequences, ops, solves, sat, unsat, g_unsafe_adds, g_unsafe_units, pushes, releases, recycled, copies,
              dimacs, queries, confirmed);
  EXPECT_EQ(confirmed, queries);
  EXPECT_GT(g_unsafe_units, 0);
  EXPECT_GT(recycled, 0);
  EXPECT_GT(sat, 0);
  EXPECT_GT(unsat, 0);
}

TEST(SatDiff, IncrementalSequencesAgreeWithCadical) { incrementalSequences(false); }
TEST(SatDiff, IncrementalSequencesOnOneLevelAgreeWithCadical) { incrementalSequences(true); }

// ---------------------------------------------------------------------------
// (d) Budgets and interrupts.

struct Hard {
  const char* name;
  Cnf (*make)();
};

const Hard kHard[] = {
    {"php7-6", [] { return pigeonhole(6); }},
    {"3sat-150", [] { Rng r(5150); return randomKSat(r, 150, 639, 3); }},
    {"3sat-175", [] { Rng r(5175); return randomKSat(r, 175, 746, 3); }},
    {"parity-40", [] { Rng r(540); return parityChains(r, 40, false); }},
    {"colour-30", [] { Rng r(530); return graphColouring(r, 30, 0.45, 4); }},
};

TEST(SatDiff, BudgetsAndInterruptsLeaveTheEngineUsable) {
  CrashGuard guard;
  int stopped = 0, answered = 0;
  for (const Hard& h : kHard) {
    const Cnf f = h.make();
    const Answer truth = oracle().solve(f);
    ASSERT_NE(truth, Answer::Unknown) << h.name;
    auto check = [&](const std::string& what, Engine& e, lbool r) {
      if (r == Minisat::l_Undef) return;
      answered++;
      if (r == Minisat::l_True) {
        EXPECT_EQ(truth, Answer::Sat) << h.name << " " << what;
        EXPECT_EQ(firstFalsified(f, e.modelAssignment()), -1) << h.name << " " << what;
      } else {
        EXPECT_EQ(truth, Answer::Unsat) << h.name << " " << what;
      }
    };
    g_crash_note = std::string(h.name) + "\n" + toDimacs(f);
    Engine e;
    e.load(f);
    // A budget already used up on entry stops the search at its first check.
    e.setConflictLimit(0);
    lbool r = e.solveWith({}, true);
    EXPECT_EQ(r, Minisat::l_Undef) << h.name << ": conflict budget reached on entry";
    EXPECT_EQ(e.model.size(), 0) << h.name;
    stopped += r == Minisat::l_Undef;
    e.budgetOff();
    e.setPropagationLimit(0);
    r = e.solveWith({}, true);
    EXPECT_EQ(r, Minisat::l_Undef) << h.name << ": propagation budget reached on entry";
    stopped += r == Minisat::l_Undef;
    // Growing budgets: each call goes on from the learnt state of the last.
    for (int64_t b : {1, 3, 10, 30, 100}) {
      e.budgetOff();
      e.setConflictLimit(b);
      r = e.solveWith({}, true);
      stopped += r == Minisat::l_Undef;
      check("conflict budget " + std::to_string(b), e, r);
      if (!e.okay()) break;
      e.budgetOff();
      e.setPropagationLimit(b * 50);
      r = e.solveWith({1, -2}, true);
      stopped += r == Minisat::l_Undef;
      if (r == Minisat::l_True) check("propagation budget", e, r);
    }
    // An interrupt stops the next solve; once the flag is down the engine
    // answers correctly.
    zelkor::Control& ctl = zelkor::getGlobalControl();
    e.setSearchHooks(&ctl);
    e.budgetOff();
    ctl.interrupt();
    if (e.okay()) {
      r = e.solveWith({}, true);
      EXPECT_EQ(r, Minisat::l_Undef) << h.name << ": solve under a raised interrupt flag";
      stopped += r == Minisat::l_Undef;
    }
    ctl.asynch_interrupt = false;
    r = e.solveWith({});
    ASSERT_NE(r, Minisat::l_Undef) << h.name << ": unbounded solve";
    check("unbounded solve after budgets", e, r);
    // A copy of an interrupted engine is as good as the original.
    if (e.okay()) {
      Engine c(e);
      check("copy after budgets", c, c.solveWith({}));
    }
  }
  std::printf("[ figures  ] %d budgeted or interrupted solves stopped, %d answered and checked\n", stopped, answered);
}

// ---------------------------------------------------------------------------
// (e) The zelkor-sat driver.

#ifdef ZELKOR_SAT_BIN

// Parses the "v" lines of a competition-format answer.
bool readModel(const std::string& out, Assignment& m, std::string& why) {
  std::istringstream in(out);
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line.rfind("v", 0) != 0) continue;
    if (ended) return why = "v line after the final 0", false;
    std::istringstream ls(line.substr(1));
    int l;
    while (ls >> l) {
      if (ended) return why = "literal after the final 0", false;
      if (l == 0) {
        ended = true;
        continue;
      }
      size_t v = (size_t)std::abs(l);
      if (m.size() < v) m.resize(v, -1);
      if (m[v - 1] != -1) return why = "variable " + std::to_string(v) + " twice", false;
      m[v - 1] = l > 0;
    }
  }
  if (!ended) return why = "no final \"v 0\"", false;
  return true;
}

void writeGz(const std::string& path, const std::string& text) {
  gzFile g = gzopen(path.c_str(), "wb");
  ASSERT_TRUE(g);
  gzwrite(g, text.data(), (unsigned)text.size());
  gzclose(g);
}

TEST(SatDiff, DriverAnswersInCompetitionFormat) {
  oracle();
  Rng rng(4242);
  struct Case {
    std::string name;
    Cnf f;
    bool gz;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 6; i++) cases.push_back({"drv_3sat" + std::to_string(i) + ".cnf", randomKSat(rng, 60, 256, 3), i % 2 == 1});
  cases.push_back({"drv_php.cnf", pigeonhole(5), true});
  cases.push_back({"drv_colour.cnf", graphColouring(rng, 12, 0.3, 3), false});
  for (const Case& c : cases) {
    std::string path = oracle().directory() + "/" + c.name + (c.gz ? ".gz" : "");
    if (c.gz)
      writeGz(path, toDimacs(c.f));
    else
      oracle().save(c.f, c.name);
    ProcResult p = runProcess({ZELKOR_SAT_BIN, "-backend=minisat", path});
    Answer want = oracle().solve(c.f);
    ASSERT_TRUE(p.exited()) << c.name << p.err;
    if (want == Answer::Sat) {
      EXPECT_EQ(p.status, 10) << c.name;
      EXPECT_NE(p.out.find("s SATISFIABLE\n"), std::string::npos) << c.name;
      Assignment m;
      std::string why;
      EXPECT_TRUE(readModel(p.out, m, why)) << c.name << ": " << why;
      EXPECT_EQ(firstFalsified(c.f, m), -1) << c.name;
    } else {
      EXPECT_EQ(p.status, 20) << c.name;
      EXPECT_NE(p.out.find("s UNSATISFIABLE\n"), std::string::npos) << c.name;
      EXPECT_EQ(p.out.find("\nv "), std::string::npos) << c.name;
    }
    EXPECT_NE(p.out.find("c propagations"), std::string::npos) << c.name;
    EXPECT_NE(p.out.find("c props/sec"), std::string::npos) << c.name;
  }
  // An interrupt ends the search with an undetermined answer; PHP(11, 10) is
  // far out of reach of any CDCL search in the time the signal takes.
  oracle().save(pigeonhole(10), "drv_php11.cnf");
  ProcResult intr = runProcessWithSignal({ZELKOR_SAT_BIN, oracle().directory() + "/drv_php11.cnf"}, SIGINT, 500);
  EXPECT_FALSE(intr.timed_out);
  EXPECT_EQ(intr.status, 0);
  EXPECT_EQ(intr.out.rfind("s UNKNOWN\n", 0), 0u) << intr.out;
  EXPECT_NE(intr.out.find("c conflicts"), std::string::npos);
  // Refusals: an unknown back end, a missing file.
  ProcResult bad = runProcess({ZELKOR_SAT_BIN, "-backend=Minisat", oracle().directory() + "/drv_php.cnf.gz"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "Invalid backend \"Minisat\"\n");
  ProcResult missing = runProcess({ZELKOR_SAT_BIN, oracle().directory() + "/no-such-file.cnf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "ERROR! Could not open file: " + oracle().directory() + "/no-such-file.cnf\n");
}

#endif

}  // namespace
