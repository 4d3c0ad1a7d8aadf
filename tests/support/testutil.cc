/*
 * Provides scratch directories, file and number-line helpers, and conversions between signed
 * integer literals and solver literals. The file writers join a directory with a name and hand
 * back the full path. addAll converts clauses through lits and lit, while restrict takes solver
 * literals but tests and rebuilds clauses in integer form.
 */
#include "support/testutil.h"

#include "support/compress.h"
#include "support/oracle.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelkortest {

TempDir::TempDir(const std::string& prefix) {
  std::string t = prefix + "-XXXXXX";
  // mkdtemp overwrites the X characters in place, so t must be writable and afterwards holds the
  // real name.
  if (mkdtemp(&t[0]) == nullptr) abort();
  path = t;
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
}

void writeInts(std::ostream& os, const std::vector<int>& v) {
  for (int x : v) os << x << ' ';
  os << "\n";
}

std::vector<int> readInts(std::istream& in) {
  std::string line;
  std::getline(in, line);
  std::istringstream ls(line);
  std::vector<int> v;
  // Stops at the first token that is not an int; an empty line gives an empty vector.
  for (int x; ls >> x;) v.push_back(x);
  return v;
}

std::string writeOversizedInput(const std::string& dir) {
  // Not one long clause: a literal repeated within a clause is kept once.
  const size_t clauses = 16u << 20;
  std::string text = "p cnf 1 " + std::to_string(clauses) + "\n";
  // Each clause line takes 4 bytes, 67108864 in all; reserving them avoids repeated copying as
  // text grows.
  text.reserve(text.size() + 4 * clauses);
  for (size_t i = 0; i < clauses; i++) text += "1 0\n";
  return writeFileIn(dir, "oversized.cnf.gz", gzipBytes(text));
}

std::string slurp(const std::string& path, bool* ok) {
  std::ifstream f(path, std::ios::binary);
  if (ok) *ok = (bool)f;
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string writeFileIn(const std::string& dir, const std::string& name, const std::string& text) {
  std::string p = dir + "/" + name;
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.insert(n);
  }
  closedir(d);
  return out;
}

// d must not be 0, which names no variable. -3 becomes variable 2 with its sign set; dimacs
// reverses this.
Minisat::Lit lit(int d) { return Minisat::mkLit(std::abs(d) - 1, d < 0); }

int dimacs(Minisat::Lit p) { return Minisat::sign(p) ? -(Minisat::var(p) + 1) : Minisat::var(p) + 1; }

std::vector<Minisat::Lit> lits(const std::vector<int>& ds) {
  std::vector<Minisat::Lit> out;
  for (int d : ds) out.push_back(lit(d));
  return out;
}

std::set<int> dimacsSet(const Minisat::LSet& s) {
  std::set<int> out;
  for (int i = 0; i < s.size(); i++) out.insert(dimacs(s[i]));
  return out;
}

void addAll(zelkor::BaseSolver& s, const Cnf& f) {
  for (const auto& c : f.clauses) s.addClause(lits(c));
}

Cnf restrict(const Cnf& f, const std::vector<Minisat::Lit>& sigma, const std::set<int>& drop) {
  Assignment a;
  for (Minisat::Lit l : sigma) {
    int v = Minisat::var(l);
    if ((int)a.size() <= v) a.resize(v + 1, -1);
    a[v] = Minisat::sign(l) ? 0 : 1;
  }
  Cnf g;
  g.nvars = f.nvars;
  for (const auto& c : f.clauses) {
    bool dropped = false;
    for (int d : c) dropped = dropped || drop.count(std::abs(d)) > 0;
    if (dropped) continue;
    bool sat = false;
    std::vector<int> rest;
    for (int d : c) {
      if (isTrue(a, d)) sat = true;
      // A literal goes when its negation is true: with variable 1 true, {-1, 2} shrinks to {2},
      // {1, 3} disappears and {-1} is added as an empty clause.
      if (!isTrue(a, -d)) rest.push_back(d);
    }
    if (!sat) g.add(rest);
  }
  return g;
}

}  // namespace zelkortest
