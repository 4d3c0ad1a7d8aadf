// Result writers: what a set of groups looks like once it leaves the
// program. Sets arrive as positive selector literals of the model (what the
// MUS engine's sinks receive); they leave as DIMACS/GCNF files, as lines of
// group numbers, or as time lines. The per-set sinks are built here, as
// closures over what they write to, so that the run driver only decides
// which of them to install and the writers can be exercised without a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mus/mus_solver.h"

namespace zelkor {

// The hard clauses, then the clauses of each group of `mus` in the given
// order, as "p cnf" text.
void printMus(const Wcnf& w, const std::vector<Lit>& mus, std::ostream& out);
// The same clauses as "p gcnf" text, each tagged with its group number.
void printGmus(const Wcnf& w, const std::vector<Lit>& mus, std::ostream& out);
// The soft groups outside `mcs`, in group order, as "p cnf" text; no hard
// clauses.
void printMss(const Wcnf& w, const std::vector<Lit>& mcs, std::ostream& out);

// fn without its directory part and without `ext` when fn ends with it.
std::string basename(std::string fn, std::string ext);

// What every result file name of a run starts with. Named after the input,
// the GCNF MUS file drops the input's ".gcnf" and every other file its
// ".cnf"; a stem the user chose serves every file alike.
struct ResultStems {
  std::string cnf, gcnf;
};
// `out` is the user's stem, or null to name the files after `input`.
ResultStems resultStems(const std::string& input, const char* out);
// "" when `out` can be a stem: it ends in a file name and the directory
// before it exists; otherwise why not, for an error message.
std::string outStemProblem(const std::string& out);
// Name of the n-th per-set file: <stem>.<kind>.<n>.cnf ("mus" or "mss").
std::string setFileName(const std::string& stem, const char* kind, uint32_t n);

// One line: the group numbers of `set` in increasing order, each followed by
// a blank, then "0"; flushed, so a run cut short keeps its lines.
void printIndices(const Wcnf& w, const std::vector<Lit>& set, std::vector<int>& indices, std::ostream& out);
// "U n : t" (tag 'U', a MUS) or "S n : t" (tag 'S', an MCS); flushed.
void printTimeLine(FILE* out, char tag, uint32_t n, double seconds);

// Opens `name` for writing, truncating it. A file that cannot be opened
// only loses its own output, but the loss is said on standard error so that
// it is not mistaken for an empty result.
bool openOutput(std::ofstream& f, const std::string& name);
// Closes a file opened by openOutput. A file that opened but took no data
// (a full disk) is said on standard error the same way.
bool closeOutput(std::ofstream& f, const std::string& name);

// Writes a whole result file: `write` fills a new file next to `name`,
// which then takes the place of `name` in one rename, so that a reader, a
// concurrent run or an interrupt never sees part of it. A file that cannot
// be made is said on standard error as openOutput and closeOutput say it,
// and leaves nothing behind.
bool writeWholeFile(const std::string& name, const std::function<void(std::ostream&)>& write);
// Removes a file of an earlier run that would pass for a result of this
// one; none there is fine, one that stays is said on standard error.
void removeStale(const std::string& name);

// An exclusive lock on an index file, which a run writes line by line for
// as long as it lasts: two runs appending to one file would splice their
// lines. The lock is taken on the file opened without truncating it, so a
// run that does not get it has changed nothing; it is held until the
// object dies.
class IndexFileLock {
 public:
  // Unlocked: the file cannot be opened (openOutput will say so), or it is
  // not a regular file, or its file system keeps no locks.
  enum State { Held, Busy, Unlocked };
  explicit IndexFileLock(const std::string& name);
  ~IndexFileLock();
  IndexFileLock(const IndexFileLock&) = delete;
  IndexFileLock& operator=(const IndexFileLock&) = delete;
  State state() const { return lock_state; }
  // For a run that gives up: removes the file again if opening it for the
  // lock created it.
  void discard();

 private:
  std::string name;
  int fd = -1;
  bool created = false;
  State lock_state = Unlocked;
};

// Per-set sinks. The driver calls them for minimal sets only; they ignore
// the model and the flag. `count` is the driver's counter of the sets of
// that kind, already incremented for the current set. The index writers
// name `out` as `name` when a line cannot be written.
MUSSolver::CsCallback mcsIndexWriter(const Wcnf& w, std::ostream& out, const std::string& name,
                                        std::vector<int>& indices);
MUSSolver::MusCallback musIndexWriter(const Wcnf& w, std::ostream& out, const std::string& name,
                                         std::vector<int>& indices);
MUSSolver::CsCallback mssFileWriter(const Wcnf& w, const std::string& stem, const uint32_t& count);
MUSSolver::MusCallback musFileWriter(const Wcnf& w, const std::string& stem, const uint32_t& count);
// Time lines on standard output with the process's user CPU time.
MUSSolver::CsCallback mcsTimePrinter(const uint32_t& count);
MUSSolver::MusCallback musTimePrinter(const uint32_t& count);

// What the engine's sink slot holds: sets reported as not minimal are
// dropped; a minimal one is counted, then handed to every sink in order.
MUSSolver::CsCallback csDispatcher(const std::vector<MUSSolver::CsCallback>& sinks, uint32_t& count);
MUSSolver::MusCallback musDispatcher(const std::vector<MUSSolver::MusCallback>& sinks, uint32_t& count);

}  // namespace zelkor
