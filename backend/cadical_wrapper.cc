// The adapter over the CaDiCaL library (see cadical_wrapper.h).
#include "backend/cadical_wrapper.h"

#include <cadical.hpp>

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "kernel/System.h"
#include "backend/backends.h"

namespace zelkor {

namespace {

int ext(Lit l) { return Minisat::sign(l) ? -(Minisat::var(l) + 1) : Minisat::var(l) + 1; }
int ext(Var v) { return v + 1; }

// Reaching one of these is a fault of the caller: the command line refuses
// every option that needs them with this back end.
[[noreturn]] void unavailable(const char* what) {
    fprintf(stderr, "zelkor: internal error: the CaDiCaL back end has no %s\n", what);
    fflush(stderr);
    abort();
}

}  // namespace

// The library calls back into the adapter: the terminator whenever it checks
// for termination, the learner once per learnt clause, which is once per
// conflict; the library's API has no conflict counter of its own.
struct CadicalSolver::Hooks {
    struct Stop : CaDiCaL::Terminator {
        CadicalSolver* owner;
        explicit Stop(CadicalSolver* o) : owner(o) {}
        bool terminate() override { return owner->stopRequested(); }
    } stop;
    struct Count : CaDiCaL::Learner {
        CadicalSolver* owner;
        explicit Count(CadicalSolver* o) : owner(o) {}
        bool learning(int /*size*/) override {
            owner->countConflict();
            return false;  // the literals are not wanted
        }
        void learn(int /*lit*/) override {}
    } count;
    explicit Hooks(CadicalSolver* o) : stop(o), count(o) {}
};

// The library's messages would mix with the run's output on stdout.
static void configure(CaDiCaL::Solver& s) {
    const bool ok = s.set("quiet", 1) && s.set("report", 0);
    assert(ok);
    (void)ok;
}

CadicalSolver::CadicalSolver(const EngineSettings& s) : lib(new CaDiCaL::Solver), hooks(new Hooks(this)) {
    settings_ = s;
    configure(*lib);
    attach();
}

CadicalSolver::~CadicalSolver() {
    lib->disconnect_terminator();
    lib->disconnect_learner();
}

Abilities CadicalSolver::abilities() const {
    Abilities a;
    a.manual_search = false;
    a.activities = false;
    a.exact_copies = false;
    a.propagation_budget = false;
    // The library's allocations fail in ways this program does not see, so
    // running out under the limit would end the run without its report.
    a.memory_limit = false;
    return a;
}

void CadicalSolver::attach() {
    lib->connect_terminator(&hooks->stop);
    lib->connect_learner(&hooks->count);
}

bool CadicalSolver::stopRequested() const {
    // The status line is due on the engine's time, as with the other engines.
    search_hook.progress();
    return search_hook.stopRequested() || (conflict_budget >= 0 && (int64_t)conflicts >= conflict_budget);
}

// The library's copy leaves out the units fixed at level 0 (the clauses they
// satisfied are gone from the source, so the copy would be weaker than it);
// they are added again and propagated at once, so that the copy starts from
// at least the source's level 0.
static void carryUnits(const CaDiCaL::Solver& from, CaDiCaL::Solver& to, int vars) {
    for (Var v = 0; v < vars; v++) {
        const int f = from.fixed(ext(v));
        if (f == 0) continue;
        to.add(f > 0 ? ext(v) : -ext(v));
        to.add(0);
    }
    to.simplify(0);
}

//----------------------------------------------------------------------------
// Records kept by variable.

void CadicalSolver::grow(int nv) {
    if (nv <= nvars) return;
    nvars = nv;
    frozen.resize((size_t)nv, 0);
    decision.resize((size_t)nv, 1);
    priority.resize((size_t)nv, 0);
    polarity.resize((size_t)nv, l_Undef);
}

// Variables that no clause mentions are unknown to the library until
// reserved; models and root values are read for every variable.
void CadicalSolver::reserveAll() {
    if (reserved >= nvars) return;
    lib->reserve(nvars);
    reserved = nvars;
}

Var CadicalSolver::newVar() {
    grow(nvars + 1);
    return nvars - 1;
}

//----------------------------------------------------------------------------
// Problem.

void CadicalSolver::addLits(const std::vector<Lit>& ps) {
    int top = 0;
    for (Lit l : ps) top = std::max(top, Minisat::var(l) + 1);
    grow(top);
    for (Lit l : ps) lib->add(ext(l));
    lib->add(0);
    // The library now knows every variable up to the largest one named.
    reserved = std::max(reserved, top);
    nclauses++;
    if (ps.empty()) inconsistent = true;
}

void CadicalSolver::addClause(const std::vector<Lit>& ps) { addLits(ps); }
void CadicalSolver::addClause(const std::vector<Lit>&& ps) { addLits(ps); }

void CadicalSolver::addUnit(Lit l) { addLits(std::vector<Lit>{l}); }

// The literal becomes true for good; a frozen variable is thawed, so that
// the library may remove it with the clauses it satisfies.
void CadicalSolver::releaseVar(Lit l) {
    addUnit(l);
    setFrozen(Minisat::var(l), false);
}

//----------------------------------------------------------------------------
// Level 0.

lbool CadicalSolver::value(Var v) {
    if (v < 0 || v >= reserved) return l_Undef;
    const int f = lib->fixed(ext(v));
    return f > 0 ? l_True : f < 0 ? l_False : l_Undef;
}

lbool CadicalSolver::value(Lit l) { return value(Minisat::var(l)) ^ Minisat::sign(l); }

int CadicalSolver::levelOf(Var v) { return value(v) == l_Undef ? -1 : 0; }

std::vector<Lit> CadicalSolver::entailed() {
    std::vector<Lit> out;
    for (Var v = 0; v < reserved; v++) {
        const lbool x = value(v);
        if (x != l_Undef) out.push_back(Minisat::mkLit(v, x == l_False));
    }
    return out;
}

std::vector<Lit> CadicalSolver::forcedAt(int lvl) {
    assert(lvl == 0);
    (void)lvl;
    return entailed();
}

PropResult CadicalSolver::propagate() { unavailable("propagation by hand"); }
Lit CadicalSolver::decisionAtLevel(int /*lvl*/) { unavailable("decision levels"); }
void CadicalSolver::enqueue(Lit /*l*/) { unavailable("assignment by hand"); }
void CadicalSolver::newDecisionLevel() { unavailable("decision levels"); }

void CadicalSolver::cancelUntil(int lvl) {
    assert(lvl >= 0);
    (void)lvl;
}

//----------------------------------------------------------------------------
// Solving.

void CadicalSolver::shrinkAssumptions(int n) {
    assert(n >= 0 && n <= (int)next_assumptions.size());
    next_assumptions.resize(next_assumptions.size() - n);
}

lbool CadicalSolver::solve() {
    const double t0 = Minisat::cpuTime();
    solves++;
    last_model.clear();
    last_core.clear();
    last_assumptions = next_assumptions;
    for (Lit a : next_assumptions) grow(Minisat::var(a) + 1);
    reserveAll();

    if (!withinBudget()) {
        initial_phases.clear();
        time += Minisat::cpuTime() - t0;
        return l_Undef;
    }
    for (Lit a : next_assumptions) lib->assume(ext(a));
    for (Lit p : initial_phases)
        if (polarity[Minisat::var(p)] == l_Undef) lib->phase(ext(p));
    if (conflict_budget >= 0)
        lib->limit("conflicts", (int)std::min<int64_t>(INT_MAX, conflict_budget - (int64_t)conflicts));

    solving = true;
    const int r = lib->solve();
    solving = false;

    lbool res = l_Undef;
    if (r == 10) {
        res = l_True;
        last_model.model.resize((size_t)nvars);
        for (Var v = 0; v < nvars; v++) last_model[v] = lib->val(ext(v)) > 0 ? l_True : l_False;
    } else if (r == 20) {
        res = l_False;
        // The core is the negations of the failed assumptions, as the
        // final conflict of the other engines.
        for (Lit a : last_assumptions)
            if (lib->failed(ext(a))) last_core.insert(~a);
        if (last_core.size() == 0) inconsistent = true;
    }
    for (Lit p : initial_phases)
        if (polarity[Minisat::var(p)] == l_Undef) lib->unphase(ext(p));
    initial_phases.clear();
    learnts_now = (uint64_t)lib->redundant();
    time += Minisat::cpuTime() - t0;
    return res;
}

//----------------------------------------------------------------------------
// Branching.

void CadicalSolver::setDecisionVar(int v, bool b) {
    grow(v + 1);
    decision[(size_t)v] = b;
}
bool CadicalSolver::isDecisionVar(int v) { return v < nvars && decision[(size_t)v]; }

void CadicalSolver::setVarPriority(int v, int p) {
    if (v < 0 || v >= nvars) return;
    priority[(size_t)v] = p;
}
int CadicalSolver::varPriority(int v) { return priority[(size_t)v]; }

// l_True: the decision literal is ~v, as with the other engines.
void CadicalSolver::applyPhase(int v, lbool b) {
    if (b == l_Undef)
        lib->unphase(ext((Var)v));
    else
        lib->phase(ext(Minisat::mkLit(v, b == l_True)));
}

void CadicalSolver::setVarPolarity(int v, lbool b) {
    grow(v + 1);
    polarity[(size_t)v] = b;
    applyPhase(v, b);
}
lbool CadicalSolver::varPolarity(int v) { return polarity[(size_t)v]; }

void CadicalSolver::initializePhase(int v, lbool b) {
    if (b == l_Undef) return;
    grow(v + 1);
    initial_phases.push_back(Minisat::mkLit(v, b == l_True));
}

double CadicalSolver::varActivity(int /*v*/) const { unavailable("variable activities"); }

// The library cannot forget learnt clauses, so the engine is replaced by
// its own copy, which has none and starts its heuristics afresh.
void CadicalSolver::resetHeuristics() {
    std::unique_ptr<CaDiCaL::Solver> fresh(new CaDiCaL::Solver);
    configure(*fresh);
    lib->disconnect_terminator();
    lib->disconnect_learner();
    lib->copy(*fresh);
    carryUnits(*lib, *fresh, reserved);
    lib.swap(fresh);
    attach();
    if (reserved > 0) lib->reserve(reserved);
    for (Var v = 0; v < nvars; v++) {
        if (frozen[(size_t)v] && !lib->frozen(ext(v))) lib->freeze(ext(v));
        if (polarity[(size_t)v] != l_Undef) applyPhase(v, polarity[(size_t)v]);
    }
    if (inconsistent) lib->add(0);
    initial_phases.clear();
    learnts_now = 0;
}

//----------------------------------------------------------------------------
// Selectors.

// A retired selector is never assumed again; thawed, it may be eliminated
// with its group's clauses.
void CadicalSolver::setRedundantBvar(int v) { setFrozen(v, false); }

void CadicalSolver::setFrozen(Var v, bool b) {
    grow(v + 1);
    if (b == (bool)frozen[(size_t)v]) return;
    frozen[(size_t)v] = b;
    if (b) {
        lib->freeze(ext(v));
        reserved = std::max(reserved, v + 1);
    } else {
        lib->melt(ext(v));
    }
}

bool CadicalSolver::isFrozen(Var v) const { return v >= 0 && v < nvars && frozen[(size_t)v]; }

//----------------------------------------------------------------------------
// Budgets and statistics.

// The library counts no propagations through its API, so a propagation
// budget cannot be kept; only "unlimited" is accepted.
void CadicalSolver::setPropagationBudget(int64_t b) {
    if (b >= 0) unavailable("propagation budget");
    propagation_budget = b;
}

bool CadicalSolver::withinBudget() const {
    return !search_hook.stopRequested() && (conflict_budget < 0 || (int64_t)conflicts < conflict_budget);
}

Statistics CadicalSolver::getStats() const {
    Statistics s;
    s.solves = solves;
    s.conflicts = conflicts;
    s.num_clauses = nclauses;
    s.num_learnts = learnts_now;
    s.time = time;
    return s;
}

//----------------------------------------------------------------------------
// Copies.

std::unique_ptr<CadicalSolver> CadicalSolver::copyOf() const {
    std::unique_ptr<CadicalSolver> r(new CadicalSolver(settings_));
    r->search_hook = search_hook;
    // The library's copy wants a solver that has seen nothing yet; the
    // fresh adapter's callbacks are put back afterwards.
    r->lib->disconnect_terminator();
    r->lib->disconnect_learner();
    lib->copy(*r->lib);
    r->attach();
    r->grow(nvars);
    if (reserved > 0) r->lib->reserve(reserved);
    r->reserved = reserved;
    for (Var v = 0; v < nvars; v++) {
        r->frozen[(size_t)v] = frozen[(size_t)v];
        if (frozen[(size_t)v] && !r->lib->frozen(ext(v))) r->lib->freeze(ext(v));
        r->polarity[(size_t)v] = polarity[(size_t)v];
        if (polarity[(size_t)v] != l_Undef) r->applyPhase(v, polarity[(size_t)v]);
    }
    carryUnits(*lib, *r->lib, reserved);
    r->decision = decision;
    r->priority = priority;
    r->nclauses = nclauses;
    if (inconsistent) r->addLits({});
    r->nclauses = nclauses;
    r->conflict_budget = conflict_budget;
    r->propagation_budget = propagation_budget;
    r->conflicts = conflicts;
    r->solves = solves;
    return r;
}

std::unique_ptr<BaseSolver> CadicalSolver::clone() const {
    std::unique_ptr<CadicalSolver> r = copyOf();
    r->next_assumptions = next_assumptions;
    r->last_assumptions = last_assumptions;
    r->last_model = last_model;
    for (int i = 0; i < last_core.size(); i++) r->last_core.insert(last_core[i]);
    r->learnts_now = 0;
    return r;
}

std::unique_ptr<BaseSolver> CadicalSolver::fork() const {
    std::unique_ptr<CadicalSolver> r = copyOf();
    for (Lit a : next_assumptions) r->addUnit(a);
    r->next_assumptions = next_assumptions;
    return r;
}

std::unique_ptr<BaseSolver> CadicalSolver::cloneInput() const {
    std::unique_ptr<CadicalSolver> r = copyOf();
    for (Lit a : last_assumptions) r->addUnit(a);
    r->last_assumptions = last_assumptions;
    return r;
}

std::unique_ptr<BaseSolver> CadicalSolver::cloneBlank() const {
    std::unique_ptr<CadicalSolver> r(new CadicalSolver(settings_));
    r->search_hook = search_hook;
    return r;
}

std::unique_ptr<BaseSolver> makeCadicalSolver(const EngineSettings& s) {
    std::unique_ptr<CadicalSolver> r(new CadicalSolver(s));
    return r;
}
std::unique_ptr<BaseSolver> makeCadicalSolver() { return makeCadicalSolver(EngineSettings()); }

}  // namespace zelkor
