// The options a back end cannot serve, refused on the command line before
// anything is read.
#include "backend/backends.h"

namespace zelkor {

std::string refusal(const Abilities& a, const RunDemands& d) {
  // Enumeration keeps its search on the hitting-set solver's trail and
  // pushes groups on the engines' trails by hand.
  if (d.enumeration && !a.manual_search)
    return "cannot enumerate (-all-cores, -some-cores): enumeration assigns literals on the engine's trail by hand, "
           "which this engine does not offer";
  if (d.most_active && !a.activities)
    return "cannot choose the most active group (-cs-heuristic=3): this engine does not expose variable activities; "
           "use -cs-heuristic=0, 1 or 2";
  if (d.memory_limit && !a.memory_limit)
    return "cannot run under -mem-lim: this engine's allocations fail outside this program's control, so running "
           "out of memory would end the run without its report";
  return "";
}

}  // namespace zelkor
