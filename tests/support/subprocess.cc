// Child processes for tests: one poll loop drains stdout and stderr together
// (reading one pipe to its end first could deadlock against a child blocked
// on the other), feeds stdin, and carries the signal and watchdog deadlines.
#include "support/subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mus/errors.h"

namespace zelkortest {

namespace {

// Milliseconds on the monotonic clock, so that setting the system time cannot move a deadline. 2 s
// and 5000000 ns give 2005.
long long nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Writes with plain write() and no stdio buffer, which also suits a child that ends in _exit.
// Short writes are continued; an error ends the attempt silently, since there is nowhere left to
// report it.
void writeAll(int fd, const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

// Restores SIGPIPE to its previous disposition when the run ends: the parent
// must survive a child that exits without reading its input.
struct IgnoreSigpipe {
  // The disposition belongs to the whole process, so the one found at the start is kept here and
  // put back on destruction.
  struct sigaction old;
  IgnoreSigpipe() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, &old);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old, nullptr); }
};

// Forks; the child wires its standard streams to the pipes, changes
// directory and runs `child` (which must not return normally for a command;
// for a body its return value is the exit status).
ProcResult runForked(const std::function<int()>& child, const ProcOptions& opts) {
  ProcResult res;
  int in_p[2], out_p[2], err_p[2];
  if (pipe(in_p) != 0 || pipe(out_p) != 0 || pipe(err_p) != 0) {
    res.err = std::string("pipe: ") + strerror(errno);
    return res;
  }
  // Installed before the fork, hence before the first write to the child; from here every return
  // restores the old disposition.
  IgnoreSigpipe guard;
  // Buffered output of the parent would otherwise be written twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    res.err = std::string("fork: ") + strerror(errno);
    for (int fd : {in_p[0], in_p[1], out_p[0], out_p[1], err_p[0], err_p[1]}) close(fd);
    return res;
  }
  if (pid == 0) {
    // Own process group, so the watchdog also reaches grandchildren.
    setpgid(0, 0);
    // An ignored signal stays ignored across fork and exec, so without this the command would run
    // with the parent's SIG_IGN.
    signal(SIGPIPE, SIG_DFL);
    dup2(in_p[0], 0);
    dup2(out_p[1], 1);
    dup2(err_p[1], 2);
    // The child must also drop its copy of the stdin pipe's write end, or reading its own input
    // would never reach end of file.
    for (int fd : {in_p[0], in_p[1], out_p[0], out_p[1], err_p[0], err_p[1]}) close(fd);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) {
      writeAll(2, "subprocess: cannot change directory to ");
      writeAll(2, opts.cwd.c_str());
      writeAll(2, "\n");
      _exit(127);
    }
    int rc;
    try {
      rc = child();
    } catch (const zelkor::RunFailure& e) {
      // What the programs' mains do with it.
      zelkor::printFailure(e);
      rc = e.status();
    } catch (...) {
      // Unwinding further would run the rest of the test program in here.
      writeAll(2, "subprocess: the child's body threw\n");
      rc = 126;
    }
    // _exit flushes no stdio buffers, so the body's output is flushed here; it also skips the exit
    // handlers and static destructors inherited from the test program.
    fflush(nullptr);
    _exit(rc);
  }
  // With the parent's copies of the write ends closed, the output pipes report end of file once
  // the child and its descendants have closed theirs.
  close(in_p[0]);
  close(out_p[1]);
  close(err_p[1]);
  int in_fd = in_p[1], out_fd = out_p[0], err_fd = err_p[0];
  // Non-blocking, so that input larger than the pipe's capacity cannot stall the loop while the
  // child waits for its output to be drained.
  fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  size_t in_pos = 0;
  if (opts.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }

  const long long start = nowMs();
  const long long kill_at = start + opts.timeout_ms;
  // -1 means that no time is set: the signal then waits for its text in the output, or for the end
  // of the input to set one.
  long long signal_at = (opts.signal != 0 && opts.signal_after_ms >= 0) ? start + opts.signal_after_ms : -1;
  bool signal_pending = opts.signal != 0;
  bool reaped = false;
  int wstatus = 0;

  // Sends the signal at most once, and to the child alone rather than its group. The text is
  // sought in all output collected so far, so it is found even when two reads split it.
  auto maybeSignal = [&]() {
    if (!signal_pending || reaped) return;
    bool due = (signal_at >= 0 && nowMs() >= signal_at) ||
               (!opts.signal_when.empty() &&
                (res.out.find(opts.signal_when) != std::string::npos ||
                 res.err.find(opts.signal_when) != std::string::npos));
    if (due) {
      kill(pid, opts.signal);
      signal_pending = false;
    }
  };

  while (out_fd >= 0 || err_fd >= 0 || !reaped) {
    maybeSignal();
    long long now = nowMs();
    if (now >= kill_at && !reaped) {
      // The group covers descendants; the second kill covers a child that has not yet reached its
      // setpgid, when the group does not exist.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      res.timed_out = true;
      waitpid(pid, &wstatus, 0);
      reaped = true;
      break;
    }
    long long wake = kill_at;
    if (signal_pending && signal_at >= 0 && signal_at < wake) wake = signal_at;
    int wait_ms = (int)(wake - now);
    if (out_fd < 0 && err_fd < 0) {
      // Streams closed but the child lives on: poll its state briefly.
      pid_t r = waitpid(pid, &wstatus, WNOHANG);
      if (r == pid) {
        reaped = true;
        break;
      }
      if (wait_ms > 5) wait_ms = 5;
      poll(nullptr, 0, wait_ms);
      continue;
    }
    pollfd fds[3];
    int n = 0, i_out = -1, i_err = -1, i_in = -1;
    if (out_fd >= 0) { fds[n] = {out_fd, POLLIN, 0}; i_out = n++; }
    if (err_fd >= 0) { fds[n] = {err_fd, POLLIN, 0}; i_err = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; i_in = n++; }
    int pr = poll(fds, n, wait_ms < 0 ? 0 : wait_ms);
    if (pr < 0 && errno != EINTR) break;
    // A timeout or an interrupted poll goes back to the top, where the signal and the watchdog are
    // checked again.
    if (pr <= 0) continue;
    char buf[4096];
    auto drain = [&](int idx, int& fd, std::string& dst) {
      // A closed pipe with nothing left in it may show only POLLHUP; the read then returns 0 and
      // the stream is retired by setting its descriptor to -1.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        dst.append(buf, (size_t)r);
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fd);
        fd = -1;
      }
    };
    drain(i_out, out_fd, res.out);
    drain(i_err, err_fd, res.err);
    if (i_in >= 0 && (fds[i_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, opts.input.data() + in_pos, opts.input.size() - in_pos);
      if (w > 0) in_pos += (size_t)w;
      // A child that stopped reading gives EPIPE, which ends the feeding but not the run. After
      // the last byte, closing the pipe is what gives the child its end of file.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || in_pos == opts.input.size()) {
        close(in_fd);
        in_fd = -1;
        if (signal_pending && opts.signal_after_input_ms >= 0 && in_pos == opts.input.size())
          signal_at = nowMs() + opts.signal_after_input_ms;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  // Only a failed poll leaves the loop with the child unreaped. The pipes are closed first, so
  // that it cannot stay blocked on them while the parent waits.
  if (!reaped) waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) {
    res.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    res.signal = WTERMSIG(wstatus);
  }
  return res;
}

}  // namespace

