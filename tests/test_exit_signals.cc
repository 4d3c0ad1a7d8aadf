// An interrupt that arrives while the process exits, after the run has
// printed its answer, must not change the exit status. This program never
// builds the process-wide control object itself: each case makes it in a
// fresh child, after an exit handler of its own, so that the handler runs
// once the control object has been destroyed, i.e. in the last moments of
// the exit, and sends the signal then.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "support/subprocess.h"
#include "app/control.h"

using zelkortest::ProcResult;
using zelkortest::runInChild;

namespace {

int late_signal = 0;

void signalLate() { raise(late_signal); }

class SignalAtExit : public testing::TestWithParam<int> {};

TEST_P(SignalAtExit, KeepsTheExitStatus) {
  late_signal = GetParam();
  ProcResult r = runInChild([]() {
    std::atexit(signalLate);  // runs after the control object's destructor
    zelkor::getGlobalControl().notifyOnInterrupt();
    signal(SIGPIPE, zelkor::sigintInterrupt);  // as zelkor routes a closed pipe
    printf("answer\n");
    fflush(stdout);
    exit(0);
    return 0;
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "answer\n");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, SignalAtExit, testing::Values(SIGINT, SIGTERM, SIGXCPU, SIGPIPE));

}  // namespace
