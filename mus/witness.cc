/*
 * Stores assignments compactly and turns them back into witness lines or literal lists. A model
 * enters through scratch and becomes a root node, whole or as a list of differences; flips add
 * child nodes, and a group refers to one node. Reading goes the other way: assignment() climbs
 * from the group's node to its root and rebuilds the bits. Both output functions share one helper
 * for groups and variables, and need every group of the MUS bound beforehand.
 */
#include "mus/witness.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "mus/mus_solver.h"

using Minisat::sign;
using Minisat::var;

namespace zelkor {

namespace {

// Variable x sits in word x / 64 at bit x % 64: x = 70 is bit 6 of word 1.
bool bitAt(const std::vector<uint64_t>& bits, int x) { return (bits[(size_t)x >> 6] >> (x & 63)) & 1; }
void flipBit(std::vector<uint64_t>& bits, int x) { bits[(size_t)x >> 6] ^= (uint64_t)1 << (x & 63); }

}  // namespace

WitnessStore::WitnessStore(int nv, int ngroups)
    : nvars(nv), words(((size_t)nv + 63) / 64), group_node((size_t)std::max(ngroups, 1), -1) {}

int WitnessStore::addScratch() {
  // Without the last_node test, a store with no variables would find two empty vectors equal and
  // return -1 for its first model.
  if (last_node >= 0 && scratch == last) return last_node;
  // Few differences from the last full root: kept as their list, which is
  // then at most as large as a full root.
  size_t diff = 0;
  const bool have_full = !root_full.empty();
  // Differences are taken from the latest full root, never from another difference list, so
  // rebuilding a root needs one copy and one list.
  const size_t base = have_full ? (size_t)root_full.back() * words : 0;
  if (have_full)
    for (size_t i = 0; i < words; i++) diff += (size_t)__builtin_popcountll(scratch[i] ^ full[base + i]);
  root_delta_begin.push_back((uint32_t)delta_vars.size());
  // A listed variable costs 32 bits, a full root one bit per variable. With 1000 variables, 31
  // differences (992 bits) are listed and 32 are not.
  if (have_full && diff * 32 <= (size_t)nvars) {
    root_full.push_back(root_full.back());
    // d &= d - 1 clears the lowest set bit, so the inner loop runs once per differing variable.
    for (size_t i = 0; i < words; i++)
      for (uint64_t d = scratch[i] ^ full[base + i]; d != 0; d &= d - 1)
        delta_vars.push_back((int32_t)(i * 64 + (size_t)__builtin_ctzll(d)));
  } else {
    // Taken before the insert below, so the quotient is the index of the copy about to be
    // appended.
    root_full.push_back((int32_t)(full.size() / std::max(words, (size_t)1)));
    full.insert(full.end(), scratch.begin(), scratch.end());
    if (words == 0) root_full.back() = 0;
  }
  root_delta_end.push_back((uint32_t)delta_vars.size());
  // The swap keeps the new model for the next comparison without copying; addModel refills scratch
  // anyway.
  last.swap(scratch);
  nodes.push_back({-1, (int32_t)root_full.size() - 1});
  last_node = (int)nodes.size() - 1;
  return last_node;
}

// The parent must already exist, so parent indices always decrease and the climb in assignment()
// ends. last_node stays at the last root.
int WitnessStore::addFlip(int parent, Var x) {
  assert(parent >= 0 && parent < (int)nodes.size());
  assert(x >= 0 && x < nvars);
  nodes.push_back({parent, x});
  return (int)nodes.size() - 1;
}

// Flips are exclusive-ors, so their order does not matter, and a variable flipped twice on the
// path gets its root value back.
void WitnessStore::assignment(int group, std::vector<uint64_t>& bits) const {
  int n = group_node[(size_t)group];
  assert(n >= 0);
  std::vector<int32_t> path;
  while (nodes[(size_t)n].parent >= 0) {
    path.push_back(nodes[(size_t)n].var);
    n = nodes[(size_t)n].parent;
  }
  const size_t r = (size_t)nodes[(size_t)n].var;
  const size_t base = (size_t)root_full[r] * words;
  bits.assign(full.begin() + (long)base, full.begin() + (long)(base + words));
  for (uint32_t i = root_delta_begin[r]; i < root_delta_end[r]; i++) flipBit(bits, delta_vars[i]);
  for (int32_t x : path) flipBit(bits, x);
}

size_t WitnessStore::bytes() const {
  // Counts elements in use, not reserved capacity.
  return sizeof(uint64_t) * (full.size() + scratch.size() + last.size()) + sizeof(Node) * nodes.size() +
         sizeof(int32_t) * (group_node.size() + root_full.size() + delta_vars.size()) +
         sizeof(uint32_t) * 2 * root_delta_begin.size();
}

namespace {

// The groups of `mus` in increasing order, and the input variables every
// witness line assigns: those of the hard clauses and of the MUS's clauses.
void witnessScope(const Wcnf& w, const std::vector<Lit>& mus, std::vector<int>& groups, std::vector<bool>& occurs) {
  groups.clear();
  for (Lit l : mus) groups.push_back(w.bvarIdx(l));
  std::sort(groups.begin(), groups.end());
  occurs.assign((size_t)std::max(w.first_bvar, 0), false);
  auto mark = [&](int g) {
    if (g >= (int)w.groups().size()) return;
    for (Minisat::CRef cr : w.getGroupClauses(g)) {
      const Minisat::Clause& c = w.getClause(cr);
      for (int k = 0; k < c.size(); k++) occurs[(size_t)var(c[k])] = true;
    }
  };
  mark(0);
  for (int g : groups) mark(g);
}

}  // namespace

bool printWitnesses(const Wcnf& w, const WitnessStore& ws, const std::vector<Lit>& mus, std::ostream& out) {
  // The variables every line assigns, in increasing order (the model's
  // order is the input's).
  std::vector<int> groups;
  std::vector<bool> occurs;
  witnessScope(w, mus, groups, occurs);
  const int nv = w.first_bvar;
  // The variables as DIMACS numbers, rendered once: every line repeats them.
  std::vector<int> vars;
  // Names stand back to back, with name_end marking where each stops: variables 3 and 12 give
  // "312" with ends 1 and 3.
  std::string names;
  std::vector<uint32_t> name_end;
  for (int x = 0; x < nv; x++)
    if (occurs[(size_t)x]) {
      vars.push_back(x);
      names += std::to_string((int64_t)w.inputVar(x) + 1);
      name_end.push_back((uint32_t)names.size());
    }

  std::vector<uint64_t> bits;
  // The longest line: "w", the group, every variable negated, "0".
  std::vector<char> line(names.size() + 2 * vars.size() + 32);
  for (int g : groups) {
    ws.assignment(g, bits);
    bool falsified = false;
    for (Minisat::CRef cr : w.getGroupClauses(g)) {
      const Minisat::Clause& c = w.getClause(cr);
      bool sat = false;
      // A literal is true when its variable's bit differs from its sign. An empty clause leaves
      // sat false and so counts as falsified.
      for (int k = 0; k < c.size() && !sat; k++) sat = bitAt(bits, var(c[k])) != sign(c[k]);
      if (!sat) {
        falsified = true;
        break;
      }
    }
    assert(falsified);
    char* p = line.data();
    p += snprintf(p, 16, "w %d", w.groupNumber(g));
    for (size_t i = 0; i < vars.size(); i++) {
      *p++ = ' ';
      if (!bitAt(bits, vars[i])) *p++ = '-';
      const uint32_t b = i == 0 ? 0 : name_end[i - 1];
      memcpy(p, names.data() + b, name_end[i] - b);
      p += name_end[i] - b;
    }
    memcpy(p, " 0\n", 3);
    p += 3;
    out.write(line.data(), p - line.data());
  }
  // Flushing first lets a failure in writing buffered output show in the returned state.
  out.flush();
  return (bool)out;
}

// Uses the same scope and order as printWitnesses, but does not check that the group is falsified.
std::vector<std::pair<int, std::vector<int>>> witnessAssignments(const Wcnf& w, const WitnessStore& ws,
                                                                const std::vector<Lit>& mus) {
  std::vector<int> groups;
  std::vector<bool> occurs;
  witnessScope(w, mus, groups, occurs);
  const int nv = w.first_bvar;
  std::vector<std::pair<int, std::vector<int>>> out;
  out.reserve(groups.size());
  std::vector<uint64_t> bits;
  for (int g : groups) {
    ws.assignment(g, bits);
    std::vector<int> lits;
    for (int x = 0; x < nv; x++)
      if (occurs[(size_t)x]) {
        const int d = (int)w.inputVar(x) + 1;
        lits.push_back(bitAt(bits, x) ? d : -d);
      }
    out.emplace_back(w.groupNumber(g), std::move(lits));
  }
  return out;
}

}  // namespace zelkor
