// The MUS engine's options, one line each: the engine's configuration field
// and its type, the command-line name, the default, the range and the help.
// The list is expanded three times: into the fields of MUSSolver::Config
// (with the defaults), into the option objects the command line and --help
// use (mus_cli.cc, category "MUS"), and into the copy of the parsed
// values into a Config. The order is the registration order, which the
// help keeps among options of the same type.
//
// The kinds of line:
//   BOOL(field, name, default, help)
//   INT(field, type, name, default, low, high, help)        an int32 option; the field takes (type)value
//   DOUBLE(field, name, default, low, low_incl, high, high_incl, help)   -HUGE_VAL .. HUGE_VAL, both
//                                                           exclusive, for any number
//   CHOICE(field, type, name, default, help)                a string option naming one value of an
//                                                           enumeration: chooseValue(text, field)
//                                                           reads it, and the run refuses an unknown
//                                                           name ("Unknown algorithm")
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#define ZELKOR_MUS_OPTIONS(BOOL, INT, DOUBLE, CHOICE)                                                              \
  BOOL(shuffle_conflict, "shuffle-conflict", false, "Shuffle conflict at each test")                               \
  BOOL(exactly_one, "exactly-one", false, "Post exactly-one instead of at-most-one in AMC")                        \
  BOOL(mr, "mr", true, "Do model rotation")                                                                        \
  BOOL(recursive_mr, "recursivemr", true, "Do recursive model rotation")                                          \
  BOOL(eager_rmr, "eagerrmr", true, "Do eager model rotation (like Orvando)")                                      \
  BOOL(mcs_rotate, "mcs-rotate", true, "Do model rotation to find smaller CSes")                                  \
  BOOL(mcs_backbone, "mcs-backbone", false, "Falsify CS backbone literals during minimization")                   \
  BOOL(amc, "amc", false, "Call addMoreCrits")                                                                     \
  BOOL(fbeq, "fbeq", true, "Use f_b^eq, not f_b")                                                                  \
  BOOL(use_cs, "cs", true, "Use correction sets as heuristics")                                                    \
  /* Accepted and kept; nothing reads it (refinement by the solve that proves                                     \
     an MCS minimal is -mcs-proof-refine). */                                                                      \
  BOOL(mcs_ref, "mcs-ref", false, "Use MCS UNSAT instances for clause refinement")                                 \
  CHOICE(algorithm, Algorithm, "alg", "mishmash", "Set MUS algorithm to use [delete/mishmash]")                  \
  CHOICE(allmus_algorithm, AllMusAlgorithm, "all-alg", "guided", "Set ALLMUS algorithm to use [unguided/guided]") \
  INT(clause_selection, ClauseSelection, "cs-heuristic", 3, 0, 3,                                              \
      "Clause selection heuristic from MCS [0=first,1=last,2=smallest, 3=most active]")                            \
  BOOL(print_activity_line, "act-line", false, "Print activity information (verbose)")                             \
  BOOL(allmus_find_mcses, "allmus-find-mcses", true, "Require MCSes only when finding all MUSes")                 \
  BOOL(allmus_use_bt, "allmus-use-bt", true, "Use backtracking algorithm for incomplete MUS enumeration")          \
  BOOL(bound_amc, "bound-amc", true, "Place an upper bound on conflicts in each addMoreCrits solve")               \
  INT(bound_amc_cf, uint64_t, "bound-amc-init-cf", 100, 0, INT32_MAX, "Initial upper bound for bound-amc")         \
  DOUBLE(bound_amc_decay, "bound-amc-decay", 0.9, 0, true, 1, true, "Decay factor for bound-amc")                  \
  INT(bound_amc_bump, int, "bound-amc-bump", 1, 0, INT32_MAX, "Bump factor for bound-amc")                         \
  INT(bound_amc_ub, uint64_t, "bound-amc-ub", 10000, 0, INT32_MAX, "Upper bound for bound-amc")                    \
  BOOL(force_unsat, "force-unsat", true, "Force unsat checks every so often")                                      \
  DOUBLE(force_unsat_timeout, "force-unsat-timeout", 100, -HUGE_VAL, false, HUGE_VAL, false, "... every this often")               \
  BOOL(stall_reset, "stall-reset", false, "Reset learnts and activities when stall detected")                      \
  DOUBLE(stall_reset_timeout, "stall-check-timeout", 500, -HUGE_VAL, false, HUGE_VAL, false,                                       \
         "Stall detected after this much time with no removals")                                                   \
  BOOL(mr_trigger_reset, "mr-trigger-reset", true, "Reset learnts and activities when MR stalls")                  \
  DOUBLE(mr_trigger_ratio, "mr-trigger-ratio", 0.1, -HUGE_VAL, false, HUGE_VAL, false,                                             \
         "Reset when recent MR average falls below ratio*overall average")                                         \
  INT(mr_trigger_window, uint32_t, "mr-trigger-window", 100, INT32_MIN, INT32_MAX,                                 \
      "Size of window (# of iterations) to compute recent MR average")                                             \
  /* Extensions from here on. One refutation before the first iteration of                                        \
     mishmash. */                                                                                                  \
  BOOL(first_core, "first-core", true,                                                                             \
       "Start mishmash from the final conflict of one refutation of all candidates (extension)")                   \
  /* A local search for critical groups from the witness of every mishmash                                        \
     step. */                                                                                                      \
  BOOL(crit_walk, "crit-walk", false,                                                                              \
       "Find critical groups by a local search from every witness of mishmash (extension)")                        \
  INT(crit_walk_flips, uint64_t, "crit-walk-flips", 5000, 1, INT32_MAX,                                           \
      "Flips per clause that the local search of -crit-walk may make (extension)")                                 \
  /* The solve that proves an MCS minimal refines the undecided groups, in                                        \
     place of mishmash's refutation after the MCS. */                                                              \
  BOOL(mcs_proof_refine, "mcs-proof-refine", false,                                                                \
       "Refine by the final conflict of the solve that proves an MCS minimal, in place of "                        \
       "mishmash's refutation after it (extension)")                                                               \
  /* The first refutation takes turns with the correction-set search under a                                      \
     doubling conflict allowance, so that a hard one cannot hold up a run                                         \
     that the search alone would finish. */                                                                        \
  BOOL(first_core_budget, "first-core-budget", true,                                                               \
       "Give -first-core's refutation a conflict budget that doubles at each later turn, "                         \
       "taking turns with the correction-set search until a refutation succeeds (extension)")                      \
  INT(first_core_conflicts, uint64_t, "first-core-conflicts", 0, 0, INT32_MAX,                                    \
      "First turn's conflict budget under -first-core-budget [0 = from the number of "                             \
      "groups] (extension)")                                                                                       \
  /* The hitting-set solver without elimination is the default. */                                                 \
  BOOL(hs_elim, "hs-elim", false,                                                                                  \
       "Give enumeration's hitting-set solver the main back end's variable elimination (extension)")               \
  /* The classic engine as the hitting-set solver. */                                                              \
  BOOL(hs_classic, "hs-classic", true,                                                                             \
       "Give enumeration's hitting-set solver the minisat engine under the glucose back ends, "                     \
       "unless -hs-elim (extension)")                                                                              \
  /* Rotation judges a flip by the clauses alone. The SAT engine's level-0                                        \
     values come partly from the unit clause that made the group just found                                       \
     critical, so they would stop every rotation from a single-literal group                                      \
     at once; a flip that breaks a hard clause or a second group is refused                                       \
     all the same. */                                                                                              \
  BOOL(mr_fixed, "mr-fixed", true,                                                                                 \
       "Let model rotation flip variables fixed at level 0, judging each flip by the clauses alone "               \
       "(extension)")                                                                                              \
  /* With -first-core, the fbeq clauses of the groups the first refutation                                        \
     drops never enter the engine. */                                                                              \
  BOOL(late_fbeq, "late-fbeq", true, "Add the fbeq clauses after the first refutation, for the groups it keeps (extension)")
