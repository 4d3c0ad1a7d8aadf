// Small pieces several test programs need alike: a scratch directory under
// the build tree that goes away with the program, lines of numbers that a
// child process hands back through a file, and the translation
// between DIMACS literals (what formulas and fixtures are written in) and
// engine literals. Kept in one place so a fix to either reaches every test.
#pragma once

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "kernel/SolverTypes.h"
#include "support/cnfgen.h"
#include "backend/base_solver.h"

namespace zelkortest {

// A fresh directory `<prefix>-XXXXXX`, removed with everything in it when
// the object dies. The prefix is a path, normally under the build directory.
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Writes `text` byte for byte to dir/name and returns that path.
std::string writeFileIn(const std::string& dir, const std::string& name, const std::string& text);

// A gzip-compressed CNF in dir whose model takes more than half a gigabyte
// (sixteen million unit clauses, each a group of its own), while the file is
// small: what running out of memory while reading needs under -mem-lim=200.
// Returns its path.
std::string writeOversizedInput(const std::string& dir);

// The bytes of the file at path ("" if it cannot be read; *ok tells which).
std::string slurp(const std::string& path, bool* ok = nullptr);

// The names of the entries of dir, without "." and ".."; empty if it cannot be read.
std::set<std::string> filesIn(const std::string& dir);

// One line of numbers separated by spaces, written and read back.
void writeInts(std::ostream& os, const std::vector<int>& v);
std::vector<int> readInts(std::istream& in);

// DIMACS literal d (variable |d|, counted from 1) and engine literal.
Minisat::Lit lit(int d);
int dimacs(Minisat::Lit p);
std::vector<Minisat::Lit> lits(const std::vector<int>& ds);
std::set<int> dimacsSet(const Minisat::LSet& s);

// Gives every clause of f to s.
void addAll(zelkor::BaseSolver& s, const Cnf& f);

// f restricted by the partial assignment sigma: clauses satisfied by it go,
// its false literals go. Clauses mentioning a DIMACS variable of `drop` go
// too.
Cnf restrict(const Cnf& f, const std::vector<Minisat::Lit>& sigma, const std::set<int>& drop = {});

}  // namespace zelkortest
