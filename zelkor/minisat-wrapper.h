// The CDCL engine as the solver adapter uses it. The adapter template
// MiniSolver<W> is written once for every back end, so each engine is wrapped
// in a class offering the same small vocabulary: installable replacements for
// the final-conflict analysis and the clause relocation, pruning of clauses
// guarded by retired selectors, print operations routed to the process
// control object, and selector/elimination operations that an engine without
// variable elimination answers trivially.
#ifndef ZELKOR_MINISAT_WRAPPER_H
#define ZELKOR_MINISAT_WRAPPER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "minisat/core/zelkor_Solver.h"
#include "minisat/simp/zelkor_SimpSolver.h"

namespace zelkor {

template <class W>
class MiniSolver;
template <class W>
struct backend_traits;

// Hooks an owner can install into a wrapper; both start empty. The final
// conflict hook is how the adapter puts its own analysis into the search.
template <class W>
struct minisat_overrides {
    std::function<void(W&, Minisat::ClauseAllocator& from, Minisat::ClauseAllocator& to)> fn_relocAll;
    std::function<void(W&, Minisat::Lit p, Minisat::LSet& out_conflict)> fn_analyzeFinal;
};

class MinisatWrapper : public Minisat::Solver {
    // The adapter reads and edits the trail, the clause lists and the
    // heuristic arrays directly; they stay protected for everyone else.
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct backend_traits;

   public:
    minisat_overrides<MinisatWrapper> ovr;
    // Stand-in for the eliminated-clause record of the simplifying engines,
    // so that copies can carry "the" record of any engine; always empty.
    Minisat::vec<uint32_t> elimclauses;
    // Retired-selector flags, indexed by the code of the positive literal
    // (2v); grown on demand, never cleared. Past the end reads as unflagged.
    std::vector<uint8_t> redundant;

    MinisatWrapper();
    // A copy keeps the hooks but starts without retired-selector flags.
    MinisatWrapper(const MinisatWrapper& other);
    MinisatWrapper& operator=(const MinisatWrapper&) = delete;
    ~MinisatWrapper() override;

    void printStats() override;
    void printStatusLine() override;
    void printHeader(double parse_time) override;
    void printFooter() override;

    // Common operations, the same names in every wrapper.
    Minisat::Clause& getClause(Minisat::CRef cr) { return ca[cr]; }
    const Minisat::Clause& getClause(Minisat::CRef cr) const { return ca[cr]; }
    void setBvars(int /*firstbvar*/) {}
    void setRedundantBvar(int v);
    bool isRedundantBvar(Minisat::Var v) const {
        return 2 * (size_t)v < redundant.size() && redundant[2 * (size_t)v];
    }
    void setFrozen(Minisat::Var /*v*/, bool /*b*/) {}
    bool isFrozen(Minisat::Var /*v*/) const { return false; }
    bool isEliminated(Minisat::Var /*v*/) const { return false; }
    void markEliminatedUnsafe(Minisat::Var /*v*/) {}
    double preprocessingTime() const { return 0; }

   protected:
    void analyzeFinal(Minisat::Lit p, Minisat::LSet& out_conflict) override;
    void removeUseless(Minisat::vec<Minisat::CRef>& cs) override;
    void removeUselessVars() override;
    void relocAll(Minisat::ClauseAllocator& to) override;
};

// The CDCL engine with variable elimination. Selectors must survive
// elimination while they may still be assumed, so they are frozen; a retired
// one is thawed instead of pruned, and the next elimination may remove it
// together with the clauses it guards. The engine's own saved-clause stack
// is the eliminated-clause record.
class MinisatSimpWrapper : public Minisat::SimpSolver {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct backend_traits;

   public:
    minisat_overrides<MinisatSimpWrapper> ovr;

    MinisatSimpWrapper();
    MinisatSimpWrapper(const MinisatSimpWrapper& other);
    MinisatSimpWrapper& operator=(const MinisatSimpWrapper&) = delete;
    ~MinisatSimpWrapper() override;

    void printStats() override;
    void printStatusLine() override;
    void printHeader(double parse_time) override;
    void printFooter() override;

    Minisat::Clause& getClause(Minisat::CRef cr) { return ca[cr]; }
    const Minisat::Clause& getClause(Minisat::CRef cr) const { return ca[cr]; }
    // Only the selectors that exist now; later ones are frozen by whoever
    // creates them.
    void setBvars(int firstbvar);
    void setRedundantBvar(int v);
    void setFrozen(Minisat::Var v, bool b) { Minisat::SimpSolver::setFrozen(v, b); }
    bool isFrozen(Minisat::Var v) const { return frozen[v]; }
    bool isEliminated(Minisat::Var v) const { return eliminated[v]; }
    // For copies that inherit the marks but none of the eliminated clauses.
    void markEliminatedUnsafe(Minisat::Var v) { eliminated[v] = true; }
    double preprocessingTime() const { return elim_time; }

   protected:
    void analyzeFinal(Minisat::Lit p, Minisat::LSet& out_conflict) override;
    void removeUseless(Minisat::vec<Minisat::CRef>& cs) override;
    void removeUselessVars() override;
    void relocAll(Minisat::ClauseAllocator& to) override;

    // Stores c (no repeated or complementary literals) as it is, watching
    // positions 0 and 1, and files it where elimination will look for it.
    void storeAttached_(const Minisat::vec<Minisat::Lit>& c);
};

}  // namespace zelkor

#endif
