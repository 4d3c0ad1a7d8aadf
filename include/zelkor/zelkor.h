// zelkor as a library: minimal unsatisfiable subsets (MUSes) of CNF
// formulas, group MUSes of group formulas, and the enumeration of MUSes and
// minimal correction sets (MCSes), in-process.
//
//   zelkor::Problem p;
//   p.addSoft({1});             // group 1
//   p.addSoft({-1, 2});         // group 2
//   p.addSoft({-2});            // group 3
//   p.addSoft({3});             // group 4
//   zelkor::Result r = zelkor::findMus(p);
//   // r.status == zelkor::Status::Minimal, r.groups == {1, 2, 3}
//
// A problem is a set of clauses over variables 1, 2, ... (DIMACS literals:
// v or -v), each in a group: group 0 holds the hard clauses, every other
// group number names one soft group. A MUS is a set of soft groups that,
// with the hard clauses, is unsatisfiable, while dropping any one of its
// groups makes it satisfiable. For a plain CNF (a file, or addSoft for each
// clause) every clause is a group of its own and the group numbers are the
// clause numbers, counted from 1.
//
// Threads: each Problem and each Extractor belongs to one thread at a time;
// extractors over separate problems run in parallel, each with its own
// options. stop() is the one call that may come from any thread or from a
// signal handler.
//
// Failures are exceptions (zelkor/errors.h): InputError for what cannot be
// read or held, UsageError for options that cannot be run and calls out of
// order. Nothing here ends or signals the process, installs a signal
// handler, or sets a process limit; nothing is printed unless the options
// ask for reports (verbosity) or for the warnings of strict reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zelkor/errors.h>

namespace zelkor {

// The library's version, the one the programs' --version reports.
const char* version();

//=================================================================================================
// Problems.

// How files and streams are read, as the program's -strict and
// -lenient-header options read them.
struct ReadOptions {
  // Check the header's counts against what follows, with a warning for each
  // difference.
  bool strict = false;
  // Accept comment and blank lines before the header and any blanks between
  // its fields.
  bool lenient_header = true;
  // Where strict reading's warnings go (one line each, without its newline);
  // none: they are dropped.
  void (*warning)(const char* line) = nullptr;
};

// What a problem was made from.
enum class InputKind { Memory, Cnf, Gcnf, Wcnf };

class Problem {
 public:
  Problem();
  ~Problem();
  Problem(Problem&&) noexcept;
  Problem& operator=(Problem&&) noexcept;
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;

  // A DIMACS CNF, GCNF or WCNF file, plain or compressed (gzip, xz, lzma,
  // bzip2: told by its first bytes), read by the program's readers; "-" is
  // standard input. A WCNF's hard clauses are group 0 and each soft clause a
  // group. A problem read takes no further clauses. Throws RunFailure
  // (status 1) for a file that cannot be opened, InputError for one that
  // cannot be read.
  static Problem read(const std::string& path, const ReadOptions& options = ReadOptions());
  // The same from a stream of plain text; `name` is what messages call it.
  static Problem read(std::istream& in, const std::string& name = "stream",
                      const ReadOptions& options = ReadOptions());

  // A clause of group `group` (0: hard) from DIMACS literals; an empty
  // clause is allowed, and repeated literals count once. Throws InputError
  // for a literal 0 or out of range (|l| > 2^30) and for a group outside
  // 0..2^31-1, and UsageError once the problem is fixed (read from a file,
  // or used by a run).
  void addClause(const int* lits, size_t n, int64_t group);
  void addClause(const std::vector<int>& lits, int64_t group) { addClause(lits.data(), lits.size(), group); }
  void addClause(std::initializer_list<int> lits, int64_t group) { addClause(lits.begin(), lits.size(), group); }
  void addHard(const std::vector<int>& lits) { addClause(lits, 0); }
  void addHard(std::initializer_list<int> lits) { addClause(lits, 0); }
  // A clause in a group of its own, numbered one above the largest group
  // number so far; returns that number.
  int64_t addSoft(const std::vector<int>& lits);
  int64_t addSoft(std::initializer_list<int> lits);

  InputKind kind() const;
  size_t numClauses() const;
  // The soft groups: the distinct group numbers above 0 that some clause
  // carries. Asked of a problem whose groups were not added in increasing
  // order, it fixes the problem.
  size_t numGroups() const;
  // The largest variable a clause mentions, 0 without any.
  int maxVariable() const;

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  explicit Problem(std::unique_ptr<Impl> i);
  std::unique_ptr<Impl> impl_;
};

//=================================================================================================
// Options.

// The options of one extractor. The named fields are the common ones; set()
// reaches every option of the program's MUS and engine categories by its
// command-line name (see `zelkor --help`), e.g. set("cs-heuristic", "2") or
// set("mr", "off"). Options are checked when an extractor is made.
struct Options {
  // "mishmash" or "delete".
  std::string algorithm = "mishmash";
  // "glucose-simp", "glucose", "minisat-simp", "minisat" or "cadical" (the
  // CaDiCaL library: no enumeration).
  std::string backend = "glucose-simp";
  // Start from the final conflict of one refutation of every group.
  bool first_core = true;
  // Keep, for each group of the MUS, an assignment that shows it critical
  // (Result::witnesses). Single-MUS runs only.
  bool witnesses = false;
  // Limits of one run (mus() or enumerate()); 0: none. The CPU time is that
  // of the thread running the search; the conflicts are those of every SAT
  // call of the run. Both are checked at the engines' budget checks, so a
  // run may go on a little past them. A run that reaches one stops as stop()
  // stops it.
  double cpu_limit = 0;
  uint64_t conflict_limit = 0;
  // Enumeration: "guided" or "unguided" search for all MUSes.
  std::string enumeration = "guided";
  // Enumeration: also hand the callback every MCS the search proves
  // minimal on its way (not every MCS of the problem: the search meets only
  // some of them).
  bool report_mcses = false;
  // The program's console reports (0: none; 1, 2: header, status lines,
  // statistics on standard output).
  int verbosity = 0;

