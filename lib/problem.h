// The library's problem: the input model (mus/mus_solver.h) and what the
// library tracks of it while it is built. The model is numbered ("fixed")
// when the first run takes it; from then on nothing is added.
#pragma once

#include <cstdint>
#include <string>

#include <zelkor/zelkor.h>

#include "lib/dimacs.h"
#include "mus/mus_solver.h"

namespace zelkor {

struct Problem::Impl {
  Wcnf w;
  InputKind kind = InputKind::Memory;
  // A run has numbered the model: clauses can no longer be added.
  bool fixed = false;
  // The selectors have been numbered (the first run does it).
  bool relaxed = false;
  int max_var = 0;
  int64_t max_group = 0;
  // Distinct soft groups as long as the groups arrive in increasing order;
  // after one out of order, only the numbered model can tell.
  int64_t last_group = -1;
  size_t distinct_groups = 0;
  bool ordered = true;
  ClauseBuffer clause;

  void add(const int* lits, size_t n, int64_t group);
  // Numbers the model; what a run does first.
  void fix();
  // What a file of this kind reads into.
  void noteRead(InputType t);
};

// Reads a file into an empty problem, as Problem::read does; for a caller
// that made its extractor first (the program, which refuses what the engine
// cannot serve before anything is read).
InputType readFile(Problem::Impl& p, const std::string& path, const ReadOptions& o);

}  // namespace zelkor
