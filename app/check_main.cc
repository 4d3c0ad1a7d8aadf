// zelkor-check: an independent verdict on a claimed (group) MUS.
//
// The MUS engine is not trusted to grade its own answers, so this tool reads
// the formula with the program's reader (the clause numbering the user sees
// is the reader's) and asks an external SAT solver, Debian's cadical, run as
// a separate program on DIMACS files, the questions that define a MUS:
//   (a) the hard clauses with every claimed group are unsatisfiable;
//   (b) for each claimed group g, the hard clauses with the claimed groups
//       other than g are satisfiable.
// The questions are independent, so several cadical processes run at once.
// With -witnesses=FILE, the certificate of zelkor -print-witnesses answers
// (b) instead: each line is an assignment evaluated here, and only (a) is
// asked of cadical.
// Group numbers that no soft clause carries (outside 1..N, N the largest
// soft group number, or in a gap below it) and repeated numbers are
// reported as well; the remaining groups are still checked, to say as much
// as possible at once.
//
//   zelkor-check [options] FORMULA [GROUP ...] [0]
//
// The groups are the clause indices for a CNF file; a trailing 0 is allowed
// so that a "v" line can be pasted. Options: see usage() below.
//
// Output: one line per failure, then "MUS VERIFIED" or "NOT A MUS: ...".
// Exit status: 0 verified, 1 usage error, unreadable file or standard output
// that could not be written, 2 not a MUS, 3 parse error in the formula (the
// reader's own status), 4 cadical gave no answer for some question and no
// failure was found otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/dimacs.h"
#include "app/stdout_status.h"
#include "mus/mus_solver.h"
#include "mus/errors.h"

extern char** environ;

namespace {

// Asked for (-h, --help), the usage ends the process with status 0; printed
// for a malformed command line, with 1.
[[noreturn]] void usage(const char* prog, int status = 1) {
  fprintf(stderr,
          "USAGE: %s [options] [--] <formula> [<group> ...] [0]\n"
          "\n"
          "  Verifies with cadical that the groups (clause indices of a CNF file) form a MUS:\n"
          "  hard clauses + groups are unsatisfiable, and dropping any one group makes them\n"
          "  satisfiable. The formula may be CNF, GCNF or WCNF, plain or compressed\n"
          "  (gzip, xz, lzma, bzip2).\n"
          "\n"
          "  -from=<file>    take the groups from the last \"v\" line of a zelkor output file\n"
          "  -groups=<file>  take the groups from a file of numbers (optional leading \"v\", ends at 0)\n"
          "  -witnesses=<file>  check minimality by the witness lines of zelkor -print-witnesses\n"
          "                  instead of one cadical call per group\n"
          "  -unsat-only     only check that hard clauses + groups are unsatisfiable\n"
          "                  (success line \"UNSAT VERIFIED\")\n"
          "  -jobs=<n>       cadical processes at once (default: number of processors)\n"
          "  -timeout=<s>    time limit of each cadical call in seconds (default: none)\n"
          "  -tmpdir=<dir>   where the query files go (default: $TMPDIR, else /tmp)\n"
          "  -q              print only the final line\n"
          "  -h, --help      print this text\n"
          "  --version       print the program name and version\n"
          "  --              every later argument is the formula or a group\n"
          "\n"
          "  Exit status: 0 verified, 1 usage error or output not written, 2 not a MUS,\n"
          "  3 parse error, 4 cadical gave no answer.\n",
          prog);
  exit(status);
}

// The formula as zelkor's model holds it, kept as ready DIMACS text per group:
// every query is a concatenation of whole groups, so nothing is rendered
// twice however many queries there are. Like the model, it numbers the
// groups and variables in use densely in the order of their numbers in the
// file, so that neither this tool nor cadical sizes anything by the largest
// number a file names; what is printed goes back to the file's numbers.
struct GroupText {
  std::string text;
  long clauses = 0;
  std::vector<int> lits;  // DIMACS literals over the dense numbers, each clause ended by 0
};

struct Formula {
  zelkor::Wcnf model;  // the numbering; its clauses are copied into groups
  std::vector<GroupText> groups;  // by the model's group index; 0 = hard
  int nvars = 0;  // variables in use: the dense DIMACS numbers 1..nvars

