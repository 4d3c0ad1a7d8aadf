// How runs end when they are cut short: a signal in each phase of each
// algorithm and mode, and the CPU limit in each mode. Whatever the moment,
// the run must exit 0 with the documented verdict, and everything it
// printed or wrote must still be valid: an incomplete single MUS is an
// unsatisfiable subset, every MUS written during an enumeration is a MUS.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;

namespace {

const std::string kBuild = ZELKOR_BUILD_DIR;

std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<int> intsUntilZero(std::istringstream& in) {
  std::vector<int> s;
  for (int x; in >> x && x != 0;) s.push_back(x);
  return s;
}

// Clause indices (from 1) of a CNF taken as groups.
Cnf pick(const Cnf& f, const std::vector<int>& idx) {
  Cnf out;
  out.nvars = f.nvars;
  for (int i : idx) out.add(f.clauses.at((size_t)i - 1));
  return out;
}

// Unsatisfiable random 3-SAT, large enough that no run below ends before
// its signal or limit arrives, small enough for the oracle.
const Cnf& hardFormula() {
  static Cnf f = [] {
    for (uint64_t seed = 1;; seed++) {
      Rng rng(seed);
      Cnf g = randomKSat(rng, 90, 430, 3);
      if (oracle().solve(g) == Answer::Unsat) return g;
    }
  }();
  return f;
}

struct Stop {
  const char* name;
  std::vector<std::string> opts;
  int sig;                 // 0: the run ends by its -cpu-lim
  const char* when;        // signal once stdout shows this ("": after delay_ms)
  int delay_ms = -1;
};

// Runs zelkor on f in dir, with `args` before the stop's own options, and
// stops it as s says.
ProcResult runStopped(const TempDir& dir, const Cnf& f, std::vector<std::string> args, const Stop& s,
                      int timeout_ms = ProcOptions().timeout_ms) {
  writeFileIn(dir.path, "f.cnf", toDimacs(f));
  args.insert(args.begin(), ZELKOR_BIN);
  args.insert(args.end(), s.opts.begin(), s.opts.end());
  args.push_back("f.cnf");
  ProcOptions po;
  po.cwd = dir.path;
  po.signal = s.sig;
  po.signal_when = s.when;
  po.signal_after_ms = s.delay_ms;
  po.timeout_ms = timeout_ms;
  return runProcess(args, po);
}

TEST(FailureModes, SingleMusStoppedInEveryPhaseKeepsAnUnsatisfiableSet) {
  const Cnf& f = hardFormula();
  TempDir dir(kBuild + "/test_failure_modes");
  const std::string path = writeFileIn(dir.path, "f.cnf", toDimacs(f));
  const std::vector<Stop> stops = {
      {"mishmash correction-set solve", {}, SIGINT, "cs ncrits"},
      {"mishmash minimisation", {}, SIGTERM, "minimizing CS"},
      {"mishmash after an MCS", {}, SIGINT, " MCS size "},
      {"mishmash rotation", {"-backend=minisat"}, SIGTERM, "MR ncrits"},
      {"mining", {"-amc"}, SIGINT, "amc ncrits"},
      {"mining under deletion", {"-alg=delete", "-amc"}, SIGTERM, "amc ncrits"},
      {"deletion test", {"-alg=delete"}, SIGINT, "test ncrits"},
      {"deletion refinement", {"-alg=delete", "-backend=glucose"}, SIGTERM, "refine ncrits"},
      {"cpu limit, mishmash with mining", {"-amc", "-cpu-lim=1"}, 0, ""},
      {"cpu limit, deletion on minisat-simp", {"-alg=delete", "-backend=minisat-simp", "-cpu-lim=1"}, 0, ""},
  };
  int incomplete = 0;
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> args = {ZELKOR_BIN, "-verb=0", "-act-line", "-print-core-indices"};
    args.insert(args.end(), s.opts.begin(), s.opts.end());
    args.push_back(path);
    ProcOptions po;
    po.signal = s.sig;
    po.signal_when = s.when;
    ProcResult r = runProcess(args, po);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(0, r.status) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_GE(ls.size(), 3u);
    const std::string verdict = ls[ls.size() - 3];
    ASSERT_EQ(0u, ls.back().rfind("v ", 0)) << ls.back();
    std::istringstream in(ls.back().substr(2));
    const std::vector<int> groups = intsUntilZero(in);
    if (verdict == "INCOMPLETE MINIMIZATION") {
      incomplete++;
      EXPECT_EQ(Answer::Unsat, oracle().solve(pick(f, groups)));
    } else {
      // The run was faster than its stop; then the answer must be a MUS.
      EXPECT_EQ("MINIMAL", verdict);
      EXPECT_EQ("", oracle().checkMUS(pick(f, groups)));
    }
  }
  // Most stops must really land inside the search, or the table tests nothing.
  EXPECT_GE(incomplete, (int)stops.size() - 2);
}

