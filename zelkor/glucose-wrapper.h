// The LBD engines as the solver adapter uses them: the same vocabulary as the
// CDCL engine wrappers (see minisat-wrapper.h) over the LBD engine's own
// clause arena. Declaring the selectors also switches the engine to its
// incremental mode, in which selectors count for nothing in a clause's LBD
// and are kept out of the watches while assumptions are placed.
#ifndef ZELKOR_GLUCOSE_WRAPPER_H
#define ZELKOR_GLUCOSE_WRAPPER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "glucose/core/Solver.h"
#include "glucose/simp/SimpSolver.h"

namespace zelkor {

template <class W>
class MiniSolver;
template <class W>
struct backend_traits;

// The twin of minisat_overrides over the LBD engines' arena.
template <class W>
struct glucose_overrides {
    std::function<void(W&, Glucose::ClauseAllocator& from, Glucose::ClauseAllocator& to)> fn_relocAll;
    std::function<void(W&, Glucose::Lit p, Glucose::LSet& out_conflict)> fn_analyzeFinal;
};

class GlucoseWrapper : public Glucose::Solver {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct backend_traits;

   public:
    glucose_overrides<GlucoseWrapper> ovr;
    // Stand-in for the eliminated-clause record; always empty.
    Minisat::vec<uint32_t> elimclauses;
    // Retired-selector flags, indexed by the code of the positive literal
    // (2v); grown on demand, never cleared. Past the end reads as unflagged.
    std::vector<uint8_t> redundant;

    GlucoseWrapper();
    // A copy keeps the hooks but starts without retired-selector flags.
    GlucoseWrapper(const GlucoseWrapper& other);
    GlucoseWrapper& operator=(const GlucoseWrapper&) = delete;
    ~GlucoseWrapper() override;

    void printStats() override;
    void printStatusLine() override;
    void printHeader(double parse_time) override;
    void printFooter() override;

    Glucose::Clause& getClause(Glucose::CRef cr) { return ca[cr]; }
    const Glucose::Clause& getClause(Glucose::CRef cr) const { return ca[cr]; }
    void setBvars(int firstbvar);
    void setRedundantBvar(int v);
    bool isRedundantBvar(Glucose::Var v) const {
        return 2 * (size_t)v < redundant.size() && redundant[2 * (size_t)v];
    }
    void setFrozen(Glucose::Var /*v*/, bool /*b*/) {}
    bool isFrozen(Glucose::Var /*v*/) const { return false; }
    bool isEliminated(Glucose::Var /*v*/) const { return false; }
    void markEliminatedUnsafe(Glucose::Var /*v*/) {}
    double preprocessingTime() const { return 0; }

   protected:
    void analyzeFinal(Glucose::Lit p, Glucose::LSet& out_conflict) override;
    void relocAll(Glucose::ClauseAllocator& to) override;
    void removeUseless(Glucose::vec<Glucose::CRef>& cs) override;
    void removeUselessVars() override;
};

// The LBD engine with variable elimination. As with the CDCL engine's
// simplifying wrapper, selectors are frozen while they may be assumed and a
// retired one is thawed for elimination; it also stops being a decision
// variable, so the search no longer spends decisions on it.
class GlucoseSimpWrapper : public Glucose::SimpSolver {
    template <class>
    friend class MiniSolver;
    template <class>
    friend struct backend_traits;

   public:
    glucose_overrides<GlucoseSimpWrapper> ovr;

    GlucoseSimpWrapper();
    GlucoseSimpWrapper(const GlucoseSimpWrapper& other);
    GlucoseSimpWrapper& operator=(const GlucoseSimpWrapper&) = delete;
    ~GlucoseSimpWrapper() override;

    void printStats() override;
    void printStatusLine() override;
    void printHeader(double parse_time) override;
    void printFooter() override;

    Glucose::Clause& getClause(Glucose::CRef cr) { return ca[cr]; }
    const Glucose::Clause& getClause(Glucose::CRef cr) const { return ca[cr]; }
    // Only the selectors that exist now are frozen; later ones are frozen by
    // whoever creates them.
    void setBvars(int firstbvar);
    void setRedundantBvar(int v);
    void setFrozen(Glucose::Var v, bool b) { Glucose::SimpSolver::setFrozen(v, b); }
    bool isFrozen(Glucose::Var v) const { return frozen[v]; }
    bool isEliminated(Glucose::Var v) const { return eliminated[v]; }
    void markEliminatedUnsafe(Glucose::Var v) { eliminated[v] = true; }
    double preprocessingTime() const { return elim_time; }

   protected:
    void analyzeFinal(Glucose::Lit p, Glucose::LSet& out_conflict) override;
    void relocAll(Glucose::ClauseAllocator& to) override;
    void removeUseless(Glucose::vec<Glucose::CRef>& cs) override;
    void removeUselessVars() override;
};

}  // namespace zelkor

#endif
