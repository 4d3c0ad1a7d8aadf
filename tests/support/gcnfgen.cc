/*
 * Builds group CNF formulas, writes them as text and reduces them to plain CNF. The builders add
 * clauses through Gcnf::add, which keeps nvars and maxGroup as upper bounds on what the clauses
 * use; softGroups and subset size their tables by maxGroup and rely on that.
 */
#include "support/gcnfgen.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <sstream>

namespace zelkortest {

void Gcnf::add(int g, const Clause& c) {
  assert(g >= 0);
  for (int l : c) {
    assert(l != 0);
    nvars = std::max(nvars, std::abs(l));
  }
  maxGroup = std::max(maxGroup, g);
  clauses.emplace_back(g, c);
}

std::vector<int> Gcnf::softGroups() const {
  std::vector<char> used((size_t)maxGroup + 1, 0);
  for (const auto& gc : clauses) used[(size_t)gc.first] = 1;
  std::vector<int> out;
  for (int g = 1; g <= maxGroup; g++)
    if (used[(size_t)g]) out.push_back(g);
  return out;
}

Cnf Gcnf::subset(const std::vector<int>& groups) const {
  std::vector<char> in((size_t)maxGroup + 1, 0);
  // Group 0 is switched on whatever the caller asks for, so subset({}) is the hard clauses alone;
  // a repeated group number changes nothing.
  in[0] = 1;
  for (int g : groups) {
    assert(g >= 0 && g <= maxGroup);
    in[(size_t)g] = 1;
  }
  Cnf out;
  out.nvars = nvars;
  for (const auto& [g, c] : clauses)
    if (in[(size_t)g]) out.add(c);
  return out;
}

Cnf Gcnf::flatten() const {
  Cnf out;
  out.nvars = nvars;
  for (const auto& gc : clauses) out.add(gc.second);
  return out;
}

std::string toGcnf(const Gcnf& f) {
  std::ostringstream out;
  out << "p gcnf " << f.nvars << ' ' << f.clauses.size() << ' ' << f.maxGroup << '\n';
  for (const auto& [g, c] : f.clauses) {
    out << '{' << g << "} ";
    for (int l : c) out << l << ' ';
    out << "0\n";
  }
  return out.str();
}

Gcnf groupClauses(Rng& rng, const Cnf& f, double pHard, int maxRun, double pGap) {
  assert(maxRun >= 1);
  std::vector<int> group(f.clauses.size(), 0);
  std::vector<size_t> soft;
  for (size_t i = 0; i < f.clauses.size(); i++)
    if (!rng.chance(pHard)) soft.push_back(i);
  // Fisher-Yates shuffle, so that a group's clauses need not be neighbours in f.
  for (size_t i = soft.size(); i > 1; i--) std::swap(soft[i - 1], soft[rng.below(i)]);
  int g = 0;
  for (size_t i = 0; i < soft.size();) {
    if (rng.chance(pGap)) g++;
    g++;
    size_t run = (size_t)rng.range(1, maxRun);
    // With soft = {4, 0, 2} and a run of 2, clauses 4 and 0 get g and clause 2 opens the next
    // group; a run is cut short where soft ends.
    for (size_t k = 0; k < run && i < soft.size(); k++, i++) group[soft[i]] = g;
  }
  Gcnf out;
  out.nvars = f.nvars;
  for (size_t i = 0; i < f.clauses.size(); i++) out.add(group[i], f.clauses[i]);
  return out;
}

Gcnf asGroups(const Cnf& f) {
  Gcnf out;
  out.nvars = f.nvars;
  for (size_t i = 0; i < f.clauses.size(); i++) out.add((int)i + 1, f.clauses[i]);
  return out;
}

Gcnf gcnfOf(const std::vector<std::pair<int, Clause>>& cls) {
  Gcnf f;
  for (const auto& [g, c] : cls) f.add(g, c);
  return f;
}

Gcnf twoPathChain(int k) {
  Gcnf f;
  int g = 0;
  f.add(++g, {1});
  for (int i = 1; i <= k; i++) {
    // Variables 1 to k+1 form the chain and the path variables follow: for k = 2, i = 1 gives p =
    // 4 and q = 5, and i = 2 gives 6 and 7.
    int prev = i, next = i + 1, p = k + 2 * i, q = k + 1 + 2 * i;
    f.add(++g, {-prev, p});
    f.add(g, {-p, next});
    f.add(++g, {-prev, q});
    f.add(g, {-q, next});
  }
  f.add(++g, {-(k + 1)});
  return f;
}

}  // namespace zelkortest
