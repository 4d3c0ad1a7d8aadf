// A search hook of a test's own, in place of the process control: its stop
// flag is the test's to raise and lower, and it counts the progress reports
// of the engines holding it, asking them to stop after `stop_after` reports
// (never when negative). Its progress flag stays raised unless the test
// lowers it, so every progress point of the engines is counted.
#pragma once

#include "kernel/SearchHooks.h"

namespace zelkortest {

struct TestHook : Minisat::SearchHooks {
  volatile bool stop = false, due = true;
  int reports = 0, stop_after = -1;
  const volatile bool* stopFlag() const override { return &stop; }
  const volatile bool* progressFlag() const override { return &due; }
  void progress() override {
    if (++reports == stop_after) stop = true;
  }
};

}  // namespace zelkortest
