// Very long clauses on every back end: what the engines store for a long
// clause with repeated literals and complementary pairs far apart (at level
// 0 and above it, where the adapter hands clauses over differently), the
// MUS of inputs whose hard and soft clauses are long (checked by
// zelkor-check, also through the witnesses the run wrote), and interrupts
// while a large input goes into the engine, both inside the MUS engine and
// through the whole tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/subprocess.h"
#include "support/testutil.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

using namespace zelkortest;
using zelkor::BaseSolver;
using zelkor::l_False;
using zelkor::l_True;
using zelkor::lbool;
using zelkor::Lit;

namespace {

struct Backend {
  const char* name;
  std::unique_ptr<BaseSolver> (*make)();
  bool eliminates;
};

const Backend backends[] = {{"minisat", zelkor::makeMinisatSolver, false},
                            {"minisat-simp", zelkor::makeMinisatSimpSolver, true},
                            {"glucose", zelkor::makeGlucoseSolver, false},
                            {"glucose-simp", zelkor::makeGlucoseSimpSolver, true}};

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_long_clauses");
  return d;
}

const int N = 10000;  // variables 1..N of the long clauses

// 1..N in order, with the repeats and the complementary literal placed far
// from the first occurrence (and from each other).
Clause longClause(bool tautology) {
  Clause c;
  for (int x = 1; x <= N; x++) {
    c.push_back(x);
    if (x == 2 * N / 3) c.push_back(N / 7);
    if (x == N / 2) c.push_back(1);
  }
  c.push_back(N / 3);
  if (tautology) c.push_back(-(N - 5));
  c.push_back(1);
  return c;
}

// Above level 0 the non-eliminating engines store a clause as they get it;
// the eliminating ones, which file every stored literal in occurrence
// lists, get it without repeats and never a tautology. At level 0 every
// engine merges repeats and drops tautologies itself.
TEST(LongClauses, StoredAsBefore) {
  for (const Backend& be : backends) {
    for (int level : {0, 1}) {
      for (bool taut : {false, true}) {
        SCOPED_TRACE(std::string(be.name) + " level " + std::to_string(level) + (taut ? " tautology" : " repeats"));
        std::unique_ptr<BaseSolver> s = be.make();
        const Clause c = longClause(taut);
        // Variable N+1 is the decision that opens level 1.
        // Assumed variables must survive elimination.
        while (s->nVars() < N + 1) s->setFrozen(s->newVar(), true);
        if (level == 1) {
          s->newDecisionLevel();
          s->enqueue(lit(N + 1));
        }
        const zelkor::Statistics before = s->getStats();
        s->addClause(lits(c));
        const zelkor::Statistics after = s->getStats();
        ASSERT_EQ(s->decisionLevel(), level);

        const bool as_given = level == 1 && !be.eliminates;
        const int stored = as_given ? 1 : (taut ? 0 : 1);
        const uint64_t stored_lits = as_given ? c.size() : (taut ? 0 : N);
        EXPECT_EQ(after.num_clauses - before.num_clauses, (uint64_t)stored);
        EXPECT_EQ(after.clauses_literals - before.clauses_literals, stored_lits);

        // All but x_k false: satisfiable, for a proper clause only with x_k
        // true. All false: only the tautology (through ~x_{N-5}) holds.
        for (int k : {N / 7, N - 5}) {
          std::vector<Lit> as;
          for (int x = 1; x <= N; x++)
            if (x != k) as.push_back(lit(-x));
          s->assumptions() = as;
          ASSERT_EQ(s->solve(), l_True) << "x" << k << " open";
          if (!taut) {
            EXPECT_EQ(s->model().value(lit(k)), l_True);
          }
        }
        std::vector<Lit> all;
        for (int x = 1; x <= N; x++) all.push_back(lit(-x));
        s->assumptions() = all;
        EXPECT_EQ(s->solve(), taut ? l_True : l_False) << "every literal false";
      }
    }
  }
}

//------------------------------------------------------------------------
// Whole runs.

std::string writeText(const std::string& name, const std::string& text) { return writeFileIn(tmp().path, name, text); }

std::string joinedLits(const Clause& c) {
  std::string s;
  for (int x : c) s += std::to_string(x) + " ";
  return s + "0";
}

