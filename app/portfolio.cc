// The parent's side waits on one report pipe per member; the member's side
// writes one report and then blocks on its own go-ahead pipe. Everything a
// member prints goes to a memory file that only the winner's ever leaves:
// the parent copies it to its own streams once the winner has exited, so
// that the run's output is exactly what the winning configuration alone
// would have printed after the input's format line.
#include "app/portfolio.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "app/control.h"
#include "app/stdout_status.h"

namespace zelkor {

namespace {

// What a member sends when its search has ended.
struct Report {
  uint32_t complete;
  uint64_t size;
};

// The member's ends of its two pipes; -1 outside a member.
int member_report_fd = -1, member_go_fd = -1;
bool turn_given = false;

// How long a member that lost may take to stop before it is killed.
const long long loser_grace_ms = 1000;

long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool writeAll(int fd, const void* data, size_t n) {
  const char* p = (const char*)data;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

struct Member {
  pid_t pid = -1;
  int report_fd = -1, go_fd = -1, out_fd = -1, err_fd = -1;
  size_t got = 0;  // bytes of the report read so far
  Report report{};
  bool reported = false, silent = false;  // silent: its report pipe closed without a report
  bool reaped = false;
  int wstatus = 0;
};

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The bytes of a member's memory file onto one of our streams.
void copyOut(int fd, FILE* to) {
  if (fd < 0) return;
  lseek(fd, 0, SEEK_SET);
  char buf[1 << 16];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    fwrite(buf, 1, (size_t)r, to);
  }
  fflush(to);
}

// Reads what is there of one member's report; a closed pipe without a
// full report means the member ended (or crashed) without one.
void readReport(Member& m) {
  ssize_t r = read(m.report_fd, (char*)&m.report + m.got, sizeof(Report) - m.got);
  if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (r > 0) {
    m.got += (size_t)r;
    if (m.got == sizeof(Report)) {
      m.reported = true;
      closeFd(m.report_fd);
    }
    return;
  }
  m.silent = true;
  closeFd(m.report_fd);
}

void reap(Member& m, bool block) {
  if (m.reaped || m.pid < 0) return;
  for (;;) {
    pid_t r = waitpid(m.pid, &m.wstatus, block ? 0 : WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == m.pid || r < 0) m.reaped = true;
    return;
  }
}

// A complete result beats every incomplete one; among incomplete ones the
// smaller set is better; the earlier member wins a tie.
bool better(const Member& a, const Member& b) {
  if (a.report.complete != b.report.complete) return a.report.complete > b.report.complete;
  return a.report.size < b.report.size;
}

[[noreturn]] void finish(std::vector<Member>& ms, int winner, const std::vector<PortfolioMember>& members) {
  for (int i = 0; i < (int)ms.size(); i++) {
    if (i == winner) continue;
    closeFd(ms[i].go_fd);  // a member waiting for its turn sees the end and leaves
    closeFd(ms[i].report_fd);
    if (!ms[i].reaped) kill(ms[i].pid, SIGTERM);
  }
  if (winner >= 0) {
    char go = 'g';
    writeAll(ms[winner].go_fd, &go, 1);
    closeFd(ms[winner].go_fd);
  }
  // The losers get a grace period, the winner all the time it needs to
  // write its result.
  const long long kill_at = nowMs() + loser_grace_ms;
  for (;;) {
    bool all = true;
    for (int i = 0; i < (int)ms.size(); i++) {
      reap(ms[i], false);
      if (ms[i].reaped) continue;
      all = false;
      if (i != winner && nowMs() >= kill_at) {
        kill(ms[i].pid, SIGKILL);
        reap(ms[i], true);
      }
    }
    if (all) break;
    poll(nullptr, 0, 5);
  }

  int chosen = winner;
  if (chosen < 0) {
    // Every member failed: the first that ended with a status of its own
    // speaks for the run; failing that, the first.
    for (int i = 0; i < (int)ms.size() && chosen < 0; i++)
      if (WIFEXITED(ms[i].wstatus)) chosen = i;
    if (chosen < 0) chosen = 0;
  }
  copyOut(ms[chosen].out_fd, stdout);
  copyOut(ms[chosen].err_fd, stderr);
  const int ws = ms[chosen].wstatus;
  int status = 1;
  if (WIFEXITED(ws)) status = WEXITSTATUS(ws);
  if (winner < 0 && status == 0) status = 1;
  const std::string who = "member " + std::to_string(chosen + 1) + " (" + memberLabel(members[chosen]) + ")";
  if (winner < 0 && WIFSIGNALED(ws))
    fprintf(stderr, "ERROR! Every portfolio member failed; %s was ended by signal %d (%s)\n", who.c_str(),
            WTERMSIG(ws), strsignal(WTERMSIG(ws)));
  else if (winner < 0)
    fprintf(stderr, "ERROR! Every portfolio member failed; %s exited with status %d\n", who.c_str(), WEXITSTATUS(ws));
  else if (WIFSIGNALED(ws))
    fprintf(stderr, "ERROR! Portfolio %s was ended by signal %d (%s)\n", who.c_str(), WTERMSIG(ws),
            strsignal(WTERMSIG(ws)));
  exitWithOutputStatus(status);
}

}  // namespace

std::vector<PortfolioMember> splitPortfolioMembers(const std::string& text) {
  std::vector<PortfolioMember> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    PortfolioMember m;
    size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && isspace((unsigned char)part[i])) i++;
      size_t j = i;
      while (j < part.size() && !isspace((unsigned char)part[j])) j++;
      if (j > i) m.args.push_back(part.substr(i, j - i));
      i = j;
    }
    for (size_t k = 0; k < m.args.size(); k++) m.text += (k ? " " : "") + m.args[k];
    out.push_back(m);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string memberLabel(const PortfolioMember& m) { return m.text.empty() ? "the run's options" : m.text; }

