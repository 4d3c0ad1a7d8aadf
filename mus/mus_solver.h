// Header of the MUS engine and of the problem model it reads: the engine
// takes the hard clauses from the model once it is numbered and fetches the
// soft groups from it as it needs them. The model is the input formula
// as numbered groups of clauses, each group named by one selector variable;
// group 0 holds the hard clauses, groups 1 and up are soft. A plain CNF is
// the special case of one group per clause.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/SolverTypes.h"
#include "mus/range.h"
#include "backend/base_solver.h"
#include "mus/mus_options.h"
#include "mus/witness.h"

namespace zelkor {

typedef int32_t ClsIdx;
const ClsIdx ClsIdx_Undef = -1;

// The clause references of one group. A plain CNF has one group per
// clause, so the first reference is kept inline and a heap block is taken
// only when a second one arrives: reading a CNF costs no allocation per
// clause here. The references are contiguous either way.
class ClauseList {
  uint32_t sz = 0, cap = 1;
  union {
    Minisat::CRef one;
    Minisat::CRef* many;
  };

  Minisat::CRef* data() { return cap == 1 ? &one : many; }
  const Minisat::CRef* data() const { return cap == 1 ? &one : many; }

 public:
  ClauseList() : one(Minisat::CRef_Undef) {}
  ClauseList(const ClauseList&) = delete;
  ClauseList& operator=(const ClauseList&) = delete;
  ClauseList(ClauseList&& o) noexcept : sz(o.sz), cap(o.cap) {
    if (cap == 1)
      one = o.one;
    else
      many = o.many;
    o.sz = 0;
    o.cap = 1;
  }
  ClauseList& operator=(ClauseList&& o) noexcept {
    if (this != &o) {
      this->~ClauseList();
      new (this) ClauseList(std::move(o));
    }
    return *this;
  }
  ~ClauseList() {
    if (cap > 1) free(many);
  }

  void push_back(Minisat::CRef cr) {
    if (sz == cap) {
      uint32_t ncap = cap < 4 ? 4 : cap + cap / 2;
      Minisat::CRef* p = (Minisat::CRef*)malloc(sizeof(Minisat::CRef) * (size_t)ncap);
      if (p == nullptr) throw std::bad_alloc();
      memcpy(p, data(), sizeof(Minisat::CRef) * sz);
      if (cap > 1) free(many);
      many = p;
      cap = ncap;
    }
    data()[sz++] = cr;
  }

  size_t size() const { return sz; }
  bool empty() const { return sz == 0; }
  Minisat::CRef operator[](size_t i) const { return data()[i]; }
  const Minisat::CRef* begin() const { return data(); }
  const Minisat::CRef* end() const { return data() + sz; }
};

class Wcnf {
 public:

  // The selectors of a model are consecutive variables.
  using VarRange = Range;

 private:
  Minisat::ClauseAllocator ca;
  std::vector<std::vector<Minisat::CRef>> hard_occurrences;  // by toInt(lit)
  std::vector<std::vector<Minisat::Lit>> bvar_occurrences;   // by toInt(lit)
  std::vector<std::vector<Minisat::CRef>> long_occurrences;  // by toInt(lit), see longSoftOccurrences
  std::vector<ClauseList> groups_;                            // by group index
  uint64_t num_clauses = 0;

 public:
  // The selector numbering is read directly; only relax() and addClause()
  // change it.
  int first_bvar = -1;  // selector of group 0; -1 until relax()
  int last_bvar = -2;   // selector of the highest group; -2 until relax()
  Minisat::Var maxvar = -1;

 private:
  // The model numbers the groups and variables in use densely, in the
  // increasing order of the input's numbers, so that nothing is sized by
  // the largest number a file names: a GCNF with the groups 1 and 2^31-1
  // has two soft groups, a CNF over the single variable 10^9 one variable.
  // Where the input's numbers are dense the two numberings agree and these
  // tables stay empty. Group 0 keeps index 0 whether it has clauses or not.
  std::vector<int32_t> group_numbers;  // by group index: the input's group number
  std::vector<Minisat::Var> var_numbers;  // by model variable: the input's variable
  int num_distinct_vars = 0;
  bool numbered = false;

  // While the input is read, clauses carry the input's numbers. Groups
  // arriving in increasing order go straight into groups_ (with their
  // numbers in group_numbers once one differs from its index); from the
  // first clause out of that order on, the clauses wait in `late` until
  // numberInput() merges them in.
  // The variables in use are marked in a bitmap by input index as they
  // arrive, as long as the largest index stays within a small multiple of
  // the literals read (so the bitmap stays within the input's size); the
  // usual input then needs no further pass. A larger index ends the marks,
  // and numberInput() sorts the indices in use instead.
  struct Reading {
    std::vector<std::pair<int32_t, Minisat::CRef>> late;
    int32_t last_group = -1;
    uint64_t lits = 0;
    std::vector<bool> used;
    bool marking = true;
  } reading;
  // Scratch marks of the group gatherers, which are const to their callers.
  mutable std::vector<bool> gather_seen;

  template <class T>
  static std::vector<T>& grownAt(std::vector<std::vector<T>>& table, int idx) {
    if (idx >= (int)table.size()) table.resize(idx + 1);
    return table[idx];
  }
  // Lookups never grow a table: asking about a literal that heads no list
  // (every selector, for hard_occurrences) must not cost a row per literal.
  template <class T>
  static const std::vector<T>& rowAt(const std::vector<std::vector<T>>& table, int idx) {
    static const std::vector<T> none;
    return idx < (int)table.size() ? table[idx] : none;
  }

  void denseGroupNumbers();
  void reserveSoftOccurrences();
  void mergeLateGroups();
  void numberVariables();

 public:
  Wcnf() {}
  Wcnf(const Wcnf&) = delete;
  Wcnf& operator=(const Wcnf&) = delete;