  // From the model once the input is read.
  void render() {
    model.numberInput();
    nvars = model.nXVars();
    groups.resize(model.groups().size());
    char buf[16];
    for (size_t g = 0; g < groups.size(); g++) {
      GroupText& gt = groups[g];
      for (Minisat::CRef cr : model.getGroupClauses((int)g)) {
        const Minisat::Clause& c = model.getClause(cr);
        for (int k = 0; k < c.size(); k++) {
          const int v = Minisat::var(c[k]) + 1;
          const int n = snprintf(buf, sizeof buf, "%d ", Minisat::sign(c[k]) ? -v : v);
          gt.text.append(buf, (size_t)n);
          gt.lits.push_back(Minisat::sign(c[k]) ? -v : v);
        }
        gt.text.append("0\n");
        gt.lits.push_back(0);
        gt.clauses++;
      }
    }
  }
  // The soft groups that occur in the file.
  int softGroups() const { return groups.empty() ? 0 : (int)groups.size() - 1; }
  // The file's number of group index g, and the largest soft one (0 with none).
  long number(long g) const { return model.groupNumber((int)g); }
  long largestSoft() const { return softGroups() == 0 ? 0 : number(softGroups()); }
  // The group index of a file's group number, -1 when no clause has it.
  long index(long n) const { return model.groupIndex(n); }
  // The dense DIMACS number of a file's variable number (> 0), 0 when it
  // occurs in no clause; and the file's number of a dense one.
  long denseVar(long v) const { return (long)model.modelVar(v - 1) + 1; }
  long fileVar(long v) const { return (long)model.inputVar((int)v - 1) + 1; }
  // The largest variable number the file uses.
  long largestVar() const { return (long)model.maxInputVar() + 1; }
};

bool parseNumber(const std::string& s, long& out) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::stol(s);
  return true;
}

// Whitespace-separated numbers, an optional leading "v", up to a 0 or the
// end. Anything else is malformed.
bool parseGroupList(std::istream& in, std::vector<long>& out) {
  std::string tok;
  bool first = true;
  while (in >> tok) {
    if (first && tok == "v") {
      first = false;
      continue;
    }
    first = false;
    long g;
    if (!parseNumber(tok, g)) return false;
    if (g == 0) return true;
    out.push_back(g);
  }
  return true;
}

