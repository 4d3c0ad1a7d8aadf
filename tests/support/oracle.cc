/*
 * Each formula becomes a DIMACS file, a separately spawned solver process reads it, and the exit
 * status becomes an Answer. The single query and the MUS checks build their formulas and go
 * through solveAll, which bounds the number of live processes and deletes the files. judgeClaims
 * compares a batch of answers with the claims and hands each mismatch to keepFinding, whose
 * predicate queries the same oracle again. The file and run counters are plain members, so an
 * Oracle belongs to one thread at a time.
 */
#include "support/oracle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/shrink.h"

extern char** environ;

namespace zelkortest {

const char* answerName(Answer a) {
  switch (a) {
    case Answer::Sat: return "SAT";
    case Answer::Unsat: return "UNSAT";
    default: return "UNKNOWN";
  }
}

bool isTrue(const Assignment& a, int lit) {
  // Variable 3 sits at a[2]. A zero literal wraps to the largest size_t and so counts as not true.
  size_t v = (size_t)std::abs(lit) - 1;
  if (v >= a.size() || a[v] < 0) return false;
  return (a[v] == 1) == (lit > 0);
}

long firstFalsified(const Cnf& f, const Assignment& a) {
  for (size_t i = 0; i < f.clauses.size(); i++) {
    // Starting from false makes an empty clause count as falsified, while a formula without
    // clauses gives -1.
    bool sat = false;
    for (int l : f.clauses[i]) sat = sat || isTrue(a, l);
    if (!sat) return (long)i;
  }
  return -1;
}

namespace {

void writeFile(const std::string& path, const std::string& text) {
  FILE* fp = std::fopen(path.c_str(), "w");
  if (!fp) throw std::runtime_error("cannot write " + path);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::fclose(fp);
}

// Starts cadical on one file with its output discarded; only the exit status
// matters. The wall-clock limit keeps a runaway query from hanging a test.
pid_t startCadical(const std::string& path) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string p = path;
  // argv takes pointers to non-const char, so the words live in writable arrays and the path in a
  // local copy.
  char a0[] = "cadical", a1[] = "-q", a2[] = "-n", a3[] = "-t", a4[] = "300";
  char* argv[] = {a0, a1, a2, a3, a4, p.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "cadical", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Blocks until the child ends. A failed start (-1), death by signal and any exit code but 10 or 20
// all give Unknown.
Answer reap(pid_t pid) {
  if (pid < 0) return Answer::Unknown;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return Answer::Unknown;
  if (!WIFEXITED(status)) return Answer::Unknown;
  switch (WEXITSTATUS(status)) {
    case 10: return Answer::Sat;
    case 20: return Answer::Unsat;
    default: return Answer::Unknown;
  }
}

}  // namespace

Oracle::Oracle(std::string d, int j) : dir(std::move(d)), jobs(j) {
  // Half the hardware threads, kept within 2 to 8: 12 threads give 6, and an undetectable count of
  // 0 gives 2.
  if (jobs <= 0) jobs = (int)std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u);
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + dir);
}

Answer Oracle::solve(const Cnf& f) { return solveAll({f})[0]; }

std::vector<Answer> Oracle::solveAll(const std::vector<Cnf>& fs) {
  std::vector<Answer> out(fs.size(), Answer::Unknown);
  // Names carry the process id: test cases of one program run concurrently
  // in the same build directory.
  std::vector<std::string> paths;
  for (size_t i = 0; i < fs.size(); i++) {
    paths.push_back(dir + "/q" + std::to_string(getpid()) + "_" + std::to_string(nfiles++) + ".cnf");
    writeFile(paths.back(), toDimacs(fs[i]));
  }
  // A window of running processes, reaped in submission order.
  std::vector<pid_t> pids(fs.size(), -1);
  size_t started = 0;
  for (size_t done = 0; done < fs.size(); done++) {
    // With jobs = 2 and three formulas, 0 and 1 start at once and 2 starts after 0 is reaped.
    // Since jobs is at least 1, pids[done] has been set before it is reaped.
    while (started < fs.size() && started < done + (size_t)jobs) {
      pids[started] = startCadical(paths[started]);
      started++;
    }
    out[done] = reap(pids[done]);
    // Removed only after its process has ended, as that process may read the file until then.
    std::remove(paths[done].c_str());
  }
  nruns += (long)fs.size();
  return out;
}

