// The one process-wide control object. Signal handlers and deep engine code
// cannot reach the MUS engine, so what they need to share lives here: the
// interrupt flag every engine polls at its budget checks, the alarm-driven
// "status line due" flag, the verbosity, and the print callbacks through
// which engines ask whoever owns the display to print.
#pragma once

#include <cstdint>
#include <functional>

namespace zelkor {

class Control {
 public:
  std::function<void()> fn_printStats;
  std::function<void(double)> fn_printHeader;  // argument: parse time in seconds
  std::function<void()> fn_printFooter;
  std::function<void()> fn_printStatusLine;

  // Written by signal handlers, polled by the main flow.
  volatile bool status_timeout = true;
  int32_t status_interval = 10;  // seconds; 0: no line after the first
  volatile bool asynch_interrupt = false;  // never cleared once raised
  int32_t verbosity = 0;

  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void interrupt() { asynch_interrupt = true; }
  // An interrupt (SIGINT, SIGTERM, SIGXCPU) only raises the flag.
  void notify_on_interrupt();
  // An interrupt prints the interrupted line and ends the process (status 1).
  void force_exit_on_interrupt();
  // Cheap unless the alarm fired: prints a due status line and re-arms.
  void checkPrintStatusLine();
};

// Created on first use, destroyed at process exit.
Control& getGlobalControl();

// Installed by the constructor: raise the flag / print the interrupted line.
extern std::function<void()> set_interrupt_function;
extern std::function<void()> interrupt_function;

void SIGINT_interrupt(int);
void SIGINT_exit(int);
void status_alarm(int);

}  // namespace zelkor
