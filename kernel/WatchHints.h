// Where the search for a new watch may start in a long clause. A moved
// watch takes the first literal from position 2 on that is not false, and
// the one it leaves behind goes where that literal was: so the literals
// falsified one after another pile up at the front of the search, and a long
// clause that loses its literals one by one (a clause over n variables
// whose n negations are asserted in turn) is scanned over that pile every
// time, quadratically in its length.
//
// A hint records that positions 2 .. pos-1 of a clause were all false at
// decision level `level`. They stay false while that level has not been
// undone, which a per-level count of undos tells; until then the search may
// start at pos and takes exactly the literal that a search from position 2
// would take. Positions from 2 on are only written by the search itself at
// or after the position it starts from; any other change to a clause
// (removal, strengthening by detach and attach, trimming at level 0, moving
// to another arena) drops its hint or all of them.
#ifndef Minisat_WatchHints_h
#define Minisat_WatchHints_h

#include <cstdint>
#include <unordered_map>

#include "kernel/Vec.h"

namespace Minisat {

class WatchHints {
    struct Hint {
        int pos;
        int level;
        uint32_t stamp;
    };
    std::unordered_map<uint32_t, Hint> hints;  // by clause reference
    vec<uint32_t> undone;                      // by decision level: how often it was undone

   public:
    // Shorter clauses are scanned as they are: a hint would cost more than
    // it saves.
    static const int kMinSize = 32;
    // Fewer false literals in front than this are not worth a hint.
    static const int kMinSkip = 8;

    // The first position the search of clause cr may start from.
    int start(uint32_t cr, int size, int level) const {
        if (size <= kMinSize || hints.empty()) return 2;
        const auto it = hints.find(cr);
        if (it == hints.end()) return 2;
        const Hint& h = it->second;
        if (h.level > level || h.stamp != undone[h.level]) return 2;
        return h.pos;
    }

    // Positions 2 .. pos-1 of clause cr are false at decision level `level`.
    void record(uint32_t cr, int size, int pos, int level) {
        if (size <= kMinSize || pos - 2 < kMinSkip) return;
        while (undone.size() <= level) undone.push(0);
        hints[cr] = Hint{pos, level, undone[level]};
    }

    void forget(uint32_t cr, int size) {
        if (size > kMinSize && !hints.empty()) hints.erase(cr);
    }
    void clear() { hints.clear(); }

    // Backtracking from level `from` down to level `to` undoes the levels
    // above `to`.
    void undo(int from, int to) {
        if (hints.empty()) return;
        for (int l = to + 1; l <= from && l < undone.size(); l++) undone[l]++;
    }
};

}  // namespace Minisat

#endif