  // Before numberInput(), lits and grpid are the input's numbers (variable
  // indices and group number); from then on, the model's. Soft clauses
  // added later join a group that exists.
  void addClause(const std::vector<Minisat::Lit>& lits, int grpid);
 private:
  void fileSoftOccurrences(Minisat::CRef cr, Minisat::Lit sel);

 public:
  // Fixes the model's numbering of what was read; only the first call does
  // anything. Everything below that speaks of group indices or model
  // variables holds from then on, and the MUS engine may take the hard
  // clauses (MUSSolver::takeHardClauses).
  void numberInput();
  bool isNumbered() const { return numbered; }
  // Numbers the input first when the caller has not. Selectors that would
  // not fit the literal encoding throw an InputError.
  void relax();

  const std::vector<ClauseList>& groups() const { return groups_; }
  Minisat::Clause& getClause(Minisat::CRef cr) { return ca[cr]; }
  const Minisat::Clause& getClause(Minisat::CRef cr) const { return ca[cr]; }
  const ClauseList& getGroupClauses(Minisat::Lit b) const { return groups_[bvarIdx(b)]; }
  const ClauseList& getGroupClauses(int i) const { return groups_[i]; }

  const std::vector<Minisat::Lit>& softBvarOccurrences(Minisat::Lit l) const {
    return rowAt(bvar_occurrences, Minisat::toInt(l));
  }
  const std::vector<Minisat::CRef>& hardOccurrences(Minisat::Lit l) const {
    return rowAt(hard_occurrences, Minisat::toInt(l));
  }
  // The soft clauses longer than kLongClause that hold l, once per position
  // of l in them: model rotation keeps the number of true literals of such a
  // clause up to date under each flip instead of rescanning the clause.
  static const int kLongClause = 16;
  const std::vector<Minisat::CRef>& longSoftOccurrences(Minisat::Lit l) const {
    return rowAt(long_occurrences, Minisat::toInt(l));
  }

  std::vector<Minisat::Lit> getGroupLiterals(Minisat::Lit b) const;
  std::vector<int> getGroupVariables(Minisat::Lit b) const;

  int nVars() const { return (last_bvar > 0 ? last_bvar : maxvar) + 1; }
  int nXVars() const { return num_distinct_vars; }
  int nClauses() const { return (int)num_clauses; }

  // Between the model's numbering and the input's, which every output
  // shows: the input's number of group index g, and the input's variable
  // index of input variable v (below first_bvar once relaxed).
  int groupNumber(int g) const { return group_numbers.empty() ? g : group_numbers[(size_t)g]; }
  Minisat::Var inputVar(Minisat::Var v) const {
    assert(v >= 0 && v < num_distinct_vars);
    return var_numbers.empty() ? v : var_numbers[(size_t)v];
  }
  Minisat::Lit inputLit(Minisat::Lit l) const { return Minisat::mkLit(inputVar(Minisat::var(l)), Minisat::sign(l)); }
  // The other way: the index of input group number n and the model variable
  // of input variable index x; -1 (var_Undef) for a number no clause has.
  int groupIndex(int64_t n) const;
  Minisat::Var modelVar(int64_t x) const;
  // The largest input variable index in use, -1 without any.
  Minisat::Var maxInputVar() const { return num_distinct_vars == 0 ? -1 : inputVar(num_distinct_vars - 1); }

