// Running out of memory is a way for a run to stop, like an interrupt: what
// the run had found is reported (the incomplete verdict, the set or the
// MUSes so far) before the indeterminate verdict. The command-line cases put
// a real address-space limit on the program, a few megabytes above what a
// tiny run of it takes on this machine (the limit counts the whole address
// space: program, libraries, the empty engines); the in-process case stops
// an extraction at a chosen SAT call and compares the engine's incomplete
// result with an interrupt's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/XAlloc.h"
#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/musengine.h"
#include "support/oracle.h"
#include "support/subprocess.h"
#include "support/testutil.h"
#include "app/control.h"

using namespace zelkortest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_memory_limit");
  return d;
}

std::vector<std::string> linesOf(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<int> intsOf(const std::string& line) {
  std::vector<int> out;
  std::istringstream in(line);
  for (int x; in >> x;) out.push_back(x);
  return out;
}

// The last n lines of a run's output.
std::vector<std::string> tail(const std::string& out, size_t n) {
  std::vector<std::string> ls = linesOf(out);
  return std::vector<std::string>(ls.end() - (std::ptrdiff_t)std::min(n, ls.size()), ls.end());
}

// The MUSes of twoPathChain(k) exactly: the first and the last group, and one
// path of every step.
bool isChainMus(int k, const std::vector<int>& groups) {
  if ((int)groups.size() != k + 2 || groups.front() != 1 || groups.back() != 2 * k + 2) return false;
  for (int i = 1; i <= k; i++)
    if (groups[(size_t)i] != 2 * i && groups[(size_t)i] != 2 * i + 1) return false;
  return true;
}

struct Invocation {
  std::vector<std::string> args;
  bool competition;
};

// The peak address space of a tiny run, in whole megabytes rounded up:
// where the limits of the cases below start from.
int tinyRunMb() {
  static int mb = [] {
    const std::string file = writeFileIn(tmp().path, "calibrate.cnf", "p cnf 1 2\n1 0\n-1 0\n");
    ProcResult p = runProcess({ZELKOR_BIN, file});
    std::smatch used;
    if (!std::regex_search(p.out, used, std::regex("\nMemory used +: ([0-9.]+) MB\n"))) return -1;
    return (int)std::stod(used[1]) + 1;
  }();
  return mb;
}

// -mem-lim=<tiny run + mb>
std::string memLimAbove(int mb) {
  EXPECT_LT(0, tinyRunMb());
  return "-mem-lim=" + std::to_string(tinyRunMb() + mb);
}

ProcResult zelkor(const Invocation& r, const std::string& cwd) {
  std::vector<std::string> argv = {ZELKOR_BIN};
  if (r.competition) argv.push_back("-competition-exit");
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  return runProcess(argv, cwd);
}

// A limit hit while the MUSes come out keeps them: every line of the index
// file is a MUS, the count says how many lines there are, and the verdict
// of a stopped enumeration comes before the indeterminate one. The limit
// stops either search long before its 2^16 MUSes are out.
TEST(MemoryLimit, ReachedDuringEnumerationKeepsTheMuses) {
  if (kSanitized) GTEST_SKIP() << "address-space limit and AddressSanitizer do not mix";
  const int k = 16;
  const Gcnf chain = twoPathChain(k);
  const std::string file = writeFileIn(tmp().path, "chain.gcnf", toGcnf(chain));
  const std::vector<Invocation> runs = {
      {{"-all-cores", memLimAbove(5), "-print-muses", file}, false},
      {{"-verb=0", "-backend=glucose", "-all-cores", memLimAbove(6), "-print-muses", file}, true},
  };
  for (const Invocation& r : runs) {
    SCOPED_TRACE(::testing::PrintToString(r.args) + (r.competition ? " -competition-exit" : ""));
    ProcResult p = zelkor(r, tmp().path);
    ASSERT_TRUE(p.exited()) << "signal " << p.signal;
    EXPECT_EQ(0, p.status);
    const std::vector<std::string> end = tail(p.out, 3);
    ASSERT_EQ(3u, end.size()) << p.out;
    EXPECT_EQ("INCOMPLETE GENERATION", end[0]);
    EXPECT_EQ("INDETERMINATE", end[2]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(end[1], m, std::regex("([0-9]+) MUSes found"))) << end[1];
    const long found = std::stol(m[1]);
    EXPECT_LT(0, found) << "the limit left no room for a single MUS";
    EXPECT_GT(1L << k, found) << "the limit never stopped the search";

    const std::vector<std::string> lines = linesOf(slurp(file + ".mus"));
    EXPECT_EQ((size_t)found, lines.size());
    std::set<std::vector<int>> seen;
    for (size_t i = 0; i < lines.size(); i++) {
      std::vector<int> g = intsOf(lines[i]);
      ASSERT_FALSE(g.empty());
      ASSERT_EQ(0, g.back()) << "line " << i + 1 << " cut short: " << lines[i];
      g.pop_back();
      ASSERT_TRUE(isChainMus(k, g)) << "line " << i + 1 << ": " << lines[i];
      // The characterisation, spot-checked by brute force.
      if (i % 1000 == 0) {
        EXPECT_TRUE(isMUS(chain, g)) << lines[i];
      }
      EXPECT_TRUE(seen.insert(g).second) << "line " << i + 1 << " repeats a MUS";
    }
  }
}

// A limit hit in the middle of a single-MUS extraction (the LBD engines
// garbage-collect their clause arena inside a solve, which takes a second
// arena) ends with the set an interrupt would have left: not known to be
// minimal, but unsatisfiable, in the incomplete-set file and on the v line.
TEST(MemoryLimit, ReachedDuringExtractionKeepsAnUnsatisfiableSet) {
  if (kSanitized) GTEST_SKIP() << "address-space limit and AddressSanitizer do not mix";
  Rng rng(150660);
  const Cnf f = randomKSat(rng, 150, 660, 3);
  ASSERT_EQ(Answer::Unsat, oracle().solve(f));
  const std::string file = writeFileIn(tmp().path, "r150.cnf", toDimacs(f));
  const std::vector<Invocation> runs = {
      {{"-verb=0", memLimAbove(3), "-print-core", "-print-core-indices", file}, false},
      {{"-backend=glucose", memLimAbove(3), "-print-core", "-print-core-indices", file}, true},
  };
  for (const Invocation& r : runs) {
    SCOPED_TRACE(::testing::PrintToString(r.args) + (r.competition ? " -competition-exit" : ""));
    std::remove((tmp().path + "/r150.incomplete.cnf").c_str());
    ProcResult p = zelkor(r, tmp().path);
    ASSERT_TRUE(p.exited()) << "signal " << p.signal;
    EXPECT_EQ(0, p.status);
    const std::vector<std::string> end = tail(p.out, 5);
    ASSERT_EQ(5u, end.size()) << p.out;
    EXPECT_EQ("INCOMPLETE MINIMIZATION", end[0]) << p.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(end[1], m, std::regex("MUS size ([0-9]+)/660"))) << end[1];
    EXPECT_EQ("printing incomplete core to 'r150.incomplete.cnf'", end[2]);
    ASSERT_EQ("v ", end[3].substr(0, 2));
    EXPECT_EQ("INDETERMINATE", end[4]);

    std::vector<int> v = intsOf(end[3].substr(2));
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(0, v.back());
    v.pop_back();
    EXPECT_EQ(std::stoul(m[1]), v.size());
    Cnf set;
    for (int c : v) {
      ASSERT_TRUE(c >= 1 && c <= (int)f.size()) << c;
      set.add(f.clauses[(size_t)c - 1]);
    }
    EXPECT_EQ(Answer::Unsat, oracle().solve(set)) << end[3];
    bool ok = false;
    const Cnf written = parseDimacs(slurp(tmp().path + "/r150.incomplete.cnf", &ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.size(), written.size());
    EXPECT_EQ(Answer::Unsat, oracle().solve(written));
  }
}

// A limit just above what a tiny run takes leaves it room to finish, and
// the statistics show the limit in force, as address space, beside the
// peak.
TEST(MemoryLimit, SmallLimitLeavesATinyRunItsRoom) {
  if (kSanitized) GTEST_SKIP() << "address-space limit and AddressSanitizer do not mix";
  const std::string file = writeFileIn(tmp().path, "tiny.cnf", "p cnf 2 3\n1 0\n-1 2 0\n-2 0\n");
  struct Case {
    std::vector<std::string> args;
    std::string verdict;
  };
  // Enumeration builds a second engine, whose clause arena is reserved up
  // front.
  const std::vector<Case> cases = {
      {{memLimAbove(1), file}, "MINIMAL"},
      {{memLimAbove(8), "-all-cores", file}, "ALL MUSES GENERATED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcResult p = zelkor({c.args, false}, tmp().path);
    ASSERT_TRUE(p.exited()) << "signal " << p.signal;
    EXPECT_EQ(0, p.status);
    EXPECT_NE(std::string::npos, p.out.find("\n" + c.verdict + "\n")) << p.out;
    EXPECT_EQ(std::string::npos, p.out.find("INDETERMINATE")) << p.out;
    std::smatch used, limit;
    ASSERT_TRUE(std::regex_search(p.out, used, std::regex("\nMemory used +: ([0-9.]+) MB\n"))) << p.out;
    ASSERT_TRUE(std::regex_search(p.out, limit, std::regex("\nMemory limit +: ([0-9.]+) MB\n"))) << p.out;
    const double u = std::stod(used[1]), l = std::stod(limit[1]);
    EXPECT_LE(u, l);
    EXPECT_EQ(c.args[0], "-mem-lim=" + std::to_string((int)l));
  }
}

// A clause that names a few literals over and over takes the room of those
// few while it is read: the 20 MB clause below cycles through 200 literals
// (old readers kept every occurrence, 4 bytes each, at least twice over), and
// the run that reads it, with the units refuting each literal, fits in a
// limit far below the occurrences' size. The MUS is every clause; the core
// file holds the long clause with each literal once.
TEST(MemoryLimit, AClauseOfRepeatedLiteralsTakesTheRoomOfItsDistinctOnes) {
  if (kSanitized) GTEST_SKIP() << "address-space limit and AddressSanitizer do not mix";
  const int n = 200;
  std::string text = "p cnf " + std::to_string(n) + " " + std::to_string(n + 1) + "\n";
  std::string cycle;
  for (int v = 1; v <= n; v++) cycle += std::to_string(v) + " ";
  text.reserve(20000000 + 4096);
  while (text.size() < 20000000) text += cycle;
  text += "0\n";
  for (int v = 1; v <= n; v++) text += "-" + std::to_string(v) + " 0\n";
  const std::string file = writeFileIn(tmp().path, "repeats.cnf", text);
  std::string().swap(text);
  std::remove((tmp().path + "/repeats.min.cnf").c_str());

  ProcResult p = zelkor({{"-verb=0", memLimAbove(8), "-print-core", file}, false}, tmp().path);
  ASSERT_TRUE(p.exited()) << "signal " << p.signal;
  EXPECT_EQ(0, p.status);
  EXPECT_EQ(std::string::npos, p.out.find("INDETERMINATE")) << p.out;
  const std::vector<std::string> end = tail(p.out, 3);
  ASSERT_EQ(3u, end.size()) << p.out;
  EXPECT_EQ("MINIMAL", end[0]);
  EXPECT_EQ("MUS size " + std::to_string(n + 1) + "/" + std::to_string(n + 1), end[1]);
  EXPECT_EQ("printing core to 'repeats.min.cnf'", end[2]);
  bool ok = false;
  const Cnf core = parseDimacs(slurp(tmp().path + "/repeats.min.cnf", &ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ((size_t)n + 1, core.size());
  std::vector<int> once;
  for (int v = 1; v <= n; v++) once.push_back(v);
  EXPECT_EQ(1u, std::count(core.clauses.begin(), core.clauses.end(), once));
}

// What the engine reports when memory runs out at a SAT call is the set an
// interrupt at that same call leaves: the partition's critical and
// undecided groups, or all groups before the partition is set up. An
// interrupt cannot be taken back, so each pair of runs happens in a child,
// which writes both sets and exits 0 (3: memory never ran out). A solve
// that needs no search answers in spite of the interrupt, so when the
// interrupt came at the last solve the run may still complete: then there
// is no interrupted set to compare with.
void stopBothWays(const Gcnf& f, int backend, const MusSettings& s, int k, const std::string& out) {
  std::vector<int> exhausted, interrupted;
  bool interrupted_complete = false;
  {
    Extraction e(f, makeBackend(backend), s);
    int n = 0;
    e.m.before_satsolve = [&] {
      if (++n == k) throw Minisat::OutOfMemoryException();
    };
    std::vector<zelkor::Lit> mus;
    bool thrown = false;
    testing::internal::CaptureStdout();
    try {
      e.m.findMus(mus, false);
    } catch (Minisat::OutOfMemoryException&) {
      thrown = true;
    }
    testing::internal::GetCapturedStdout();
    if (!thrown) _exit(3);
    std::vector<zelkor::Lit> stopped;
    e.m.incompleteMus(stopped);
    exhausted = sorted(e.groups(stopped));
  }
  {
    Extraction e(f, makeBackend(backend), s);
    int n = 0;
    e.m.setSearchHooks(&zelkor::getGlobalControl());
    e.m.before_satsolve = [&] {
      if (++n == k) zelkor::getGlobalControl().interrupt();
    };
    ExtractionOutcome o;
    testing::internal::CaptureStdout();
    e.run(o);
    testing::internal::GetCapturedStdout();
    interrupted_complete = o.complete;
    interrupted = sorted(o.groups);
  }
  std::ofstream os(out);
  writeInts(os, exhausted);
  writeInts(os, interrupted);
  os << (interrupted_complete ? "complete\n" : "stopped\n");
  os.close();
  // Not exit: the parent's temporary directory would go with this copy's
  // static objects.
  _exit(0);
}

TEST(MemoryLimit, ExhaustedExtractionLeavesWhatAnInterruptLeaves) {
  struct Config {
    const char* name;
    zelkor::Algorithm alg;
    bool amc;
  };
  const std::vector<Config> configs = {
      {"mishmash", zelkor::ALG_MISHMASH, false},
      {"deletion", zelkor::ALG_DELETE, false},
      {"deletion, mining", zelkor::ALG_DELETE, true},
      {"mishmash, mining", zelkor::ALG_MISHMASH, true},
  };
  Rng rng(22031);
  std::vector<Gcnf> formulas;
  while (formulas.size() < 4) {
    Gcnf g = groupClauses(rng, randomMixed(rng, 16, 100, 2, 3), 0.1, 1, 0.1);
    if (!dpllSatisfiable(g.flatten())) formulas.push_back(g);
  }
  const std::string out = tmp().path + "/stopped.txt";
  int compared = 0;
  for (size_t fi = 0; fi < formulas.size(); fi++) {
    const Gcnf& f = formulas[fi];
    for (size_t ci = 0; ci < configs.size(); ci++) {
      const Config& c = configs[ci];
      const int backend = (int)(fi + ci);
      MusSettings s;
      s.algorithm = c.alg;
      s.amc = c.amc;
      // How many SAT calls the whole run makes.
      int solves = 0;
      {
        Extraction e(f, makeBackend(backend), s);
        e.m.before_satsolve = [&] { solves++; };
        ExtractionOutcome o;
        testing::internal::CaptureStdout();
        e.run(o);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(o.complete);
      }
      for (int k = 1; k <= solves; k++) {
        SCOPED_TRACE(std::string(c.name) + " on " + kBackends[backend % 4].name + ", stopped at solve " +
                     std::to_string(k) + " of " + std::to_string(solves) + "\n" + toGcnf(f));
        EXPECT_EXIT(stopBothWays(f, backend, s, k, out), ::testing::ExitedWithCode(0), "");
        std::ifstream in(out);
        const std::vector<int> exhausted = readInts(in), interrupted = readInts(in);
        std::string how;
        in >> how;
        in.close();
        std::remove(out.c_str());
        ASSERT_TRUE(how == "stopped" || how == "complete") << how;
        if (how == "stopped") {
          EXPECT_EQ(interrupted, exhausted);
          compared++;
        }
        EXPECT_FALSE(dpllSatisfiable(f.subset(exhausted))) << groupList(exhausted);
      }
    }
  }
  EXPECT_LT(50, compared);
}

}  // namespace