std::string slurp(const std::string& path, bool& ok) {
  std::ifstream f(path, std::ios::binary);
  ok = (bool)f;
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A certificate of minimality: one line "w g l1 ... ln 0" per claimed group
// g, assigning every variable of the hard clauses and the claimed groups,
// satisfying the hard clauses and the other claimed groups, falsifying g.
// Lines are read in file order; each is evaluated against the previous one
// by true-literal counts per clause, so only the clauses of the variables
// whose value changed are visited. Lines written by zelkor share most of
// their values, so the check is close to linear in the file.
class WitnessChecker {
 public:
  // groups: the claimed groups by the model's index.
  WitnessChecker(const Formula& f, const std::vector<long>& groups) : f(f), nvars(f.nvars) {
    claimed.assign((size_t)f.softGroups() + 1, -1);
    for (size_t k = 0; k < groups.size(); k++) claimed[(size_t)groups[k]] = (long)k;
    seen.assign(groups.size(), 0);
    need.assign((size_t)nvars + 1, 0);
    val.assign((size_t)nvars + 1, 0);
    stamp.assign((size_t)nvars + 1, 0);
    occ_begin.assign(2 * ((size_t)nvars + 1) + 1, 0);
    // Clause records of the hard part (slot 0) and the claimed groups.
    std::vector<long> gs = {0};
    gs.insert(gs.end(), groups.begin(), groups.end());
    false_count.assign(gs.size(), 0);
    for (size_t s = 0; s < gs.size(); s++) {
      if ((size_t)gs[s] >= f.groups.size()) continue;
      for (int l : f.groups[(size_t)gs[s]].lits) {
        if (l == 0) {
          clause_slot.push_back((int)s);
          continue;
        }
        need[(size_t)std::abs(l)] = 1;
        occ_begin[litIndex(l) + 1]++;
      }
    }
    for (size_t i = 1; i < occ_begin.size(); i++) occ_begin[i] += occ_begin[i - 1];
    occ.assign(occ_begin.back(), 0);
    std::vector<size_t> fill(occ_begin.begin(), occ_begin.end() - 1);
    int c = 0;
    for (size_t s = 0; s < gs.size(); s++) {
      if ((size_t)gs[s] >= f.groups.size()) continue;
      for (int l : f.groups[(size_t)gs[s]].lits) {
        if (l == 0)
          c++;
        else
          occ[fill[litIndex(l)]++] = c;
      }
    }
    // Every variable starts false: a clause is true by its negative literals.
    true_count.assign(clause_slot.size(), 0);
    for (int v = 1; v <= nvars; v++)
      for (size_t i = occ_begin[litIndex(-v)]; i < occ_begin[litIndex(-v) + 1]; i++) true_count[(size_t)occ[i]]++;
    for (size_t k = 0; k < clause_slot.size(); k++)
      if (true_count[k] == 0 && false_count[(size_t)clause_slot[k]]++ == 0) bad_slots++;
    for (int v = 1; v <= nvars; v++) needed += need[(size_t)v];
  }

  // Empty when every claimed group has exactly one good line, else the
  // first fault found.
  std::string check(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    long lineno = 0;
    while (p < end) {
      lineno++;
      const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
      if (eol == nullptr) eol = end;
      std::string err = line(p, eol, lineno);
      if (!err.empty()) return err;
      p = eol + 1;
    }
    for (size_t g = 1; g < claimed.size(); g++)
      if (claimed[g] >= 0 && !seen[(size_t)claimed[g]])
        return "group " + std::to_string(f.number((long)g)) + " has no witness";
    return "";
  }

 private:
  const Formula& f;
  int nvars;
  std::vector<long> claimed;  // by group: index in the claimed list, or -1
  std::vector<char> seen, need, val;
  std::vector<long> stamp;
  std::vector<size_t> occ_begin;
  std::vector<int> occ, clause_slot;
  std::vector<long> true_count, false_count;
  long bad_slots = 0, needed = 0;

  static size_t litIndex(int l) { return 2 * (size_t)std::abs(l) + (l < 0); }

  void setTrue(int l) {
    for (size_t i = occ_begin[litIndex(l)]; i < occ_begin[litIndex(l) + 1]; i++) {
      const size_t c = (size_t)occ[i];
      if (true_count[c]++ == 0 && --false_count[(size_t)clause_slot[c]] == 0) bad_slots--;
    }
    for (size_t i = occ_begin[litIndex(-l)]; i < occ_begin[litIndex(-l) + 1]; i++) {
      const size_t c = (size_t)occ[i];
      if (--true_count[c] == 0 && false_count[(size_t)clause_slot[c]]++ == 0) bad_slots++;
    }
  }

  static bool number(const char*& p, const char* eol, long& out) {
    while (p < eol && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
    const char* q = p;
    bool neg = false;
    if (q < eol && *q == '-') {
      neg = true;
      q++;
    }
    long v = 0;
    const char* digits = q;
    while (q < eol && *q >= '0' && *q <= '9' && q - digits < 12) v = v * 10 + (*q++ - '0');
    if (q == digits || (q < eol && *q != ' ' && *q != '\t' && *q != '\r')) return false;
    p = q;
    out = neg ? -v : v;
    return true;
  }

  std::string line(const char* p, const char* eol, long lineno) {
    const std::string where = "witness file line " + std::to_string(lineno);
    const char* q = p;
    while (q < eol && (*q == ' ' || *q == '\t' || *q == '\r')) q++;
    if (q == eol || *q == 'c') return "";
    if (*q != 'w' || q + 1 == eol || (q[1] != ' ' && q[1] != '\t')) return where + " is malformed";
    q++;
    long gn;
    if (!number(q, eol, gn) || gn < 1) return where + " is malformed";
    const std::string who = "witness of group " + std::to_string(gn) + " (" + where + ")";
    const long g = f.index(gn);
    if (g < 0 || (size_t)g >= claimed.size() || claimed[(size_t)g] < 0)
      return who + ": the group is not in the claimed set";
    char& once = seen[(size_t)claimed[(size_t)g]];
    if (once) return who + ": a second line for the group";
    once = 1;
    long assigned = 0, l = 0;
    for (;;) {
      if (!number(q, eol, l)) return who + ": malformed";
      if (l == 0) break;
      const long named = std::abs(l);
      const long v = f.denseVar(named);
      if (v == 0 || !need[(size_t)v])
        return who + ": variable " + std::to_string(named) +
               " does not occur in the hard clauses or the claimed groups";
      if (stamp[(size_t)v] == lineno) return who + ": variable " + std::to_string(named) + " assigned twice";
      stamp[(size_t)v] = lineno;
      assigned++;
      const char want = l > 0;
      if (val[(size_t)v] != want) {
        val[(size_t)v] = want;
        setTrue(want ? (int)v : -(int)v);
      }
    }
    while (q < eol && (*q == ' ' || *q == '\t' || *q == '\r')) q++;
    if (q != eol) return who + ": text after the closing 0";
    if (assigned != needed) {
      for (int v = 1; v <= nvars; v++)
        if (need[(size_t)v] && stamp[(size_t)v] != lineno)
          return who + ": variable " + std::to_string(f.fileVar(v)) + " is not assigned";
    }
    if (false_count[0] > 0) return who + ": falsifies a hard clause";
    const size_t slot = (size_t)claimed[(size_t)g] + 1;
    if (false_count[slot] == 0) return who + ": satisfies the group";
    if (bad_slots > 1) {
      for (size_t s = 1; s < false_count.size(); s++)
        if (s != slot && false_count[s] > 0) return who + ": falsifies another claimed group";
    }
    return "";
  }
};

// Interrupts must not leave cadical processes or query files behind.
volatile sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

struct Query {
  std::string what;            // for failure lines
  long skip = -1;              // index into the claimed list left out, or -1
  int answer = -1;             // cadical's exit status, -1 = not run / crashed
};

class Runner {
 public:
  Runner(const Formula& f, const std::vector<long>& groups, std::string dir, int jobs, long timeout)
      : f(f), groups(groups), dir(std::move(dir)), jobs(jobs), timeout(timeout) {}

  // Answers every query; false when interrupted.
  bool run(std::vector<Query>& qs) {
    std::map<pid_t, size_t> running;
    size_t next = 0;
    while (next < qs.size() || !running.empty()) {
      while (!interrupted && next < qs.size() && (int)running.size() < jobs) {
        pid_t pid = start(qs[next], next);
        if (pid < 0) {
          qs[next].answer = -1;
        } else {
          running[pid] = next;
        }
        next++;
      }
      if (interrupted) break;
      if (running.empty()) continue;
      int status = 0;
      pid_t pid = waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      auto it = running.find(pid);
      if (it == running.end()) continue;
      size_t i = it->second;
      running.erase(it);
      qs[i].answer = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      unlink(path(i).c_str());
    }
    if (interrupted) {
      for (auto& [pid, i] : running) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        unlink(path(i).c_str());
      }
      return false;
    }
    return true;
  }

 private:
  const Formula& f;
  const std::vector<long>& groups;
  std::string dir;
  int jobs;
  long timeout;

  std::string path(size_t i) const { return dir + "/q" + std::to_string(i) + ".cnf"; }

  // Writes the query's formula and starts cadical on it.
  pid_t start(const Query& q, size_t i) {
    long clauses = f.groups.empty() ? 0 : f.groups[0].clauses;
    for (size_t k = 0; k < groups.size(); k++)
      if ((long)k != q.skip) clauses += f.groups[(size_t)groups[k]].clauses;
    std::string p = path(i);
    FILE* fp = fopen(p.c_str(), "w");
    if (fp == nullptr) {
      fprintf(stderr, "zelkor-check: cannot write %s: %s\n", p.c_str(), strerror(errno));
      return -1;
    }
    fprintf(fp, "p cnf %d %ld\n", f.nvars, clauses);
    if (!f.groups.empty()) fwrite(f.groups[0].text.data(), 1, f.groups[0].text.size(), fp);
    for (size_t k = 0; k < groups.size(); k++) {
      if ((long)k == q.skip) continue;
      const std::string& t = f.groups[(size_t)groups[k]].text;
      fwrite(t.data(), 1, t.size(), fp);
    }
    bool ok = fflush(fp) == 0;
    ok = fclose(fp) == 0 && ok;
    if (!ok) {
      fprintf(stderr, "zelkor-check: cannot write %s\n", p.c_str());
      unlink(p.c_str());
      return -1;
    }

    std::vector<std::string> args = {"cadical", "-q", "-n"};
    if (timeout > 0) {
      args.push_back("-t");
      args.push_back(std::to_string(timeout));
    }
    args.push_back(p);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // This process ignores SIGPIPE (to report a closed standard output);
    // cadical gets the usual disposition.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t dflt;
    sigemptyset(&dflt);
    sigaddset(&dflt, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &dflt);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "cadical", &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      fprintf(stderr, "zelkor-check: cannot run cadical: %s\n", strerror(rc));
      unlink(p.c_str());
      return -1;
    }
    return pid;
  }
};