// Long hard and soft clauses that reduce, under the hard units, to short
// ones: the long soft clause of group 1 to (a), the long hard one to (c);
// the long tautologies (hard, and soft group 4) constrain nothing, but
// without their complementary pair they would give (~a) and (~c). MUSes:
// {1,2,3} and {1,5}; a tautology kept as a clause would make {1,4} one, or
// the hard part unsatisfiable. Each long clause repeats its one
// non-falsified literal far from its first occurrence.
std::string longGcnf() {
  const int base = 10, n = 40000;  // long variables base .. base+n-1
  const int a = 1, b = 2, c = 3;
  auto longOver = [&](int key, int extra) {
    Clause cl;
    for (int i = 0; i < n; i++) {
      cl.push_back(base + i);
      if (i == n / 3) cl.push_back(key);
      if (i == 2 * n / 3) cl.push_back(base + n / 5);
    }
    if (extra != 0) cl.push_back(extra);
    cl.push_back(key);
    return cl;
  };
  std::vector<std::pair<int, Clause>> cls;
  for (int i = 0; i < n; i++) cls.push_back({0, {-(base + i)}});
  cls.push_back({0, longOver(c, 0)});
  cls.push_back({0, longOver(-c, -(base + n / 2))});
  cls.push_back({1, longOver(a, 0)});
  cls.push_back({2, {-a, b}});
  cls.push_back({3, {-b}});
  cls.push_back({4, longOver(-a, -(base + n - 1))});
  cls.push_back({5, {-c, -a}});
  std::string t = "p gcnf " + std::to_string(base + n) + " " + std::to_string(cls.size()) + " 5\n";
  for (const auto& [g, cl] : cls) t += "{" + std::to_string(g) + "} " + joinedLits(cl) + "\n";
  return t;
}

// A plain CNF: the four clauses over a and b are the MUS; the long clauses
// (one with repeats, one a tautology) are satisfiable parts of the input.
std::string longCnf() {
  const int n = 40000;
  Clause rep, taut;
  for (int i = 0; i < n; i++) {
    rep.push_back(3 + i);
    taut.push_back(-(3 + i));
    if (i == n / 2) rep.push_back(3);
    if (i == n / 4) taut.push_back(3 + n - 1);
  }
  rep.push_back(3 + n / 3);
  std::string t = "p cnf " + std::to_string(n + 2) + " 6\n1 2 0\n" + joinedLits(rep) + "\n1 -2 0\n-1 2 0\n" +
                  joinedLits(taut) + "\n-1 -2 0\n";
  return t;
}

// The indices of the "v" line, or an empty set when there is none.
std::vector<int> indices(const std::string& out) {
  std::vector<int> v;
  const size_t p = out.find("\nv ");
  if (p == std::string::npos) return v;
  std::istringstream is(out.substr(p + 3));
  int x;
  while (is >> x && x != 0) v.push_back(x);
  return v;
}

// With `witnesses`, the certificate the run wrote is checked instead of
// minimality by cadical.
std::string checkMus(const std::string& file, const std::vector<int>& groups, const std::string& witnesses = "") {
  std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-jobs=2", "-tmpdir=" + tmp().path, file};
  if (!witnesses.empty()) check.insert(check.begin() + 1, "-witnesses=" + witnesses);
  for (int g : groups) check.push_back(std::to_string(g));
  ProcResult c = runProcess(check);
  if (c.status != 0 || c.out.find("MUS VERIFIED") == std::string::npos) return c.out + c.err;
  return "";
}

TEST(LongClauses, MusOfLongInputs) {
  const std::string gcnf = writeText("long.gcnf", longGcnf());
  const std::string cnf = writeText("long.cnf", longCnf());
  for (const Backend& be : backends) {
    for (const char* alg : {"-alg=mishmash", "-alg=delete"}) {
      for (const std::string& file : {gcnf, cnf}) {
        SCOPED_TRACE(std::string(be.name) + " " + alg + " " + file);
        const std::string wit = file == cnf ? tmp().path + "/long.wit" : gcnf + ".wit";
        unlink(wit.c_str());
        ProcResult r = runProcess({ZELKOR_BIN, "-verb=0", "-print-core-indices", "-print-witnesses",
                                   std::string("-backend=") + be.name, alg, file},
                                  tmp().path);
        ASSERT_TRUE(r.exited()) << r.signal;
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\nMINIMAL\n"), std::string::npos) << r.out;
        const std::vector<int> mus = indices(r.out);
        if (file == cnf) {
          EXPECT_EQ(mus, std::vector<int>({1, 3, 4, 6})) << r.out;
        }
        EXPECT_EQ(checkMus(file, mus), "");
        EXPECT_EQ(checkMus(file, mus, wit), "");
      }
    }
  }
}

//------------------------------------------------------------------------
// Interrupts while the input goes into the engine.

// `groups` soft groups of one long clause each over fresh variables, then
// the four clauses of a core as groups of their own.
void fillLong(zelkor::Wcnf& w, int groups, int len) {
  int v = 2;
  for (int g = 1; g <= groups; g++) {
    std::vector<Lit> c;
    for (int i = 0; i < len; i++) c.push_back(Minisat::mkLit(v++));
    w.addClause(c, g);
  }
  const int a = 0, b = 1;
  int g = groups;
  for (bool sa : {false, true})
    for (bool sb : {false, true}) w.addClause({Minisat::mkLit(a, sa), Minisat::mkLit(b, sb)}, ++g);
}

