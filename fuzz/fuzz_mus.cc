// Whole extractions on small formulas. The bytes are read as an input file;
// when they form a formula small enough to enumerate its assignments, the
// MUS engine runs on it in this process the way the program runs it (model,
// back end, engine, reading, selector numbering, findMus), and its answer
// is judged by brute force: an unsatisfiable input must give a set that is
// unsatisfiable and satisfiable after removing any one group, and a
// satisfiable one must be reported as such. A third of the runs get a small
// propagation budget instead, the path an interrupt takes; an answer they
// mark incomplete must still be an unsatisfiable set of groups.
//
// The algorithm, the back end and the options that steer the extraction
// are drawn from a hash of the input, so a failing input always fails the
// same way, and the message names the command line that replays it
// (ZELKOR_FUZZ_VERBOSE prints it before every run). ZELKOR_FUZZ_ALGS lists
// the algorithms to draw from ("delete" unless set, e.g.
// "delete,mishmash").
//
// ZELKOR_FUZZ_KNOWN names faults found earlier, for fuzzing a tree that
// still has them: their inputs are let pass (or run with options that
// avoid them) so that a long run looks for new faults instead.
//   hard-unsat-single  hard clauses unsatisfiable by themselves and a
//                      single soft group, reported as the MUS instead of
//                      the empty set.
//   nofbeq-sat-verify  a satisfiable input under -no-fbeq reaching the
//                      unsatisfiability re-check of model rotation, which
//                      read a variable its engine copy did not have; such
//                      inputs run with -fbeq instead.
//   sat-one-candidate  a satisfiable input with a single soft group
//                      reported as that group's MUS; such inputs are
//                      skipped.
//   backbone-sat       mishmash with -mcs-backbone on a satisfiable input
//                      ending in "Unexpected Failure"; such inputs run
//                      with -no-mcs-backbone.
//   amc-nofbeq-sat     -amc -no-fbeq on a satisfiable input: the one group
//                      a model switches off may still be satisfied, and
//                      model rotation asserts that it is falsified; such
//                      inputs run with -fbeq.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/bruteforce.h"
#include "fuzz/common.h"
#include "backend/backends.h"
#include "app/control.h"
#include "mus/mus_solver.h"

using namespace zfuzz;

namespace {

const int max_clauses = 60;
const int max_groups = 30;
const int max_vars = 12;

uint64_t fnv1a(const uint8_t* d, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ d[i]) * 1099511628211ull;
  return h;
}

std::vector<std::string> algorithms() {
  std::vector<std::string> out;
  const char* env = getenv("ZELKOR_FUZZ_ALGS");
  std::stringstream ss(env != nullptr && *env != '\0' ? env : "delete");
  std::string a;
  while (std::getline(ss, a, ','))
    if (!a.empty()) out.push_back(a);
  return out;
}

bool known(const std::string& id) {
  const char* env = getenv("ZELKOR_FUZZ_KNOWN");
  if (env == nullptr) return false;
  std::stringstream ss(env);
  std::string k;
  while (std::getline(ss, k, ','))
    if (k == id) return true;
  return false;
}

struct Choice {
  std::string alg, backend;
  bool mr, rmr, eager, cs, fbeq, mcs_rotate, mcs_backbone, amc, exactly_one;
  int cs_heuristic;
  int64_t budget;  // propagations, -1 for none (a budget has no option of its own)

  explicit Choice(uint64_t h) {
    static const std::vector<std::string> algs = algorithms();
    static const char* const backends[] = {"minisat", "minisat-simp", "glucose", "glucose-simp"};
    alg = algs[h % algs.size()];
    h /= algs.size();
    backend = backends[h % 4];
    h /= 4;
    auto bit = [&h]() {
      bool b = h & 1;
      h >>= 1;
      return b;
    };
    mr = bit(), rmr = bit(), eager = bit(), cs = bit(), fbeq = bit(), mcs_rotate = bit(), mcs_backbone = bit();
    amc = bit(), exactly_one = bit();
    cs_heuristic = (int)(h % 4);
    h /= 4;
    // A third of the runs stop after a small number of propagations, which
    // is how an interrupt or a budget reaches the algorithms.
    budget = h % 3 == 0 ? (int64_t)(1 + (h / 3) % 400) : -1;
  }

  // The engine's configuration as the command line below would give it.
  zelkor::MUSSolver::Config config() const {
    zelkor::MUSSolver::Config c;
    const bool known_alg = zelkor::chooseValue(alg.c_str(), c.algorithm);
    assert(known_alg);
    (void)known_alg;
    c.mr = mr;
    c.recursive_mr = rmr;
    c.eager_rmr = eager;
    c.use_cs = cs;
    c.fbeq = fbeq;
    c.mcs_rotate = mcs_rotate;
    c.mcs_backbone = mcs_backbone;
    c.amc = amc;
    c.exactly_one = exactly_one;
    c.clause_selection = (zelkor::ClauseSelection)cs_heuristic;
    return c;
  }

