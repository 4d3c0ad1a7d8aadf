// The engine settings a run may change (EngineSettings, backend/base_solver.h),
// one line each in the form of mus_options.h: BOOL(field, name, default,
// help) and INT(field, type, name, default, low, high, help); each field is
// the EngineSettings field of the same name. The program lists them among
// its own options (category MAIN, app/main_options.h); the library's
// Options::set reaches them by name, from the same defaults.
#pragma once

#include <climits>
#include <cstdint>

// Expands to one BOOL or INT call per setting, in the order written, so a single list can yield
// fields, defaults or option tables depending on the two macros the user passes in. Nothing
// separates the calls, so those macros must bring their own semicolons or commas. An added entry
// needs a backslash on each line but the list's last, and a // comment inside would swallow the
// lines joined after it. The ends of a range can carry special meanings: elim_budget accepts 0 to
// INT32_MAX, yet 0 lifts the bound instead of allowing no steps, while 10 permits ten steps per
// literal.
#define ZELKOR_ENGINE_OPTIONS(BOOL, INT)                                                                              \
  BOOL(lbd_bump_selectors, "lbd-bump-selectors", true,                                                                \
      "glucose back ends: selector variables gain activity in conflict analysis "                                     \
      "(extension)")                                                                                                  \
  INT(lbd_special_inc, int32_t, "lbd-special-inc", 0, -1, INT32_MAX,                                                  \
      "glucose back ends: extra conflicts before the next learnt clause reduction when the "                          \
      "kept clauses have small LBDs [-1 = the engine's 1000] (extension)")                                            \
  BOOL(lbd_first_watch, "lbd-first-watch", true,                                                                      \
      "glucose back ends: a watch moves to the first non-false literal also while "                                   \
      "assumptions are placed, selector or not (extension)")                                                          \
  INT(lbd_selector_levels, int32_t, "lbd-selector-levels", 2, 0, 2,                                                   \
      "glucose back ends: how selectors count in a learnt clause's LBD [0 = not at "                                  \
      "all, 1 = each at its level, 2 = all as one level] (extension)")                                                \
  BOOL(assumption_level, "assumption-level", false,                                                                   \
      "all back ends: every assumption on one decision level, which backjumps and "                                   \
      "restarts keep; a conflict on it ends the solve (extension)")                                                   \
  INT(elim_budget, int32_t, "elim-budget", 10, 0, INT32_MAX,                                                          \
      "simplifying back ends: preprocessing steps per literal of the formula in one solve; "                          \
      "elimination also stops when it stalls and never looks at frozen variables [0 = "                               \
      "unbounded] (extension)")                                                                                       \
  BOOL(plain_forks, "plain-forks", true,                                                                              \
      "simplifying back ends: the engine copies made for one short search (a seed MUS of "                            \
      "guided enumeration, a check) do not preprocess (extension)")                                                   \
  BOOL(lean_forks, "lean-forks", true,                                                                                \
      "The engine copies made for one short search start without the learnt clauses of the "                          \
      "engine they copy (extension)")
