// What the four engine wrappers (minisat_wrapper.h, glucose_wrapper.h) have
// in common, written once over the engine class. The adapter template
// MiniSolver<W> is written once for every back end, so each engine is wrapped
// in a class offering the same small vocabulary: installable replacements for
// the final-conflict analysis and the clause relocation, print operations
// routed to the owner's hook, pruning of what retired selectors
// guard, and selector/elimination operations that an engine without variable
// elimination answers trivially. W is the final wrapper, the type the hooks
// are handed.
#ifndef ZELKOR_ENGINE_WRAPPER_H
#define ZELKOR_ENGINE_WRAPPER_H

#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/SolverTypes.h"
#include "kernel/Vec.h"

namespace zelkor {

// Hooks an owner can install into a wrapper; all start empty. The final
// conflict hooks are how the adapter puts its own analysis into the search:
// one from a failed assumption, one from a conflict clause at the one
// assumption level.
template <class W, class Arena>
struct EngineOverrides {
    std::function<void(W&, Arena& from, Arena& to)> fn_relocAll;
    std::function<void(W&, Minisat::Lit p, Minisat::LSet& out_conflict)> fn_analyzeFinal;
    std::function<void(W&, const Minisat::vec<Minisat::Lit>& falsified, Minisat::LSet& out_conflict)>
        fn_analyzeFinalClause;
};

template <class Engine, class W>
class EngineWrapper : public Engine {
   public:
    using Arena = typename Engine::ClauseArena;
    using Record = typename Engine::ClauseRecord;

    EngineOverrides<W, Arena> ovr;

    EngineWrapper() = default;
    // The engine copy still points its heap comparator and watch predicate
    // at the source until it is rebound; nothing may use it in between.
    EngineWrapper(const EngineWrapper& other) : Engine(other), ovr(other.ovr) {
        Engine::update_members_with_references();
    }
    EngineWrapper& operator=(const EngineWrapper&) = delete;

    void printStats() override {
        if (Minisat::SearchHooks* h = this->searchHooks()) h->printStats();
    }
    void printStatusLine() override {
        Minisat::SearchHooks* h = this->searchHooks();
        if (h == nullptr || !h->printStatusLine()) Engine::printStatusLine();
    }
    void printHeader(double parse_time) override {
        if (Minisat::SearchHooks* h = this->searchHooks()) h->printHeader(parse_time);
    }
    void printFooter() override {
        if (Minisat::SearchHooks* h = this->searchHooks()) h->printFooter();
    }

    Record& getClause(Minisat::CRef cr) { return this->ca[cr]; }
    const Record& getClause(Minisat::CRef cr) const { return this->ca[cr]; }

   protected:
    void analyzeFinal(Minisat::Lit p, Minisat::LSet& out_conflict) override {
        if (ovr.fn_analyzeFinal)
            ovr.fn_analyzeFinal(static_cast<W&>(*this), p, out_conflict);
        else
            Engine::analyzeFinal(p, out_conflict);
    }
    void analyzeFinalClause(const Minisat::vec<Minisat::Lit>& falsified, Minisat::LSet& out_conflict) override {
        if (ovr.fn_analyzeFinalClause)
            ovr.fn_analyzeFinalClause(static_cast<W&>(*this), falsified, out_conflict);
        else
            Engine::analyzeFinalClause(falsified, out_conflict);
    }
    // A simplifying engine's relocation covers only its elimination
    // machinery; its collection relocates the base engine's references
    // right after this returns.
    void relocAll(Arena& to) override {
        if (ovr.fn_relocAll) ovr.fn_relocAll(static_cast<W&>(*this), this->ca, to);
        Engine::relocAll(to);
    }
};

// An engine without variable elimination. A retired selector is never
// assumed again, so the clauses that mention it are pruned at the next
// level-0 cleanup.
template <class Engine, class W>
class PlainEngineWrapper : public EngineWrapper<Engine, W> {
   public:
    // Stand-in for the eliminated-clause record of the simplifying engines,
    // so that copies can carry "the" record of any engine; always empty.
    Minisat::vec<uint32_t> elimclauses;
    // Retired-selector flags, indexed by the code of the positive literal
    // (2v); grown on demand, never cleared. Past the end reads as unflagged.
    std::vector<uint8_t> redundant;

    PlainEngineWrapper() = default;
    // A copy keeps the hooks but starts without retired-selector flags.
    PlainEngineWrapper(const PlainEngineWrapper& other) : EngineWrapper<Engine, W>(other) {}

    void setBvars(int /*firstbvar*/) {}
    void setRedundantBvar(int v) {
        const size_t idx = 2 * (size_t)v;
        if (redundant.size() < idx + 2) redundant.resize(idx + 2, 0);
        redundant[idx] = 1;
    }
    bool isRedundantBvar(Minisat::Var v) const { return 2 * (size_t)v < redundant.size() && redundant[2 * (size_t)v]; }
    void setFrozen(Minisat::Var /*v*/, bool /*b*/) {}
    bool isFrozen(Minisat::Var /*v*/) const { return false; }
    bool isEliminated(Minisat::Var /*v*/) const { return false; }
    void markEliminatedUnsafe(Minisat::Var /*v*/) {}
    double preprocessingTime() const { return 0; }

   protected:
    // Runs inside simplify() at level 0, on the problem and then the learnt
    // clauses; every clause that mentions a retired selector (either sign)
    // only costs propagation. Entries of clauses removed earlier in the same
    // cleanup are stale and only dropped from the list.
    void removeUseless(Minisat::vec<Minisat::CRef>& cs) override {
        int k = 0;
        for (int i = 0; i < cs.size(); i++) {
            const Minisat::CRef r = cs[i];
            const auto& cl = this->ca[r];
            if (cl.mark() == 1) continue;
            bool retired = false;
            for (int j = 0; j < cl.size(); j++)
                if (isRedundantBvar(var(cl[j]))) {
                    assert(cl.mark() == 0);
                    this->removeClause(r);
                    retired = true;
                    break;
                }
            if (!retired) cs[k++] = r;
        }
        cs.shrink(cs.size() - k);
    }
};

// An engine with variable elimination. Selectors must survive elimination
// while they may still be assumed, so they are frozen; a retired one is
// thawed instead of pruned, and the next elimination may remove it together
// with the clauses it guards. The engine's own saved-clause stack is the
// eliminated-clause record.
template <class Engine, class W>
class SimpEngineWrapper : public EngineWrapper<Engine, W> {
   public:
    // Only the selectors that exist now; later ones are frozen by whoever
    // creates them.
    void setBvars(int firstbvar) {
        for (Minisat::Var v = firstbvar; v < this->nVars(); v++) setFrozen(v, true);
    }
    void setRedundantBvar(int v) {
        setFrozen(v, false);
        if (this->use_simplification) this->updateElimHeap(v);
    }
    void setFrozen(Minisat::Var v, bool b) { Engine::setFrozen(v, b); }
    bool isFrozen(Minisat::Var v) const { return this->frozen[v]; }
    bool isEliminated(Minisat::Var v) const { return this->eliminated[v]; }
    // For copies that inherit the marks but none of the eliminated clauses.
    void markEliminatedUnsafe(Minisat::Var v) { this->eliminated[v] = true; }
    double preprocessingTime() const { return this->elim_time; }
};

}  // namespace zelkor

#endif