Cnf Oracle::withUnits(const Cnf& f, const std::vector<int>& lits) {
  Cnf g = f;
  for (int l : lits) g.add({l});
  return g;
}

std::string Oracle::checkMUS(const Cnf& f) {
  std::vector<Cnf> groups;
  for (const Clause& c : f.clauses) {
    groups.emplace_back();
    groups.back().add(c);
  }
  Cnf hard;
  // Every query is copied from this formula, so each starts with f's variable count, whichever
  // clause is left out.
  hard.nvars = f.nvars;
  std::string err = checkGroupMUS(hard, groups);
  // Only the five letters of the word are replaced, so "without group 3" becomes "without clause
  // 3"; a message without a group index passes through unchanged.
  size_t at = err.find("group ");
  return at == std::string::npos ? err : err.replace(at, 5, "clause");
}

std::string Oracle::checkGroupMUS(const Cnf& hard, const std::vector<Cnf>& groups) {
  // Query 0 has every group, query i + 1 all but group i.
  std::vector<Cnf> qs(groups.size() + 1, hard);
  // With three groups there are four queries, and group 1 goes into queries 0, 1 and 3.
  for (size_t i = 0; i < groups.size(); i++)
    for (size_t q = 0; q < qs.size(); q++)
      if (q != i + 1)
        for (const Clause& c : groups[i].clauses) qs[q].add(c);
  std::vector<Answer> as = solveAll(qs);
  if (as[0] != Answer::Unsat) return std::string("the set is ") + answerName(as[0]) + ", not UNSAT";
  for (size_t i = 1; i < as.size(); i++)
    if (as[i] != Answer::Sat)
      return "without group " + std::to_string(i - 1) + " the set is " + answerName(as[i]) + ", not SAT";
  return "";
}

std::string Oracle::save(const Cnf& f, const std::string& name) const {
  std::string path = dir + "/" + name;
  writeFile(path, toDimacs(f));
  return path;
}

std::vector<std::pair<size_t, std::string>> judgeClaims(Oracle& o, const std::vector<Claim>& cs,
                                                        const std::string& name) {
  std::vector<Cnf> fs;
  for (const Claim& c : cs) fs.push_back(c.f);
  const std::vector<Answer> got = o.solveAll(fs);
  std::vector<std::pair<size_t, std::string>> out;
  for (size_t i = 0; i < cs.size(); i++) {
    // Unknown matches neither a SAT nor an UNSAT claim, so an unanswered query is reported as
    // well.
    if (got[i] == cs[i].want) continue;
    const Claim& c = cs[i];
    // A smaller formula counts as failing only when both sides give a definite answer and these
    // differ, so shrinking can't drift towards formulas that merely go unanswered. Without a
    // replay it is false and the formula is kept unshrunk.
    auto wrong = [&](const Cnf& g) {
      if (!c.replay) return false;
      const Answer ours = c.replay(g), truth = o.solve(g);
      return ours != Answer::Unknown && truth != Answer::Unknown && ours != truth;
    };
    out.push_back({i, c.what + ": expected " + answerName(c.want) + ", cadical says " + answerName(got[i]) + "; " +
                          keepFinding(c.f, wrong, name + "_" + std::to_string(o.runs()) + "_" + std::to_string(i))});
  }
  return out;
}

Oracle& oracle() {
  const std::string parent = std::string(ZELKOR_BUILD_DIR) + "/oracle";
  // The Oracle constructor creates a single directory level, so the parent has to exist first.
  if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + parent);
  static Oracle o(parent + "/" + program_invocation_short_name);
  return o;
}

}  // namespace zelkortest
