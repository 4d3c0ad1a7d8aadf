#include "support/shrink.h"

namespace zelkortest {

Cnf shrinkClauses(const Cnf& f, const std::function<bool(const Cnf&)>& fails, int maxTries) {
  Cnf cur = f;
  size_t chunk = cur.clauses.size() / 2;
  if (chunk == 0) chunk = 1;
  int tries = 0;
  while (!cur.clauses.empty() && tries < maxTries) {
    bool progress = false;
    for (size_t start = 0; start < cur.clauses.size() && tries < maxTries;) {
      Cnf cand;
      cand.nvars = cur.nvars;
      for (size_t i = 0; i < cur.clauses.size(); i++)
        if (i < start || i >= start + chunk) cand.clauses.push_back(cur.clauses[i]);
      tries++;
      if (fails(cand)) {
        cur = std::move(cand);
        progress = true;
      } else {
        start += chunk;
      }
    }
    if (!progress) {
      if (chunk == 1) break;
      chunk /= 2;
    }
  }
  return cur;
}

}  // namespace zelkortest
