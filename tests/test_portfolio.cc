// -portfolio end to end: the members are forked processes, so these tests
// watch them from outside. A member shares the parent's command line (no
// exec), so every process of one run is found by a path only that run names;
// a member is told apart by its process name, zelkor-m<k>.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cnfgen.h"
#include "support/subprocess.h"
#include "support/testutil.h"

using namespace zelkortest;

namespace {

TempDir& tmp() {
  static TempDir d(std::string(ZELKOR_BUILD_DIR) + "/test-portfolio");
  return d;
}

// On the pigeonhole formula with 8 holes the minisat back end needs an
// eighth of the default's time (glucose-simp). The formula is minimally
// unsatisfiable: its one unsatisfiable subset is the whole formula, so a
// verdict on it, complete or not, is right only with all 297 clauses.
const std::string& php8() {
  static const std::string path = writeFileIn(tmp().path, "php8.cnf", toDimacs(pigeonhole(8)));
  return path;
}

// A copy of php8 under a name of its own: the processes of a run are the
// ones whose command line holds it.
std::string ownInput(const std::string& name) { return writeFileIn(tmp().path, name, slurp(php8())); }

std::string cmdline(const std::string& pid) {
  std::string s = slurp("/proc/" + pid + "/cmdline");
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

std::string comm(const std::string& pid) {
  std::string s = slurp("/proc/" + pid + "/comm");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// pid -> process name of every live process whose command line holds marker.
std::map<pid_t, std::string> processesOf(const std::string& marker) {
  std::map<pid_t, std::string> found;
  DIR* d = opendir("/proc");
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    const std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (cmdline(pid).find(marker) != std::string::npos) found[(pid_t)std::stol(pid)] = comm(pid);
  }
  closedir(d);
  return found;
}

// The v line's group numbers, or an empty list without one.
std::vector<std::string> vLine(const std::string& out) {
  std::vector<std::string> gs;
  size_t at = out.find("\nv ");
  if (at == std::string::npos) return gs;
  std::istringstream in(out.substr(at + 3, out.find('\n', at + 1) - at - 3));
  for (std::string g; in >> g && g != "0";) gs.push_back(g);
  return gs;
}

// zelkor-check on the v line; "" when it holds the set for a MUS.
std::string checkMus(const std::string& input, const std::string& out) {
  std::vector<std::string> args = {ZELKOR_CHECK_BIN, "-q", "-jobs=2", "-tmpdir=" + tmp().path, input};
  for (const std::string& g : vLine(out)) args.push_back(g);
  args.push_back("0");
  ProcResult c = runProcess(args);
  return c.status == 0 ? "" : c.out + c.err;
}

// The clause lines of a result CNF and whether its header counts them.
int completeCnfClauses(const std::string& path) {
  std::istringstream in(slurp(path));
  int declared = -1, seen = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 6, "p cnf ") == 0)
      declared = std::stoi(line.substr(line.find(' ', 6) + 1));
    else if (!line.empty() && line[0] != 'c')
      seen++;
  }
  return declared == seen ? seen : -1;
}

// The names in the scratch directory that start with prefix.
std::set<std::string> filesFor(const std::string& prefix) {
  std::set<std::string> out;
  for (const std::string& f : filesIn(tmp().path))
    if (f.compare(0, prefix.size(), prefix) == 0) out.insert(f);
  return out;
}