TEST(FailureModes, EnumerationStoppedBySignalOrLimitKeepsOnlyTrueMuses) {
  const Cnf& f = hardFormula();
  const std::vector<Stop> stops = {
      {"guided, SIGTERM", {"-all-cores"}, SIGTERM, "U 2 : "},
      // Unguided enumeration learns many correction sets before its first
      // MUS, so it is stopped by time, whatever it has found by then.
      {"unguided, SIGTERM", {"-all-cores", "-all-alg=unguided"}, SIGTERM, "", 1500},
      {"partial, SIGTERM", {"-some-cores"}, SIGTERM, "U 1 : "},
      {"guided, cpu limit", {"-all-cores", "-cpu-lim=1"}, 0, ""},
      {"unguided, cpu limit, glucose", {"-all-cores", "-all-alg=unguided", "-backend=glucose", "-cpu-lim=1"}, 0, ""},
      {"partial, cpu limit, minisat", {"-some-cores", "-backend=minisat", "-cpu-lim=1"}, 0, ""},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    TempDir dir(kBuild + "/test_failure_modes");
    ProcResult r = runStopped(dir, f, {"-verb=0", "-print-muses", "-all-mus-times"}, s);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal;
    EXPECT_EQ(0, r.status);
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_GE(ls.size(), 2u);
    long found = -1;
    ASSERT_EQ(1, sscanf(ls.back().c_str(), "%ld MUSes found", &found)) << ls.back();
    const std::string verdict = ls[ls.size() - 2];
    std::ifstream mf(dir.path + "/f.mus");
    std::vector<std::vector<int>> muses;
    for (std::string l; std::getline(mf, l);) {
      std::istringstream in(l);
      muses.push_back(intsUntilZero(in));
    }
    EXPECT_EQ((long)muses.size(), found);
    if (s.sig == 0 || verdict == "INCOMPLETE GENERATION") {
      EXPECT_EQ("INCOMPLETE GENERATION", verdict);
    } else {
      EXPECT_EQ("ALL MUSES GENERATED", verdict);
    }
    if (muses.empty()) continue;
    // The first, a middle and the last one written before the stop.
    for (size_t i : {(size_t)0, muses.size() / 2, muses.size() - 1})
      EXPECT_EQ("", oracle().checkMUS(pick(f, muses[i]))) << "MUS " << i + 1;
  }
}

// Guided enumeration without backtracking, stopped before its first seed
// has a critical group: the stopped extraction leaves no MUS, and the run
// must end as an incomplete generation rather than on a failed check.
TEST(FailureModes, GuidedWithoutBacktrackingStoppedEarlyIsIncomplete) {
  static const Cnf f = [] {
    for (uint64_t seed = 100;; seed++) {
      Rng rng(seed);
      Cnf g = randomKSat(rng, 200, 920, 3);
      if (oracle().solve(g) == Answer::Unsat) return g;
    }
  }();
  const std::vector<Stop> stops = {
      {"cpu limit", {"-cpu-lim=1"}, 0, ""},
      {"cpu limit, minisat", {"-cpu-lim=1", "-backend=minisat"}, 0, ""},
      {"SIGINT", {}, SIGINT, "", 1000},
      {"SIGTERM, glucose", {"-backend=glucose"}, SIGTERM, "", 1500},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    TempDir dir(kBuild + "/test_failure_modes");
    ProcResult r = runStopped(dir, f, {"-verb=0", "-all-cores", "-no-allmus-use-bt", "-print-muses"}, s, 60000);
    ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> ls = linesOf(r.out);
    ASSERT_GE(ls.size(), 2u) << r.out;
    EXPECT_EQ("INCOMPLETE GENERATION", ls[ls.size() - 2]);
    long found = -1;
    ASSERT_EQ(1, sscanf(ls.back().c_str(), "%ld MUSes found", &found)) << ls.back();
    std::ifstream mf(dir.path + "/f.mus");
    long lines = 0;
    for (std::string l; std::getline(mf, l);) {
      std::istringstream in(l);
      EXPECT_EQ("", oracle().checkMUS(pick(f, intsUntilZero(in))));
      lines++;
    }
    EXPECT_EQ(lines, found);
  }
}

// A limit the system refuses: a preloaded stand-in for setrlimit fails the
// two limits the tool sets, as a sandbox that forbids them would (others,
// which a sanitizer runtime sets at start, pass through). The run must say
// so and go on to its normal verdict.
TEST(FailureModes, LimitsThatCannotBeSetWarnAndTheRunGoesOn) {
  TempDir dir(kBuild + "/test_failure_modes");
  const std::string src = writeFileIn(dir.path, "deny.cc",
                                      "#include <cerrno>\n#include <sys/resource.h>\n"
                                      "extern \"C\" int setrlimit(__rlimit_resource_t r, const struct rlimit* l) {\n"
                                      "  if (r == RLIMIT_CPU || r == RLIMIT_AS) { errno = EPERM; return -1; }\n"
                                      "  return prlimit(0, (__rlimit_resource)r, l, nullptr);\n}\n");
  const std::string lib = dir.path + "/libdeny.so";
  ProcResult cc = runProcess({"c++", "-shared", "-fPIC", "-o", lib, src});
  ASSERT_EQ(0, cc.status) << cc.err;
  const std::string f = writeFileIn(dir.path, "f.cnf", "p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n");
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string asanOpts =
      std::string("ASAN_OPTIONS=verify_asan_link_order=0") + (asan != nullptr ? std::string(":") + asan : "");
  ProcResult r = runProcess({"env", "LD_PRELOAD=" + lib, asanOpts, ZELKOR_BIN, "-verb=0", "-cpu-lim=100",
                             "-mem-lim=100000", "-print-core-indices", f});
  ASSERT_TRUE(r.exited()) << r.signal << r.err;
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("WARNING! Could not set resource limit: CPU-time.\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("WARNING! Could not set resource limit: Virtual memory.\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("MINIMAL\nMUS size 4/4\nv 1 2 3 4 0\n")) << r.out;
}

}  // namespace