// The command line. Every malformed one ends in usage().
struct Options {
  const char* prog = nullptr;
  std::string from, groups_file, tmpdir, witness_file;
  bool unsat_only = false, quiet = false;
  long jobs = 1, timeout = 0;
  std::vector<std::string> pos;  // the formula, then the groups if given here
};

// "-name=value"; an empty file or directory name is a usage error, not a
// default (an empty number is not a number, which its reader says).
bool optionValue(const char* prog, const std::string& a, const char* name, std::string& out, bool number = false) {
  const std::string p = std::string("-") + name + "=";
  if (a.compare(0, p.size(), p) != 0) return false;
  out = a.substr(p.size());
  if (out.empty() && !number) usage(prog);
  return true;
}

// The messages of zelkor's own option parser, for the same mistakes.
long numberValue(const std::string& v, const char* name, long least) {
  long n;
  if (!parseNumber(v, n)) {
    fprintf(stderr, "ERROR! value <%s> is not a number for option \"%s\".\n", v.c_str(), name);
    exit(1);
  }
  if (n < least) {
    fprintf(stderr, "ERROR! value <%s> is too small for option \"%s\".\n", v.c_str(), name);
    exit(1);
  }
  return n;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  o.prog = argv[0];
  o.jobs = sysconf(_SC_NPROCESSORS_ONLN);
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto val = [&](const char* name, std::string& out) { return optionValue(o.prog, a, name, out); };
    std::string v;
    if (a == "--") {
      // A formula whose name starts with a dash.
      while (++i < argc) o.pos.push_back(argv[i]);
      break;
    }
    if (val("from", o.from) || val("groups", o.groups_file) || val("tmpdir", o.tmpdir) ||
        val("witnesses", o.witness_file))
      continue;
    if (optionValue(o.prog, a, "jobs", v, true)) {
      o.jobs = numberValue(v, "jobs", 1);
    } else if (optionValue(o.prog, a, "timeout", v, true)) {
      o.timeout = numberValue(v, "timeout", 0);
    } else if (a == "-h" || a == "--help" || a == "-help") {
      usage(o.prog, 0);
    } else if (a == "-unsat-only") {
      o.unsat_only = true;
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--version" || a == "-version") {
      printf("zelkor-check %s\n", ZELKOR_VERSION);
      zelkor::exitWithOutputStatus(0);
    } else if (a.size() > 1 && a[0] == '-') {
      usage(o.prog);
    } else {
      o.pos.push_back(a);
    }
  }
  if (o.pos.empty() || (!o.from.empty() && !o.groups_file.empty())) usage(o.prog);
  // With the groups in a file, a further argument is either a second list
  // of groups or a second file.
  if ((!o.from.empty() || !o.groups_file.empty()) && o.pos.size() > 1) {
    long g;
    if (parseNumber(o.pos[1], g)) usage(o.prog);
    fprintf(stderr, "ERROR! More than one input file: %s\n", o.pos[1].c_str());
    exit(1);
  }
  if (o.jobs < 1) o.jobs = 1;  // the processor count may be unknown
  if (!o.witness_file.empty() && o.unsat_only) usage(o.prog);
  return o;
}