  bool isBvar(Minisat::Var v) const { return v >= first_bvar && v <= last_bvar; }
  bool isBvar(Minisat::Lit l) const { return isBvar(Minisat::var(l)); }
  int bvarIdx(Minisat::Var v) const { return v - first_bvar; }
  int bvarIdx(Minisat::Lit l) const { return bvarIdx(Minisat::var(l)); }
  Minisat::Var varFromBvarIdx(int i) const { return i + first_bvar; }
  // Selectors of groups 1 to the last; the selector of group 0 is reserved.
  VarRange bvars() const { return VarRange(first_bvar + 1, last_bvar + 1); }
};

//=================================================================================================
// The MUS engine.

// Raised by an extraction that finds the whole formula satisfiable: there is
// no MUS to report, and the run driver turns this into its own verdict.
class SatInstance : public std::runtime_error {
 public:
  SatInstance() : std::runtime_error("SAT instance\n") {}
};

enum Algorithm { ALG_DELETE = 0, ALG_MISHMASH = 1 };
enum AllMusAlgorithm { ALL_ALG_GUIDED = 0, ALL_ALG_UNGUIDED = 1 };
enum ClauseSelection { FRONT = 0, BACK = 1, SMALLEST = 2, MOST_ACTIVE = 3 };

// The names of the algorithms as the options give them; false for a name
// that is none of them (v is left alone then).
inline bool chooseValue(const char* name, Algorithm& v) {
  if (strcmp(name, "delete") == 0)
    v = ALG_DELETE;
  else if (strcmp(name, "mishmash") == 0)
    v = ALG_MISHMASH;
  else
    return false;
  return true;
}
inline bool chooseValue(const char* name, AllMusAlgorithm& v) {
  if (strcmp(name, "guided") == 0)
    v = ALL_ALG_GUIDED;
  else if (strcmp(name, "unguided") == 0)
    v = ALL_ALG_UNGUIDED;
  else
    return false;
  return true;
}
// The value a default name stands for; the table's defaults are names the
// engine knows.
template <class T>
T defaultChoice(const char* name) {
  T v{};
  const bool known = chooseValue(name, v);
  assert(known);
  (void)known;
  return v;
}

// The kind of every SAT call, so that the statistics can tell what the time
// went into. The values index solve_type_desc.
enum SolveType { TEST_SOLVE = 0, CS_SOLVE = 1, MCS_SOLVE = 2, AMC_SOLVE = 3, RS_SOLVE = 4, HS_SOLVE = 5 };
// The kinds' names as the statistics print them.
extern const char* const solve_type_desc[];

// One entry per recorded solve, in the pair of series matching its outcome.
struct SolveStats {
  std::vector<uint64_t> conflicts_sat, conflicts_unsat, conflicts_undef;
  std::vector<double> times_sat, times_unsat, times_undef;
};

// One record per iteration of an extraction loop.
struct IterationStats {
  int64_t satsolves = 0;
  int64_t clauses_determined = 0;
  uint64_t conflicts = 0;
  uint64_t propagations = 0;
  double time = 0;
};

// A hitting-set clause held back until the search is back at the level at
// which it becomes unit.
struct DeferredClause {
  int lvl;
  std::vector<Lit> cl;
};

// The MUS engine's configuration: every option of mus_options.h is a field
// here, with the option's default.
struct MusConfig {
#define ZELKOR_CONFIG_BOOL(field, name, def, help) bool field = def;
#define ZELKOR_CONFIG_INT(field, type, name, def, lo, hi, help) type field = (type)(int32_t)(def);
#define ZELKOR_CONFIG_DOUBLE(field, name, def, lo, loinc, hi, hiinc, help) double field = def;
#define ZELKOR_CONFIG_CHOICE(field, type, name, def, help) type field = defaultChoice<type>(def);
  ZELKOR_MUS_OPTIONS(ZELKOR_CONFIG_BOOL, ZELKOR_CONFIG_INT, ZELKOR_CONFIG_DOUBLE, ZELKOR_CONFIG_CHOICE)
#undef ZELKOR_CONFIG_BOOL
#undef ZELKOR_CONFIG_INT
#undef ZELKOR_CONFIG_DOUBLE
#undef ZELKOR_CONFIG_CHOICE
  // Mining's lower bound on the conflict allowance; no option sets it.
  uint64_t bound_amc_lb = 10;
};

// Values and literals as activity lines show them: T/F/U, and "x"/"~x" with
// the 1-based variable number ("lit_Undef" for the undefined literal).
char valueChar(lbool v);
std::string litName(Lit p);

// Whether clause cr of the model has a literal true in model (a model over
// the model's own numbering).
bool modelSatisfies(Model& model, const Wcnf& wcnf, Minisat::CRef cr);

// Literal value under a model that need not cover the variable (a variable
// created after the solve that produced the model is unassigned there).
inline lbool valueIn(const Model& m, Lit l) {
  const Var x = Minisat::var(l);
  if (x < 0 || x >= (int)m.size()) return l_Undef;
  return m.value(l);
}

// Keeps the members of v for which keep() holds, in order.
template <class Keep>
void filterInPlace(std::vector<Lit>& v, Keep keep) {
  size_t j = 0;
  for (size_t i = 0; i < v.size(); i++)
    if (keep(v[i])) v[j++] = v[i];
  v.resize(j);
}

// The MUS engine: the partition of the soft groups into critical, undecided
// and redundant ones, the translation between the model's variable numbering
// (external) and the SAT engine's (internal), and everything the extraction
// and enumeration algorithms share. Groups are named inside by the positive
// internal selector literal b ("candidate"; b true switches the group off);
// ~b is the "critical" literal that the assumption list holds for a group
// switched on. Soft groups enter the SAT engine lazily, the first time an
// algorithm names them.
class MUSSolver {
 public:
  typedef BaseSolver Solver;
  // Sinks; both receive positive selector literals in the model's numbering.
  typedef std::function<void(const std::vector<Lit>& cs, const Model& model, bool minimal)> CsCallback;
  typedef std::function<void(const std::vector<Lit>& mus, bool minimal)> MusCallback;

  // The model (which the engine only reads), the main SAT engine (not
  // owned), the hitting-set solver of an enumeration, and the run's hook:
  // whether to stop, and when a status line is due. The hook is the main
  // engine's at construction; every engine the search makes answers to it
  // too.
  const Wcnf& the_wcnf;
  BaseSolver* solver;
  std::unique_ptr<BaseSolver> hssolver;
  Minisat::SearchHookSlot hook;
  // The console's verbosity, set by the program (0: only the verdict).
  int verbosity = 0;
  // The lines the engine writes to standard output whatever the verbosity
  // (an enumeration's end, a stall reset, what a satisfiable input shows):
  // the program's, which a library run keeps quiet.
  bool console = true;

  // The run's mode: a single MUS, or enumeration (all_muses, full or
  // partial, which the enumeration entry points set as well).
  bool single_mus;
  bool all_muses;

  // The configuration, given at construction (by default the options'
  // defaults); the run driver and the tests may change it before a run.
  // bound_amc_cf and bound_amc_lb also move during a run: mining's conflict
  // allowance.
  using Config = MusConfig;
  Config opts;

  // What the statistics print: counters, times and per-solve records.
  struct Stats {
    // The single-MUS extractions run and their CPU time, with the start of
    // the running one (-1 between extractions). Nothing prints solves and
    // total_time; they are what a program embedding the engine asks for.
    double total_time = 0, stime = -1;
    int solves = 0;
    int sat_solves = 0;
    // The conflicts of every recorded solve.
    uint64_t conflicts = 0;
    uint64_t prev_conflicts = 0;
    // mcs_refine_removed counts the groups -mcs-proof-refine removes; without
    // it the line stays 0.
    int test_clauses_add = 0, model_rotate_clauses = 0, amo_clauses = 0, amo_clauses_removed = 0, refine_clauses = 0,
        mcsadded = 0, mcsremoved = 0, mcs_refine_removed = 0, csadded = 0, csunsatremoved = 0;
    double prev_time = 0;
    int mcs_rotate_removals = 0, mcs_backbone_literals = 0;
    uint64_t num_muses = 0, num_mcses = 0, num_singleton_mcses = 0;
    uint64_t easymcses = 0, trivialmcses = 0;
    uint64_t mr_trigger_resets = 0, mr_trigger_blocks = 0;
    // Critical groups the local search found, its flips and CPU seconds.
    int walk_crits = 0;
    uint64_t walk_flips = 0;
    double walk_time = 0;
    // -first-core-budget: the refutation's turns, those whose allowance ran
    // out, the search's turns that ran out, and the last turn's allowance.
    uint64_t first_core_turns = 0, first_core_outs = 0, first_core_search_outs = 0, first_core_allowance = 0;
    std::vector<IterationStats> delete_iteration_stats, mishmash_iteration_stats;
    std::vector<double> mr_times, mcs_rotate_times;  // mcs_rotate_times: not printed, read by tests
    SolveStats solvestats_total;
    std::map<SolveType, SolveStats> solvestats;
  } stats;