ProcResult runProcess(const std::vector<std::string>& argv, const ProcOptions& opts) {
  if (argv.empty()) {
    ProcResult res;
    res.err = "runProcess: empty argument vector";
    return res;
  }
  // Built before the fork: the child should only exec.
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which must stay unchanged until the exec; exec takes
  // non-const pointers but does not write through them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return runForked(
      [&]() -> int {
        // A name with a slash is used as a path, and a relative one resolves after the change to
        // opts.cwd; a bare name is looked up in PATH.
        if (argv[0].find('/') != std::string::npos) {
          execv(args[0], args.data());
        } else {
          execvp(args[0], args.data());
        }
        writeAll(2, "subprocess: cannot run ");
        writeAll(2, args[0]);
        writeAll(2, "\n");
        _exit(127);
      },
      opts);
}

ProcResult runProcess(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcOptions opts;
  opts.cwd = cwd;
  return runProcess(argv, opts);
}

// The delay counts from just after the fork: 0 sends the signal on the first pass of the loop, and
// a negative delay sets no time at all.
ProcResult runProcessWithSignal(const std::vector<std::string>& argv, int sig, int delay_ms,
                                const std::string& cwd) {
  ProcOptions opts;
  opts.cwd = cwd;
  opts.signal = sig;
  opts.signal_after_ms = delay_ms;
  return runProcess(argv, opts);
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& cwd,
                                     const std::string& log_dir) {
  // The process id separates test programs sharing log_dir and the serial number separates the
  // objects of one program, as in bg4711-0.out and bg4711-1.out.
  static int serial = 0;
  const std::string base = log_dir + "/bg" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  out_path = base + ".out";
  err_path = base + ".err";
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  fflush(nullptr);
  pid = fork();
  if (pid != 0) return;
  setpgid(0, 0);
  // Input is at end of file from the start, and output goes to files, so nobody has to drain a
  // pipe while the child runs. The files are opened before chdir, so a relative log_dir refers to
  // the parent's directory.
  int in = open("/dev/null", O_RDONLY);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Unlike runProcess, this never searches PATH, so argv[0] must be a path to the program.
  execv(args[0], args.data());
  _exit(127);
}

BackgroundProcess::~BackgroundProcess() {
  // Once reaped, the process id may belong to another process, so it must not be signalled again.
  if (pid > 0 && !reaped) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
}

// Polls without blocking. Finding the child ended also reaps it, and the status kept in wstatus is
// what stop() reports later.
bool BackgroundProcess::running() {
  if (pid <= 0 || reaped) return false;
  if (waitpid(pid, &wstatus, WNOHANG) == pid) reaped = true;
  return !reaped;
}

// Signals the child, waits for it without a time limit and collects its output. With sig 0 it just
// waits; for a child already reaped it sends nothing and uses the stored status.
ProcResult BackgroundProcess::stop(int sig) {
  ProcResult res;
  if (pid < 0) {
    res.err = std::string("fork: ") + strerror(errno);
    return res;
  }
  if (!reaped) {
    if (sig != 0) kill(pid, sig);
    waitpid(pid, &wstatus, 0);
    reaped = true;
  }
  if (WIFEXITED(wstatus))
    res.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    res.signal = WTERMSIG(wstatus);
  auto readAll = [](const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) text.append(buf, (size_t)r);
    close(fd);
    return text;
  };
  res.out = readAll(out_path);
  res.err = readAll(err_path);
  return res;
}

// The body works on a copy of the test's memory, so only its output and return value come back,
// the latter cut to its low 8 bits: 256 arrives as 0.
ProcResult runInChild(const std::function<int()>& body, const ProcOptions& opts) {
  return runForked(body, opts);
}

}  // namespace zelkortest
