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
// Group numbers outside 1..N (N = number of soft groups, including numbers
// that carry no clause) and repeated numbers are reported as well; the
// remaining groups are still checked, to say as much as possible at once.
//
//   zelkor-check [options] FORMULA [GROUP ...] [0]
//
// The groups are the clause indices for a CNF file; a trailing 0 is allowed
// so that a "v" line can be pasted. Options: see usage() below.
//
// Output: one line per failure, then "MUS VERIFIED" or "NOT A MUS: ...".
// Exit status: 0 verified, 1 usage error or unreadable file, 2 not a MUS,
// 3 parse error in the formula (the reader's own status), 4 cadical gave no
// answer for some question and no failure was found otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zelkor/dimacs.h"

extern char** environ;

namespace {

void usage(const char* prog) {
  fprintf(stderr,
          "USAGE: %s [options] <formula> [<group> ...] [0]\n"
          "\n"
          "  Verifies with cadical that the groups (clause indices of a CNF file) form a MUS:\n"
          "  hard clauses + groups are unsatisfiable, and dropping any one group makes them\n"
          "  satisfiable. The formula may be CNF or GCNF, plain or gzipped.\n"
          "\n"
          "  -from=<file>    take the groups from the last \"v\" line of a zelkor output file\n"
          "  -groups=<file>  take the groups from a file of numbers (optional leading \"v\", ends at 0)\n"
          "  -unsat-only     only check that hard clauses + groups are unsatisfiable\n"
          "                  (success line \"UNSAT VERIFIED\")\n"
          "  -jobs=<n>       cadical processes at once (default: number of processors)\n"
          "  -timeout=<s>    time limit of each cadical call in seconds (default: none)\n"
          "  -tmpdir=<dir>   where the query files go (default: $TMPDIR, else /tmp)\n"
          "  -q              print only the final line\n"
          "  --version       print the program name and version\n"
          "\n"
          "  Exit status: 0 verified, 1 usage error, 2 not a MUS, 3 parse error,\n"
          "  4 cadical gave no answer.\n",
          prog);
  exit(1);
}

// The formula as the reader delivers it, kept as ready DIMACS text per group:
// every query is a concatenation of whole groups, so nothing is rendered
// twice however many queries there are.
struct GroupText {
  std::string text;
  long clauses = 0;
};

struct Formula {
  std::vector<GroupText> groups;  // index = group number; 0 = hard
  int nvars = 0;