bool inPortfolioMember() { return member_go_fd >= 0 || turn_given; }

void awaitPortfolioTurn(bool complete, uint64_t size) {
  if (turn_given || member_go_fd < 0) return;
  Report r{complete ? 1u : 0u, size};
  fflush(stdout);
  fflush(stderr);
  if (!writeAll(member_report_fd, &r, sizeof r)) _exit(0);
  char go = 0;
  ssize_t got;
  do got = read(member_go_fd, &go, 1);
  while (got < 0 && errno == EINTR);
  // Anything but the go-ahead: another member won, or the parent is gone.
  if (got != 1 || go != 'g') _exit(0);
  close(member_report_fd);
  close(member_go_fd);
  member_report_fd = member_go_fd = -1;
  turn_given = true;
}

int forkPortfolio(const std::vector<PortfolioMember>& members, int wall_limit_s) {
  assert(!members.empty());
  Control& ctl = getGlobalControl();
  std::vector<Member> ms(members.size());
  const pid_t parent = getpid();
  // Buffered output would otherwise reach the run's output once per member.
  fflush(nullptr);
  for (int k = 0; k < (int)ms.size(); k++) {
    int rep[2], go[2];
    if (pipe(rep) != 0 || pipe(go) != 0) {
      fprintf(stderr, "ERROR! Cannot start portfolio member %d: %s\n", k + 1, strerror(errno));
      finish(ms, -1, members);
    }
    Member& m = ms[k];
    m.out_fd = memfd_create("zelkor-member-out", 0);
    m.err_fd = memfd_create("zelkor-member-err", 0);
    pid_t pid = m.out_fd < 0 || m.err_fd < 0 ? -1 : fork();
    if (pid < 0) {
      fprintf(stderr, "ERROR! Cannot start portfolio member %d: %s\n", k + 1, strerror(errno));
      for (int fd : {rep[0], rep[1], go[0], go[1]}) close(fd);
      closeFd(m.out_fd);
      closeFd(m.err_fd);
      ms.resize(k);
      if (ms.empty()) exit(1);
      finish(ms, -1, members);
    }
    if (pid == 0) {
      // A member must not outlive the run, however the parent ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      // Named for ps and for the tests, which stop one member by its name.
      const std::string name = "zelkor-m" + std::to_string(k + 1);
      prctl(PR_SET_NAME, name.c_str());
      for (int i = 0; i < k; i++)
        for (int* fd : {&ms[i].report_fd, &ms[i].go_fd, &ms[i].out_fd, &ms[i].err_fd}) closeFd(*fd);
      close(rep[0]);
      close(go[1]);
      if (dup2(m.out_fd, 1) < 0 || dup2(m.err_fd, 2) < 0) _exit(1);
      closeFd(m.out_fd);
      closeFd(m.err_fd);
      member_report_fd = rep[1];
      member_go_fd = go[0];
      return k;
    }
    close(rep[1]);
    close(go[0]);
    m.pid = pid;
    m.report_fd = rep[0];
    m.go_fd = go[1];
  }
  // A member that lost and no longer reads its go-ahead pipe must not end
  // the parent with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  bool forwarded = false;
  int winner = -1;
  const long long stop_at = wall_limit_s > 0 ? nowMs() + 1000LL * wall_limit_s : -1;
  for (;;) {
    // Members that share too few cores run past their CPU limit in wall
    // time; the run as a whole keeps to it as well.
    if ((ctl.asynch_interrupt || (stop_at >= 0 && nowMs() >= stop_at)) && !forwarded) {
      // Every member stops and reports what it has.
      for (Member& m : ms)
        if (!m.reported) kill(m.pid, SIGINT);
      forwarded = true;
    }
    std::vector<pollfd> fds;
    std::vector<int> who;
    for (int i = 0; i < (int)ms.size(); i++)
      if (ms[i].report_fd >= 0) {
        fds.push_back(pollfd{ms[i].report_fd, POLLIN, 0});
        who.push_back(i);
      }
    if (fds.empty()) break;
    int r = poll(fds.data(), fds.size(), 50);
    if (r <= 0) continue;
    for (size_t j = 0; j < fds.size(); j++)
      if (fds[j].revents != 0) readReport(ms[who[j]]);
    for (int i = 0; i < (int)ms.size() && winner < 0; i++)
      if (ms[i].reported && ms[i].report.complete) winner = i;
    if (winner >= 0) break;
  }
  if (winner < 0)
    for (int i = 0; i < (int)ms.size(); i++)
      if (ms[i].reported && (winner < 0 || better(ms[i], ms[winner]))) winner = i;
  finish(ms, winner, members);
}

}  // namespace zelkor