// The last "v" line wins: a saved output may hold earlier, partial ones.
bool claimFromOutput(const std::string& path, std::vector<long>& claimed) {
  bool ok;
  const std::string text = slurp(path, ok);
  if (!ok) {
    fprintf(stderr, "ERROR! Could not open file: %s\n", path.c_str());
    return false;
  }
  std::istringstream lines(text);
  std::string line, vline;
  while (std::getline(lines, line))
    if (line == "v" || line.compare(0, 2, "v ") == 0) vline = line;
  if (vline.empty()) {
    fprintf(stderr, "ERROR! No \"v\" line in %s\n", path.c_str());
    return false;
  }
  std::istringstream in(vline);
  if (!parseGroupList(in, claimed)) {
    fprintf(stderr, "ERROR! Malformed \"v\" line in %s\n", path.c_str());
    return false;
  }
  return true;
}

bool claimFromFile(const std::string& path, std::vector<long>& claimed) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "ERROR! Could not open file: %s\n", path.c_str());
    return false;
  }
  if (!parseGroupList(in, claimed)) {
    fprintf(stderr, "ERROR! Malformed group list in %s\n", path.c_str());
    return false;
  }
  return true;
}

// A 0 may end the list only as its last argument, as on a pasted "v" line.
void claimFromArguments(const Options& o, std::vector<long>& claimed) {
  for (size_t i = 1; i < o.pos.size(); i++) {
    long g;
    if (!parseNumber(o.pos[i], g)) usage(o.prog);
    if (g == 0) {
      if (i + 1 != o.pos.size()) usage(o.prog);
      break;
    }
    claimed.push_back(g);
  }
}