  void addClause(const std::vector<Minisat::Lit>& lits, int g) {
    assert(g >= 0);
    if ((size_t)g >= groups.size()) groups.resize((size_t)g + 1);
    GroupText& gt = groups[(size_t)g];
    char buf[16];
    for (Minisat::Lit l : lits) {
      int v = Minisat::var(l) + 1;
      if (v > nvars) nvars = v;
      int n = snprintf(buf, sizeof buf, "%d ", Minisat::sign(l) ? -v : v);
      gt.text.append(buf, (size_t)n);
    }
    gt.text.append("0\n");
    gt.clauses++;
  }
  // Soft groups are 1..N; numbers between that carry no clause still count.
  int softGroups() const { return groups.empty() ? 0 : (int)groups.size() - 1; }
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
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "cadical", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      fprintf(stderr, "zelkor-check: cannot run cadical: %s\n", strerror(rc));
      unlink(p.c_str());
      return -1;
    }
    return pid;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* prog = argv[0];
  std::string from, groupsFile, tmpdir;
  bool unsatOnly = false, quiet = false;
  long jobs = sysconf(_SC_NPROCESSORS_ONLN), timeout = 0;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto val = [&](const char* name, std::string& out) {
      std::string p = std::string("-") + name + "=";
      if (a.compare(0, p.size(), p) != 0) return false;
      out = a.substr(p.size());
      if (out.empty()) usage(prog);
      return true;
    };
    std::string v;
    if (val("from", from) || val("groups", groupsFile) || val("tmpdir", tmpdir)) continue;
    if (val("jobs", v)) {
      if (!parseNumber(v, jobs) || jobs < 1) usage(prog);
    } else if (val("timeout", v)) {
      if (!parseNumber(v, timeout)) usage(prog);
    } else if (a == "-unsat-only") {
      unsatOnly = true;
    } else if (a == "-q") {
      quiet = true;
    } else if (a == "--version" || a == "-version") {
      printf("zelkor-check %s\n", ZELKOR_VERSION);
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      usage(prog);
    } else {
      pos.push_back(a);
    }
  }
  if (pos.empty() || (!from.empty() && !groupsFile.empty())) usage(prog);
  if ((!from.empty() || !groupsFile.empty()) && pos.size() > 1) usage(prog);
  if (jobs < 1) jobs = 1;

  std::vector<long> claimed;
  if (!from.empty()) {
    bool ok;
    std::string text = slurp(from, ok);
    if (!ok) {
      fprintf(stderr, "ERROR! Could not open file: %s\n", from.c_str());
      return 1;
    }
    std::istringstream lines(text);
    std::string line, vline;
    while (std::getline(lines, line))
      if (line == "v" || line.compare(0, 2, "v ") == 0) vline = line;
    if (vline.empty()) {
      fprintf(stderr, "ERROR! No \"v\" line in %s\n", from.c_str());
      return 1;
    }
    std::istringstream in(vline);
    if (!parseGroupList(in, claimed)) {
      fprintf(stderr, "ERROR! Malformed \"v\" line in %s\n", from.c_str());
      return 1;
    }
  } else if (!groupsFile.empty()) {
    std::ifstream in(groupsFile);
    if (!in) {
      fprintf(stderr, "ERROR! Could not open file: %s\n", groupsFile.c_str());
      return 1;
    }
    if (!parseGroupList(in, claimed)) {
      fprintf(stderr, "ERROR! Malformed group list in %s\n", groupsFile.c_str());
      return 1;
    }
  } else {
    for (size_t i = 1; i < pos.size(); i++) {
      long g;
      if (!parseNumber(pos[i], g)) usage(prog);
      if (g == 0) {
        if (i + 1 != pos.size()) usage(prog);
        break;
      }
      claimed.push_back(g);
    }
  }

  Formula f;
  gzFile in = zelkor::openInput(pos[0].c_str());
  if (in == NULL) {
    fprintf(stderr, "ERROR! Could not open file: %s\n", pos[0].c_str());
    return 1;
  }
  zelkor::parse_auto_detect(in, f, false);
  gzclose(in);
  const int n = f.softGroups();

  // Claim errors first; what is left is a set of real groups to check.
  std::vector<std::string> failures;
  std::vector<long> groups;
  {
    std::vector<char> seen((size_t)n + 1, 0);
    for (long g : claimed) {
      if (g < 1 || g > n) {
        failures.push_back("group " + std::to_string(g) + " out of range 1.." + std::to_string(n));
      } else if (seen[(size_t)g]) {
        failures.push_back("group " + std::to_string(g) + " listed more than once");
      } else {
        seen[(size_t)g] = 1;
        groups.push_back(g);
      }
    }
  }
  bool claimErrors = !failures.empty();
  if (!quiet)
    printf("c %d variables, %d soft groups, %zu groups claimed\n", f.nvars, n, claimed.size());

  std::vector<Query> qs;
  qs.push_back({"hard clauses with the claimed groups", -1, -1});
  if (!unsatOnly)
    for (size_t k = 0; k < groups.size(); k++) qs.push_back({"group " + std::to_string(groups[k]), (long)k, -1});

  std::string dir = tmpdir;
  if (dir.empty()) {
    const char* t = getenv("TMPDIR");
    dir = t != nullptr && *t != '\0' ? t : "/tmp";
  }
  dir += "/zelkor-check-XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    fprintf(stderr, "ERROR! Could not create a directory from %s: %s\n", dir.c_str(), strerror(errno));
    return 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  Runner runner(f, groups, dir, (int)jobs, timeout);
  bool done = runner.run(qs);
  rmdir(dir.c_str());
  if (!done) {
    fprintf(stderr, "\n*** INTERRUPTED ***\n");
    return 1;
  }

  // An undecided question is not a failure of the claim, but it leaves the
  // verdict open unless something else already refutes it.
  long unknown = 0, satisfiable = 0, redundant = 0;
  if (qs[0].answer == 10) {
    satisfiable = 1;
    failures.push_back("hard clauses with the claimed groups are satisfiable");
  } else if (qs[0].answer != 20) {
    unknown++;
    if (!quiet) printf("c cadical gave no answer for the hard clauses with the claimed groups\n");
  }
  for (size_t i = 1; i < qs.size(); i++) {
    if (qs[i].answer == 20) {
      redundant++;
      failures.push_back(qs[i].what + " is redundant: the claimed set without it is unsatisfiable");
    } else if (qs[i].answer != 10) {
      unknown++;
      if (!quiet) printf("c cadical gave no answer without %s\n", qs[i].what.c_str());
    }
  }
  if (!quiet)
    for (const std::string& s : failures) printf("%s\n", s.c_str());

  if (!failures.empty()) {
    std::vector<std::string> why;
    if (claimErrors) why.push_back("bad group numbers");
    if (satisfiable) why.push_back("satisfiable");
    if (redundant) why.push_back(std::to_string(redundant) + " redundant group" + (redundant > 1 ? "s" : ""));
    std::string s;
    for (size_t i = 0; i < why.size(); i++) s += (i ? ", " : "") + why[i];
    printf("NOT A MUS: %s\n", s.c_str());
    return 2;
  }
  if (unknown) {
    printf("UNDECIDED: cadical gave no answer for %ld question%s\n", unknown, unknown > 1 ? "s" : "");
    return 4;
  }
  printf(unsatOnly ? "UNSAT VERIFIED\n" : "MUS VERIFIED\n");
  return 0;
}
