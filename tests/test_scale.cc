// Inputs whose shape, not whose size, breaks a program that recurses: an
// implication chain makes every group critical one after the other, so a
// search that calls itself once per step needs one frame per group. The
// runs get a stack of a few hundred kilobytes, far below what a chain of
// this length needs one frame per step, so any such recursion left in an
// algorithm (or planted later) ends the run with a crash here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/testutil.h"

using zelkortest::ProcResult;
using zelkortest::runProcess;
using zelkortest::TempDir;
using zelkortest::writeFileIn;

namespace {

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test_scale");
  return d;
}

// The verdict of a run whose MUS is all of its `groups` groups, with its v line.
std::string everyGroup(int groups) {
  std::ostringstream want;
  want << "MINIMAL\nMUS size " << groups << "/" << groups << "\nv";
  for (int g = 1; g <= groups; g++) want << " " << g;
  want << " 0\n";
  return want.str();
}

// x1, x1 -> x2, ..., x(n-1) -> xn, not xn: n+1 clauses, all of them the MUS.
std::string chain(int n, bool gcnf) {
  std::ostringstream s;
  if (gcnf) {
    // Group 0 holds nothing; group i is clause i, so the MUS is every group.
    s << "p gcnf " << n << " " << n + 1 << " " << n + 1 << "\n{1} 1 0\n";
    for (int i = 1; i < n; i++) s << "{" << i + 1 << "} -" << i << " " << i + 1 << " 0\n";
    s << "{" << n + 1 << "} -" << n << " 0\n";
  } else {
    s << "p cnf " << n << " " << n + 1 << "\n1 0\n";
    for (int i = 1; i < n; i++) s << "-" << i << " " << i + 1 << " 0\n";
    s << "-" << n << " 0\n";
  }
  return s.str();
}

struct ChainCase {
  bool gcnf;
  const char* backend;
  const char* alg;
};

class Chains : public testing::TestWithParam<ChainCase> {};

TEST_P(Chains, ExtractTheWholeChainOnASmallStack) {
  const ChainCase& c = GetParam();
  const int n = 4000;
  const std::string file =
      writeFileIn(tmp().path, std::string("chain-") + (c.gcnf ? "g" : "") + ".cnf", chain(n, c.gcnf));
  // 256 KiB: an eighth of what one frame per step of this chain takes.
  const std::string cmd = std::string("ulimit -s 256 && exec ") + ZELKOR_BIN + " -verb=0 -print-core-indices -backend=" +
                          c.backend + " -alg=" + c.alg + " " + file;
  ProcResult r = runProcess({"/bin/sh", "-c", cmd});
  ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(everyGroup(n + 1)), std::string::npos) << r.out.substr(0, 300);
}

std::vector<ChainCase> chainCases() {
  std::vector<ChainCase> v;
  for (bool gcnf : {false, true})
    for (const char* b : {"minisat", "minisat-simp", "glucose", "glucose-simp"})
      for (const char* a : {"mishmash", "delete"}) v.push_back({gcnf, b, a});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Scale, Chains, testing::ValuesIn(chainCases()), [](const auto& info) {
  const ChainCase& c = info.param;
  std::string name = std::string(c.gcnf ? "Gcnf_" : "Cnf_") + c.backend + "_" + c.alg;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

// One clause over n variables and the n unit clauses that refute it one
// literal each: n+1 groups, all of them the MUS. The units become critical
// one at a time and each fixes a literal of the long clause false, which
// costs quadratic time wherever something per group is proportional to the
// clause: a solve per group, a rescan of the clause per group in rotation,
// a new watch sought over the literals already false.
std::string longClause(int n) {
  std::ostringstream s;
  s << "p cnf " << n << " " << n + 1 << "\n";
  for (int i = 1; i <= n; i++) s << i << " ";
  s << "0\n";
  for (int i = 1; i <= n; i++) s << "-" << i << " 0\n";
  return s.str();
}

struct LongCase {
  const char* backend;
  const char* alg;
};

class LongClause : public testing::TestWithParam<LongCase> {};

// The count of "solver invocations" in the statistics' total.
long solveCount(const std::string& out) {
  const size_t at = out.find("\ntotal\n   solver invocations :");
  if (at == std::string::npos) return -1;
  return std::stol(out.substr(out.find(':', at) + 1));
}

TEST_P(LongClause, ExtractsEverythingInAFewSolves) {
  const LongCase& c = GetParam();
  const int n = 5000;
  const std::string file = writeFileIn(tmp().path, "long-clause.cnf", longClause(n));
  ProcResult r = runProcess({ZELKOR_BIN, "-print-core-indices", std::string("-backend=") + c.backend,
                             std::string("-alg=") + c.alg, file});
  ASSERT_TRUE(r.exited()) << "signal " << r.signal << "\n" << r.err;
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(everyGroup(n + 1)), std::string::npos) << r.out.substr(0, 300);
  // Rotation from any one group reaches all the others, through the long
  // clause: a solve per unit would be the quadratic way.
  const long solves = solveCount(r.out);
  EXPECT_GE(solves, 1) << r.out;
  EXPECT_LE(solves, 4) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Scale, LongClause, testing::ValuesIn([] {
                           std::vector<LongCase> v;
                           for (const char* b : {"minisat", "minisat-simp", "glucose", "glucose-simp"})
                             for (const char* a : {"mishmash", "delete"}) v.push_back({b, a});
                           return v;
                         }()),
                         [](const auto& info) {
                           std::string name = std::string(info.param.backend) + "_" + info.param.alg;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
