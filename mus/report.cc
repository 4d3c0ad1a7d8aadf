// The result sinks. Algorithms hold sets of groups as internal selector
// literals; whoever listens wants the model's group selectors and a model
// over the model's variables, so the translation happens here, once, into
// buffers that are reused by every report. A correction set is widened to
// every group its model violates, so that what a sink receives is always
// witnessed by the model it receives with it.
#include <cassert>
#include <cstdio>

#include "mus/mus_solver.h"

using Minisat::mkLit;
using Minisat::sign;
using Minisat::var;

namespace zelkor {

bool modelSatisfies(Model& model, const Wcnf& wcnf, Minisat::CRef cr) {
  const Minisat::Clause& c = wcnf.getClause(cr);
  for (int k = 0; k < c.size(); k++) {
    Lit y = c[k];
    if (var(y) < (int)model.size() && model.value(y) == l_True) return true;
  }
  return false;
}

void MUSSolver::reportCS(const std::vector<Lit>& cs, const Model& model, bool minimal) {
  if (!sinks.report_cs) return;
  sinks.external_csmus.clear();
  for (Lit b : cs) {
    Lit l = in2ex(b);
    assert(!sign(l));
    sinks.external_csmus.push_back(l);
  }
  sinks.reportcs_seen.resize(solver->nUsedVars());
  for (Lit b : cs) sinks.reportcs_seen[var(b)] = true;

  sinks.external_model.model.assign(the_wcnf.nVars(), l_Undef);
  for (int i = 0; i < (int)model.size(); i++) {
    Var e = in2ex(i);
    if (e != var_Undef && e < (int)sinks.external_model.size()) sinks.external_model[e] = model[i];
  }

  for (int s : the_wcnf.bvars()) {
    Var v = ex2in(s);
    // A group that never entered the engine is no part of the formula being
    // worked on.
    if (v == var_Undef || (v < (int)sinks.reportcs_seen.size() && sinks.reportcs_seen[v])) continue;
    bool violated = false;
    for (Minisat::CRef cr : the_wcnf.getGroupClauses(mkLit(s)))
      if (!modelSatisfies(sinks.external_model, the_wcnf, cr)) {
        violated = true;
        break;
      }
    if (!violated) continue;
    Lit crit = ~mkLit(v);
    bool is_crit = isCrit(crit);
    if (minimal || is_crit) {
      if (console) {
        printf("Oops: Also violates %s\n", litName(mkLit(v)).c_str());
        fflush(stdout);
      }
      assert(!minimal && !is_crit);
    }
    sinks.external_csmus.push_back(mkLit(s));
  }
  if (sinks.external_csmus.size() == 1) minimal = true;

  for (Lit b : cs) sinks.reportcs_seen[var(b)] = false;
  sinks.report_cs(sinks.external_csmus, sinks.external_model, minimal);
}

void MUSSolver::reportSingletonCS(Lit b, const Model& model, bool minimal) {
  assert(!sign(b));
  if (!sinks.report_cs) return;
  sinks.reportsingleton_cs.assign(1, b);
  reportCS(sinks.reportsingleton_cs, model, minimal);
}

void MUSSolver::reportMUS(const std::vector<Lit>& mus, bool minimal) {
  if (!sinks.report_mus) return;
  sinks.external_csmus.clear();
  for (Lit l : mus) {
    assert(sign(l));
    sinks.external_csmus.push_back(in2ex(~l));
  }
  sinks.report_mus(sinks.external_csmus, minimal);
}

}  // namespace zelkor
