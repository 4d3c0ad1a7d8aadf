// Interrupts and the status-line timer. The handlers only store into flags
// (or print and end the process), so nothing the main flow is doing can be
// torn; the status line itself is printed from the main flow.
#include "app/control.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "kernel/System.h"

namespace zelkor {

std::function<void()> set_interrupt_function;
std::function<void()> interrupt_function;

namespace {
// The global instance as the handlers see it: null until getGlobalControl
// has built it and again once it is destroyed, so a late alarm never touches
// a dead object (and a temporary Control never captures the handlers).
Control* volatile live_control = nullptr;

void raiseInterruptFlag() {
  Control* c = live_control;
  if (c != nullptr) c->asynch_interrupt = true;
}

void printInterrupted() {
  printf("\n");
  printf("*** INTERRUPTED ***\n");
}
}  // namespace

void sigintInterrupt(int) {
  // A first use during static initialisation can run before the function
  // objects above are initialised, which empties them again.
  if (set_interrupt_function)
    set_interrupt_function();
  else
    raiseInterruptFlag();
}

void sigintExit(int) {
  if (interrupt_function)
    interrupt_function();
  else
    printInterrupted();
  // _exit rather than exit: destructors and atexit handlers must not run
  // from inside a signal handler that may have cut into malloc or a parser.
  fflush(nullptr);
  _exit(1);
}

void statusAlarm(int) {
  Control* c = live_control;
  if (c != nullptr) c->status_timeout = true;
}

Control::Control() {
  signal(SIGALRM, statusAlarm);
  set_interrupt_function = raiseInterruptFlag;
  interrupt_function = printInterrupted;
  notifyOnInterrupt();
}

// SIGALRM keeps its handler: a pending alarm must not kill the process with
// "Alarm clock" while it shuts down. The process-wide object goes only when
// the process ends, after its answer has been printed; an interrupt from
// then on would end it with a status that contradicts the answer, and the
// handlers may no longer touch what static destruction has taken down, so
// interrupts are ignored for the rest of the exit. A scoped object gives
// the default dispositions back.
Control::~Control() {
  const bool live = live_control == this;
  for (int sig : {SIGINT, SIGTERM, SIGXCPU}) signal(sig, live ? SIG_IGN : SIG_DFL);
  // The program may route a closed pipe to the interrupt handler too.
  if (live) signal(SIGPIPE, SIG_IGN);
  if (live) live_control = nullptr;
  fn_printStats = nullptr;
  fn_printHeader = nullptr;
  fn_printFooter = nullptr;
  fn_printStatusLine = nullptr;
}

void Control::notifyOnInterrupt() { Minisat::sigTerm(sigintInterrupt); }

void Control::forceExitOnInterrupt() { Minisat::sigTerm(sigintExit); }

void Control::checkPrintStatusLine() {
  if (!status_timeout) return;
  if (fn_printStatusLine && verbosity > 0) fn_printStatusLine();
  status_timeout = false;
  // Early in a run the line comes ten times as often, so short runs still
  // show progress.
  long t = std::lround(Minisat::cpuTime());
  unsigned next = 0;
  if (status_interval > t)
    next = (unsigned)(((int64_t)status_interval + 9) / 10);
  else if (status_interval > 0)
    next = (unsigned)status_interval;
  alarm(next);
}

bool Control::printStats() {
  if (!fn_printStats) return false;
  fn_printStats();
  return true;
}

bool Control::printStatusLine() {
  if (!fn_printStatusLine) return false;
  fn_printStatusLine();
  return true;
}

bool Control::printHeader(double parse_time) {
  if (!fn_printHeader) return false;
  fn_printHeader(parse_time);
  return true;
}

bool Control::printFooter() {
  if (!fn_printFooter) return false;
  fn_printFooter();
  return true;
}

Control& getGlobalControl() {
  static Control control;
  static const bool registered = (live_control = &control, true);
  (void)registered;
  return control;
}

}  // namespace zelkor
