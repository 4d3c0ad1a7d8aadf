// Whether an engine places every assumption on one decision level.
//
// Classically level i + 1 holds assumptions[i]: after a conflict whose
// learnt clause reaches below the last assumption, every assumption above
// the backjump level is placed again, each with its propagation. Under
// thousands of assumptions (one selector per group) that re-placement is
// most of the cost of a conflict. With one level, level 1 holds them all,
// so a backjump never goes below it unless the learnt clause is a unit; a
// conflict at level 1 is final, and the final conflict is read from the
// conflict clause and the trail of level 1, where every literal without a
// reason is an assumption. An engine's one_level holds the setting, off
// unless its owner sets it before the first variable; copies take it along.
#ifndef Minisat_AssumptionLevel_h
#define Minisat_AssumptionLevel_h

#endif
