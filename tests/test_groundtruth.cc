// The brute-force ground truth that the enumeration tests trust: its DPLL
// must agree with cadical, and the two families it returns must be each
// other's minimal hitting sets (the MUS/MCS duality), which checks them
// against each other without trusting either.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/groundtruth.h"
#include "support/oracle.h"

using namespace zelkortest;

namespace {

bool hits(const std::vector<int>& set, const std::vector<int>& target) {
  for (int g : set)
    if (std::find(target.begin(), target.end(), g) != target.end()) return true;
  return false;
}

// All minimal hitting sets of a family over groups 1..n, by brute force.
std::vector<std::vector<int>> minimalHittingSets(const std::vector<std::vector<int>>& fam, int n) {
  std::vector<std::vector<int>> hs;
  for (uint32_t m = 0; m < (1u << n); m++) {
    std::vector<int> s;
    for (int g = 1; g <= n; g++)
      if (m >> (g - 1) & 1) s.push_back(g);
    auto hitsAll = [&](const std::vector<int>& x) {
      return std::all_of(fam.begin(), fam.end(), [&](const std::vector<int>& t) { return hits(x, t); });
    };
    if (!hitsAll(s)) continue;
    bool minimal = true;
    for (size_t i = 0; i < s.size() && minimal; i++) {
      std::vector<int> r = s;
      r.erase(r.begin() + (long)i);
      if (hitsAll(r)) minimal = false;
    }
    if (minimal) hs.push_back(s);
  }
  std::sort(hs.begin(), hs.end());
  return hs;
}

}  // namespace

TEST(GroundTruth, DpllAgreesWithCadical) {
  Oracle oracle(std::string(ZELKOR_BUILD_DIR) + "/groundtruth-oracle");
  Rng rng(71);
  std::vector<Cnf> fs;
  for (int i = 0; i < 300; i++) {
    int n = rng.range(3, 25);
    fs.push_back(randomMixed(rng, n, rng.range(n, 6 * n), 1, 4));
  }
  fs.push_back(pigeonhole(4));
  std::vector<Answer> want = oracle.solveAll(fs);
  int sat = 0;
  for (size_t i = 0; i < fs.size(); i++) {
    bool got = dpllSatisfiable(fs[i]);
    sat += got;
    ASSERT_EQ(got ? Answer::Sat : Answer::Unsat, want[i]) << "formula " << i << "\n" << toDimacs(fs[i]);
  }
  EXPECT_GT(sat, 30);
  EXPECT_LT(sat, 270);
}

TEST(GroundTruth, HandComputedFamilies) {
  // {1: x} {2: ~x} {3: x} {4: empty}: x is needed with ~x, either copy.
  Gcnf f;
  f.add(1, {1});
  f.add(2, {-1});
  f.add(3, {1});
  f.maxGroup = 4;
  GroundTruth gt = groundTruth(f);
  EXPECT_FALSE(gt.satisfiable);
  EXPECT_FALSE(gt.hardUnsat);
  EXPECT_EQ(gt.muses, (std::vector<std::vector<int>>{{1, 2}, {2, 3}}));
  EXPECT_EQ(gt.mcses, (std::vector<std::vector<int>>{{1, 3}, {2}}));

  Gcnf hard;  // the hard part alone is unsatisfiable
  hard.add(0, {1});
  hard.add(0, {-1});
  hard.add(1, {2});
  GroundTruth h = groundTruth(hard);
  EXPECT_TRUE(h.hardUnsat);
  EXPECT_EQ(h.muses, (std::vector<std::vector<int>>{{}}));
  EXPECT_TRUE(h.mcses.empty());

  Gcnf sat;
  sat.add(1, {1, 2});
  sat.add(2, {-1});
  GroundTruth s = groundTruth(sat);
  EXPECT_TRUE(s.satisfiable);
  EXPECT_TRUE(s.muses.empty());
  EXPECT_EQ(s.mcses, (std::vector<std::vector<int>>{{}}));
}

TEST(GroundTruth, FamiliesAreDualAndCheckedSetwise) {
  Rng rng(5150);
  int checked = 0;
  for (int i = 0; i < 120; i++) {
    int n = rng.range(3, 9);
    Cnf base = randomMixed(rng, n, rng.range(2 * n, 5 * n), 1, 3);
    Gcnf f = groupClauses(rng, base, 0.15, 3, 0.1);
    if (f.maxGroup > 12 || f.maxGroup == 0) continue;
    GroundTruth gt = groundTruth(f);
    if (gt.satisfiable || gt.hardUnsat) continue;
    checked++;
    ASSERT_EQ(minimalHittingSets(gt.muses, f.maxGroup), gt.mcses) << toGcnf(f);
    ASSERT_EQ(minimalHittingSets(gt.mcses, f.maxGroup), gt.muses) << toGcnf(f);
    for (const auto& m : gt.muses) ASSERT_TRUE(isMUS(f, m));
    for (const auto& c : gt.mcses) ASSERT_TRUE(isMCS(f, c));
    // A proper superset of a MUS is not one; a proper subset of an MCS is not one.
    const auto& m = gt.muses.front();
    for (int g = 1; g <= f.maxGroup; g++) {
      if (std::find(m.begin(), m.end(), g) != m.end()) continue;
      std::vector<int> bigger = m;
      bigger.push_back(g);
      EXPECT_FALSE(isMUS(f, bigger));
    }
    const auto& c = gt.mcses.front();
    if (c.size() > 1) {
      EXPECT_FALSE(isMCS(f, std::vector<int>(c.begin() + 1, c.end())));
    }
  }
  EXPECT_GT(checked, 40);
}
