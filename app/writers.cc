// Result writers. Every CNF written here must be readable on its own by any
// DIMACS tool, so the header is computed from exactly the clauses that
// follow it (a first pass counts, a second writes), and groups and
// variables go out with the input's numbers, not the model's, so the
// written subset can be compared with the input.
#include "app/writers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "kernel/System.h"

using Minisat::CRef;
using Minisat::sign;
using Minisat::var;

namespace zelkor {

namespace {

// Clause count and highest model variable of some clauses. The model
// numbers variables in the input's order, so the highest one is also the
// highest in the input's numbering; a selection without variables still
// gets a well-formed header, as if it had the first one.
struct Extent {
  uint64_t clauses = 0;
  Var maxvar = -1;

  void add(const Minisat::Clause& c) {
    clauses++;
    for (int k = 0; k < c.size(); k++) maxvar = std::max(maxvar, var(c[k]));
  }
  // The header's variable count.
  int64_t vars(const Wcnf& w) const { return maxvar < 0 ? 1 : (int64_t)w.inputVar(maxvar) + 1; }
};

void writeClause(const Wcnf& w, const Minisat::Clause& c, std::ostream& out) {
  for (int k = 0; k < c.size(); k++) {
    const int64_t x = (int64_t)w.inputVar(var(c[k])) + 1;
    out << (sign(c[k]) ? -x : x) << ' ';
  }
  out << "0\n";
}

// The model's index of a group in a set; the writers print groupNumber().
int groupOf(const Wcnf& w, Lit s) {
  int g = w.bvarIdx(s);
  assert(!sign(s) && g >= 1 && g < (int)w.groups().size());
  return g;
}

// The hard clauses and the clauses of the groups of mus, in the order both
// MUS writers use. A CNF input has no group 0 clauses; an empty model has
// no group at all.
template <class F>
void forMusClauses(const Wcnf& w, const std::vector<Lit>& mus, F f) {
  if (!w.groups().empty())
    for (CRef cr : w.getGroupClauses(0)) f(0, w.getClause(cr));
  for (Lit s : mus) {
    int g = groupOf(w, s);
    for (CRef cr : w.getGroupClauses(g)) f(g, w.getClause(cr));
  }
}

void warnUnopened(const std::string& name) {
  fprintf(stderr, "WARNING! Could not open output file: %s\n", name.c_str());
}

void warnUnwritten(const std::string& name) {
  fprintf(stderr, "WARNING! Could not write output file: %s\n", name.c_str());
}

// The index files stay open for the whole run; a failed stream stays
// failed, so only the first lost line is said.
void writeIndexLine(const Wcnf& w, const std::vector<Lit>& set, std::vector<int>& indices, std::ostream& out,
                    const std::string& name) {
  const bool was_good = out.good();
  printIndices(w, set, indices, out);
  if (was_good && !out.good()) warnUnwritten(name);
}

}  // namespace

void printMus(const Wcnf& w, const std::vector<Lit>& mus, std::ostream& out) {
  Extent e;
  forMusClauses(w, mus, [&](int, const Minisat::Clause& c) { e.add(c); });
  out << "p cnf " << e.vars(w) << " " << e.clauses << "\n";
  forMusClauses(w, mus, [&](int, const Minisat::Clause& c) { writeClause(w, c, out); });
}

void printGmus(const Wcnf& w, const std::vector<Lit>& mus, std::ostream& out) {
  Extent e;
  int maxgroup = 0;
  for (Lit s : mus) maxgroup = std::max(maxgroup, groupOf(w, s));
  forMusClauses(w, mus, [&](int, const Minisat::Clause& c) { e.add(c); });
  out << "p gcnf " << e.vars(w) << " " << e.clauses << "  " << w.groupNumber(maxgroup) << "\n";
  forMusClauses(w, mus, [&](int g, const Minisat::Clause& c) {
    out << "{" << w.groupNumber(g) << "} ";
    writeClause(w, c, out);
  });
}

void printMss(const Wcnf& w, const std::vector<Lit>& mcs, std::ostream& out) {
  int ngroups = (int)w.groups().size();
  std::vector<bool> in_mcs(ngroups > 0 ? ngroups : 0, false);
  for (Lit s : mcs) in_mcs[groupOf(w, s)] = true;
  Extent e;
  for (int g = 1; g < ngroups; g++)
    if (!in_mcs[g])
      for (CRef cr : w.getGroupClauses(g)) e.add(w.getClause(cr));
  out << "p cnf " << e.vars(w) << " " << e.clauses << "\n";
  for (int g = 1; g < ngroups; g++)
    if (!in_mcs[g])
      for (CRef cr : w.getGroupClauses(g)) writeClause(w, w.getClause(cr), out);
}

std::string basename(std::string fn, std::string ext) {
  size_t cut = fn.size();
  size_t at = ext.empty() ? std::string::npos : fn.rfind(ext);
  if (at != std::string::npos && at + ext.size() == fn.size()) cut = at;
  size_t slash = fn.rfind('/');
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  // A suffix that reaches into the directory part leaves the name empty.
  if (cut < from) cut = from;
  return fn.substr(from, cut - from);
}

ResultStems resultStems(const std::string& input, const char* out) {
  if (out != nullptr) return {out, out};
  return {basename(input, ".cnf"), basename(input, ".gcnf")};
}

std::string outStemProblem(const std::string& out) {
  const size_t slash = out.rfind('/');
  if (out.empty() || slash == out.size() - 1) return "no file name";
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return dir + ": " + strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": " + strerror(ENOTDIR);
  return "";
}

std::string setFileName(const std::string& stem, const char* kind, uint32_t n) {
  return stem + "." + kind + "." + std::to_string(n) + ".cnf";
}

void printIndices(const Wcnf& w, const std::vector<Lit>& set, std::vector<int>& indices, std::ostream& out) {
  indices.clear();
  for (Lit s : set) indices.push_back(w.groupNumber(w.bvarIdx(s)));
  std::sort(indices.begin(), indices.end());
  for (int g : indices) out << g << ' ';
  out << "0" << std::endl;
}

void printTimeLine(FILE* out, char tag, uint32_t n, double seconds) {
  fprintf(out, "%c %d : %f\n", tag, (int)n, seconds);
  fflush(out);
}

bool openOutput(std::ofstream& f, const std::string& name) {
  f.open(name, std::ios::out | std::ios::trunc);
  if (f.is_open()) return true;
  warnUnopened(name);
  return false;
}

bool closeOutput(std::ofstream& f, const std::string& name) {
  f.close();
  if (f) return true;
  warnUnwritten(name);
  return false;
}

bool writeWholeFile(const std::string& name, const std::function<void(std::ostream&)>& write) {
  // In the same directory, so that the rename stays within one file system;
  // named after the process, so that concurrent runs never share one.
  std::string tmp;
  for (unsigned k = 0;; k++) {
    tmp = name + ".tmp" + std::to_string(getpid()) + (k == 0 ? "" : "-" + std::to_string(k));
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      break;
    }
    // A leftover of a killed run with the same process id is left alone.
    if (errno != EEXIST || k >= 100) {
      warnUnopened(name);
      return false;
    }
  }
  std::ofstream f(tmp, std::ios::out | std::ios::trunc);
  if (f.is_open()) write(f);
  f.close();
  if (!f) {
    unlink(tmp.c_str());
    warnUnwritten(name);
    return false;
  }
  // What is in the way (a directory) makes the file as impossible to
  // create as a name that cannot be opened.
  if (rename(tmp.c_str(), name.c_str()) != 0) {
    unlink(tmp.c_str());
    warnUnopened(name);
    return false;
  }
  return true;
}