  std::string commandLine() const {
    auto b = [](bool v, const char* n) { return std::string(v ? " -" : " -no-") + n; };
    return "zelkor -alg=" + alg + " -backend=" + backend + b(mr, "mr") + b(rmr, "recursivemr") +
           b(eager, "eagerrmr") + b(cs, "cs") + b(fbeq, "fbeq") + b(mcs_rotate, "mcs-rotate") +
           b(mcs_backbone, "mcs-backbone") + b(amc, "amc") + b(exactly_one, "exactly-one") +
           " -cs-heuristic=" + std::to_string(cs_heuristic) +
           (budget < 0 ? "" : ", propagation budget " + std::to_string(budget));
  }
};

std::unique_ptr<zelkor::BaseSolver> makeBackend(const std::string& name) {
  if (name == "minisat") return zelkor::makeMinisatSolver();
  if (name == "minisat-simp") return zelkor::makeMinisatSimpSolver();
  if (name == "glucose") return zelkor::makeGlucoseSolver();
  return zelkor::makeGlucoseSimpSolver();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelkor::Control& ctl = zelkor::getGlobalControl();
  ctl.verbosity = 0;
  ctl.status_interval = 0;
  ctl.status_timeout = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes((const char*)data, size);
  if (compressedMagic(bytes)) return 0;  // the reader harness covers the decoders
  RefResult ref = refParse(bytes, Entry::Auto, false);
  if (ref.status != 0 || ref.clauses.size() > (size_t)max_clauses) return 0;
  BruteFormula brute;
  if (!brute.build(ref.clauses, max_vars, max_groups)) return 0;
  for (const RefClause& c : ref.clauses)
    for (int d : c.lits)
      if ((d < 0 ? -d : d) > 1000) return 0;  // the brute force's tables go by number

  const bool sat = brute.satisfiable(brute.allSoft());
  Choice choice(fnv1a(data, size));
  if (sat && known("nofbeq-sat-verify")) choice.fbeq = true;
  if (sat && brute.numGroups() == 2 && known("sat-one-candidate")) return 0;
  if (sat && choice.alg == "mishmash" && known("backbone-sat")) choice.mcs_backbone = false;
  if (sat && choice.amc && known("amc-nofbeq-sat")) choice.fbeq = true;
  const std::string where = " [" + choice.commandLine() + "]";
  // When a crash leaves no message of ours, this names the options.
  if (getenv("ZELKOR_FUZZ_VERBOSE") != nullptr) fprintf(stderr, "zfuzz: running%s\n", where.c_str());

  bool sat_reported = false, minimal = false;
  std::vector<int> mus;
  int soft_groups = -1;
  {
    zelkor::Wcnf w;
    std::unique_ptr<zelkor::BaseSolver> solver = makeBackend(choice.backend);
    zelkor::MUSSolver S(w, solver.get(), choice.config());
    S.single_mus = true;
    ProductResult p = productParse(bytes, Entry::Auto, false, w);
    if (p.status != 0) die("the product refused what the reference read" + where);
    w.relax();
    S.takeHardClauses();
    std::vector<Minisat::Lit> found;
    try {
      if (choice.budget < 0) {
        minimal = S.findMus(found, false);
      } else {
        for (Minisat::Var s : w.bvars()) found.push_back(Minisat::mkLit(s));
        minimal = S.musBudget(found, false, choice.budget);
      }
    } catch (zelkor::SatInstance&) {
      sat_reported = true;
    } catch (std::exception& e) {
      die(std::string("exception: ") + e.what() + where);
    }
    // After an exception the vector holds whatever the engine was working on.
    if (sat_reported) found.clear();
    for (Minisat::Lit l : found) {
      if (Minisat::sign(l) || !w.isBvar(l)) die("MUS holds a literal that is no positive selector" + where);
      mus.push_back(w.groupNumber(w.bvarIdx(l)));
    }
    soft_groups = w.groups().empty() ? 0 : (int)w.groups().size() - 1;
  }

  // The model has the soft groups that occur, whatever their numbers.
  std::set<int> occurring;
  for (const RefClause& c : ref.clauses)
    if (c.group > 0) occurring.insert(c.group);
  if (soft_groups != (int)occurring.size()) die("soft group count" + where);
  if (sat) {
    // Out of budget before the input showed itself satisfiable is no fault.
    if (!sat_reported && (minimal || choice.budget < 0)) die("satisfiable input not reported as such" + where);
    return 0;
  }
  if (sat_reported) die("unsatisfiable input reported satisfiable" + where);
  if (!minimal) {
    // An incomplete answer must still be unsatisfiable.
    if (choice.budget < 0) die("an unlimited run ended without a minimal answer" + where);
    for (int g : mus)
      if (!occurring.count(g)) die("incomplete answer names group " + std::to_string(g) + where);
    if (brute.satisfiable(mus)) die("incomplete answer is satisfiable" + where);
    return 0;
  }
  if (mus.size() == 1 && soft_groups == 1 && !brute.satisfiable({}) && known("hard-unsat-single")) return 0;
  std::string why = brute.whyNotMus(mus);
  if (!why.empty()) die("not a MUS: " + why + where);
  return 0;
}
