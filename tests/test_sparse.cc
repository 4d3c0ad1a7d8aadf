// Group and variable numbers far apart: whatever numbers a file uses, a run
// costs what the file holds, and every output speaks the file's numbers.
// Each formula of the table uses a number near the top of its range (group
// 2^31-1, variable 2^30) and a few small ones; the runs go under a memory
// limit that any table sized by such a number would exceed. Checked for a
// single MUS: the size line, the v line, the MUS as CNF and as GCNF, the
// .mus line and the witnesses (by zelkor-check, which reads the file
// itself); for an enumeration: the .mus and .mcs lines and the per-set CNF
// files. A formula's MUS and MCSes are unique, so every file is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::slurp;
using zelkortest::TempDir;

namespace {

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_sparse");
  return d;
}

using GroupClause = std::pair<long, std::vector<long>>;  // group (0 = hard), DIMACS literals

struct SparseCase {
  const char* name;
  bool gcnf;  // false: a CNF file, clause i being group i
  std::vector<GroupClause> clauses;
  std::vector<long> mus;                // the only MUS, increasing
  std::vector<std::vector<long>> mcses;  // every MCS, each increasing
  long soft_groups;                      // N of the size line
};

const long G = 2147483647, V = 1073741824;

const std::vector<SparseCase> cases = {
    // x1, then x1 -> x2 (and x1 -> x3) in group 10^8, ~x2; group 1 is
    // satisfiable with anything. The groups arrive out of order.
    {"groups up to 2^31-1",
     true,
     {{G, {1}}, {100000000, {-1, 2}}, {7, {-2}}, {1, {3}}, {100000000, {3, -1}}},
     {7, 100000000, G},
     {{7}, {100000000}, {G}},
     4},
    // The same chain over variables 2^30 and 65536 in a CNF.
    {"variables up to 2^30", false, {{1, {V}}, {2, {-V, 65536}}, {3, {-65536}}, {4, {3}}}, {1, 2, 3}, {{1}, {2}, {3}}, 4},
    // Hard clauses over large variables, large and small groups.
    {"both, with hard clauses",
     true,
     {{0, {-V, 999999}}, {2000000000, {V}}, {3, {-999999}}, {4, {12}}, {0, {5}}},
     {3, 2000000000},
     {{3}, {2000000000}},
     3},
    // Descending group numbers, one variable far above the others.
    {"descending groups",
     true,
     {{G, {1, V}}, {G - 1, {-1}}, {1500000000, {-V}}, {65536, {2}}, {2, {-2, 3}}},
     {1500000000, G - 1, G},
     {{1500000000}, {G - 1}, {G}},
     5},
};

std::string clauseLine(const std::vector<long>& lits) {
  std::string s;
  for (long d : lits) s += std::to_string(d) + " ";
  return s + "0";
}

std::string formulaText(const SparseCase& c) {
  long top_var = 0, top_group = 0;
  for (const auto& [g, lits] : c.clauses) {
    top_group = std::max(top_group, g);
    for (long d : lits) top_var = std::max(top_var, d < 0 ? -d : d);
  }
  std::string s = c.gcnf ? "p gcnf " + std::to_string(top_var) + " " + std::to_string(c.clauses.size()) + " " +
                               std::to_string(top_group) + "\n"
                         : "p cnf " + std::to_string(top_var) + " " + std::to_string(c.clauses.size()) + "\n";
  for (const auto& [g, lits] : c.clauses) s += (c.gcnf ? "{" + std::to_string(g) + "} " : "") + clauseLine(lits) + "\n";
  return s;
}

// What a written CNF or GCNF file must hold: its header, and its clause
// lines in any order (the engines decide the order of the groups).
struct Written {
  std::string header;
  std::multiset<std::string> lines;
  bool operator==(const Written& o) const { return header == o.header && lines == o.lines; }
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
  os << w.header << "\n";
  for (const std::string& l : w.lines) os << l << "\n";
  return os;
}

Written readWritten(const std::string& path) {
  Written w;
  std::istringstream in(slurp(path));
  std::getline(in, w.header);
  for (std::string l; std::getline(in, l);) w.lines.insert(l);
  return w;
}