  // When the last activity line was written; activity lines are written
  // from const code too.
  mutable double last_activity_time = 0;

  // The numbering between the model (external) and the SAT engine
  // (internal), by variable. firstbvar is the internal number of the first
  // selector that entered the engine, -1 until then. setBvars hands it to
  // the engines, which take every variable from it on for a possible
  // selector (the simplifying ones freeze them), although a later batch of
  // groups maps input variables above it too.
  struct Numbering {
    std::vector<int32_t> in2ex_map, ex2in_map;
    int firstbvar = -1;
  } numbering;

  // The hard clauses the search derives, in the model's numbering: the
  // correction sets an enumeration blocks on the main engine, over
  // selectors only. They belong to the search, not to the input, so they
  // live here; model rotation and the local search read them after the
  // model's hard clauses. occurrences lists, by toInt(lit), the indices of
  // the clauses that hold lit.
  struct Derived {
    std::vector<std::vector<Lit>> clauses;
    std::vector<std::vector<uint32_t>> occurrences;
  } derived;
  const std::vector<uint32_t>& derivedOccurrences(Lit l) const {
    static const std::vector<uint32_t> none;
    const size_t x = (size_t)Minisat::toInt(l);
    return x < derived.occurrences.size() ? derived.occurrences[x] : none;
  }

  // The binary clauses that make a single-clause group's selector
  // equivalent to its clause's falsity (fbeq), held back through the
  // refutations that come first: every group is switched on there, so they
  // constrain nothing, yet on a large input they are most of the engine's
  // clauses. A refutation drops most groups, and only the groups it keeps
  // get them, before the first solve of another kind. The variables of the
  // held-back clauses stay frozen until then, so that elimination cannot
  // take a variable the binary clauses will mention.
  struct LateEquivalences {
    bool collecting = false;  // ensureSoftCls holds them back
    bool refuting = false;    // a refutation is running
    std::vector<Lit> groups;  // internal selectors
    std::vector<Var> frozen;  // frozen here, thawed when the clauses are in
  } late_eq;
  void addLateEquivalences();

  // The working state that every algorithm shares, so it stays at hand: the
  // assumption list (internal critical literals of the groups switched on),
  // its members marked by internal variable, and the model of the last
  // correction set found, which the one-group shortcuts and the witnesses
  // take it from.
  std::vector<Lit> assumptions;
  std::vector<uint8_t> assumed;
  Model mcs_witness;

  // Mishmash's reset trigger (mrTriggerStep): the groups model rotation
  // gained in each iteration, their average and their moving average over
  // the last mr_trigger_window iterations, and how many more iterations a
  // reset stays blocked.
  struct MrTrigger {
    std::vector<uint64_t> mr_added;
    double mr_added_average = 0, mr_added_moving_average = 0;
    int mr_block_reset = 0;
  } mr_trigger;

  // The result sinks (positive selector literals in the model's numbering)
  // and the buffers a report is converted into, reused from one report to
  // the next.
  struct Sinks {
    CsCallback report_cs;
    MusCallback report_mus;
    std::vector<Lit> reportsingleton_cs, external_csmus;
    Model external_model;
    std::vector<bool> reportcs_seen;  // by internal variable
  } sinks;

  // Scratch marks reused by the inner loops, so that they allocate nothing:
  // minimizeCS's members of the set and of the assumption list (by literal
  // index), and eager rotation's set K with the literals to clear from it.
  struct Scratch {
    std::vector<uint8_t> minimizecs_incs, minimizecs_ass;
    std::vector<uint8_t> eager_rmr_K;
    std::vector<Lit> eager_rmr_K_toclear;
    // Mishmash: the undecided groups outside the final conflict of the
    // solve that proved the current MCS minimal.
    std::vector<Lit> mcs_proof_outside;
    // The number of true literals under the rotation model of each long soft
    // clause a rotation has looked at; emptied when the rotation starts.
    std::unordered_map<Minisat::CRef, int> rot_ntrue;
  } scratch;

  // What guided and partial enumeration keep from one MUS search to the
  // next: the groups found to be a correction set on their own (critical in
  // every later search), and hitting-set clauses held back until the search
  // is back at the level at which they become unit.
  struct Enumeration {
    std::vector<Lit> allmus_singleton_mcses;
    std::vector<DeferredClause> allmus_deferred_clauses;
  } enumeration;

  //----------------------------------------------------------------------------------------------
  // Construction, with the configuration of the runs to come; nothing
  // outside the engine's own objects is read, so that engines with
  // different configurations can live side by side.

  MUSSolver(const Wcnf& f, BaseSolver* s, const Config& config = Config());
  virtual ~MUSSolver();
  MUSSolver(const MUSSolver&) = delete;
  MUSSolver& operator=(const MUSSolver&) = delete;

  // Reporting to the console (stats.cc).
  virtual void printStats() const;
  virtual void printHeader(double parse_time) const;
  virtual void printFooter() const;
  void printStatusLine();
  // Puts the run, its engines and their copies under another hook.
  void setSearchHooks(Minisat::SearchHooks* h);
  std::ostream& reportActivity(const std::string& act) const;
  void reportActivityLn(const std::string& act) const;
  void reportSolveStats(const char* type, const SolveStats& st) const;

  //----------------------------------------------------------------------------------------------
  // Mapping between the model's numbering and the SAT engine's.

