// The process control object: the status-line schedule, and what each
// interrupt mode does with SIGINT, SIGTERM and SIGXCPU. Every case runs in a
// forked child, which gets a control object of its own and may be killed
// or ended by the signals under test.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "support/subprocess.h"
#include "app/control.h"

using namespace zelkor;
using zelkortest::ProcOptions;
using zelkortest::ProcResult;
using zelkortest::runInChild;

namespace {

// Cancels the pending alarm and reports how many seconds it had left.
unsigned takeAlarm() { return alarm(0); }

}  // namespace

TEST(ControlStatus, IntervalZeroPrintsOneLineAndArmsNoAlarm) {
  ProcResult r = runInChild([]() {
    Control& c = getGlobalControl();
    c.verbosity = 1;
    c.status_interval = 0;
    c.fn_printStatusLine = []() { printf("status\n"); };
    for (int i = 0; i < 3; i++) c.checkPrintStatusLine();
    printf("alarm=%u due=%d\n", takeAlarm(), (int)c.status_timeout);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "status\nalarm=0 due=0\n");
}

TEST(ControlStatus, AlarmIsTenthOfIntervalEarlyInTheRun) {
  // The child has used far less than a second of CPU time, so every
  // positive interval is still above it.
  struct Case {
    int interval;
    unsigned alarm;
  } cases[] = {{1, 1}, {10, 1}, {11, 2}, {25, 3}, {100, 10}, {INT_MAX, 214748365}};
  for (const Case& k : cases) {
    ProcResult r = runInChild([&]() {
      Control& c = getGlobalControl();
      c.verbosity = 1;
      c.status_interval = k.interval;
      c.fn_printStatusLine = []() { printf("status\n"); };
      c.checkPrintStatusLine();
      printf("alarm=%u\n", takeAlarm());
      return 0;
    });
    EXPECT_EQ(r.status, 0) << k.interval;
    EXPECT_EQ(r.out, "status\nalarm=" + std::to_string(k.alarm) + "\n") << k.interval;
  }
}

TEST(ControlStatus, SilentAtVerbosityZeroButAlarmStillCycles) {
  for (int verbosity : {0, 1}) {
    ProcResult r = runInChild([&]() {
      Control& c = getGlobalControl();
      c.verbosity = verbosity;
      c.status_interval = 20;
      c.fn_printStatusLine = []() { printf("status\n"); };
      for (int cycle = 0; cycle < 2; cycle++) {
        c.checkPrintStatusLine();
        c.checkPrintStatusLine();  // not due again until the alarm
        printf("armed=%u due=%d\n", takeAlarm(), (int)c.status_timeout);
        raise(SIGALRM);  // what the timer would do
        printf("due=%d\n", (int)c.status_timeout);
      }
      return 0;
    });
    std::string line = verbosity > 0 ? "status\n" : "";
    std::string cycle = line + "armed=2 due=0\ndue=1\n";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cycle + cycle) << "verbosity " << verbosity;
  }
}

TEST(ControlStatus, NoCallbackNoLine) {
  ProcResult r = runInChild([]() {
    Control& c = getGlobalControl();
    c.verbosity = 2;
    c.status_interval = 0;
    c.checkPrintStatusLine();
    printf("due=%d\n", (int)c.status_timeout);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "due=0\n");
}

TEST(ControlInterrupt, ExitModePrintsInterruptedLineAndExits1) {
  for (int sig : {SIGINT, SIGTERM, SIGXCPU}) {
    ProcResult r = runInChild([&]() {
      getGlobalControl().forceExitOnInterrupt();
      printf("before");  // still buffered: must come out first
      raise(sig);
      printf("survived\n");
      return 0;
    });
    EXPECT_EQ(r.status, 1) << strsignal(sig);
    EXPECT_EQ(r.signal, 0) << strsignal(sig);
    EXPECT_EQ(r.out, "before\n*** INTERRUPTED ***\n") << strsignal(sig);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ControlInterrupt, NotifyModeRaisesFlagThatStaysRaised) {
  // Construction starts in notify mode; switching back after exit mode
  // must restore it.
  for (bool via_exit_mode : {false, true}) {
    ProcResult r = runInChild([&]() {
      Control& c = getGlobalControl();
      if (via_exit_mode) {
        c.forceExitOnInterrupt();
        c.notifyOnInterrupt();
      }
      printf("%d", (int)c.asynch_interrupt);
      for (int sig : {SIGTERM, SIGINT, SIGXCPU, SIGINT}) {
        raise(sig);
        printf("%d", (int)c.asynch_interrupt);
      }
      printf("\n");
      return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "01111\n") << via_exit_mode;
  }
}

TEST(ControlInterrupt, InterruptCallAndFunctionObjects) {
  ProcResult r = runInChild([]() {
    Control& c = getGlobalControl();
    printf("%d", (int)c.asynch_interrupt);
    c.interrupt();
    printf("%d\n", (int)c.asynch_interrupt);
    interrupt_function();
    fflush(stdout);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "01\n\n*** INTERRUPTED ***\n");

  ProcResult s = runInChild([]() {
    Control& c = getGlobalControl();
    set_interrupt_function();
    return c.asynch_interrupt ? 0 : 2;
  });
  EXPECT_EQ(s.status, 0);
}

TEST(ControlInterrupt, SignalFromOutsideReachesPollingLoop) {
  ProcOptions opts;
  opts.signal = SIGTERM;
  opts.signal_when = "ready";
  opts.timeout_ms = 30000;
  ProcResult r = runInChild(
      []() {
        Control& c = getGlobalControl();
        printf("ready\n");
        fflush(stdout);
        while (!c.asynch_interrupt) usleep(1000);
        printf("flag seen\n");
        return 0;
      },
      opts);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ready\nflag seen\n");
}

TEST(ControlLifecycle, DestructionRestoresDefaultDispositions) {
  ProcResult r = runInChild([]() {
    getGlobalControl();
    { Control scoped; }
    for (int sig : {SIGINT, SIGTERM, SIGXCPU}) {
      struct sigaction sa;
      sigaction(sig, nullptr, &sa);
      printf("%d", sa.sa_handler == SIG_DFL ? 1 : 0);
    }
    // A late alarm after the control object is gone must not end the run.
    struct sigaction sa;
    sigaction(SIGALRM, nullptr, &sa);
    printf(" %d\n", sa.sa_handler == SIG_DFL ? 1 : 0);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "111 0\n");
}