void removeStale(const std::string& name) {
  if (unlink(name.c_str()) == 0 || errno == ENOENT) return;
  fprintf(stderr, "WARNING! Could not remove output file of an earlier run: %s\n", name.c_str());
}

IndexFileLock::IndexFileLock(const std::string& file) : name(file) {
  // Created here only when there is none, so that a run that gives up can
  // take it away again. A name that is there and not there at once (a
  // dangling link) is tried a few times, then left to openOutput.
  for (int tries = 0; fd < 0 && tries < 3; tries++) {
    fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) break;
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return;
  // Only a regular file can be spliced; a device such as /dev/null may be
  // shared by any number of runs.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    lock_state = Held;
  else if (errno == EWOULDBLOCK)
    lock_state = Busy;
}

IndexFileLock::~IndexFileLock() {
  if (fd >= 0) close(fd);
}

void IndexFileLock::discard() {
  if (created) unlink(name.c_str());
  created = false;
}

MUSSolver::CsCallback mcsIndexWriter(const Wcnf& w, std::ostream& out, const std::string& name,
                                        std::vector<int>& indices) {
  return [&w, &out, name, &indices](const std::vector<Lit>& mcs, const Model&, bool) {
    writeIndexLine(w, mcs, indices, out, name);
  };
}

MUSSolver::MusCallback musIndexWriter(const Wcnf& w, std::ostream& out, const std::string& name,
                                         std::vector<int>& indices) {
  return [&w, &out, name, &indices](const std::vector<Lit>& mus, bool) { writeIndexLine(w, mus, indices, out, name); };
}

MUSSolver::CsCallback mssFileWriter(const Wcnf& w, const std::string& stem, const uint32_t& count) {
  return [&w, stem, &count](const std::vector<Lit>& mcs, const Model&, bool) {
    writeWholeFile(setFileName(stem, "mss", count), [&](std::ostream& f) { printMss(w, mcs, f); });
  };
}

MUSSolver::MusCallback musFileWriter(const Wcnf& w, const std::string& stem, const uint32_t& count) {
  return [&w, stem, &count](const std::vector<Lit>& mus, bool) {
    writeWholeFile(setFileName(stem, "mus", count), [&](std::ostream& f) { printMus(w, mus, f); });
  };
}

MUSSolver::CsCallback mcsTimePrinter(const uint32_t& count) {
  return [&count](const std::vector<Lit>&, const Model&, bool) {
    printTimeLine(stdout, 'S', count, Minisat::cpuTime());
  };
}

MUSSolver::MusCallback musTimePrinter(const uint32_t& count) {
  return [&count](const std::vector<Lit>&, bool) { printTimeLine(stdout, 'U', count, Minisat::cpuTime()); };
}

MUSSolver::CsCallback csDispatcher(const std::vector<MUSSolver::CsCallback>& sinks, uint32_t& count) {
  return [sinks, &count](const std::vector<Lit>& mcs, const Model& model, bool minimal) {
    if (!minimal) return;
    count++;
    for (const MUSSolver::CsCallback& f : sinks) f(mcs, model, true);
  };
}

MUSSolver::MusCallback musDispatcher(const std::vector<MUSSolver::MusCallback>& sinks, uint32_t& count) {
  return [sinks, &count](const std::vector<Lit>& mus, bool minimal) {
    if (!minimal) return;
    count++;
    for (const MUSSolver::MusCallback& f : sinks) f(mus, true);
  };
}

}  // namespace zelkor