// The clauses of the groups in `gs` (with the hard ones when `hard`), as
// the writers put them.
Written expected(const SparseCase& c, const std::vector<long>& gs, bool hard, bool gcnf) {
  Written w;
  long top_var = 0, top_group = 0;
  for (const auto& [g, lits] : c.clauses) {
    if (!(g == 0 ? hard : std::count(gs.begin(), gs.end(), g) > 0)) continue;
    if (g > 0) top_group = std::max(top_group, g);
    for (long d : lits) top_var = std::max(top_var, d < 0 ? -d : d);
    w.lines.insert((gcnf ? "{" + std::to_string(g) + "} " : "") + clauseLine(lits));
  }
  const std::string sizes = std::to_string(std::max(top_var, 1L)) + " " + std::to_string(w.lines.size());
  w.header = gcnf ? "p gcnf " + sizes + "  " + std::to_string(top_group) : "p cnf " + sizes;
  return w;
}

std::vector<long> softGroupsBut(const SparseCase& c, const std::vector<long>& mcs) {
  std::set<long> out;
  for (const auto& gc : c.clauses)
    if (gc.first > 0 && !std::count(mcs.begin(), mcs.end(), gc.first)) out.insert(gc.first);
  return std::vector<long>(out.begin(), out.end());
}

std::string indexLine(const std::vector<long>& gs) {
  std::string s;
  for (long g : gs) s += std::to_string(g) + " ";
  return s + "0";
}

