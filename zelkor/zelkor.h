// Header of the MUS engine. The problem model lives here with it because
// the two know each other: the model hands hard clauses to the engine, the
// engine fetches soft groups from the model. The model is the input formula
// as numbered groups of clauses, each group named by one selector variable;
// group 0 holds the hard clauses, groups 1 and up are soft. A plain CNF is
// the special case of one group per clause.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "minisat/core/zelkor_SolverTypes.h"

namespace zelkor {

typedef int32_t ClsIdx;
const ClsIdx ClsIdx_Undef = -1;

class MUSSolver;

// The clause references of one group. A plain CNF has one group per
// clause, so the first reference is kept inline and a heap block is taken
// only when a second one arrives: reading a CNF costs no allocation per
// clause here. The references are contiguous either way.
class ClauseList {
  uint32_t sz = 0, cap = 1;
  union {
    Minisat::CRef one;
    Minisat::CRef* many;
  };

  Minisat::CRef* data() { return cap == 1 ? &one : many; }
  const Minisat::CRef* data() const { return cap == 1 ? &one : many; }

 public:
  ClauseList() : one(Minisat::CRef_Undef) {}
  ClauseList(const ClauseList&) = delete;
  ClauseList& operator=(const ClauseList&) = delete;
  ClauseList(ClauseList&& o) noexcept : sz(o.sz), cap(o.cap) {
    if (cap == 1)
      one = o.one;
    else
      many = o.many;
    o.sz = 0;
    o.cap = 1;
  }
  ClauseList& operator=(ClauseList&& o) noexcept {
    if (this != &o) {
      this->~ClauseList();
      new (this) ClauseList(std::move(o));
    }
    return *this;
  }
  ~ClauseList() {
    if (cap > 1) free(many);
  }

  void push_back(Minisat::CRef cr) {
    if (sz == cap) {
      uint32_t ncap = cap < 4 ? 4 : cap + cap / 2;
      Minisat::CRef* p = (Minisat::CRef*)malloc(sizeof(Minisat::CRef) * (size_t)ncap);
      if (p == nullptr) throw std::bad_alloc();
      memcpy(p, data(), sizeof(Minisat::CRef) * sz);
      if (cap > 1) free(many);
      many = p;
      cap = ncap;
    }
    data()[sz++] = cr;
  }

  size_t size() const { return sz; }
  bool empty() const { return sz == 0; }
  Minisat::CRef operator[](size_t i) const { return data()[i]; }
  const Minisat::CRef* begin() const { return data(); }
  const Minisat::CRef* end() const { return data() + sz; }
};

class Wcnf {
 public:

  // Half-open range of variables; empty whenever its end is not above its
  // beginning, which covers the unrelaxed and the clause-less model.
  class VarRange {
    int b, e;

   public:
    class iterator {
      int v;

     public:
      explicit iterator(int x) : v(x) {}
      int operator*() const { return v; }
      iterator& operator++() {
        ++v;
        return *this;
      }
      bool operator!=(const iterator& o) const { return v != o.v; }
      bool operator==(const iterator& o) const { return v == o.v; }
    };
    VarRange(int begin_, int end_) : b(begin_), e(end_ < begin_ ? begin_ : end_) {}
    iterator begin() const { return iterator(b); }
    iterator end() const { return iterator(e); }
    int size() const { return e - b; }
    bool empty() const { return e == b; }
  };

 private:
  Minisat::ClauseAllocator ca;
  std::vector<std::vector<Minisat::CRef>> hard_occurrences;  // by toInt(lit)
  std::vector<std::vector<Minisat::Lit>> bvar_occurrences;   // by toInt(lit)
  std::vector<ClauseList> groups_;                            // by group number
  uint64_t num_clauses = 0;
  MUSSolver* solver = nullptr;

 public:
  // The selector numbering is read directly; only relax() and addClause()
  // change it.
  int firstBVar = -1;  // selector of group 0; -1 until relax()
  int lastBVar = -2;   // selector of the highest group; -2 until relax()
  Minisat::Var maxvar = -1;

 private:
  // The distinct input variables, as a dense membership bitmap over the
  // variable indices plus its member count: only the count is ever asked
  // for, and a tree set cost most of the reading time on large inputs.
  std::vector<bool> distinct_vars;
  int num_distinct_vars = 0;
  std::vector<bool> gather_seen;

  template <class T>
  static std::vector<T>& grownAt(std::vector<std::vector<T>>& table, int idx) {
    if (idx >= (int)table.size()) table.resize(idx + 1);
    return table[idx];
  }

 public:
  Wcnf() {}
  Wcnf(const Wcnf&) = delete;
  Wcnf& operator=(const Wcnf&) = delete;

  void addClause(const std::vector<Minisat::Lit>& lits, int grpid);
  void setSolver(MUSSolver* S) { solver = S; }
  void relax();

  const std::vector<ClauseList>& groups() const { return groups_; }
  Minisat::Clause& getClause(Minisat::CRef cr) { return ca[cr]; }
  const Minisat::Clause& getClause(Minisat::CRef cr) const { return ca[cr]; }
  const ClauseList& getGroupClauses(Minisat::Lit b) const { return groups_[bvarIdx(b)]; }
  const ClauseList& getGroupClauses(int i) const { return groups_[i]; }

  std::vector<Minisat::Lit>& softBvarOccurrences(Minisat::Lit l) {
    return grownAt(bvar_occurrences, Minisat::toInt(l));
  }
  std::vector<Minisat::CRef>& hardOccurrences(Minisat::Lit l) {
    return grownAt(hard_occurrences, Minisat::toInt(l));
  }

  std::vector<Minisat::Lit> getGroupLiterals(Minisat::Lit b);
  std::vector<int> getGroupVariables(Minisat::Lit b);

  int nVars() const { return (lastBVar > 0 ? lastBVar : maxvar) + 1; }
  int nXVars() const { return num_distinct_vars; }
  int nClauses() const { return (int)num_clauses; }

  bool isBvar(Minisat::Var v) const { return v >= firstBVar && v <= lastBVar; }
  bool isBvar(Minisat::Lit l) const { return isBvar(Minisat::var(l)); }
  int bvarIdx(Minisat::Var v) const { return v - firstBVar; }
  int bvarIdx(Minisat::Lit l) const { return bvarIdx(Minisat::var(l)); }
  Minisat::Var varFromBvarIdx(int i) const { return i + firstBVar; }
  // Selectors of groups 1 to the last; the selector of group 0 is reserved.
  VarRange bvars() const { return VarRange(firstBVar + 1, lastBVar + 1); }
};

}  // namespace zelkor
