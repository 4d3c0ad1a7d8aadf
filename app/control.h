// The one process-wide control object. Signal handlers cannot reach the MUS
// engine, so what they need to share lives here: the interrupt flag, the
// alarm-driven "status line due" flag, the verbosity, and the print
// callbacks that the program points at the MUS engine's reports. It is the
// search hook the programs install into their engines: the interrupt flag is
// the hook's stop flag, the alarm's flag its progress flag.
#pragma once

#include <cstdint>
#include <functional>

#include "kernel/SearchHooks.h"

namespace zelkor {

class Control : public Minisat::SearchHooks {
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
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  void interrupt() { asynch_interrupt = true; }
  // An interrupt (SIGINT, SIGTERM, SIGXCPU) only raises the flag.
  void notifyOnInterrupt();
  // An interrupt prints the interrupted line and ends the process (status 1).
  void forceExitOnInterrupt();
  // Cheap unless the alarm fired: prints a due status line and re-arms.
  void checkPrintStatusLine();

  // The search hook.
  const volatile bool* stopFlag() const override { return &asynch_interrupt; }
  const volatile bool* progressFlag() const override { return &status_timeout; }
  void progress() override { checkPrintStatusLine(); }
  bool printStats() override;
  bool printStatusLine() override;
  bool printHeader(double parse_time) override;
  bool printFooter() override;
};

// Created on first use, destroyed at process exit.
Control& getGlobalControl();

// Points the print callbacks of `c` at the console reports of `r` (an
// object with printStats, printHeader, printFooter and printStatusLine) for
// as long as this lives; the callbacks must not outlive the reports.
template <class R>
class ReportRoute {
 public:
  ReportRoute(Control& c, R& r) : ctl(c) {
    ctl.fn_printStats = [&r]() { r.printStats(); };
    ctl.fn_printHeader = [&r](double t) { r.printHeader(t); };
    ctl.fn_printFooter = [&r]() { r.printFooter(); };
    ctl.fn_printStatusLine = [&r]() { r.printStatusLine(); };
  }
  ~ReportRoute() {
    ctl.fn_printStats = nullptr;
    ctl.fn_printHeader = nullptr;
    ctl.fn_printFooter = nullptr;
    ctl.fn_printStatusLine = nullptr;
  }
  ReportRoute(const ReportRoute&) = delete;
  ReportRoute& operator=(const ReportRoute&) = delete;

 private:
  Control& ctl;
};

// Installed by the constructor: raise the flag / print the interrupted line.
extern std::function<void()> set_interrupt_function;
extern std::function<void()> interrupt_function;

void sigintInterrupt(int);
void sigintExit(int);
void statusAlarm(int);

}  // namespace zelkor