std::multiset<std::string> linesOf(const std::string& path) {
  std::multiset<std::string> out;
  std::istringstream in(slurp(path));
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

// A memory limit that a table of 2^30 or 2^31 entries would exceed. The
// sanitizer runtime cannot run under an address-space limit; there its
// allocator refuses any single block above the same size instead.
std::vector<std::string> limited(std::vector<std::string> argv) {
#if defined(__SANITIZE_ADDRESS__)
  argv.insert(argv.begin(), {"env", "ASAN_OPTIONS=max_allocation_size_mb=200"});
#else
  argv.insert(argv.begin(), {"sh", "-c", "ulimit -v 400000 && exec \"$0\" \"$@\""});
#endif
  return argv;
}

TEST(SparseNumbers, EveryOutputKeepsTheInputsNumbers) {
  const std::vector<std::vector<std::string>> configs = {{}, {"-alg=delete", "-backend=minisat"}};
  for (size_t k = 0; k < cases.size(); k++) {
    const SparseCase& c = cases[k];
    const std::string file =
        zelkortest::writeFileIn(tmp().path, "f" + std::to_string(k) + (c.gcnf ? ".gcnf" : ".cnf"), formulaText(c));
    for (size_t ci = 0; ci < configs.size(); ci++) {
      SCOPED_TRACE(std::string(c.name) + (ci ? " -alg=delete -backend=minisat" : " default"));
      const std::string stem = tmp().path + "/r" + std::to_string(k) + "_" + std::to_string(ci);
      std::vector<std::string> argv = {ZELKOR_BIN, "-verb=0", "-print-core-indices", "-print-core", "-print-gmus",
                                       "-print-witnesses", "-print-muses", "-out=" + stem};
#if !defined(__SANITIZE_ADDRESS__)
      argv.push_back("-mem-lim=200");
#endif
      argv.insert(argv.end(), configs[ci].begin(), configs[ci].end());
      argv.push_back(file);
      ProcResult r = runProcess(limited(argv));
      ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
      ASSERT_EQ(0, r.status) << r.out << r.err;
      EXPECT_NE(std::string::npos, r.out.find("\nMINIMAL\nMUS size " + std::to_string(c.mus.size()) + "/" +
                                              std::to_string(c.soft_groups) + "\n"))
          << r.out;
      EXPECT_NE(std::string::npos, r.out.find("\nv " + indexLine(c.mus) + "\n")) << r.out;
      EXPECT_EQ(expected(c, c.mus, true, false), readWritten(stem + ".min.cnf"));
      EXPECT_EQ(expected(c, c.mus, true, true), readWritten(stem + ".min.gcnf"));
      EXPECT_EQ(indexLine(c.mus) + "\n", slurp(stem + ".mus"));

      // The witnesses, read against the file by the checker, which runs
      // under the same bound.
      std::vector<std::string> check = {ZELKOR_CHECK_BIN, "-jobs=2", "-tmpdir=" + tmp().path,
                                        "-witnesses=" + stem + ".wit", file};
      for (long g : c.mus) check.push_back(std::to_string(g));
      ProcResult v = runProcess(limited(check));
      EXPECT_EQ(0, v.status) << v.out << v.err;
      EXPECT_NE(std::string::npos, v.out.find("MUS VERIFIED\n")) << v.out;
    }

    // Enumeration: one MUS, its MCSes, and a file for each.
    const std::string stem = tmp().path + "/e" + std::to_string(k);
    std::vector<std::string> argv = {ZELKOR_BIN,       "-verb=0",         "-all-cores",        "-print-muses",
                                     "-print-mcses",   "-print-muses-cnf", "-print-msses-cnf", "-out=" + stem};
#if !defined(__SANITIZE_ADDRESS__)
    argv.push_back("-mem-lim=200");
#endif
    argv.push_back(file);
    SCOPED_TRACE(std::string(c.name) + " -all-cores");
    ProcResult r = runProcess(limited(argv));
    ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\nALL MUSES GENERATED\n")) << r.out;
    EXPECT_EQ(std::multiset<std::string>{indexLine(c.mus)}, linesOf(stem + ".mus"));
    EXPECT_EQ(expected(c, c.mus, true, false), readWritten(stem + ".mus.1.cnf"));
    std::multiset<std::string> mcs_lines;
    std::vector<Written> msses;
    for (const auto& m : c.mcses) {
      mcs_lines.insert(indexLine(m));
      msses.push_back(expected(c, softGroupsBut(c, m), false, false));
    }
    EXPECT_EQ(mcs_lines, linesOf(stem + ".mcs"));
    // The n-th MSS file belongs to the n-th MCS line.
    std::istringstream order(slurp(stem + ".mcs"));
    int n = 0;
    for (std::string line; std::getline(order, line);) {
      n++;
      const auto at = std::find_if(c.mcses.begin(), c.mcses.end(), [&](const std::vector<long>& m) {
        return indexLine(m) == line;
      });
      ASSERT_NE(c.mcses.end(), at) << line;
      EXPECT_EQ(msses[(size_t)(at - c.mcses.begin())], readWritten(stem + ".mss." + std::to_string(n) + ".cnf"));
    }
    EXPECT_EQ((int)c.mcses.size(), n);
  }
}

// zelkor-check names the input's groups whatever their numbers, and a
// number that no clause carries is no group of the formula.
TEST(SparseNumbers, CheckerClaimsUseTheInputsNumbers) {
  const SparseCase& c = cases[0];
  const std::string file = zelkortest::writeFileIn(tmp().path, "claims.gcnf", formulaText(c));
  struct Claim {
    std::vector<std::string> groups;
    int status;
    std::string line;
  };
  const std::vector<Claim> claims = {
      {{"7", "100000000", "2147483647"}, 0, "MUS VERIFIED\n"},
      {{"7", "100000000", "2147483647", "1"}, 2, "group 1 is redundant"},
      {{"7", "100000000", "8", "2147483647"}, 2, "group 8 has no clause in the formula\n"},
      {{"7", "2147483647"}, 2, "NOT A MUS: satisfiable\n"},
  };
  for (const Claim& cl : claims) {
    SCOPED_TRACE(::testing::PrintToString(cl.groups));
    std::vector<std::string> argv = {ZELKOR_CHECK_BIN, "-jobs=2", "-tmpdir=" + tmp().path, file};
    argv.insert(argv.end(), cl.groups.begin(), cl.groups.end());
    ProcResult r = runProcess(limited(argv));
    EXPECT_EQ(cl.status, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(cl.line)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("c 3 variables, 4 soft groups")) << r.out;
  }
}

}  // namespace
