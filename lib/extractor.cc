#include "lib/extractor.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "kernel/XAlloc.h"
#include "mus/witness.h"

namespace zelkor {

#ifndef ZELKOR_VERSION
#define ZELKOR_VERSION "unknown"
#endif

const char* version() { return ZELKOR_VERSION; }

const char* statusName(Status s) {
  switch (s) {
    case Status::Minimal:
      return "minimal";
    case Status::Complete:
      return "complete";
    case Status::Incomplete:
      return "incomplete";
    case Status::Satisfiable:
      return "satisfiable";
    case Status::OutOfMemory:
      return "out of memory";
  }
  return "?";
}

double threadCpuTime() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

//=================================================================================================
// The hook.

void RunHook::arm(MUSSolver* engine, int verbosity, double cpu_limit, uint64_t conflict_limit) {
  engine_ = engine;
  verbosity_ = verbosity;
  cpu_deadline_ = cpu_limit > 0 ? threadCpuTime() + cpu_limit : 0;
  conflict_limit_ = conflict_limit;
  ticks_ = 0;
  due_ = cpu_limit > 0 || conflict_limit > 0;
}

void RunHook::disarm() {
  due_ = false;
  engine_ = nullptr;
}

// Called at every budget check of a run with a limit (the flag stays up),
// once per conflict of the own engines: the limits are compared every 64th
// time, which keeps the cost of a limited run to a counter.
void RunHook::progress() {
  if (engine_ == nullptr || (++ticks_ & 63) != 0) return;
  if (conflict_limit_ > 0 && engine_->runConflicts() >= conflict_limit_) stop_ = true;
  if (cpu_deadline_ > 0 && threadCpuTime() >= cpu_deadline_) stop_ = true;
}

bool RunHook::printStats() {
  if (engine_ == nullptr || verbosity_ == 0) return false;
  engine_->printStats();
  return true;
}
bool RunHook::printStatusLine() {
  if (engine_ == nullptr || verbosity_ == 0) return false;
  engine_->printStatusLine();
  return true;
}
bool RunHook::printHeader(double parse_time) {
  if (engine_ == nullptr || verbosity_ == 0) return false;
  engine_->printHeader(parse_time);
  return true;
}
bool RunHook::printFooter() {
  if (engine_ == nullptr || verbosity_ == 0) return false;
  engine_->printFooter();
  return true;
}

//=================================================================================================
// The extractor.

Extractor::Impl::Impl(Problem::Impl& p, const RunSettings& settings, std::unique_ptr<BaseSolver> s,
                      Minisat::SearchHooks* hooks)
    : problem(p), rs(settings), solver(std::move(s)) {
  solver->setSearchHooks(hooks != nullptr ? hooks : &own_hook);
  engine.reset(new MUSSolver(p.w, solver.get(), rs.mus));
  // A library run writes only the reports its verbosity asks for.
  engine->console = hooks != nullptr;
}

std::unique_ptr<Extractor::Impl> makeExtractorImpl(Problem& p, const RunSettings& rs,
                                                   std::unique_ptr<BaseSolver> solver, Minisat::SearchHooks* hooks) {
  return std::unique_ptr<Extractor::Impl>(new Extractor::Impl(p.impl(), rs, std::move(solver), hooks));
}

namespace {

// The input group numbers of positive model selectors, into `out`
// (increasing).
void groupNumbers(const Wcnf& w, const std::vector<Lit>& set, std::vector<int64_t>& out) {
  out.clear();
  for (Lit l : set) out.push_back(w.groupNumber(w.bvarIdx(l)));
  std::sort(out.begin(), out.end());
}

// The sinks leave the engine with the run, however it ends.
struct CallbackRelease {
  MUSSolver& S;
  bool active;
  ~CallbackRelease() {
    if (!active) return;
    S.registerCsCallback(nullptr);
    S.registerMusCallback(nullptr);
  }
};

}  // namespace

Result Extractor::Impl::run(RunMode mode, const FoundCallback* found) {
  if (ran) throw UsageError(RunFailure::Stderr, "ERROR! An extractor runs once; make another for the next run\n");
  ran = true;
  const bool single = mode == RunMode::Mus;
  if (!single && rs.witnesses)
    throw UsageError(RunFailure::Stdout,
                     "Option -print-witnesses is for single-MUS runs, not with -all-cores or -some-cores\n");
  MUSSolver& S = *engine;
  Wcnf& w = problem.w;
  const double t0 = threadCpuTime();
  Result res;

  problem.fix();
  S.takeHardClauses();
  S.verbosity = rs.verbosity;
  S.single_mus = single;
  if (!single) S.all_muses = true;

  // The library's own sinks, when the caller asked for the sets. The
  // engines report correction sets on their way to a minimal one too; only
  // the minimal ones are MCSes. A callback that said "enough" hears of
  // nothing more, though the engines may report on until their next budget
  // check.
  CallbackRelease release{S, found != nullptr && *found};
  bool enough = false;
  uint64_t mcses = 0;
  if (release.active) {
    S.registerMusCallback([&, found](const std::vector<Lit>& mus, bool minimal) {
      if (enough) return;
      Found f{Found::Mus, {}, minimal};
      groupNumbers(w, mus, f.groups);
      if (!(*found)(f)) enough = true, own_hook.raise();
    });
    S.registerCsCallback([&, found](const std::vector<Lit>& cs, const Model&, bool minimal) {
      if (!minimal) return;
      mcses++;
      if (enough || !rs.report_mcses) return;
      Found f{Found::Mcs, {}, true};
      groupNumbers(w, cs, f.groups);
      if (!(*found)(f)) enough = true, own_hook.raise();
    });
  }

  const bool own_reports = !before_search;
  if (before_search)
    before_search();
  else if (rs.verbosity > 0)
    S.printHeader(0);

  if (!problem.relaxed) {
    w.relax();
    problem.relaxed = true;
  }
  if (rs.witnesses) S.witnesses.reset(new WitnessStore(w.first_bvar, (int)w.groups().size()));
  // Room for what a run that runs out of memory reports, taken while there
  // is memory to take it.
  std::vector<Lit> stopped;
  if (single) {
    stopped.reserve(w.groups().size());
    res.groups.reserve(w.groups().size());
  }
  set.clear();
  if (own_reports) own_hook.arm(&S, rs.verbosity, rs.cpu_limit, rs.conflict_limit);

  bool ret = false;
  try {
    if (mode == RunMode::AllMuses)
      ret = S.findAllMus();
    else if (mode == RunMode::SomeMuses)
      ret = S.findSomeMus();
    else
      ret = S.findMus(set, false);
  } catch (Minisat::OutOfMemoryException&) {
    return exhausted(single, stopped, t0, res);
  } catch (std::bad_alloc&) {
    return exhausted(single, stopped, t0, res);
  } catch (SatInstance&) {
    own_hook.disarm();
    res.status = Status::Satisfiable;
    res.stats.cpu_time = threadCpuTime() - t0;
    return res;
  }
  if (own_reports && rs.verbosity > 0) {
    S.printFooter();
    S.printStats();
  }
  own_hook.disarm();

  res.status = ret ? (single ? Status::Minimal : Status::Complete) : Status::Incomplete;
  if (single) {
    groupNumbers(w, set, res.groups);
    if (ret && S.witnesses)
      for (auto& a : witnessAssignments(w, *S.witnesses, set))
        res.witnesses.push_back(Witness{a.first, std::move(a.second)});
  }
  res.stats.cpu_time = threadCpuTime() - t0;
  res.stats.sat_calls = (uint64_t)S.stats.sat_solves;
  res.stats.conflicts = S.stats.conflicts;
  res.stats.muses = single ? (ret ? 1 : 0) : S.stats.num_muses;
  res.stats.mcses = release.active ? mcses : S.stats.num_mcses;
  return res;
}

// Memory ran out in the search: the engines are in no state to ask, and
// the set is what the search had, as an interrupt at that moment would have
// left it.
Result Extractor::Impl::exhausted(bool single, std::vector<Lit>& stopped, double t0, Result& res) {
  if (on_exhausted) on_exhausted();
  own_hook.disarm();
  res.status = Status::OutOfMemory;
  if (single) {
    engine->incompleteMus(stopped);
    set.swap(stopped);
    groupNumbers(problem.w, set, res.groups);
  }
  res.stats.cpu_time = threadCpuTime() - t0;
  return std::move(res);
}

Extractor::Extractor(Problem& problem, const Options& options) {
  RunSettings rs = compileOptions(options);
  std::unique_ptr<BaseSolver> solver = makeBackend(rs.backend, rs.engine);
  refuseUnserved(rs, *solver, false, false);
  impl_.reset(new Impl(problem.impl(), rs, std::move(solver), nullptr));
}

Extractor::Extractor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Extractor::~Extractor() = default;
Extractor::Extractor(Extractor&&) noexcept = default;
Extractor& Extractor::operator=(Extractor&&) noexcept = default;

Result Extractor::mus() { return impl_->run(RunMode::Mus, nullptr); }

Result Extractor::enumerate(const FoundCallback& found, bool all) {
  refuseUnserved(impl_->rs, *impl_->solver, true, false);
  return impl_->run(all ? RunMode::AllMuses : RunMode::SomeMuses, &found);
}

void Extractor::stop() noexcept { impl_->own_hook.raise(); }

Result findMus(Problem& problem, const Options& options) { return Extractor(problem, options).mus(); }

Result enumerate(Problem& problem, const FoundCallback& found, const Options& options, bool all) {
  return Extractor(problem, options).enumerate(found, all);
}

}  // namespace zelkor
