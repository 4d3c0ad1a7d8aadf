/*
 * Builds CNF formulas, random or structured, and converts them to and from DIMACS text. Generators
 * given a variable count set nvars first and then push clauses through Cnf::add, which only raises
 * it, so variables that no clause mentions still count. Random choices all draw from the caller's
 * Rng, whose single state advances on every draw; adding, dropping or reordering a draw therefore
 * changes the formula a seed yields.
 */
#include "support/cnfgen.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelkortest {

void Cnf::add(const Clause& c) {
  for (int l : c) {
    assert(l != 0);
    nvars = std::max(nvars, std::abs(l));
  }
  clauses.push_back(c);
}

uint64_t Rng::next() {
  // Only this counter is kept; the mixed z is never fed back. Unsigned wraparound is well defined,
  // so the sequence does not depend on the platform.
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {

// k distinct variables of 1..n with random signs (rejection sampling: k is
// small against n in every use).
Clause randomClause(Rng& rng, int n, int k) {
  // With a larger k the loop below would run out of unused variables and never end.
  assert(k <= n);
  Clause c;
  while ((int)c.size() < k) {
    int v = rng.range(1, n);
    bool dup = false;
    for (int l : c) dup |= std::abs(l) == v;
    if (!dup) c.push_back(rng.coin() ? v : -v);
  }
  return c;
}

template <class T>
void shuffle(Rng& rng, std::vector<T>& xs) {
  // Fisher-Yates from the back: slot i - 1 swaps with one of slots 0..i - 1, possibly itself.
  for (size_t i = xs.size(); i > 1; i--) std::swap(xs[i - 1], xs[rng.below(i)]);
}

// Clauses forbidding every assignment of vs whose parity differs from p.
void addXor(Cnf& f, const std::vector<int>& vs, bool p) {
  const int k = (int)vs.size();
  for (int a = 0; a < (1 << k); a++) {
    if ((__builtin_popcount(a) & 1) == (int)p) continue;
    Clause c;
    // Bit i of a is the value of vs[i], and each literal is false under it, so the clause excludes
    // exactly the assignment a. For three variables and p = false, a = 1 has odd parity and gives
    // {-vs[0], vs[1], vs[2]}.
    for (int i = 0; i < k; i++) c.push_back((a >> i) & 1 ? -vs[i] : vs[i]);
    f.add(c);
  }
}

}  // namespace

Cnf randomKSat(Rng& rng, int n, int m, int k) {
  Cnf f;
  f.nvars = n;
  for (int i = 0; i < m; i++) f.add(randomClause(rng, n, k));
  return f;
}

Cnf randomMixed(Rng& rng, int n, int m, int minLen, int maxLen) {
  Cnf f;
  f.nvars = n;
  for (int i = 0; i < m; i++) f.add(randomClause(rng, n, std::min(n, rng.range(minLen, maxLen))));
  return f;
}

Cnf pigeonhole(int holes) {
  Cnf f;
  // Numbers start at 1 because 0 ends a DIMACS clause: with 2 holes, pigeon 2 in hole 1 is 2 * 2 +
  // 1 + 1 = 6.
  auto p = [holes](int pigeon, int hole) { return pigeon * holes + hole + 1; };
  for (int i = 0; i <= holes; i++) {
    Clause c;
    for (int j = 0; j < holes; j++) c.push_back(p(i, j));
    f.add(c);
  }
  for (int j = 0; j < holes; j++)
    for (int i = 0; i <= holes; i++)
      for (int k = i + 1; k <= holes; k++) f.add({-p(i, j), -p(k, j)});
  return f;
}

Cnf parityChains(Rng& rng, int n, bool sameParity) {
  assert(n >= 2);
  Cnf f;
  // Must precede freshVar, so that auxiliaries start at n + 1; for n = 3 the chains use 4, 5 and
  // then 6, 7.
  f.nvars = n;
  const bool parity = rng.coin();
  for (int chain = 0; chain < 2; chain++) {
    std::vector<int> order;
    for (int v = 1; v <= n; v++) order.push_back(v);
    shuffle(rng, order);
    int acc = order[0];
    for (int i = 1; i < n; i++) {
      int next = f.freshVar();
      // next = acc XOR order[i], i.e. acc XOR order[i] XOR next = 0.
      addXor(f, {acc, order[i], next}, false);
      acc = next;
    }
    bool p = chain == 0 || sameParity ? parity : !parity;
    f.add({p ? acc : -acc});
  }
  return f;
}

Cnf randomXor(Rng& rng, int n, int m) {
  Cnf f;
  f.nvars = n;
  for (int i = 0; i < m; i++) {
    // Borrowed for its distinct variables; the signs are dropped and a separate coin picks the
    // parity.
    Clause c = randomClause(rng, n, 3);
    std::vector<int> vs;
    for (int l : c) vs.push_back(std::abs(l));
    addXor(f, vs, rng.coin());
  }
  return f;
}

Cnf graphColouring(Rng& rng, int nodes, double edgeProb, int colours) {
  Cnf f;
  auto x = [colours](int node, int col) { return node * colours + col + 1; };
  f.nvars = nodes * colours;
  for (int u = 0; u < nodes; u++) {
    Clause c;
    for (int k = 0; k < colours; k++) c.push_back(x(u, k));
    f.add(c);
    for (int k = 0; k < colours; k++)
      for (int l = k + 1; l < colours; l++) f.add({-x(u, k), -x(u, l)});
  }
  for (int u = 0; u < nodes; u++)
    for (int v = u + 1; v < nodes; v++)
      if (rng.chance(edgeProb))
        for (int k = 0; k < colours; k++) f.add({-x(u, k), -x(v, k)});
  return f;
}

void addNoise(Rng& rng, Cnf& f, double pDup, double pTaut) {
  // Fixed before the loop, so the appended tautologies get no noise themselves.
  const size_t n = f.clauses.size();
  for (size_t i = 0; i < n; i++) {
    // There is no literal to pick, and below(0) would divide by zero.
    if (f.clauses[i].empty()) continue;
    if (rng.chance(pDup)) {
      Clause& c = f.clauses[i];
      int l = c[rng.below(c.size())];
      c.insert(c.begin() + (long)rng.below(c.size() + 1), l);
    }
    if (rng.chance(pTaut)) {
      // A copy, since the original must stay and add may reallocate the clause vector.
      Clause c = f.clauses[i];
      int l = c[rng.below(c.size())];
      c.insert(c.begin() + (long)rng.below(c.size() + 1), -l);
      f.add(c);
    }
  }
}

std::string toDimacs(const Cnf& f) {
  std::ostringstream out;
  out << "p cnf " << f.nvars << ' ' << f.clauses.size() << '\n';
  for (const Clause& c : f.clauses) {
    for (int l : c) out << l << ' ';
    out << "0\n";
  }
  return out.str();
}

Cnf parseDimacs(const std::string& text) {
  Cnf f;
  std::istringstream in(text);
  std::string line;
  // Lives outside the line loop, so a clause may span several lines until its 0.
  Clause cur;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tok;
    if (!(ls >> tok) || tok == "c") continue;
    if (tok == "p") {
      std::string fmt;
      ls >> fmt >> f.nvars;
      continue;
    }
    do {
      int l = std::stoi(tok);
      if (l == 0) {
        f.add(cur);
        cur.clear();
      } else {
        cur.push_back(l);
      }
    } while (ls >> tok);
  }
  return f;
}

Cnf readDimacsFile(const std::string& path, bool* ok) {
  std::ifstream in(path);
  if (ok) *ok = (bool)in;
  std::stringstream text;
  text << in.rdbuf();
  return parseDimacs(text.str());
}

}  // namespace zelkortest
