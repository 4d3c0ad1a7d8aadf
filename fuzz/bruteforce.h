// Satisfiability of small group formulas by trying every assignment, the
// judge for MUSes the product reports. It shares nothing with the product:
// clauses arrive as DIMACS numbers, variables are renumbered densely and
// each clause becomes a pair of bit masks, so a clause is satisfied by
// assignment a exactly when (a & pos) | (~a & neg) is non-zero.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/refreader.h"

namespace zfuzz {

class BruteFormula {
 public:
  // False when the formula has more than max_vars variables (at most 31)
  // or a group number above max_group.
  bool build(const std::vector<RefClause>& clauses, int max_vars, int max_group) {
    std::map<int, int> dense;
    groups.clear();
    for (const RefClause& c : clauses) {
      if (c.group > max_group) return false;
      uint32_t pos = 0, neg = 0;
      for (int d : c.lits) {
        int v = d < 0 ? -d : d;
        auto it = dense.find(v);
        if (it == dense.end()) {
          if ((int)dense.size() == max_vars) return false;
          it = dense.emplace(v, (int)dense.size()).first;
        }
        (d < 0 ? neg : pos) |= 1u << it->second;
      }
      if ((size_t)c.group >= groups.size()) groups.resize((size_t)c.group + 1);
      groups[(size_t)c.group].push_back({pos, neg});
    }
    nvars = (int)dense.size();
    return true;
  }

  // Number of group indices, 0 when there is no clause at all.
  int numGroups() const { return (int)groups.size(); }

  // Hard clauses plus the listed soft groups.
  bool satisfiable(const std::vector<int>& soft) const {
    std::vector<Masks> cls;
    if (!groups.empty()) cls = groups[0];
    for (int g : soft) cls.insert(cls.end(), groups[(size_t)g].begin(), groups[(size_t)g].end());
    for (const Masks& m : cls)
      if (m.pos == 0 && m.neg == 0) return false;
    for (uint32_t a = 0; a < (1u << nvars); a++) {
      bool all = true;
      for (const Masks& m : cls)
        if (((a & m.pos) | (~a & m.neg)) == 0) {
          all = false;
          break;
        }
      if (all) return true;
    }
    return false;
  }

  std::vector<int> allSoft() const {
    std::vector<int> s;
    for (int g = 1; g < numGroups(); g++) s.push_back(g);
    return s;
  }

  // Empty when `mus` (group numbers) is a MUS of the formula; else why not.
  std::string whyNotMus(std::vector<int> mus) const {
    std::sort(mus.begin(), mus.end());
    for (size_t i = 0; i < mus.size(); i++) {
      if (mus[i] < 1 || mus[i] >= numGroups()) return "group " + std::to_string(mus[i]) + " is not a soft group";
      if (i > 0 && mus[i] == mus[i - 1]) return "group " + std::to_string(mus[i]) + " listed twice";
    }
    if (satisfiable(mus)) return "the reported set is satisfiable";
    for (size_t i = 0; i < mus.size(); i++) {
      std::vector<int> rest = mus;
      rest.erase(rest.begin() + (long)i);
      if (!satisfiable(rest)) return "still unsatisfiable without group " + std::to_string(mus[i]);
    }
    return "";
  }

 private:
  struct Masks {
    uint32_t pos, neg;
  };
  std::vector<std::vector<Masks>> groups;
  int nvars = 0;
};

}  // namespace zfuzz