  // Hands the hard clauses of the numbered model to the SAT engine, in the
  // model's order, before anything else enters it: the program calls it
  // once the input is numbered. A later call takes only the hard clauses
  // the model has gained since.
  void takeHardClauses();
  bool hardClausesTaken() const;
  // A hard clause the search derives (external literals): kept in
  // `derived` and handed to the SAT engine.
  void addClause(const std::vector<Lit>& lits);
  void ensureMapping(int ex);
  void ensureXVars(Lit blit);
  // Returns the number of input literals handed to the SAT engine.
  int64_t ensureSoftCls(Lit blit);
  // External candidate literals; new groups' input variables are mapped
  // before any of their selectors, so the selectors of a batch get the
  // highest internal numbers. False when an interrupt stopped the transfer
  // (between two groups, never inside one): the engine then holds only part
  // of the formula, and a search on it could find models the input lacks,
  // so the caller reports an incomplete result without searching.
  bool ensureSoftCls(const std::vector<Lit>& conflict);

  Var ex2in(Var v) const {
    return v >= 0 && v < (int)numbering.ex2in_map.size() ? numbering.ex2in_map[v] : var_Undef;
  }
  Var in2ex(Var w) const {
    return w >= 0 && w < (int)numbering.in2ex_map.size() ? numbering.in2ex_map[w] : var_Undef;
  }
  Lit ex2in(Lit l) const {
    Var w = ex2in(Minisat::var(l));
    return w == var_Undef ? lit_Undef : Minisat::mkLit(w, Minisat::sign(l));
  }
  Lit in2ex(Lit l) const {
    Var v = in2ex(Minisat::var(l));
    return v == var_Undef ? lit_Undef : Minisat::mkLit(v, Minisat::sign(l));
  }
  void in2ex(const std::vector<Lit>& in, std::vector<Lit>& out) const;
  std::vector<Lit> in2ex(const std::vector<Lit>& in) const;
  bool inSolver(Var v) const { return ex2in(v) != var_Undef; }
  bool inSolver(Lit l) const { return inSolver(Minisat::var(l)); }
  // The candidate literals of every soft group, in the model's numbering:
  // what the three entry points start from.
  std::vector<Lit> allCandidates() const;

  //----------------------------------------------------------------------------------------------
  // The partition. Only the operations below change it; the algorithms and
  // the statistics read it through the accessors.

  // Every group unmarked, for an engine of the current size; the groups of
  // a new run then enter with addUndecided (and, in single-MUS extraction,
  // addRedundant for those level-0 filtering dropped).
  void resetPartition();
  void addUndecided(Lit b);   // candidate literal
  void addRedundant(Lit b);   // candidate literal, never undecided

  // The only two transitions of the partition; each decides an undecided group.
  void markRedundant(Lit red);  // candidate literal
  void moveToCrits(Lit crit);   // critical literal
  // Their inverses, for partial enumeration's backtracking only.
  void undoCrit(Lit crit);      // critical literal
  void undoRedundant(Lit red);  // candidate literal

  // A stopped solve: the undecided groups of conflict join the critical
  // ones unchecked, and conflict is emptied. The critical set stays
  // unsatisfiable, though it need not be minimal.
  void undecidedToCrits(std::vector<Lit>& conflict);
  // The same, reported as a set that is not minimal. Returns false.
  bool giveUpUndecided(std::vector<Lit>& conflict);
  // A correction-set solve found the critical groups alone unsatisfiable:
  // every undecided group of conflict goes, counted in csunsatremoved.
  void dropUndecided(std::vector<Lit>& conflict);
  // Keeps the undecided members of v, in order.
  void keepUndecided(std::vector<Lit>& v) const;

  bool isCrit(Lit crit) const { return (size_t)Minisat::toInt(crit) < crits.size() && crits[Minisat::toInt(crit)]; }
  bool isUndecided(Lit b) const { return (size_t)Minisat::toInt(b) < maybe.size() && maybe[Minisat::toInt(b)]; }
  bool isRedundant(Lit b) const {
    return (size_t)Minisat::toInt(b) < redundant.size() && redundant[Minisat::toInt(b)];
  }
  int critsSize() const { return crits_size; }
  int maybeSize() const { return maybe_size; }
  int redundantSize() const { return redundant_size; }

  // What an extraction loop measures of one iteration: taken before it,
  // recorded after it.
  struct IterationStart {
    double time;
    Statistics stats;
    int satsolves, maybe_size;
  };
  IterationStart iterationStart() const;
  void recordIteration(const IterationStart& start, std::vector<IterationStats>& into);

  // Set by the run driver when the run writes witnesses; then every group
  // must have one kept before it becomes critical.
  std::unique_ptr<WitnessStore> witnesses;
  // Keeps internal model m as the witness of the group of candidate literal
  // b, unless the group has one already.
  void keepWitness(Lit b, const Model& m);
  // A root for internal model m in the witness store.
  int witnessRoot(const Model& m);

  // Whether the internal model m satisfies every clause of the group of
  // candidate literal b. A model that switches a group off and satisfies it
  // all the same satisfies more than the engine was asked for: without
  // f_b^eq nothing ties a selector to its group's falsity.
  bool modelSatisfiesGroup(const Model& m, Lit b) const;

  //----------------------------------------------------------------------------------------------
  // SAT calls: every call of the algorithms goes through satsolve, so each
  // one is counted and timed by kind.

  lbool satsolve(BaseSolver& S, SolveType st);
  // Runs before every such call when set: lets a caller stop a run at a
  // chosen call by raising the interrupt flag.
  std::function<void()> before_satsolve;
  // The conflicts of the run's solves so far, the running one's included
  // (as far as its engine counts them while it runs); for a caller's hook.
  uint64_t runConflicts() const;
  // The engine of the running solve, none between solves.
  BaseSolver* solving = nullptr;
  void recordSolve(BaseSolver& S, lbool r, SolveType st);
  void recordSolve(lbool r, SolveType st) { recordSolve(*solver, r, st); }

  //----------------------------------------------------------------------------------------------
  // Result sinks (report.cc). Internal literals in, the model's numbering out.

