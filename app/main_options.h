// The options of the zelkor program itself (category "MAIN"), one line
// each, in the form of mus_options.h: BOOL(field, name, default, help),
// INT(field, type, name, default, low, high, help) and STRING(field, name,
// default, help). The engine settings among them are the library's table
// (lib/engine_options.h), spliced in at their place. app/main.cc makes an option object opt_<field> of every line,
// in this order, which the help keeps among options of the same type.
#pragma once

#include <climits>
#include <cstdint>

#include "lib/engine_options.h"

// Expands each table row through whichever three macros the caller passes, so one list can
// generate different code: with the macros of app/main.cc, the portfolio row becomes a static
// IntOption opt_portfolio with default 0 and range 0 to 64. The engine table is handed only BOOL
// and INT, so a string row cannot come from there. Zero in cpu_lim or mem_lim sets no limit, and a
// null default lets the program tell an option not given from an empty one. A new row that shapes
// the whole run also needs its name in run_wide_options, or a portfolio member could set it. A //
// comment between rows would swallow the rows after it, since lines are joined first.
#define ZELKOR_MAIN_OPTIONS(BOOL, INT, STRING)                                                                        \
  INT(verb, int32_t, "verb", 1, 0, 2, "Verbosity level (0=silent, 1=some, 2=more).")                                  \
  INT(cpu_lim, int32_t, "cpu-lim", 0, 0, INT32_MAX, "Limit on CPU time allowed in seconds.\n")                        \
  INT(mem_lim, int32_t, "mem-lim", 0, 0, INT32_MAX, "Limit on memory usage in megabytes.\n")                          \
  BOOL(strict, "strict", false, "Validate DIMACS header during parsing.")                                             \
  BOOL(lenient_header, "lenient-header", true,                                                                        \
      "Accept comment and blank lines before the header and any blanks between its fields "                           \
      "(extension)")                                                                                                  \
  BOOL(print_core, "print-core", false, "Print core as CNF to <input>.min.cnf")                                       \
  BOOL(print_gmus, "print-gmus", false, "Print gMUS as GCNF to <input>.min.gcnf")                                     \
  BOOL(print_core_indices, "print-core-indices", false, "Print indices of core clauses to stdout")                    \
  BOOL(all_cores, "all-cores", false, "Find all cores")                                                               \
  BOOL(some_cores, "some-cores", false, "Find more than one core (no guarantee of completeness)")                     \
  BOOL(all_mcs_times, "all-mcs-times", false, "Print times for each MCS to stdout")                                   \
  BOOL(all_mus_times, "all-mus-times", false, "Print times for each MUS to stdout")                                   \
  BOOL(all_times, "all-times", false, "Implies -all-mcs-times and -all-mus-times")                                    \
  BOOL(print_mcses, "print-mcses", false, "Print each MCS as a line of clause indices to <input>.mcs")                \
  BOOL(print_muses, "print-muses", false, "Print each MUS as a line of clause indices to <input>.mus")                \
  BOOL(print_msses_cnf, "print-msses-cnf", false, "Print each MSS as a CNF to <input>.mss.<num>.cnf")                 \
  BOOL(print_muses_cnf, "print-muses-cnf", false, "Print each MUS as a CNF to <input>.mus.<num>.cnf")                 \
  STRING(backend, "backend", "glucose-simp",                                                                          \
      "SAT engine to use [minisat[-simp]/glucose[-simp]], or cadical: the CaDiCaL library, "                          \
      "without enumeration, -mem-lim and -cs-heuristic=3, choosing the last group by default "                        \
      "(extension)")                                                                                                  \
  ZELKOR_ENGINE_OPTIONS(BOOL, INT)                                                                                  \
  BOOL(print_witnesses, "print-witnesses", false,                                                                     \
      "Print for each group of the MUS an assignment showing it critical to "                                         \
      "<input>.wit (extension)")                                                                                      \
  STRING(out, "out", nullptr, "Stem of every result file of the run: PATH.min.cnf, PATH.mus, ... (extension)")        \
  INT(status_interval, int32_t, "status-interval", 10, 0, INT32_MAX,                                                  \
      "How often we print the current status [0 = never]")                                                            \
  BOOL(competition_exit, "competition-exit", false,                                                                   \
      "Exit 20 for a proven MUS or a complete enumeration, 10 for a satisfiable input, 0 "                            \
      "for an incomplete or unknown result (extension)")                                                              \
  INT(portfolio, int32_t, "portfolio", 0, 0, 64,                                                                      \
      "Run up to N configurations at once, each in a process of its own on the input read "                           \
      "once; the first complete result is the run's [0 = off] (extension)")                                           \
  STRING(portfolio_members, "portfolio-members", nullptr,                                                             \
      "The configurations of -portfolio: members separated by ';', each a list of "                                   \
      "options added to the run's own; an empty member adds none (extension)")
