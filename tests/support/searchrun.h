// The in-process set-up the partial-enumeration and seed-MUS suites share:
// one engine over one small group formula, with sinks that record the MUSes
// and judge every correction set's witness, the option sets those searches
// are walked through, and the generated formulas they run on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cnfgen.h"
#include "support/gcnfgen.h"
#include "support/musengine.h"
#include "support/witness.h"
#include "app/control.h"
#include "mus/mus_solver.h"

namespace zelkortest {

struct SearchConfig : MusSettings {
  SearchConfig(bool mr = true, bool eagerrmr = true, bool recursivemr = true, bool mcsrotate = true,
               bool fbeq = true) {
    this->mr = mr;
    eager_rmr = eagerrmr;
    recursive_mr = recursivemr;
    mcs_rotate = mcsrotate;
    this->fbeq = fbeq;
  }
  std::string name() const {
    std::ostringstream o;
    o << "mr=" << mr << " eagerrmr=" << eager_rmr << " recursivemr=" << recursive_mr << " mcs-rotate=" << mcs_rotate
      << " fbeq=" << fbeq;
    return o.str();
  }
};

inline std::string groupSet(const std::vector<int>& gs) {
  std::string s = "{";
  for (size_t i = 0; i < gs.size(); i++) s += (i ? " " : "") + std::to_string(gs[i]);
  return s + "}";
}

// One engine over one formula, with sinks that record what is reported.
struct SearchHarness {
  zelkor::Wcnf w;
  std::unique_ptr<zelkor::BaseSolver> s;
  std::unique_ptr<zelkor::MUSSolver> m;
  const Gcnf& f;

  std::vector<std::vector<int>> muses;  // in report order, groups as reported
  int nonminimal_muses = 0;
  int cs_reports = 0;
  std::string bad_cs;
  // Raise the interrupt flag right after the n-th MUS / CS report (0: never).
  int interrupt_after_mus = 0, interrupt_after_cs = 0;
  // Sees each correction set after it is judged, before an interrupt.
  std::function<void(const std::vector<zelkor::Lit>&)> on_cs;

  SearchHarness(const Gcnf& f, const Backend& b, const SearchConfig& c) : s(b.make()), f(f) {
    // The flag the harness raises reaches the engines as the program's does.
    s->setSearchHooks(&zelkor::getGlobalControl());
    m.reset(new zelkor::MUSSolver(w, s.get()));
    m->single_mus = false;
    c.apply(*m);
    loadGcnf(w, *m, f);
    m->registerMusCallback([this](const std::vector<zelkor::Lit>& mus, bool minimal) {
      if (!minimal) nonminimal_muses++;
      muses.push_back(groups(mus));
      if (interrupt_after_mus == (int)muses.size()) zelkor::getGlobalControl().asynch_interrupt = true;
    });
    m->registerCsCallback([this](const std::vector<zelkor::Lit>& cs, const zelkor::Model& model, bool) {
      cs_reports++;
      const std::string e = witnessError(this->f, groups(cs), inputModel(w, model));
      if (bad_cs.empty() && !e.empty()) bad_cs = groupSet(groups(cs)) + ": " + e;
      if (on_cs) on_cs(cs);
      if (interrupt_after_cs == cs_reports) zelkor::getGlobalControl().asynch_interrupt = true;
    });
  }
  ~SearchHarness() { zelkor::getGlobalControl().asynch_interrupt = false; }
  SearchHarness(const SearchHarness&) = delete;
  SearchHarness& operator=(const SearchHarness&) = delete;

  std::vector<int> groups(const std::vector<zelkor::Lit>& ls) const { return groupsOf(w, ls); }
};

// Runs an entry point with standard output captured (the searches print
// their closing lines there). An exception ends the capture first, so that
// the failure it causes is seen.
template <class F>
bool quietly(F run, std::string& out) {
  testing::internal::CaptureStdout();
  try {
    const bool r = run();
    out = testing::internal::GetCapturedStdout();
    return r;
  } catch (...) {
    out = testing::internal::GetCapturedStdout();
    throw;
  }
}

// Small formulas of 6 to 14 soft groups, most of them unsatisfiable: plain
// CNF as one group per clause; grouped CNF with hard clauses, runs of up to
// three clauses per group and skipped (empty) group numbers; and grouped
// random 3-SAT of four clauses per group at most, whose first refutation
// mostly covers more than one MUS, so that the search has to branch. Seed
// number k uses Rng(k * stride + salt).
inline std::vector<Named> searchFormulas(int count, uint64_t stride, uint64_t salt) {
  std::vector<Named> out;
  for (uint64_t seed = 0; (int)out.size() < count; seed++) {
    Rng rng(seed * stride + salt);
    const int kind = (int)(seed % 3);
    Gcnf f;
    if (kind == 0) {
      f = asGroups(randomMixed(rng, rng.range(3, 5), rng.range(6, 14), 1, 3));
    } else if (kind == 1) {
      f = groupClauses(rng, randomMixed(rng, rng.range(4, 6), rng.range(10, 22), 1, 3), 0.2, 3, 0.15);
    } else {
      f = groupClauses(rng, randomKSat(rng, rng.range(6, 7), rng.range(30, 40), 3), 0.1, 4, 0.1);
    }
    if (kind > 0 && (f.maxGroup < 6 || f.maxGroup > 14)) continue;
    static const char* const names[] = {"cnf", "gcnf", "grouped 3-sat"};
    out.push_back({std::string(names[kind]) + " seed " + std::to_string(seed), f});
  }
  return out;
}

}  // namespace zelkortest