  void registerCsCallback(CsCallback f) { sinks.report_cs = std::move(f); }
  void registerMusCallback(MusCallback f) { sinks.report_mus = std::move(f); }
  void reportCS(const std::vector<Lit>& cs, const Model& model, bool minimal);
  void reportSingletonCS(Lit b, const Model& model, bool minimal);
  void reportMUS(const std::vector<Lit>& mus, bool minimal);

  // ---- single-MUS entry (mus.cc), shared by deletion and mishmash ----
  bool findMus(std::vector<Lit>& mus, bool require_global_mcses);
  // What the current single-MUS run would report if it stopped here: its
  // critical and undecided groups (positive selector literals of the model,
  // in group order), or every group while the partition of the run is not
  // yet set up. Unsatisfiable whenever the input is. It reads the partition
  // only, never the SAT engine, so it stays valid when an allocation failed
  // in the middle of a solve; it allocates nothing when `out` has room for
  // every group.
  void incompleteMus(std::vector<Lit>& out) const;
  // Whether the partition describes the current single-MUS run.
  bool mus_partition_ready = false;
  bool musBudget(std::vector<Lit>& conflict, bool require_global_mcses, int64_t propBudget);
  bool mus_(std::vector<Lit>& conflict, bool require_global_mcses, int64_t propBudget);
  bool musInternal(std::vector<Lit>& conflict, const std::vector<Lit>& knowncrits, std::vector<Lit> all,
                    bool require_global_mcses, int64_t propBudget);
  void preProcessConflict(std::vector<Lit>& conflict);
  // Tests the critical and undecided groups together and drops the
  // undecided ones outside the final conflict; false when the solve was
  // stopped. Throws SatInstance when the groups are satisfiable.
  bool refuteAndRefine(BaseSolver& rrsolver, std::vector<Lit>& conflict);

  // Conflict refinement: the groups of conflict outside rcsolver's final
  // conflict are removed and counted in stat. The plain form marks them
  // redundant; partial enumeration passes its own `remove`, since it has to
  // undo removals on backtracking.
  int refineConflict(BaseSolver& rcsolver, std::vector<Lit>& conflict, int& stat);
  template <class RemoveAction>
  int refineConflict(BaseSolver& rcsolver, std::vector<Lit>& conflict, int& stat, RemoveAction remove) {
    const Minisat::LSet& core = rcsolver.core();
    int count = 0;
    size_t j = 0;
    for (size_t i = 0; i < conflict.size(); i++) {
      const Lit b = conflict[i];
      if (core.has(b)) {
        conflict[j++] = b;
      } else {
        remove(b);
        count++;
      }
    }
    conflict.resize(j);
    if (opts.print_activity_line) reportActivity("refine") << " removed " << count << " clauses\n";
    stat += count;
    return count;
  }
  // ---- end of single-MUS entry ----

  // ---- deletion-based extraction (deletion.cc) ----
  bool musDelete(std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcses,
                  int64_t propBudget);
  bool musDeleteIteration(std::vector<Lit>& conflict, std::vector<Lit>& cs);
  // Whether the current deletion run has seen an unsatisfiable solve; until
  // it has, nothing has confirmed that the critical groups are unsatisfiable.
  bool delete_refuted = false;
  // ---- end of deletion-based extraction ----

  // ---- critical groups by local search (critwalk.cc) ----
  // A walk of at most flipsPerClause flips per clause of the working
  // formula and at most `allowance` flips from startModel (internal
  // numbering; variables it does not cover start false). Every group it
  // finds critical becomes critical and leaves conflict; returns their
  // number.
  int critWalk(std::vector<Lit>& conflict, const Model& startModel, uint64_t flipsPerClause, uint64_t allowance);

  // ---- model rotation (rotation.cc) ----
  int modelRotate(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated);
  template <class RotatePred, class MarkCritFunc>
  int modelRotate_(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated, Model& model,
                   RotatePred can_rotate_to_p, MarkCritFunc make_crit);
  // How many groups flipping internal literal inl (false in model, true
  // after the flip) would leave falsified, counting the group of inviolated:
  // 0, 1 (that group in inrotateb), or 2 and more, which includes a group
  // that can_rotate_to_p refuses; -1 when the group of inviolated stays
  // falsified and may not be the one rotated to. passed_redundant is set
  // when a redundant group holds the falsified literal.
  template <class RotatePred>
  int flipViolations(Lit inviolated, Model& model, Lit inl, RotatePred can_rotate_to_p, Lit& inrotateb,
                     bool& passed_redundant);
  // Sets variable v of the rotation model to val, keeping the counts in
  // scratch.rot_ntrue in step.
  void setRotationValue(Model& model, Var v, lbool val);
  void flipRotation(Model& model, Var x);
  // Whether clause cr has a literal true in the rotation model; counted
  // once per rotation for a long clause and kept up to date from then on.
  bool rotationClauseTrue(const Model& model, Minisat::CRef cr);
  // One group of a rotation: every flip of one of its variables that
  // leaves exactly one other group falsified makes that group critical; with
  // recursive rotation the flip is also kept in the frame (with its witness
  // node) for the walk to carry on from. Returns the groups it added.
  struct RotationFrame {
    Lit inviolated = lit_Undef;
    std::vector<std::pair<Var, Lit>> rotations;  // in the order found; at most one per variable
    std::vector<int> nodes;                      // their witness nodes, -1 when none is kept
    size_t next = 0;                             // the next rotation to carry on from
    int parent_node = -1;                        // rot_node while this frame's children run
  };
  template <class RotatePred, class MarkCritFunc>
  int rotationScan(BaseSolver& rotsolver, std::vector<Lit>& conflict, Lit inviolated, Model& model,
                   RotatePred can_rotate_to_p, MarkCritFunc make_crit, RotationFrame& frame);
  // Keeps the model with input variable X flipped as the witness of the
  // group of inrotateb, when witnesses are kept and it needs one (or the
  // recursion goes on from it); its node, or -1.
  int bindRotationWitness(Lit inrotateb, int X);
  // p, the model, then the exception literals q1 ... qk (all Lit); the
  // forms with one and with three exceptions are instantiated in rotation.cc.
  template <class... Qs>
  bool canFlip(Lit p, const Model& model, Qs... qs);
  // The witness node of the model a rotation currently works on; -1 until
  // the rotation finds a group, since most find none.
  int rot_node = -1;
  // ---- end of model rotation ----

