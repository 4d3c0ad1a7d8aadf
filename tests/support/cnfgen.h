// Formula generators for the differential testers.
//
// Formulas are kept in plain DIMACS integers (variable v > 0, negative for
// the negated literal) so that the generators, the cadical oracle and the
// shrinker stay independent of any engine's literal type: the same formulas
// feed the SAT engines, the MUS engine and the external oracle.
//
// Every generator draws from an explicit `Rng` so that a failing case is
// reproduced by its seed alone; the generator below is fixed (splitmix64),
// not a library distribution, so a seed means the same formula everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkortest {

using Clause = std::vector<int>;

struct Cnf {
  int nvars = 0;
  std::vector<Clause> clauses;

  // Appends a clause and raises nvars to cover it.
  void add(const Clause& c);
  // A variable number above every one in use.
  int freshVar() { return ++nvars; }
  size_t size() const { return clauses.size(); }
};

class Rng {
 public:
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next();
  // Uniform in [0, n), n > 0.
  uint64_t below(uint64_t n) { return next() % n; }
  // Uniform in [lo, hi].
  int range(int lo, int hi) { return lo + (int)below((uint64_t)(hi - lo + 1)); }
  bool chance(double p) { return (next() >> 11) * (1.0 / 9007199254740992.0) < p; }
  bool coin() { return next() & 1; }

 private:
  uint64_t state;
};

// The clause/variable ratio at which random 3-SAT flips from mostly
// satisfiable to mostly unsatisfiable; formulas near it are the hardest.
constexpr double kThreshold3Sat = 4.26;

// m clauses of k distinct variables over n variables, random signs.
Cnf randomKSat(Rng& rng, int n, int m, int k);

// m clauses over n variables with lengths uniform in [minLen, maxLen];
// variables within a clause are distinct. minLen may be 1 (unit clauses).
Cnf randomMixed(Rng& rng, int n, int m, int minLen, int maxLen);

// Pigeonhole PHP(holes + 1, holes): unsatisfiable, hard for resolution.
Cnf pigeonhole(int holes);

// Two XOR chains over the same n variables, each Tseitin-encoded with its own
// auxiliaries and in its own random order; with equal parities the formula
// is satisfiable, with different ones it is not.
Cnf parityChains(Rng& rng, int n, bool sameParity);

// Random 3-XOR constraints (each four clauses) over n variables; around
// m = n they turn unsatisfiable, by Gaussian reasons CDCL sees only locally.
Cnf randomXor(Rng& rng, int n, int m);

// Colour a G(nodes, edgeProb) random graph with `colours` colours: one
// at-least-one clause per node, at-most-one and edge-conflict binaries.
Cnf graphColouring(Rng& rng, int nodes, double edgeProb, int colours);

// Exercises clause normalisation without changing satisfiability: with
// probability pDup a clause gets one of its literals repeated at a random
// place, and with probability pTaut a tautological copy of a clause (the
// clause plus the negation of one of its literals) is appended.
void addNoise(Rng& rng, Cnf& f, double pDup, double pTaut);

// A DIMACS rendering ("p cnf" header, one clause per line).
std::string toDimacs(const Cnf& f);
// Reads DIMACS text back: "c" lines are skipped, the header's variable count
// is kept (raised to cover the clauses), its clause count is not checked.
Cnf parseDimacs(const std::string& text);
// parseDimacs of a file's contents; an unreadable file gives an empty formula
// and sets *ok to false when ok is given.
Cnf readDimacsFile(const std::string& path, bool* ok = nullptr);

}  // namespace zelkortest