// Raised before the transfer, the interrupt stops it between two groups,
// and the entry points answer "incomplete" without searching the part of
// the formula that made it in (which, lacking the core, is satisfiable).
TEST(LongClauses, InterruptStopsTransfer) {
  const int groups = 40, len = 5000;
  for (const Backend& be : backends) {
    for (const char* entry : {"findMus", "findAllMus", "findSomeMus"}) {
      SCOPED_TRACE(std::string(be.name) + " " + entry);
      ProcResult r = runInChild([&]() -> int {
        zelkor::Wcnf w;
        std::unique_ptr<BaseSolver> s = be.make();
        s->setSearchHooks(&zelkor::getGlobalControl());
        zelkor::MUSSolver m(w, s.get());
        fillLong(w, groups, len);
        w.relax();
        m.takeHardClauses();
        zelkor::getGlobalControl().interrupt();
        std::vector<Lit> mus;
        bool ret;
        if (strcmp(entry, "findMus") == 0) {
          m.single_mus = true;
          ret = m.findMus(mus, false);
        } else if (strcmp(entry, "findAllMus") == 0) {
          ret = m.findAllMus();
        } else {
          ret = m.findSomeMus();
        }
        int in_engine = 0;
        for (zelkor::Var b : w.bvars()) in_engine += m.inSolver(b);
        printf("ret=%d mus=%d in_engine=%d solves=%d muses=%llu\n", (int)ret, (int)mus.size(), in_engine,
               m.stats.sat_solves, (unsigned long long)m.stats.num_muses);
        // findMus hands back every group, as external selectors.
        size_t i = 0;
        for (zelkor::Var b : w.bvars())
          if (i < mus.size() && mus[i++] != Minisat::mkLit(b)) printf("mus[%zu] is not group %zu\n", i - 1, i);
        return 0;
      });
      ASSERT_TRUE(r.exited()) << r.signal << r.err;
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      int ret = -1, mus = -1, in_engine = -1, solves = -1;
      unsigned long long muses = 1;
      ASSERT_EQ(sscanf(r.out.c_str(), "ret=%d mus=%d in_engine=%d solves=%d muses=%llu", &ret, &mus, &in_engine,
                       &solves, &muses),
                5)
          << r.out;
      EXPECT_EQ(ret, 0);
      EXPECT_EQ(solves, 0);
      EXPECT_EQ(muses, 0u);
      EXPECT_GT(in_engine, 0);
      EXPECT_LT(in_engine, groups);
      if (strcmp(entry, "findMus") == 0) {
        EXPECT_EQ(mus, groups + 4);
      }
      EXPECT_EQ(r.out.find("is not group"), std::string::npos) << r.out;
    }
  }
}

// The whole tool reads a large input from its standard input; the signal
// comes shortly after the last byte went in, while the groups enter the
// engine (or, on a fast machine, early in the search, which a pigeonhole
// core keeps busy for many seconds). Either way the run stops at once and
// reports an incomplete result that still contains every pigeonhole
// clause: each of them is needed for unsatisfiability, and the long
// clauses are satisfiable by themselves.
TEST(LongClauses, SignalWhileLoading) {
  Rng rng(11);
  const int pool = 20000, nlong = 60, len = 20000;
  const Cnf php = pigeonhole(9);  // ten pigeons
  Gcnf g;
  for (int i = 0; i < nlong; i++) {
    Clause c;
    for (int k = 0; k < len; k++) {
      const int x = php.nvars + 1 + (int)rng.below(pool);
      c.push_back(rng.coin() ? x : -x);
    }
    // Two long clauses per group: a group of one clause would also bring
    // one binary clause per literal into the engine.
    g.add(1 + i / 2, c);
  }
  const int first_php = nlong / 2 + 1;
  for (size_t i = 0; i < php.clauses.size(); i++) g.add(first_php + (int)i, php.clauses[i]);
  const std::string input = toGcnf(g);

  struct Case {
    int sig;
    const char* backend;
  };
  for (const Case& c : {Case{SIGINT, "minisat"}, Case{SIGTERM, "minisat-simp"}, Case{SIGINT, "glucose"},
                        Case{SIGINT, "glucose-simp"}, Case{SIGTERM, "glucose-simp"}}) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " on " + c.backend);
    ProcOptions po;
    po.input = input;
    po.signal = c.sig;
    po.signal_after_input_ms = 300;
    po.timeout_ms = 60000;
    ProcResult r = runProcess(
        {ZELKOR_BIN, "-verb=0", "-print-core-indices", std::string("-backend=") + c.backend, "/dev/stdin"}, po);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal << (r.timed_out ? " (watchdog)" : "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nINCOMPLETE MINIMIZATION\nMUS size "), std::string::npos) << r.out;
    const std::vector<int> v = indices(r.out);
    const std::set<int> got(v.begin(), v.end());
    for (int k = first_php; k <= g.maxGroup; k++) ASSERT_TRUE(got.count(k)) << "group " << k << " missing";
  }
}

}  // namespace