// The claim is read before the formula, so that a bad claim costs no parse.
bool readClaim(const Options& o, std::vector<long>& claimed) {
  if (!o.from.empty()) return claimFromOutput(o.from, claimed);
  if (!o.groups_file.empty()) return claimFromFile(o.groups_file, claimed);
  claimFromArguments(o, claimed);
  return true;
}

// A parse error ends the process in the reader, with its status 3.
bool readFormula(const std::string& path, Formula& f) {
  zelkor::InputSource in;
  if (!in.open(path.c_str())) {
    fprintf(stderr, "ERROR! Could not open file: %s\n", path.c_str());
    return false;
  }
  zelkor::parseAutoDetect(in, f.model, false);
  in.close();
  f.render();
  return true;
}

// What the checks found so far. An undecided question is not a failure of
// the claim, but it leaves the verdict open unless something else already
// refutes it.
struct Findings {
  std::vector<std::string> failures;  // one output line each, in the order found
  bool claim_errors = false, satisfiable = false;
  long unknown = 0, redundant = 0;

  void print() const {
    for (const std::string& s : failures) printf("%s\n", s.c_str());
  }
};

// Claim errors first; what is left is a set of real groups to check, by
// the model's index.
std::vector<long> claimedGroups(const std::vector<long>& claimed, const Formula& f, Findings& found) {
  std::vector<long> groups;
  std::vector<char> seen((size_t)f.softGroups() + 1, 0);
  const long top = f.largestSoft();
  for (long n : claimed) {
    const long g = n >= 1 ? f.index(n) : -1;
    if (n < 1 || n > top) {
      found.failures.push_back("group " + std::to_string(n) + " out of range 1.." + std::to_string(top));
    } else if (g < 0) {
      found.failures.push_back("group " + std::to_string(n) + " has no clause in the formula");
    } else if (seen[(size_t)g]) {
      found.failures.push_back("group " + std::to_string(n) + " listed more than once");
    } else {
      seen[(size_t)g] = 1;
      groups.push_back(g);
    }
  }
  found.claim_errors = !found.failures.empty();
  return groups;
}

// With a certificate, minimality needs no solve; a bad one ends the check,
// and so does an unreadable one. Empty when the certificate holds.
std::optional<int> checkWitnesses(const Options& o, const Formula& f, const std::vector<long>& groups,
                                  const Findings& found) {
  bool ok;
  const std::string text = slurp(o.witness_file, ok);
  if (!ok) {
    fprintf(stderr, "ERROR! Could not open file: %s\n", o.witness_file.c_str());
    return 1;
  }
  const std::string bad = WitnessChecker(f, groups).check(text);
  if (bad.empty()) return std::nullopt;
  if (!o.quiet) found.print();
  printf("NOT A MUS: %s\n", bad.c_str());
  return 2;
}

// Query 0 is (a); one query per claimed group is (b), unless the witnesses
// answered it or only (a) is asked. All of them run in one batch.
std::vector<Query> queries(const Options& o, const Formula& f, const std::vector<long>& groups) {
  std::vector<Query> qs;
  qs.push_back({"hard clauses with the claimed groups", -1, -1});
  if (!o.unsat_only && o.witness_file.empty())
    for (size_t k = 0; k < groups.size(); k++)
      qs.push_back({"group " + std::to_string(f.number(groups[k])), (long)k, -1});
  return qs;
}