std::string field(const std::string& out, const std::string& head) {
  size_t at = out.find(head);
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

TEST(Portfolio, TheFastMemberWinsAndAloneWritesTheResult) {
  const std::string in = ownInput("fast.cnf"), stem = tmp().path + "/fast";
  // The slow member first, so that the order of the list cannot be what wins.
  ProcResult r = runProcess({ZELKOR_BIN, "-portfolio-members=;-backend=minisat", "-print-core", "-print-core-indices",
                             "-out=" + stem, in});
  ASSERT_TRUE(r.exited()) << r.err;
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Portfolio winner      : member 2 of 2 (-backend=minisat)", field(r.out, "Portfolio winner"));
  EXPECT_NE(std::string::npos, r.out.find("\nMINIMAL\nMUS size 297/297\n")) << r.out;
  EXPECT_EQ("", checkMus(in, r.out));
  // One copy of the format line and of the statistics: the parent's and the winner's.
  EXPECT_EQ(0u, r.out.find("c CNF on input -- MUS problem\n"));
  EXPECT_EQ(r.out.find("c CNF on input"), r.out.rfind("c CNF on input"));
  EXPECT_EQ(r.out.find("Problem Statistics"), r.out.rfind("Problem Statistics"));
  EXPECT_EQ(297, completeCnfClauses(stem + ".min.cnf"));
  EXPECT_EQ(std::set<std::string>({"fast.cnf", "fast.min.cnf"}), filesFor("fast."));
  EXPECT_TRUE(processesOf(in).empty());
}

// The run's verdict comes from the members that are left; when none is, the
// run fails and says how.
TEST(Portfolio, AMemberThatCrashesDoesNotFailTheRun) {
  struct Case {
    const char* name;
    std::vector<int> crash;  // members that get SIGSEGV as soon as they run
    int status;
    const char* verdict;  // in the output; nullptr: none
    const char* err;      // the start of the last line of standard error
  };
  const std::vector<Case> cases = {
      // Member 1 is the fast one: had it not crashed, it would have won.
      {"first", {1}, 0, "\nMINIMAL\nMUS size 297/297\n", ""},
      {"second", {2}, 0, "\nMINIMAL\nMUS size 297/297\n", ""},
      // Under the address sanitizer a member exits with status 1 on the
      // signal instead of ending by it; either way the first member speaks.
      {"both", {1, 2}, 1, nullptr, "ERROR! Every portfolio member failed; member 1 (-backend=minisat) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = ownInput(std::string("crash-") + c.name + ".cnf");
    BackgroundProcess run({ZELKOR_BIN, "-portfolio-members=-backend=minisat;", "-print-core-indices", in},
                          tmp().path, tmp().path);
    std::set<int> left(c.crash.begin(), c.crash.end());
    for (int spins = 0; !left.empty() && spins < 20000; spins++) {
      for (const auto& p : processesOf(in))
        for (int k : std::set<int>(left))
          if (p.second == "zelkor-m" + std::to_string(k) && kill(p.first, SIGSEGV) == 0) left.erase(k);
      if (!left.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(left.empty()) << "a member to crash never ran";
    ProcResult r = run.stop(0);
    ASSERT_TRUE(r.exited()) << r.err;
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    if (c.verdict != nullptr) {
      EXPECT_NE(std::string::npos, r.out.find(c.verdict)) << r.out;
      const int winner = c.crash[0] == 1 ? 2 : 1;
      EXPECT_NE(std::string::npos, field(r.out, "Portfolio winner").find("member " + std::to_string(winner) + " of 2"))
          << r.out;
      EXPECT_EQ(297u, vLine(r.out).size());
    } else {
      EXPECT_EQ(std::string::npos, r.out.find("MINIMAL")) << r.out;
    }
    // A lost member's output, its crash report included, goes with it.
    const size_t last = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
    const std::string tail = r.err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(c.err, *c.err == '\0' ? r.err : tail.substr(0, strlen(c.err))) << r.err;
    EXPECT_TRUE(processesOf(in).empty());
  }
}

// Whether the program (not the test's fork of itself that is about to
// become it) runs as `pid` and has its handler for `sig` in place.
bool catches(int pid, const std::string& marker, int sig) {
  const std::string id = std::to_string(pid);
  if (cmdline(id).find(marker) == std::string::npos) return false;
  std::istringstream status(slurp("/proc/" + id + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 7, "SigCgt:") == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// A stop at any moment (while the options are checked or the input is read,
// while the members search, or as one has won) leaves no process and either
// a complete verdict with its file or an incomplete one with its own. The
// moment counts from when the program has its handlers, its first step: a
// signal before that, while the loader runs, ends any program. The members
// are slow ones, so that most stops come during their searches.
TEST(Portfolio, AStopAtARandomMomentLeavesNoProcessAndAWholeResult) {
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < 5; round++) {
    // The first stop comes the moment the handlers are in place, while the
    // options and the members are checked.
    const int sig = round % 2 ? SIGTERM : SIGINT, delay = round == 0 ? 0 : (int)(rng() % 700);
    const std::string name = "stop" + std::to_string(round), in = ownInput(name + ".cnf"),
                      stem = tmp().path + "/" + name;
    SCOPED_TRACE(name + (sig == SIGINT ? " SIGINT" : " SIGTERM") + " after " + std::to_string(delay) + " ms");
    BackgroundProcess run({ZELKOR_BIN, "-portfolio-members=;-alg=delete -no-mr;-amc -no-bound-amc", "-print-core",
                           "-print-core-indices", "-out=" + stem, in},
                          tmp().path, tmp().path);
    for (int spins = 0; !catches(run.processId(), in, sig) && spins < 50000; spins++)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(catches(run.processId(), in, sig)) << "the program never took the signal";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ProcResult r = run.stop(sig);
    ASSERT_TRUE(r.exited()) << r.err;
    EXPECT_TRUE(processesOf(in).empty());
    const bool minimal = r.out.find("\nMINIMAL\n") != std::string::npos,
               incomplete = r.out.find("\nINCOMPLETE MINIMIZATION\n") != std::string::npos;
    if (!minimal && !incomplete) {
      // Stopped while the input was read: nothing to report, nothing written.
      EXPECT_EQ(1, r.status);
      EXPECT_NE(std::string::npos, r.out.find("*** INTERRUPTED ***")) << r.out;
      EXPECT_EQ(std::set<std::string>({name + ".cnf"}), filesFor(name + "."));
      continue;
    }
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("MUS size 297/297\n")) << r.out;
    EXPECT_EQ(297u, vLine(r.out).size());
    EXPECT_NE("", field(r.out, "Portfolio winner")) << r.out;
    const std::string file = name + (minimal ? ".min.cnf" : ".incomplete.cnf");
    EXPECT_EQ(std::set<std::string>({name + ".cnf", file}), filesFor(name + "."));
    EXPECT_EQ(297, completeCnfClauses(tmp().path + "/" + file));
  }
}

// A stop while every member is searching reaches them all: the run reports
// the best set among theirs, incomplete, and writes it under its own name.
TEST(Portfolio, AnInterruptStopsEveryMember) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    // Each member needs seconds on the pigeonhole formula with 9 holes.
    const std::string name = std::string("int") + std::to_string(sig),
                      in = writeFileIn(tmp().path, name + ".cnf", toDimacs(pigeonhole(9)));
    BackgroundProcess run({ZELKOR_BIN, "-portfolio=3", "-print-core", "-print-core-indices", in}, tmp().path,
                          tmp().path);
    for (int spins = 0; processesOf(in).size() < 4 && spins < 20000; spins++)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(4u, processesOf(in).size());
    ProcResult r = run.stop(sig);
    ASSERT_TRUE(r.exited()) << r.err;
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\nINCOMPLETE MINIMIZATION\nMUS size 415/415\n")) << r.out;
    EXPECT_EQ(415u, vLine(r.out).size());
    EXPECT_EQ(std::set<std::string>({name + ".cnf", name + ".incomplete.cnf"}), filesFor(name + "."));
    EXPECT_EQ(415, completeCnfClauses(tmp().path + "/" + name + ".incomplete.cnf"));
    EXPECT_TRUE(processesOf(in).empty());
  }
}

// -cpu-lim holds for each member: on the pigeonhole formula with 9 holes
// every member needs more than a second, so each stops with what it has,
// which (the formula being minimally unsatisfiable) is every clause.
TEST(Portfolio, TheCpuLimitStopsEveryMember) {
  const std::string in = writeFileIn(tmp().path, "php9.cnf", toDimacs(pigeonhole(9)));
  ProcResult r = runProcess({ZELKOR_BIN, "-portfolio=2", "-cpu-lim=1", "-verb=0", "-print-core-indices", in});
  ASSERT_TRUE(r.exited()) << r.err;
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\nINCOMPLETE MINIMIZATION\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nMUS size 415/415\n")) << r.out;
  EXPECT_EQ(415u, vLine(r.out).size());
  EXPECT_TRUE(processesOf(in).empty());
}

// The verdict is the output of whichever member wins, as that member alone
// prints it (deletion may print its rotation's diagnostics first).
TEST(Portfolio, ASatisfiableInputIsAVerdict) {
  const std::string in = writeFileIn(tmp().path, "sat.cnf", "p cnf 2 2\n1 2 0\n-1 0\n");
  std::set<std::string> alone;
  for (const char* member : {"", "-alg=delete -backend=cadical", "-backend=minisat"}) {
    std::vector<std::string> args = {ZELKOR_BIN, "-verb=0"};
    std::istringstream opts(member);
    for (std::string o; opts >> o;) args.push_back(o);
    args.push_back(in);
    ProcResult m = runProcess(args);
    ASSERT_EQ(10, m.status) << member << m.err;
    alone.insert(m.out);
  }
  ProcResult r = runProcess({ZELKOR_BIN, "-portfolio=3", "-verb=0", in});
  EXPECT_EQ(10, r.status) << r.err;
  EXPECT_EQ(1u, alone.count(r.out)) << r.out;
  EXPECT_EQ(0u, r.out.rfind("c CNF on input -- MUS problem\n", 0)) << r.out;
  EXPECT_EQ("SAT instance\n", r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 13))) << r.out;
  EXPECT_TRUE(processesOf(in).empty());
}

