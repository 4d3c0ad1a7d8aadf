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
  std::ostringstream want;
  want << "MINIMAL\nMUS size " << n + 1 << "/" << n + 1 << "\nv";
  for (int g = 1; g <= n + 1; g++) want << " " << g;
  want << " 0\n";
  EXPECT_NE(r.out.find(want.str()), std::string::npos) << r.out.substr(0, 300);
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

}  // namespace
