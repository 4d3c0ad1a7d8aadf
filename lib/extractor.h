// The library's extractor: the back end, the MUS engine over the problem's
// model, the hook through which a run is stopped, and the run itself. The
// program makes its extractor here too, with its own hook (the process
// control) and the points at which it adds its console and file reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <zelkor/zelkor.h>

#include "kernel/SearchHooks.h"
#include "lib/problem.h"
#include "lib/run_settings.h"
#include "mus/mus_solver.h"

namespace zelkor {

// The hook of a library run: stop() raises its stop flag, and a run with a
// limit keeps its progress flag raised so that every budget check of the
// engines comes here to compare the run with its limits.
class RunHook : public Minisat::SearchHooks {
 public:
  const volatile bool* stopFlag() const override { return &stop_; }
  const volatile bool* progressFlag() const override { return &due_; }
  void progress() override;
  bool printStats() override;
  bool printStatusLine() override;
  bool printHeader(double parse_time) override;
  bool printFooter() override;

  void raise() { stop_ = true; }
  bool raised() const { return stop_; }
  // From the start of a run: its engine and limits (0: none).
  void arm(MUSSolver* engine, int verbosity, double cpu_limit, uint64_t conflict_limit);
  void disarm();

 private:
  volatile bool stop_ = false, due_ = false;
  MUSSolver* engine_ = nullptr;
  int verbosity_ = 0;
  double cpu_deadline_ = 0;
  uint64_t conflict_limit_ = 0;
  uint32_t ticks_ = 0;
};

// CPU seconds of the calling thread.
double threadCpuTime();

enum class RunMode { Mus, AllMuses, SomeMuses };

struct Extractor::Impl {
  Problem::Impl& problem;
  RunSettings rs;
  std::unique_ptr<BaseSolver> solver;
  std::unique_ptr<MUSSolver> engine;
  RunHook own_hook;
  bool ran = false;

  // The program's points in a run: after the engine has taken the hard
  // clauses, before the selectors are numbered (its sinks, its header, its
  // interrupt handling); and when memory runs out, before anything else
  // (it gives back its reserve). With before_search set the run prints no
  // reports of its own.
  std::function<void()> before_search;
  std::function<void()> on_exhausted;
  // The set of the last mus(), in the order the engine found its groups
  // (model selectors); what the program writes.
  std::vector<Lit> set;

  // hooks: the program's, or none for the run's own (stop(), limits).
  Impl(Problem::Impl& p, const RunSettings& settings, std::unique_ptr<BaseSolver> s, Minisat::SearchHooks* hooks);
  Result run(RunMode mode, const FoundCallback* found);
  Result exhausted(bool single, std::vector<Lit>& stopped, double t0, Result& res);
};

// The program's extractor: its settings, its back end (made and checked
// before the input was read) and its hook.
std::unique_ptr<Extractor::Impl> makeExtractorImpl(Problem& p, const RunSettings& rs,
                                                   std::unique_ptr<BaseSolver> solver, Minisat::SearchHooks* hooks);

}  // namespace zelkor
