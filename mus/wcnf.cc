// Storage and numbering of the group formula. While the input is read the
// clauses keep the file's numbers; numberInput() then gives the groups and
// variables in use consecutive indices in the order of those numbers, so
// that every table of the model, the MUS engine and the SAT engines is
// sized by what the input holds, whatever numbers it uses. Selectors are
// numbered only once every input clause is known (relax), so that they sit
// directly above the input variables and a group's index is its selector's
// distance from first_bvar.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mus/mus_solver.h"
#include "mus/errors.h"

using namespace Minisat;

namespace zelkor {

// Room for the marks of input variables up to v, unless that is too much.
static bool markRoom(std::vector<bool>& used, Var v, uint64_t lits) {
  if ((uint64_t)v > 2 * lits + ((uint64_t)1 << 20)) return false;
  used.resize(std::min(2 * (size_t)v + 2, (size_t)(2 * lits + ((uint64_t)1 << 20)) + 1), false);
  return true;
}

void Wcnf::addClause(const std::vector<Lit>& lits, int grpid) {
  assert(grpid >= 0);
  if (!numbered) {
    reading.lits += lits.size();
    for (Lit l : lits) {
      const Var v = var(l);
      if (v > maxvar) maxvar = v;
      if (!reading.marking) continue;
      if ((size_t)v >= reading.used.size() && !markRoom(reading.used, v, reading.lits)) {
        reading.marking = false;
        std::vector<bool>().swap(reading.used);
        continue;
      }
      if (!reading.used[(size_t)v]) {
        reading.used[(size_t)v] = true;
        num_distinct_vars++;
      }
    }
  } else {
    for (Lit l : lits)
      if (var(l) > maxvar) maxvar = var(l);
  }
  CRef cr = ca.alloc(lits);
  num_clauses++;

  if (!numbered) {
    // Group 0 is there as soon as any clause is, with index 0.
    if (groups_.empty()) {
      groups_.emplace_back();
      reading.last_group = 0;
    }
    if (reading.late.empty() && grpid >= reading.last_group) {
      if (grpid != reading.last_group) {
        // The numbers are kept from the first one that is not its index on.
        if (group_numbers.empty() && grpid != (int)groups_.size()) denseGroupNumbers();
        groups_.emplace_back();
        if (!group_numbers.empty()) group_numbers.push_back(grpid);
        reading.last_group = grpid;
      }
      groups_.back().push_back(cr);
    } else {
      reading.late.emplace_back(grpid, cr);
    }
    return;
  }

  // The model's numbering from here on.
  if (groups_.empty()) groups_.emplace_back();
  assert(grpid < (int)groups_.size());
  groups_[grpid].push_back(cr);
  if (grpid == 0) {
    for (Lit l : lits) grownAt(hard_occurrences, toInt(l)).push_back(cr);
  } else if (first_bvar >= 0) {
    // Only clauses added after relax(); the others get their selector
    // occurrences from relax() itself.
    fileSoftOccurrences(cr, mkLit(first_bvar + grpid));
  }
}

void Wcnf::fileSoftOccurrences(CRef cr, Lit sel) {
  const Clause& c = ca[cr];
  for (int k = 0; k < c.size(); k++) grownAt(bvar_occurrences, toInt(c[k])).push_back(sel);
  if (c.size() > kLongClause)
    for (int k = 0; k < c.size(); k++) grownAt(long_occurrences, toInt(c[k])).push_back(cr);
}

// The late clauses, ordered by group number with the order of reading kept
// within a group, join the groups read in order; those came first, so a
// group's clauses stay in the order of the file.
void Wcnf::denseGroupNumbers() {
  group_numbers.resize(groups_.size());
  for (size_t i = 0; i < groups_.size(); i++) group_numbers[i] = (int32_t)i;
}

void Wcnf::mergeLateGroups() {
  if (group_numbers.empty()) denseGroupNumbers();
  std::vector<std::pair<int32_t, CRef>>& late = reading.late;
  int32_t top = 0;
  for (const auto& p : late) top = std::max(top, p.first);
  if ((uint64_t)top <= 4 * (uint64_t)late.size() + 65536) {
    // A counting sort while the numbers are few enough to count by.
    std::vector<uint32_t> start((size_t)top + 2, 0);
    for (const auto& p : late) start[(size_t)p.first + 1]++;
    for (size_t i = 1; i < start.size(); i++) start[i] += start[i - 1];
    std::vector<std::pair<int32_t, CRef>> sorted(late.size());
    for (const auto& p : late) sorted[start[(size_t)p.first]++] = p;
    late.swap(sorted);
  } else {
    std::stable_sort(late.begin(), late.end(),
                     [](const std::pair<int32_t, CRef>& a, const std::pair<int32_t, CRef>& b) {
                       return a.first < b.first;
                     });
  }
  std::vector<ClauseList> merged;
  std::vector<int32_t> numbers;
  size_t i = 0, j = 0;
  while (i < groups_.size() || j < late.size()) {
    const bool from_read = j == late.size() || (i < groups_.size() && group_numbers[i] <= late[j].first);
    const int32_t n = from_read ? group_numbers[i] : late[j].first;
    merged.emplace_back();
    numbers.push_back(n);
    if (from_read) merged.back() = std::move(groups_[i++]);
    for (; j < late.size() && late[j].first == n; j++) merged.back().push_back(late[j].second);
  }
  groups_.swap(merged);
  group_numbers.swap(numbers);
  std::vector<std::pair<int32_t, CRef>>().swap(late);
}

// The variables in use get model numbers in increasing order: from the
// marks of reading when they were kept (in the usual case every variable up
// to the largest occurs and nothing changes), else by sorting the indices
// in use. Every clause is still an input clause here, so the arena is
// walked in allocation order rather than group by group, whose clauses may
// lie anywhere.
void Wcnf::numberVariables() {
  auto eachClause = [this](auto f) {
    for (CRef cr = 0; cr < ca.size(); cr = ca.next(cr)) f(ca[cr]);
  };
  if (maxvar < 0) {
    num_distinct_vars = 0;
  } else if (reading.marking) {
    const size_t span = (size_t)maxvar + 1;
    if ((size_t)num_distinct_vars == span) return;
    std::vector<Var> index(span, var_Undef);
    var_numbers.reserve((size_t)num_distinct_vars);
    for (size_t x = 0; x < span; x++)
      if (reading.used[x]) {
        index[x] = (Var)var_numbers.size();
        var_numbers.push_back((Var)x);
      }
    eachClause([&](Clause& c) {
      for (int k = 0; k < c.size(); k++) c[k] = mkLit(index[(size_t)var(c[k])], sign(c[k]));
    });
  } else {
    var_numbers.reserve(reading.lits);
    eachClause([&](const Clause& c) {
      for (int k = 0; k < c.size(); k++) var_numbers.push_back(var(c[k]));
    });
    std::sort(var_numbers.begin(), var_numbers.end());
    var_numbers.erase(std::unique(var_numbers.begin(), var_numbers.end()), var_numbers.end());
    var_numbers.shrink_to_fit();
    num_distinct_vars = (int)var_numbers.size();
    eachClause([&](Clause& c) {
      for (int k = 0; k < c.size(); k++) {
        const Var x = var(c[k]);
        const Var v = (Var)(std::lower_bound(var_numbers.begin(), var_numbers.end(), x) - var_numbers.begin());
        c[k] = mkLit(v, sign(c[k]));
      }
    });
  }
}

void Wcnf::numberInput() {
  if (numbered) return;
  numbered = true;
  if (!reading.late.empty()) mergeLateGroups();
  // Dense numbers need no table.
  if (!group_numbers.empty() && group_numbers.back() == (int32_t)group_numbers.size() - 1) group_numbers.clear();
  group_numbers.shrink_to_fit();
  numberVariables();
  std::vector<bool>().swap(reading.used);
  maxvar = num_distinct_vars - 1;
  if (groups_.empty()) return;
  for (CRef cr : groups_[0]) {
    const Clause& c = ca[cr];
    for (int k = 0; k < c.size(); k++) grownAt(hard_occurrences, toInt(c[k])).push_back(cr);
  }
}

int Wcnf::groupIndex(int64_t n) const {
  if (n < 0 || groups_.empty()) return -1;
  if (group_numbers.empty()) return n < (int64_t)groups_.size() ? (int)n : -1;
  auto it = std::lower_bound(group_numbers.begin(), group_numbers.end(), n);
  return it != group_numbers.end() && *it == n ? (int)(it - group_numbers.begin()) : -1;
}

Var Wcnf::modelVar(int64_t x) const {
  if (x < 0) return var_Undef;
  if (var_numbers.empty()) return x < num_distinct_vars ? (Var)x : var_Undef;
  auto it = std::lower_bound(var_numbers.begin(), var_numbers.end(), x);
  return it != var_numbers.end() && *it == x ? (Var)(it - var_numbers.begin()) : var_Undef;
}

// Every row of the soft occurrence tables gets its final size at once: on a
// large input the rows, filed one literal at a time in clause order, would
// otherwise grow by repeated reallocation all over the heap. The tables end
// where filing would have left them, at the largest literal that heads a
// row.
void Wcnf::reserveSoftOccurrences() {
  std::vector<uint32_t> count, long_count;
  for (size_t i = 1; i < groups_.size(); i++)
    for (CRef cr : groups_[i]) {
      const Clause& c = ca[cr];
      const bool is_long = c.size() > kLongClause;
      for (int k = 0; k < c.size(); k++) {
        const size_t x = (size_t)toInt(c[k]);
        if (x >= count.size()) count.resize(std::max(x + 1, 2 * count.size()), 0);
        count[x]++;
        if (!is_long) continue;
        if (x >= long_count.size()) long_count.resize(std::max(x + 1, 2 * long_count.size()), 0);
        long_count[x]++;
      }
    }
  auto reserve = [](auto& table, const std::vector<uint32_t>& n) {
    size_t rows = n.size();
    while (rows > 0 && n[rows - 1] == 0) rows--;
    if (table.size() < rows) table.resize(rows);
    for (size_t x = 0; x < rows; x++)
      if (n[x] > 0) table[x].reserve(table[x].size() + n[x]);
  };
  reserve(bvar_occurrences, count);
  reserve(long_occurrences, long_count);
}

void Wcnf::relax() {
  assert(first_bvar < 0);
  numberInput();
  // Selectors are numbered above every input variable; the last one must
  // still have literals in the 32-bit encoding, or its literals would wrap.
  if ((int64_t)maxvar + (int64_t)groups_.size() >= (int64_t)(1 << 30))
    throw InputError(RunFailure::Stdout, "PARSE ERROR! Too many variables and groups: " + std::to_string(maxvar + 1) +
                                             " variables, " + std::to_string((int)groups_.size()) + " groups\n");
  first_bvar = maxvar + 1;
  reserveSoftOccurrences();
  for (int i = 0; i < (int)groups_.size(); i++) {
    last_bvar = ++maxvar;
    Var b = first_bvar + i;
    assert(b == last_bvar);
    if (i == 0) continue;
    Lit sel = mkLit(b);
    for (CRef cr : groups_[i]) fileSoftOccurrences(cr, sel);
  }
}

std::vector<Lit> Wcnf::getGroupLiterals(Lit b) const {
  assert(last_bvar > 0);
  gather_seen.resize(2 * (size_t)last_bvar + 2, false);
  std::vector<Lit> out;
  for (CRef cr : getGroupClauses(b)) {
    const Clause& c = ca[cr];
    for (int k = 0; k < c.size(); k++) {
      int x = toInt(c[k]);
      if (!gather_seen[x]) {
        gather_seen[x] = true;
        out.push_back(c[k]);
      }
    }
  }
  for (Lit l : out) gather_seen[toInt(l)] = false;
  return out;
}

std::vector<int> Wcnf::getGroupVariables(Lit b) const {
  assert(last_bvar > 0);
  gather_seen.resize(2 * (size_t)last_bvar + 2, false);
  std::vector<int> out;
  for (CRef cr : getGroupClauses(b)) {
    const Clause& c = ca[cr];
    for (int k = 0; k < c.size(); k++) {
      int x = toInt(mkLit(var(c[k])));
      if (!gather_seen[x]) {
        gather_seen[x] = true;
        out.push_back(var(c[k]));
      }
    }
  }
  for (int v : out) gather_seen[toInt(mkLit(v))] = false;
  return out;
}

}  // namespace zelkor
