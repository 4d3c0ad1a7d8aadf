// Runs a command, or a piece of this test program, in a child process and
// hands back what it wrote to standard output and standard error (kept
// apart) together with how it ended. Command-line tests need this because
// the program reports errors through exit statuses and streams, and several
// library paths end the process; running them in a child keeps the test
// program alive and lets the test check the exact bytes.
//
// Every run has a watchdog: a child still alive after `timeout_ms` is killed
// with SIGKILL and the result says so, so a hung child fails a test instead
// of hanging the suite.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelkortest {

struct ProcResult {
  int status = -1;         // exit status when the child exited, else -1
  int signal = 0;          // signal that ended the child, else 0
  std::string out, err;    // everything written to stdout / stderr
  bool timed_out = false;  // the watchdog had to kill the child

  bool exited() const { return signal == 0 && status >= 0; }
};

struct ProcOptions {
  std::string cwd;            // working directory of the child ("" = ours)
  std::string input;          // fed to the child's stdin, then closed
  int signal = 0;             // signal to send to the child, 0 = none
  int signal_after_ms = -1;   // send it this long after the start...
  std::string signal_when;    // ...or once stdout or stderr contains this...
  int signal_after_input_ms = -1;  // ...or this long after all of `input` went in
  int timeout_ms = 120000;    // watchdog
};

// argv[0] is the program: a path when it contains a '/', else looked up in
// PATH. A program that cannot be started ends with status 127 and a message
// on the child's stderr.
ProcResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = "");
ProcResult runProcess(const std::vector<std::string>& argv, const ProcOptions& opts);

// Sends `sig` to the child `delay_ms` milliseconds after it started.
ProcResult runProcessWithSignal(const std::vector<std::string>& argv, int sig, int delay_ms,
                                const std::string& cwd = "");

// A command that keeps running while the test goes on, for what must happen
// during its run. Its standard output and error go to files in `log_dir`
// (a pipe that no one reads would stall it); stop() ends it and hands back
// what it wrote. A child still running when the object dies is killed.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log_dir);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  // Whether the child still runs.
  bool running();
  // The child's process id (-1 when it could not be forked).
  int processId() const { return pid; }
  // Sends `sig` (0: none), waits for the child, reads its streams.
  ProcResult stop(int sig);

 private:
  int pid = -1;
  bool reaped = false;
  int wstatus = 0;
  std::string out_path, err_path;
};

// Runs `body` in a forked copy of this process with its stdout and stderr
// captured; the child exits with the value `body` returns unless `body`
// ends the process itself (exit, abort, a signal). A RunFailure it throws
// ends the child as it ends a program: its text on its stream, its status;
// any other exception ends it with status 126.
ProcResult runInChild(const std::function<int()>& body, const ProcOptions& opts = ProcOptions());

}  // namespace zelkortest