// What cannot run is refused before the input is read, with the member named.
TEST(Portfolio, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
    const char* err;
  };
  const std::vector<Case> cases = {
      {{"-portfolio-members=;-alg=nope"}, "", "ERROR! Portfolio member 2 (-alg=nope): Unknown algorithm \"nope\"\n"},
      {{"-portfolio-members=-backend=zz"}, "", "ERROR! Portfolio member 1 (-backend=zz): Invalid backend \"zz\"\n"},
      {{"-portfolio-members=-frob"}, "", "ERROR! Portfolio member 1 (-frob): unknown option -frob\n"},
      {{"-portfolio-members=-backend=minisat;  x  "}, "", "ERROR! Portfolio member 2 (x): \"x\" is not an option\n"},
      {{"-portfolio-members=-alg=delete   -out=o"}, "",
       "ERROR! Portfolio member 1 (-alg=delete -out=o): -out is for the whole run, not for one member\n"},
      {{"-portfolio-members=-cpu-lim=3"}, "",
       "ERROR! Portfolio member 1 (-cpu-lim=3): -cpu-lim is for the whole run, not for one member\n"},
      {{"-portfolio-members=-lbd-special-inc=abc"}, "",
       "ERROR! Portfolio member 1 (-lbd-special-inc=abc): value <abc> is not a number for option "
       "\"lbd-special-inc\".\n"},
      // The run's own options are those of a member without options.
      {{"-portfolio=2", "-backend=zz"}, "", "ERROR! Portfolio member 1 (the run's options): Invalid backend \"zz\"\n"},
      {{"-portfolio=2", "-all-cores"}, "Option -portfolio is for single-MUS runs, not with -all-cores or -some-cores\n",
       ""},
      {{"-portfolio=2", "-some-cores"},
       "Option -portfolio is for single-MUS runs, not with -all-cores or -some-cores\n", ""},
      {{"-portfolio=2", "-print-mcses"}, "Option -portfolio writes only its winner's result, not with -print-mcses\n",
       ""},
      {{"-portfolio=2", "-all-times"}, "Option -portfolio writes only its winner's result, not with -all-times\n", ""},
      {{"-portfolio=65"}, "", "ERROR! value <65> is too large for option \"portfolio\".\n"},
      // The built-in list's second member is the CaDiCaL one, which cannot
      // keep a memory limit.
      {{"-portfolio=2", "-mem-lim=1000"}, "",
       "ERROR! Portfolio member 2 (-alg=delete -backend=cadical): -backend=cadical cannot run under -mem-lim: this "
       "engine's allocations fail outside this program's control, so running out of memory would end the run "
       "without its report\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {ZELKOR_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // An input that is not there: a refusal must come before it is opened.
    args.push_back(tmp().path + "/no-such-input.cnf");
    ProcResult r = runProcess(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