bool makeQueryDir(const std::string& tmpdir, std::string& dir) {
  dir = tmpdir;
  if (dir.empty()) {
    const char* t = getenv("TMPDIR");
    dir = t != nullptr && *t != '\0' ? t : "/tmp";
  }
  dir += "/zelkor-check-XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    fprintf(stderr, "ERROR! Could not create a directory from %s: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  return true;
}

void catchInterrupts() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Answers every query in a directory of its own, removed afterwards; false
// when none could be made or the run was interrupted.
bool askCadical(const Options& o, const Formula& f, const std::vector<long>& groups, std::vector<Query>& qs) {
  std::string dir;
  if (!makeQueryDir(o.tmpdir, dir)) return false;
  catchInterrupts();
  Runner runner(f, groups, dir, (int)o.jobs, o.timeout);
  const bool done = runner.run(qs);
  rmdir(dir.c_str());
  if (!done) fprintf(stderr, "\n*** INTERRUPTED ***\n");
  return done;
}

void judgeUnsatisfiability(const Query& q, bool quiet, Findings& found) {
  if (q.answer == 10) {
    found.satisfiable = true;
    found.failures.push_back("hard clauses with the claimed groups are satisfiable");
  } else if (q.answer != 20) {
    found.unknown++;
    if (!quiet) printf("c cadical gave no answer for the hard clauses with the claimed groups\n");
  }
}

// qs[0] is the unsatisfiability query; the others leave out one group each.
void judgeMinimality(const std::vector<Query>& qs, bool quiet, Findings& found) {
  for (size_t i = 1; i < qs.size(); i++) {
    if (qs[i].answer == 20) {
      found.redundant++;
      found.failures.push_back(qs[i].what + " is redundant: the claimed set without it is unsatisfiable");
    } else if (qs[i].answer != 10) {
      found.unknown++;
      if (!quiet) printf("c cadical gave no answer without %s\n", qs[i].what.c_str());
    }
  }
}

// Prints the failures and the final line; returns the exit status.
int verdict(const Options& o, const Findings& found) {
  if (!o.quiet) found.print();
  if (!found.failures.empty()) {
    std::vector<std::string> why;
    if (found.claim_errors) why.push_back("bad group numbers");
    if (found.satisfiable) why.push_back("satisfiable");
    if (found.redundant)
      why.push_back(std::to_string(found.redundant) + " redundant group" + (found.redundant > 1 ? "s" : ""));
    std::string s;
    for (size_t i = 0; i < why.size(); i++) s += (i ? ", " : "") + why[i];
    printf("NOT A MUS: %s\n", s.c_str());
    return 2;
  }
  if (found.unknown) {
    printf("UNDECIDED: cadical gave no answer for %ld question%s\n", found.unknown, found.unknown > 1 ? "s" : "");
    return 4;
  }
  printf(o.unsat_only ? "UNSAT VERIFIED\n" : "MUS VERIFIED\n");
  return 0;
}

}  // namespace

// The verdict counts only once it has been written.
static int check(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  std::vector<long> claimed;
  if (!readClaim(o, claimed)) return 1;
  Formula f;
  if (!readFormula(o.pos[0], f)) return 1;

  Findings found;
  const std::vector<long> groups = claimedGroups(claimed, f, found);
  if (!o.quiet)
    printf("c %ld variables, %d soft groups, %zu groups claimed\n", f.largestVar(), f.softGroups(), claimed.size());
  if (!o.witness_file.empty())
    if (const std::optional<int> status = checkWitnesses(o, f, groups, found)) return *status;

  std::vector<Query> qs = queries(o, f, groups);
  if (!askCadical(o, f, groups, qs)) return 1;
  judgeUnsatisfiability(qs[0], o.quiet, found);
  judgeMinimality(qs, o.quiet, found);
  return verdict(o, found);
}

int main(int argc, char** argv) {
  zelkor::ignoreBrokenPipe();
  try {
    return zelkor::outputStatus(check(argc, argv));
  } catch (const zelkor::RunFailure& e) {
    // The formula could not be read: there is no verdict to write.
    zelkor::printFailure(e);
    return e.status();
  }
}