  // Any other option, by name and value as on the command line ("on"/"off",
  // "true"/"false", "1"/"0" for a switch). Later settings of the same name
  // win; the named fields above are set by their names too ("alg",
  // "backend", "first-core", "all-alg"). Unknown names and values are
  // refused when the extractor is made (a value of "first-core", which
  // set() writes into its field, at once).
  Options& set(const std::string& name, const std::string& value);
  std::vector<std::pair<std::string, std::string>> settings;
};

//=================================================================================================
// Results.

enum class Status {
  Minimal,      // mus(): the groups are a MUS
  Complete,     // enumerate(): every MUS was found
  Incomplete,   // stopped (stop(), a limit, the callback): mus()'s groups are unsatisfiable but maybe
                // not minimal; enumerate() found some MUSes
  Satisfiable,  // the hard clauses with every group are satisfiable: there is no MUS
  OutOfMemory,  // memory ran out; mus()'s groups are what the search had, as Incomplete
};
// "minimal", "complete", "incomplete", "satisfiable", "out of memory".
const char* statusName(Status s);

// For one group of a MUS: an assignment of every variable of the hard
// clauses and of the MUS's clauses (DIMACS literals, increasing by
// variable) that satisfies the hard clauses and every other group of the
// MUS and falsifies this group.
struct Witness {
  int64_t group;
  std::vector<int> assignment;
};

struct Stats {
  double cpu_time = 0;       // CPU seconds of the thread that ran the search
  uint64_t sat_calls = 0;    // SAT calls of the run
  uint64_t conflicts = 0;    // their conflicts
  uint64_t muses = 0;        // MUSes found (enumerate(); 1 for a minimal mus())
  uint64_t mcses = 0;        // MCSes the search proved minimal
};

struct Result {
  Status status = Status::Incomplete;
  // The group numbers of the set, increasing (mus() only).
  std::vector<int64_t> groups;
  // One per group of a minimal set when Options::witnesses, in the order of
  // `groups`.
  std::vector<Witness> witnesses;
  Stats stats;
};

// One set an enumeration finds: a MUS, or an MCS (a minimal set of groups
// whose removal makes the rest satisfiable) when Options::report_mcses.
// After the callback has returned false it is not called again.
struct Found {
  enum Kind { Mus, Mcs };
  Kind kind;
  std::vector<int64_t> groups;  // increasing
  // Whether the search proved the set minimal: always for an MCS; for a MUS
  // of a complete run too, while an interrupted search may report an
  // unproven last one.
  bool minimal;
};
// Returns false to end the enumeration (its status is then Incomplete).
using FoundCallback = std::function<bool(const Found&)>;

//=================================================================================================
// Extraction.

class Extractor {
 public:
  // The problem must outlive the extractor; the run fixes it. Throws
  // UsageError for options it cannot run.
  explicit Extractor(Problem& problem, const Options& options = Options());
  // For the programs, which make the inside themselves.
  struct Impl;
  explicit Extractor(std::unique_ptr<Impl> impl);
  ~Extractor();
  Extractor(Extractor&&) noexcept;
  Extractor& operator=(Extractor&&) noexcept;
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // One MUS. An extractor runs once: a second run throws UsageError.
  Result mus();
  // MUSes (and MCSes) one by one, each handed to the callback as it is
  // found, on the calling thread; `all`: until every MUS is found (the
  // status is then Complete), else a partial enumeration that stops when its
  // search does. Throws UsageError for a back end that cannot enumerate.
  Result enumerate(const FoundCallback& found, bool all = true);

  // Ends the run at the engines' next budget check, as an interrupt does:
  // the result is Incomplete (unless the run was already done). Safe from
  // any thread and from a signal handler; a stop before the run starts
  // stops it at once. Never undone.
  void stop() noexcept;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The shortcuts: one extractor, one run.
Result findMus(Problem& problem, const Options& options = Options());
Result enumerate(Problem& problem, const FoundCallback& found, const Options& options = Options(),
                 bool all = true);

//=================================================================================================
// Checking.

// An independent verdict on a claimed MUS: the CaDiCaL library (not the
// engines that found the set) answers the questions that define a MUS.
struct CheckResult {
  // The hard clauses with every claimed group are unsatisfiable.
  bool unsatisfiable = false;
  // Claimed groups without which the rest stays unsatisfiable.
  std::vector<int64_t> not_critical;
  // Claimed numbers that name no soft group of the problem, and repeated ones.
  std::vector<int64_t> unknown, repeated;
  bool isMus() const { return unsatisfiable && not_critical.empty() && unknown.empty() && repeated.empty(); }
};
// Fixes the problem, as a run does; prints nothing.
CheckResult check(Problem& problem, const std::vector<int64_t>& groups);

}  // namespace zelkor
