// Console reporting of the MUS engine: the header and footer framing a run,
// the periodic status line, the statistics block at the end, and activity
// lines. Single-MUS runs and enumeration runs watch different figures, so
// every block has one layout for each. Everything goes through printf except
// activity lines, which callers extend with stream output; the two stay in
// program order because the standard streams are synchronised with stdio.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <type_traits>

#include <sys/resource.h>

#include "kernel/System.h"
#include "mus/mus_solver.h"

namespace zelkor {

// A value that is neither true nor false, so any unassigned one, falls through to U.
char valueChar(lbool v) {
  if (v == l_True) return 'T';
  if (v == l_False) return 'F';
  return 'U';
}

// The two sentinels are tested first because they carry no variable: in Minisat's encoding
// lit_Undef would otherwise print as "x0". Names count from 1, so variable 0 gives "x1" and its
// negation "~x1". The number is the engine's index plus one, which after numberInput() need not be
// the number used in the input.
std::string litName(Lit p) {
  if (p == lit_Undef) return "lit_Undef";
  if (p == lit_Error) return "lit_Error";
  return std::string(Minisat::sign(p) ? "~x" : "x") + std::to_string(Minisat::var(p) + 1);
}

//=================================================================================================
// Header, footer, status line.

void MUSSolver::printHeader(double parse_time) const {
  // The column titles here and the format strings in printStatusLine() form one table. A column
  // added, widened or moved in one has to change in the other, in the same mode.
  if (!all_muses) {
    printf("=======================================[ Problem Statistics ]=================================================================\n");
    printf("|                                                                                                                            |\n");
    printf("|  Number of variables:  %12d                                                                                        |\n", the_wcnf.nXVars());
    printf("|  Number of clauses:    %12d                                                                                        |\n", the_wcnf.nClauses());
    printf("|  Parse time:           %12.2f s                                                                                      |\n", parse_time);
    printf("|                                                                                                                            |\n");
    printf("====================================================[ Search Statistics ]=====================================================\n");
    printf("|          |            |            Core               |            Leaves             |        SAT instance     | Progress |\n");
    printf("|     Time | Iterations |  Critical     Maybe Redundant |     Total Conflicts Solutions |    Vars  Clauses Lit/Cl |          |\n");
  } else {
    printf("=======================================[ Problem Statistics ]==================================================\n");
    printf("|                                                                                                             |\n");
    printf("|  Number of variables:  %12d                                                                         |\n", the_wcnf.nXVars());
    printf("|  Number of clauses:    %12d                                                                         |\n", the_wcnf.nClauses());
    printf("|  Parse time:           %12.2f s                                                                       |\n", parse_time);
    printf("|                                                                                                             |\n");
    printf("=======================================[ Search Statistics ]==================================================================================\n");
    printf("|          |            Progress                |          MCS Solver          |           HS Solver          |         Current MUS          |\n");
    printf("|     Time |    MUSes     MCSes Singleton MCSes |     Vars   Clauses    Leaves |     Vars   Clauses Conflicts | Critical     Maybe Redundant |\n");
  }
  // The rule is as wide as one status row: 142 characters for the enumeration layout, 126 for the
  // single-MUS layout.
  printf("%s\n", std::string(all_muses ? 142 : 126, '=').c_str());
}

void MUSSolver::printFooter() const { printf("%s\n", std::string(all_muses ? 111 : 126, '=').c_str()); }

// Prints one table row from live state: group counts from this object, search figures from the
// engines. The choice of layout follows all_muses, as in printHeader(), so the flag must not
// change between the header and the rows.
void MUSSolver::printStatusLine() {
  double t = Minisat::cpuTime();
  Statistics st = solver->getStats();
  if (!all_muses) {
    // Each of the two loops appends to its own record vector, so the iterations done so far are
    // the sum of both sizes.
    unsigned long iterations =
        (unsigned long)(stats.delete_iteration_stats.size() + stats.mishmash_iteration_stats.size());
    // Critical and redundant groups are decided and maybe groups are still open, so progress is
    // the decided share. With 30 critical, 50 maybe and 20 redundant it is 100 * 50 / 100 = 50 %.
    double progress = 100.0 * Minisat::ratio((double)(crits_size + redundant_size),
                                             (double)(crits_size + maybe_size + redundant_size));
    // The total of the leaves is conflicts plus solutions, the two ways a search branch ends.
    // Lit/Cl is the mean length of the learnt clauses, not of the input clauses.
    printf("| %8.2f | %10lu | %9d %9d %9d | %9d %9d %9d | %7d %8d %6.0f | %6.3f %% |\n", t, iterations, crits_size,
           maybe_size, redundant_size, (int)(st.conflicts + st.solutions), (int)st.conflicts, (int)st.solutions,
           solver->nVars(), solver->nClauses(), Minisat::ratio((double)st.learnts_literals, (double)st.num_learnts),
           progress);
  } else {
    // The enumeration row also reads the hitting-set solver, which therefore has to exist before
    // the first row is printed.
    assert(hssolver);
    Statistics hs = hssolver->getStats();
    // relax() numbers the selectors above the input variables, so the input variables are
    // subtracted from the hitting-set solver's count to keep them out of its Vars column.
    printf("| %8.2f |%9lu %9lu %15lu |%9d %9d %9lu |%9d %9d %9lu |%9d %9d %9d |\n", t, (unsigned long)stats.num_muses,
           (unsigned long)stats.num_mcses, (unsigned long)stats.num_singleton_mcses, solver->nVars(),
           solver->nClauses(), (unsigned long)(st.conflicts + st.solutions), hssolver->nVars() - the_wcnf.nXVars(),
           hssolver->nClauses(), (unsigned long)hs.conflicts, crits_size, maybe_size, redundant_size);
  }
  // Output to a pipe or file is buffered in blocks, so without the flush the rows of a long run
  // would show up late and in bursts.
  fflush(stdout);
}

//=================================================================================================
// Activity lines.

std::ostream& MUSSolver::reportActivity(const std::string& act) const {
  // The clock is read once, so the printed time, the printed difference and the new reference
  // point agree.
  double now = Minisat::cpuTime();
  // A width set by setw holds for the next item only, hence one for each column. The line is left
  // open so that the caller can append to the returned stream and end it.
  std::cout << std::setw(9) << now << std::setw(9) << (now - last_activity_time) << std::setw(8) << act
            << " ncrits " << crits_size << " maybe " << maybe_size << " redundant " << redundant_size;
  // Moves the reference point, so the second column is the time since the previous activity line:
  // calls at 2.0 s and 3.5 s make the second one show 1.5. This is the only state the method
  // changes.
  last_activity_time = now;
  return std::cout;
}

// For lines with nothing to append; endl ends the line and flushes it.
void MUSSolver::reportActivityLn(const std::string& act) const { reportActivity(act) << std::endl; }

//=================================================================================================
// Series statistics.

namespace {

// Summary of one series of numbers, kept in the element type of that series. The zero defaults are
// what an empty series reports.
template <class T>
struct SeriesStats {
  int n = 0;
  // The median and the 90th percentile are elements of the series, never values interpolated
  // between two of them.
  T min = 0, max = 0, sum = 0, median = 0, perc90 = 0;
};

// Selection instead of a full sort: only two order statistics are needed.
template <class T>
SeriesStats<T> seriesOf(std::vector<T> vals) {
  // The vector came in by value because the selection below reorders it; the caller's series keeps
  // its order.
  SeriesStats<T> ss;
  ss.n = (int)vals.size();
  // An empty series has no smallest or largest element to dereference, and index 0 would already
  // be out of range.
  if (vals.empty()) return ss;
  auto mm = std::minmax_element(vals.begin(), vals.end());
  ss.min = *mm.first;
  ss.max = *mm.second;
  for (T v : vals) ss.sum += v;
  // Zero-based ranks in sorted order. Ten values give 5 and 9, so the median is the upper of the
  // two middle values and the 90th percentile is the largest. Twenty values give 10 and 18.
  // Multiplying before dividing keeps the rank from being rounded down too early.
  size_t mid = vals.size() / 2, p90 = 9 * vals.size() / 10;
  std::nth_element(vals.begin(), vals.begin() + mid, vals.end());
  // This has to be read before the second selection, which works on the range starting at mid and
  // may move another element into that place.
  ss.median = vals[mid];
  // Everything from mid on is at least the median, and p90 >= mid.
  std::nth_element(vals.begin() + mid, vals.begin() + p90, vals.end());
  ss.perc90 = vals[p90];
  return ss;
}

// Summarises one field of a vector of records, picked by proj. The decltype only names the type
// and evaluates nothing, so an empty vector is fine. The projection must return by value, since a
// reference type cannot be a vector element.
template <class Rec, class Proj>
auto computeSeriesStats(const std::vector<Rec>& vp, Proj proj) -> SeriesStats<decltype(proj(vp[0]))> {
  typedef decltype(proj(vp[0])) T;
  std::vector<T> vals;
  vals.reserve(vp.size());
  for (const Rec& r : vp) vals.push_back(proj(r));
  return seriesOf(std::move(vals));
}

// Plain concatenation. Its callers only need sums and order statistics, so the order of the three
// parts does not matter.
template <class T>
std::vector<T> joined(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& c) {
  std::vector<T> out(a);
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Integer series print with "%lu" whatever their signedness.
template <class T>
typename std::conditional<std::is_integral<T>::value, unsigned long, double>::type asArg(T v) {
  // The conversion happens in this return. printf cannot check or convert its variable arguments,
  // so an int passed for "%lu" would be read wrongly. Signed values have to be non-negative to
  // print as themselves.
  return v;
}

// Prints one summary line. The format must suit what asArg() yields, "%lu" for integer series and
// a floating one for double, while avgformat receives a double in both cases. The values 1, 2 and
// 6 print sum 9, average 3, median 2, 90th percentile 6, minimum 1 and maximum 6.
template <class Num>
void reportSeriesStats(const char* cat, const char* type, const char* format, const char* avgformat, bool printn,
                       const SeriesStats<Num>& ss) {
  printf("%21s :", cat);
  // Lines that continue a block leave the count out. The seven blanks match the width of "%5d, ",
  // which keeps the sums aligned.
  if (printn)
    printf("%5d, ", ss.n);
  else
    printf("       ");
  printf(format, asArg(ss.sum));
  printf(" %s, ", type);
  printf(avgformat, Minisat::ratio((double)ss.sum, (double)ss.n));
  printf(" avg, ");
  printf(format, asArg(ss.median));
  printf(" median, ");
  printf(format, asArg(ss.perc90));
  printf(" 90th %%, ");
  printf(format, asArg(ss.min));
  printf(" min, ");
  printf(format, asArg(ss.max));
  printf(" max\n");
}

// Fixes the element type to uint64_t, so the "%lu" used for the values always goes with an integer
// series; only the format of the average is left to the caller.
void conflictLine(const char* cat, const char* avgformat, bool printn, const std::vector<uint64_t>& v) {
  reportSeriesStats<uint64_t>(cat, "conflicts", "%lu", avgformat, printn, seriesOf(v));
}

void timeLine(const char* cat, bool printn, const std::vector<double>& v) {
  reportSeriesStats<double>(cat, "sec", "%.3f", "%.3f", printn, seriesOf(v));
}

// Accumulates in the element type, so times keep their fractions. An empty series sums to 0.
template <class T>
T sumOf(const std::vector<T>& v) {
  T s = 0;
  for (T x : v) s += x;
  return s;
}

}  // namespace

// Prints one block for one kind of solver call: all outcomes together first, then each outcome
// that occurred. An interrupted call counts in the combined figures too.
void MUSSolver::reportSolveStats(const char* type, const SolveStats& st) const {
  printf("%s\n", type);
  std::vector<uint64_t> C = joined(st.conflicts_sat, st.conflicts_unsat, st.conflicts_undef);
  std::vector<double> T = joined(st.times_sat, st.times_unsat, st.times_undef);
  conflictLine("solver invocations", "%.0f", true, C);
  timeLine("", false, T);
  // A satisfiable call ends in one solution, so the number of such calls is added to the
  // conflicts. With 900 conflicts, 2 satisfiable calls and 3 seconds in all, the line shows 902 /
  // 3, printed as 301.
  printf("                      :       %.0f leaves/sec (conflicts+solutions)\n",
         Minisat::ratio((double)(sumOf(C) + st.conflicts_sat.size()), sumOf(T)));
  if (!st.conflicts_sat.empty()) {
    conflictLine("   SAT", "%.0f", true, st.conflicts_sat);
    timeLine("", false, st.times_sat);
    printf("                      :       %.0f leaves/sec (conflicts+solutions)\n",
           Minisat::ratio((double)(sumOf(st.conflicts_sat) + st.conflicts_sat.size()), sumOf(st.times_sat)));
  }
  // These calls found no solution, so their rate is in conflicts alone.
  if (!st.conflicts_unsat.empty()) {
    conflictLine("   UNSAT", "%.0f", true, st.conflicts_unsat);
    timeLine("", false, st.times_unsat);
    printf("                      :       %.0f conflicts/sec\n",
           Minisat::ratio((double)sumOf(st.conflicts_unsat), sumOf(st.times_unsat)));
  }
  if (!st.conflicts_undef.empty()) {
    conflictLine("   interrupted", "%.0f", true, st.conflicts_undef);
    timeLine("", false, st.times_undef);
    printf("                      :       %.0f conflicts/sec\n",
           Minisat::ratio((double)sumOf(st.conflicts_undef), sumOf(st.times_undef)));
  }
}

// Goes from the solver calls to the loops built on them, then to the MCS and clause counters, and
// ends with the engine's totals and the resources of the process.
void MUSSolver::printStats() const {
  reportSolveStats("total", stats.solvestats_total);
  // The key of each entry also indexes the table of descriptions, so a new kind of solve needs a
  // description there.
  for (const auto& e : stats.solvestats) reportSolveStats(solve_type_desc[e.first], e.second);
  timeLine("Model Rotations      ", true, stats.mr_times);

  // Both loops keep the same kind of record, so one body prints either. The table holds pointers,
  // which avoids copying the vectors.
  const std::pair<const char*, const std::vector<IterationStats>*> loops[] = {
      {"zelkor Iterations    ", &stats.mishmash_iteration_stats},
      {"Delete Iterations    ", &stats.delete_iteration_stats}};
  for (const auto& loop : loops) {
    const std::vector<IterationStats>& its = *loop.second;
    // One record stands for one iteration. The count on this line is therefore the number of
    // iterations, while the sum is the number of solver calls they made; the three lines below
    // describe the same records and omit the count.
    reportSeriesStats(loop.first, "instances", "%lu", "%.3f", true,
                      computeSeriesStats(its, [](const IterationStats& r) { return r.satsolves; }));
    reportSeriesStats("", "sec", "%.3f", "%.3f", false,
                      computeSeriesStats(its, [](const IterationStats& r) { return r.time; }));
    reportSeriesStats("", "conflicts", "%lu", "%.3f", false,
                      computeSeriesStats(its, [](const IterationStats& r) { return r.conflicts; }));
    reportSeriesStats("", "clauses", "%lu", "%.3f", false,
                      computeSeriesStats(its, [](const IterationStats& r) { return r.clauses_determined; }));
  }

  // Looked up with find because the statistics are const here and operator[] would have to insert.
  // Without an entry for MCS solves the whole block is skipped.
  auto mcs = stats.solvestats.find(MCS_SOLVE);
  if (mcs != stats.solvestats.end()) {
    const SolveStats& s = mcs->second;
    // Each call leaves one time under its outcome, so the three sizes add up to the number of MCS
    // calls, the base of the percentages below: 25 easy instances in 200 calls give 12.50 %.
    double m = (double)(s.times_sat.size() + s.times_unsat.size() + s.times_undef.size());
    printf("Easy MCS instances    : %lu (%.2f %%)\n", (unsigned long)stats.easymcses,
           100.0 * Minisat::ratio((double)stats.easymcses, m));
    printf("Trivial MCS instances : %lu (%.2f %%)\n", (unsigned long)stats.trivialmcses,
           100.0 * Minisat::ratio((double)stats.trivialmcses, m));
    printf("MCS rotations         : %d (%.2f %%)\n", stats.mcs_rotate_removals,
           100.0 * Minisat::ratio(stats.mcs_rotate_removals, m));
    // This average is taken over the iterations of the main loop, not over the MCS calls used
    // above.
    printf("MCS backbone literals : %d (%.1f/iteration)\n", stats.mcs_backbone_literals,
           Minisat::ratio(stats.mcs_backbone_literals, (double)stats.mishmash_iteration_stats.size()));
  }
  printf("MR triggered resets   : %lu (%lu blocked)\n", (unsigned long)stats.mr_trigger_resets,
         (unsigned long)stats.mr_trigger_blocks);
  if (stats.first_core_turns > 0)
    printf("First core turns      : %lu (budget ran out %lu times, the search's %lu times, last budget %lu "
           "conflicts)\n",
           (unsigned long)stats.first_core_turns, (unsigned long)stats.first_core_outs,
           (unsigned long)stats.first_core_search_outs, (unsigned long)stats.first_core_allowance);

  if (!all_muses) {
    printf("Clauses\n");
    printf("   added by MR        : %d\n", stats.model_rotate_clauses);
    printf("   added by aMC       : %d\n", stats.amo_clauses);
    printf("   added by test      : %d\n", stats.test_clauses_add);
    printf("   added by CS        : %d\n", stats.csadded);
    printf("   added by MCS       : %d\n", stats.mcsadded);
    printf("   removed by aMC     : %d\n", stats.amo_clauses_removed);
    printf("   removed by test    : %d\n", stats.refine_clauses);
    printf("   removed by MCS     : %d\n", stats.mcsremoved);
    printf("   removed by MCS ref : %d\n", stats.mcs_refine_removed);
    printf("   removed by CS unsat: %d\n", stats.csunsatremoved);
  }

  // Read once, so every rate below has the same divisor. It is the CPU time of the whole process,
  // so the rates are lower than those for the search alone.
  double c = Minisat::cpuTime();
  Statistics s = solver->getStats();
  double peak = Minisat::memUsedPeak();
  unsigned long leaves = (unsigned long)(s.solutions + s.conflicts);
  printf("restarts              : %lu\n", (unsigned long)s.starts);
  printf("leaves                : %-12lu   (%.0f /sec)\n", leaves, Minisat::ratio((double)leaves, c));
  printf("  conflicts           : %-12lu   (%.0f /sec)\n", (unsigned long)s.conflicts,
         Minisat::ratio((double)s.conflicts, c));
  printf("  solutions           : %-12lu   (%.0f /sec)\n", (unsigned long)s.solutions,
         Minisat::ratio((double)s.solutions, c));
  // Share of the decisions that were made at random, in percent.
  double rnd = 100 * Minisat::ratio((double)s.rnd_decisions, (double)s.decisions);
  printf("decisions             : %-12lu   (%4.2f %% random) (%.0f /sec)\n", (unsigned long)s.decisions, rnd,
         Minisat::ratio((double)s.decisions, c));
  printf("propagations          : %-12lu   (%.0f /sec)\n", (unsigned long)s.propagations,
         Minisat::ratio((double)s.propagations, c));
  // The percentage compares the literals of learnt clauses before and after minimisation: 1000
  // before and 800 kept give 20 % deleted. Converting to double before subtracting avoids unsigned
  // wraparound.
  printf("conflict literals     : %-12lu   (%4.2f %% deleted)\n", (unsigned long)s.tot_literals,
         100 * Minisat::ratio((double)s.max_literals - (double)s.tot_literals, (double)s.max_literals));
  // Both figures are address space, which is what a limit caps; the limit
  // is the one in force, set by -mem-lim or inherited.
  if (peak != 0) printf("Memory used           : %.2f MB\n", peak);
  struct rlimit as_limit;
  // The soft limit is in bytes, so 2147483648 prints as 2048.00 MB. The line is left out when no
  // limit is set or the query fails.
  if (getrlimit(RLIMIT_AS, &as_limit) == 0 && as_limit.rlim_cur != RLIM_INFINITY)
    printf("Memory limit          : %.2f MB\n", (double)as_limit.rlim_cur / (1024 * 1024));
  printf("Preprocessing time    : %g s (%.2f %%)\n", s.pre_time, 100 * Minisat::ratio(s.pre_time, c));
  printf("CPU time              : %g s\n", c);
}

}  // namespace zelkor
