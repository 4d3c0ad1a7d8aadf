// Witnesses of criticality. Each group of a single-MUS run becomes critical
// through an assignment that satisfies the hard clauses and every other group
// still in play while falsifying the group; since the final MUS is a subset
// of the groups in play at that moment, the assignment remains a witness for
// the MUS. The store keeps one per critical group, over the input variables
// in the model's numbering, and writes them out once the MUS is known.
//
// Models are kept as nodes: a root is one model a solve returned, a child is
// its parent with one input variable flipped (what model rotation does).
// Roots are one bit per input variable, or the variables in which they differ
// from the last full one when those are few, because successive solves of
// one extraction tend to return nearly the same model.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "backend/base_solver.h"

namespace zelkor {

class Wcnf;

class WitnessStore {
 public:
  // Input variables 0 .. nvars-1, soft groups 1 .. ngroups-1.
  WitnessStore(int nvars, int ngroups);

  // A root for the assignment given by value(x) for input variable x; a
  // model equal to the last root shares that root.
  template <class Value>
  int addModel(Value value) {
    scratch.assign(words, 0);
    for (int x = 0; x < nvars; x++)
      if (value(x)) scratch[(size_t)x >> 6] |= (uint64_t)1 << (x & 63);
    return addScratch();
  }
  int addFlip(int parent, Var x);

  // The first witness of a group stays: it was one when it was kept, and the
  // groups in play only ever shrink.
  void bind(int group, int node) {
    if (group_node[(size_t)group] < 0) group_node[(size_t)group] = node;
  }
  bool has(int group) const { return group_node[(size_t)group] >= 0; }

  // The assignment of a bound group, one bit per input variable.
  void assignment(int group, std::vector<uint64_t>& bits) const;

  size_t bytes() const;
  size_t roots() const { return root_full.size(); }

 private:
  struct Node {
    int32_t parent;  // -1 for a root
    int32_t var;     // flipped variable, or the root's index for a root
  };
  int nvars;
  size_t words;
  std::vector<Node> nodes;
  std::vector<int32_t> group_node;
  // Full roots: `words` words each.
  std::vector<uint64_t> full;
  // Per root: its full base, and the range of delta_vars flipped from it.
  std::vector<int32_t> root_full;
  std::vector<uint32_t> root_delta_begin, root_delta_end;
  std::vector<int32_t> delta_vars;
  std::vector<uint64_t> scratch, last;
  int last_node = -1;

  int addScratch();
};

// Writes the witness lines of `mus` (positive selector literals of the
// model) in increasing group order: "w g", every variable of the hard
// clauses and of the MUS's clauses as a DIMACS literal, "0", all with the
// input's numbers. Asserts that
// each line falsifies its own group. False when the stream failed.
bool printWitnesses(const Wcnf& w, const WitnessStore& ws, const std::vector<Lit>& mus, std::ostream& out);

// The same assignments as values: for each group of `mus` in increasing
// order, its input group number and the line's DIMACS literals.
std::vector<std::pair<int, std::vector<int>>> witnessAssignments(const Wcnf& w, const WitnessStore& ws,
                                                                const std::vector<Lit>& mus);

}  // namespace zelkor
