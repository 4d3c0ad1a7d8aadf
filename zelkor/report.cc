// The result sinks. Algorithms hold sets of groups as internal selector
// literals; whoever listens wants the model's group selectors and a model
// over the model's variables, so the translation happens here, once, into
// buffers that are reused by every report. A correction set is widened to
// every group its model violates, so that what a sink receives is always
// witnessed by the model it receives with it.
#include <cassert>
#include <cstdio>

#include "zelkor/zelkor.h"

using Minisat::mkLit;
using Minisat::sign;
using Minisat::var;

namespace zelkor {

bool modelSatisfies(model_t& model, Wcnf& wcnf, Minisat::CRef cr) {
  const Minisat::Clause& c = wcnf.getClause(cr);
  for (int k = 0; k < c.size(); k++) {
    Lit y = c[k];
    if (var(y) < (int)model.size() && model.value(y) == l_True) return true;
  }
  return false;
}

void MUSSolver::reportCS(const std::vector<Lit>& cs, const model_t& model, bool minimal) {
  if (!report_cs) return;
  external_csmus.clear();
  for (Lit b : cs) {
    Lit l = in2ex(b);
    assert(!sign(l));
    external_csmus.push_back(l);
  }
  reportcs_seen.resize(solver->nUsedVars());
  for (Lit b : cs) reportcs_seen[var(b)] = true;

  external_model.model.assign(theWcnf.nVars(), l_Undef);
  for (int i = 0; i < (int)model.size(); i++) {
    Var e = in2ex(i);
    if (e != var_Undef && e < (int)external_model.size()) external_model[e] = model[i];
  }

  for (int s : theWcnf.bvars()) {
    Var v = ex2in(s);
    // A group that never entered the engine is no part of the formula being
    // worked on.
    if (v == var_Undef || (v < (int)reportcs_seen.size() && reportcs_seen[v])) continue;
    bool violated = false;
    for (Minisat::CRef cr : theWcnf.getGroupClauses(mkLit(s)))
      if (!modelSatisfies(external_model, theWcnf, cr)) {
        violated = true;
        break;
      }
    if (!violated) continue;
    Lit crit = ~mkLit(v);
    bool is_crit = isCrit(crit);
    if (minimal || is_crit) {
      printf("Oops: Also violates %s\n", litName(mkLit(v)).c_str());
      fflush(stdout);
      assert(!minimal && !is_crit);
    }
    external_csmus.push_back(mkLit(s));
  }
  if (external_csmus.size() == 1) minimal = true;

  for (Lit b : cs) reportcs_seen[var(b)] = false;
  report_cs(external_csmus, external_model, minimal);
}

void MUSSolver::reportSingletonCS(Lit b, const model_t& model, bool minimal) {
  assert(!sign(b));
  if (!report_cs) return;
  reportsingleton_cs.assign(1, b);
  reportCS(reportsingleton_cs, model, minimal);
}

void MUSSolver::reportMUS(const std::vector<Lit>& mus, bool minimal) {
  if (!report_mus) return;
  external_csmus.clear();
  for (Lit l : mus) {
    assert(sign(l));
    external_csmus.push_back(in2ex(~l));
  }
  report_mus(external_csmus, minimal);
}

}  // namespace zelkor
