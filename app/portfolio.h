// Several configurations of one run in parallel processes. The input is
// read once; each member is a fork of the reading process, so the members
// share nothing but what was read, and none needs to be thread-safe. A
// member searches with its output held in a private memory file; when its
// search ends it reports how good its result is and waits. The parent
// picks the winner (the first complete result, or else the smallest
// unsatisfiable set among the members' incomplete ones), lets only the
// winner print its verdict and write its result files, stops the others,
// and hands the winner's output on as the run's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {

// One configuration: option arguments applied on top of the run's own.
struct PortfolioMember {
  std::string text;               // as the user wrote it, for messages
  std::vector<std::string> args;  // the options, one argument each
};

// Members separated by ';', the options of a member by blanks; an empty
// member runs the run's own options unchanged.
std::vector<PortfolioMember> splitPortfolioMembers(const std::string& text);

// A member's name in messages and the statistics: its options, or
// "the run's options" for a member that has none.
std::string memberLabel(const PortfolioMember& m);

// Forks one process per member and returns, in each of them, the member's
// index. The parent never returns: it waits for the members, lets the
// winner report, and exits with the winner's status. Interrupts (SIGINT,
// SIGTERM, SIGXCPU) must raise the control flag when this is called. Once
// wall_limit_s seconds of wall clock have passed (0: no limit), every member
// is stopped as by an interrupt.
int forkPortfolio(const std::vector<PortfolioMember>& members, int wall_limit_s);

// Whether this process is a member of a portfolio.
bool inPortfolioMember();

// In a member: tells the parent that the search ended, with a complete
// verdict or with an unsatisfiable set of `size` groups (UINT64_MAX: no
// set at all), and waits. Returns when this member is to report its result;
// a member that lost ends here, quietly. Later calls return at once.
void awaitPortfolioTurn(bool complete, uint64_t size);

}  // namespace zelkor