  // ---- correction sets (mcs.cc) ----
  lbool findCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, std::vector<Lit>& cs);
  lbool findMCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, const std::vector<Lit>& all,
                bool require_global_mcs, bool block_mcs, std::vector<Lit>& cs);
  lbool findMCS(const std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcs,
                bool block_mcs, std::vector<Lit>& cs) {
    return findMCS(*solver, conflict, all, require_global_mcs, block_mcs, cs);
  }
  lbool findMCSHint(BaseSolver& mcssolver, const std::vector<Lit>& conflict, const std::vector<Lit>& all,
                     bool require_global_mcs, bool block_mcs, std::vector<Lit>& cs, const Model& model);
  lbool findMCSHint(const std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcs,
                     bool block_mcs, std::vector<Lit>& cs, const Model& model) {
    return findMCSHint(*solver, conflict, all, require_global_mcs, block_mcs, cs, model);
  }
  bool minimizeCS(BaseSolver& mcssolver, const std::vector<Lit>& conflict, std::vector<Lit>& cs, bool block_mcs);
  void mcsRotate(BaseSolver& mcssolver, const std::vector<Lit>& assumptions, std::vector<Lit>& cs);
  void mcsFindBackboneLits(BaseSolver& mcssolver, const std::vector<Lit>& cs);
  // ---- end of correction sets ----

  // ---- mishmash extraction (mishmash.cc) ----
  bool musMishmash(std::vector<Lit>& conflict, const std::vector<Lit>& all, bool require_global_mcses,
                    int64_t propBudget);
  bool musMishmashIteration(std::vector<Lit>& conflict, std::vector<Lit>& cs, const std::vector<Lit>& all,
                              bool require_global_mcses);
  void mrTriggerStep();
  void putCriticalFirst(std::vector<Lit>& cs);
  void recordRotationGain(int n);
  // Turns of the first refutation and the correction-set search
  // (-first-core-budget), until a refutation has answered: each solve of a
  // turn runs under the turn's conflict allowance, which doubles from one
  // refutation turn to the next; run_budget is the conflict budget the run
  // itself is under, which every solve outside the turns gets back.
  struct FirstCoreTurns {
    bool on = false;
    bool search_out = false;  // the search's turn has used up its allowance
    bool dropped = false;     // the current iteration ran out before deciding anything
    uint64_t allowance = 0;
    uint64_t turn_start = 0;  // the engine's conflicts when the search's turn began
    int64_t run_budget = -1;
  } turns;
  uint64_t firstCoreAllowance(size_t groups) const;
  // The conflict budget of a turn that began at `start`, within the run's.
  int64_t turnBudget(uint64_t start) const;
  // A refutation's turn: false when the run's own budget ran out (the
  // undecided groups are given up), true otherwise.
  bool firstCoreTurn(std::vector<Lit>& conflict);
  // After a solve of the search's turn came back undecided: true when only
  // the turn's allowance ran out, which ends the turn; the run's budget is
  // in force again either way.
  bool turnAllowanceOut();
  // Whether the current mishmash run has seen an unsatisfiable answer about
  // the working formula; until it has, a satisfiable input looks the same as
  // one whose MCSes all had one group.
  bool mishmash_refuted = false;
  // When the running mishmash extraction began (CPU seconds), and the
  // walks' flips and the engine's propagations then.
  double mishmash_begin = 0;
  uint64_t mishmash_walk_flips = 0, mishmash_propagations = 0;
  // ---- end of mishmash extraction ----

  // ---- criticality mining and cardinality encodings (amc.cc) ----
  bool addMoreCrits(std::vector<Lit>& conflict);
  // The steps of addMoreCrits: solves under the posted constraint until one
  // is not satisfiable (its answer returned), each model's switched-off
  // group made critical; then the constraint's variables released and the
  // assumption list rebuilt from the marks.
  lbool mineCrits(std::vector<Lit>& conflict, uint64_t& last, int& found);
  void releaseCardinality(const std::vector<Lit>& clits);
  void restartAmcAllowance();
  std::vector<Lit> addAmoUnk(std::vector<Lit>& unknowns);
  std::vector<Lit> addExactlyOne(std::vector<Lit>& unknowns);
  // ---- end of criticality mining ----

  // ---- enumeration framework, hitting-set solver, unguided and guided
  // enumeration (enumerate.cc, unguided.cc, guided.cc) ----
  bool findAllMus();
  bool allmus(std::vector<Lit>& candidates);
  // What allmus does before it hands over to an algorithm: a fresh
  // hitting-set solver over the candidates' selectors, the groups in the SAT
  // engine, every candidate undecided; the candidates become internal.
  // False when an interrupt stopped the transfer of the groups.
  bool prepareEnumeration(std::vector<Lit>& candidates);
  std::unique_ptr<BaseSolver> newHittingSetSolver() const;
  // The candidates' selectors as frozen variables of the hitting-set
  // solver, preferring true.
  void addHittingSetVars(const std::vector<Lit>& candidates);
  // A MUS as its critical literals; the hitting-set solver excludes it and
  // every superset from then on.
  void blockMUS(const std::vector<Lit>& mus);
  // The candidates that the hitting-set solver's model sets true, after a
  // satisfiable solve, with the activity line that reports them.
  void hsProposal(const std::vector<Lit>& candidates, std::vector<Lit>& proposal);
  // Called by a MUS search right after it opened a decision level in the
  // hitting-set solver: removes the groups outside the last proposal, makes
  // critical what the learnt clauses then force, and keeps only the groups
  // the hitting-set solver leaves open in cand_maybes.
  void syncWithHS(const std::vector<Lit>& all_candidates, std::vector<Lit>& cand_maybes);
  bool allMusUnguided(std::vector<Lit>& candidates);
  bool allMusGuided(std::vector<Lit>& candidates);
  // Guided enumeration's steps. The hitting-set solver's next proposal: the
  // candidates it sets true go to seed and every candidate becomes
  // undecided; l_False when no proposal is left.
  lbool proposeSeed(const std::vector<Lit>& candidates, std::vector<Lit>& seed);
  // Whether the seed is satisfiable; if it is, its complement (an MCS, in
  // cs) is reported.
  lbool testSeed(const std::vector<Lit>& candidates, const std::vector<Lit>& seed, std::vector<Lit>& cs);
  // The MUS search inside an unsatisfiable seed (in cand_maybes): with
  // backtracking it blocks every MUS it finds itself; without, the one MUS
  // is left on the main engine's assumption list. False when it was stopped.
  bool shrinkSeed(const std::vector<Lit>& candidates, std::vector<Lit>& cand_crits, std::vector<Lit>& cand_maybes);
  // What guided enumeration's sink adds to every report: correction set mcs
  // (external literals) becomes a hitting-set clause at once, deferred when
  // it is unit below the current level; a one-group set is also switched on
  // for good in the main engine. ps is scratch space for the clause.
  void learnCorrectionSet(const std::vector<Lit>& mcs, bool minimal, std::vector<Lit>& ps);
  // Hitting-set clauses a MUS search deferred to level 0, which no search
  // ever returns to by itself; added once the hitting-set solver is there.
  void addDeferredAtLevel0();
  // ---- end of enumeration framework ----

  // ---- partial enumeration and seed MUS extraction (partial.cc, seed.cc) ----

  // Several MUSes of all soft groups by depth-first search over correction
  // sets; true when every branch was explored. Throws SatInstance when the
  // whole formula is satisfiable.
  bool findSomeMus();
  // External candidate literals in, internal ones out (in place).
  bool somemus(std::vector<Lit>& candidates);
  // The search itself, over internal candidates; every SAT call goes to a
  // clone of fork_from. The hitting-set solver serves as its trail.
  bool someMus_(const std::vector<Lit>& all_candidates, std::vector<Lit>& candidates, const BaseSolver& fork_from);
  // One MUS of the seed cand_maybes on a fork of the main engine, with every
  // decision kept on the hitting-set trail at level 1; the MUS is left on
  // the main engine's assumption list. False when a solve was cut short.
  bool allMusFindMus(const std::vector<Lit>& all_candidates, std::vector<Lit>& cand_crits,
                       std::vector<Lit>& cand_maybes);
  // Its two kinds of step. A core test on the fork with every undecided
  // group of the seed assumed (ranked by the main engine's activities on
  // the first test): cs gets the groups outside the final conflict; false
  // when the solve was stopped.
  bool seedCoreTest(BaseSolver& fork, const std::vector<Lit>& cand_maybes, bool first, std::vector<Lit>& cs);
  // An MCS search on the fork, within the seed's undecided groups, with
  // every critical group assumed; when the critical groups alone are
  // unsatisfiable (l_False), cs gets every undecided group of the seed.
  lbool seedMCS(BaseSolver& fork, const std::vector<Lit>& cand_maybes, std::vector<Lit>& cs);
  // The fork that a seed's MUS search runs on, with room for every candidate.
  std::unique_ptr<BaseSolver> forkForSeed(const std::vector<Lit>& all_candidates);
  // The groups the hitting-set trail forces true become critical; only the
  // groups it leaves open stay in the seed.
  void takeForced(std::vector<Lit>& cand_crits, std::vector<Lit>& cand_maybes);
  // Model rotation from the fork's last model when exactly one group of cs
  // is decided true on the hitting-set trail.
  void rotateFromSeed(BaseSolver& fork, const std::vector<Lit>& cs, std::vector<Lit>& cand_crits,
                      std::vector<Lit>& cand_maybes);
  // After a core test or an MCS search: the groups of cs decided on the
  // hitting-set trail, then moved in the partition accordingly.
  void decideOnHSTrail(const std::vector<Lit>& cs, bool mcs_found, std::vector<Lit>& cand_crits);
  // ---- end of partial enumeration ----

 private:
  // A hard clause into the SAT engine (external literals).
  void transferHard(const std::vector<Lit>& lits);
  // Reused by clause transfer, so that adding a clause allocates nothing.
  std::vector<Lit> hard_buf, clause_buf, binary_buf, unit_buf;
  size_t hard_taken = 0;  // the model's hard clauses in the SAT engine

  // The partition of the soft groups, by internal literal: crits by the
  // critical literal, maybe and redundant by the candidate literal.
  std::vector<uint8_t> crits, maybe, redundant;
  int crits_size = 0, maybe_size = 0, redundant_size = 0;
  // Tests set up a partition by hand, as an algorithm would find it.
  friend struct PartitionTestAccess;
};

// Lets a test build the partition an algorithm would have reached, without
// running the algorithm; nothing in the engine uses it.
struct PartitionTestAccess {
  static std::vector<uint8_t>& crits(MUSSolver& m) { return m.crits; }
  static std::vector<uint8_t>& maybe(MUSSolver& m) { return m.maybe; }
  static std::vector<uint8_t>& redundant(MUSSolver& m) { return m.redundant; }
  static int& critsSize(MUSSolver& m) { return m.crits_size; }
  static int& maybeSize(MUSSolver& m) { return m.maybe_size; }
  static int& redundantSize(MUSSolver& m) { return m.redundant_size; }
};

// Puts the run's sink back however an enumeration ends: a wrapper installed
// in front of it refers to locals of the enumeration and must not outlive it.
struct SinkRestorer {
  MUSSolver& m;
  MUSSolver::CsCallback prev;
  ~SinkRestorer() { m.registerCsCallback(prev); }
};

}  // namespace zelkor
