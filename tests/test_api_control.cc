// The public API's run control: stop() from another thread, before the run
// and from a signal handler, the CPU and conflict limits, and extractors
// running side by side in threads, which must find what each finds alone.
//
// The hard instance is the pigeonhole formula PHP(11, 10), which the engines
// take far longer than the tests wait to refute, plus a few soft units over
// variables of their own. PHP is minimally unsatisfiable, so it is the one
// MUS: a set that a stopped run hands back is unsatisfiable exactly when it
// holds every pigeonhole clause, which the tests check without a solver.
// Nothing is timed; a watchdog ends the program when a run that should
// have stopped does not.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zelkor/zelkor.h>

#include "support/apiproblem.h"
#include "support/cnfgen.h"
#include "support/groundtruth.h"

using namespace zelkortest;
using zelkor::Status;

namespace {

// Aborts the program when it is still alive after `seconds`: a stop that
// does not stop shows as a failure, not as a hang of the suite.
class Watchdog {
 public:
  explicit Watchdog(const char* what, int seconds = 60)
      : thread_([this, what, seconds] {
          std::unique_lock<std::mutex> lock(m_);
          if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            fprintf(stderr, "watchdog: %s still running after %d s\n", what, seconds);
            abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

const int kHoles = 10;
const int kNoise = 5;

int pigeonholeClauses() { return (int)pigeonhole(kHoles).size(); }

zelkor::Problem hardProblem() {
  Cnf f = pigeonhole(kHoles);
  for (int i = 0; i < kNoise; i++) f.add({f.freshVar()});
  return problemOfCnf(f);
}

// Why `groups`, handed back by a stopped run over hardProblem(), is not
// unsatisfiable, or "".
std::string notUnsatisfiable(const std::vector<int64_t>& groups) {
  std::vector<bool> in(pigeonholeClauses() + kNoise + 1, false);
  for (int64_t g : groups) {
    if (g < 1 || g >= (int64_t)in.size()) return "group " + std::to_string(g) + " is no group";
    in[g] = true;
  }
  for (int g = 1; g <= pigeonholeClauses(); g++)
    if (!in[g]) return "pigeonhole clause " + std::to_string(g) + " is missing: satisfiable";
  return "";
}

zelkor::Options optionsFor(const std::string& backend, const std::string& alg) {
  zelkor::Options o;
  o.backend = backend;
  o.algorithm = alg;
  return o;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(ApiStop, FromAnotherThreadDuringAHardRun) {
  for (const std::string backend : {"glucose-simp", "minisat", "cadical"})
    for (const std::string alg : {"mishmash", "delete"}) {
      SCOPED_TRACE(backend + " " + alg);
      zelkor::Problem p = hardProblem();
      zelkor::Extractor x(p, optionsFor(backend, alg));
      Watchdog dog("a stopped mus()");
      std::thread stopper([&x] {
        sleepMs(200);
        x.stop();
      });
      const zelkor::Result r = x.mus();
      stopper.join();
      EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
      EXPECT_EQ("", notUnsatisfiable(r.groups));
      EXPECT_TRUE(r.witnesses.empty());
    }
  for (const char* search : {"guided", "unguided"}) {
    SCOPED_TRACE(search);
    zelkor::Problem p = hardProblem();
    zelkor::Options o;
    o.enumeration = search;
    zelkor::Extractor x(p, o);
    Watchdog dog("a stopped enumerate()");
    std::thread stopper([&x] {
      sleepMs(200);
      x.stop();
    });
    int calls = 0;
    const zelkor::Result r = x.enumerate([&](const zelkor::Found& f) {
      calls++;
      // An unproven set from the interrupted search is still unsatisfiable.
      EXPECT_EQ("", notUnsatisfiable(f.groups));
      return true;
    });
    stopper.join();
    EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
    EXPECT_EQ(0u, r.stats.muses);
  }
}

TEST(ApiStop, BeforeTheRun) {
  Rng rng(5);
  Cnf f;
  do f = randomKSat(rng, 20, 100, 3);
  while (dpllSatisfiable(f));
  for (const std::string backend : {"glucose-simp", "minisat", "cadical"}) {
    SCOPED_TRACE(backend);
    zelkor::Problem p = problemOfCnf(f);
    zelkor::Options o = optionsFor(backend, "mishmash");
    zelkor::Extractor x(p, o);
    x.stop();
    x.stop();  // never undone, and harmless twice
    const zelkor::Result r = x.mus();
    EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
    EXPECT_TRUE(zelkor::check(p, r.groups).unsatisfiable) << showGroups(r.groups);
    // The same problem, run to the end by another extractor, is a MUS.
    zelkor::Problem q = problemOfCnf(f);
    EXPECT_EQ(Status::Minimal, zelkor::findMus(q, o).status);
  }
  zelkor::Problem p = problemOfCnf(f);
  zelkor::Extractor x(p);
  x.stop();
  int calls = 0;
  const zelkor::Result r = x.enumerate([&](const zelkor::Found&) { return ++calls, true; });
  EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
}

TEST(ApiLimits, EndAHardRunIncomplete) {
  for (const std::string backend : {"glucose-simp", "minisat", "cadical"})
    for (const std::string alg : {"mishmash", "delete"}) {
      SCOPED_TRACE(backend + " " + alg);
      {
        zelkor::Problem p = hardProblem();
        zelkor::Options o = optionsFor(backend, alg);
        o.cpu_limit = 0.2;
        Watchdog dog("a run with a CPU limit");
        const zelkor::Result r = zelkor::findMus(p, o);
        EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
        EXPECT_EQ("", notUnsatisfiable(r.groups));
        EXPECT_GE(r.stats.cpu_time, 0.2);
      }
      for (uint64_t limit : {1000u, 4000u}) {
        SCOPED_TRACE(limit);
        zelkor::Problem p = hardProblem();
        zelkor::Options o = optionsFor(backend, alg);
        o.conflict_limit = limit;
        Watchdog dog("a run with a conflict limit");
        const zelkor::Result r = zelkor::findMus(p, o);
        EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
        EXPECT_EQ("", notUnsatisfiable(r.groups));
        EXPECT_GE(r.stats.conflicts, limit);
        // The limit is looked at in the engines' budget checks, not at
        // every conflict: a little beyond it, not a multiple.
        EXPECT_LE(r.stats.conflicts, limit + limit / 2 + 1000);
        EXPECT_GE(r.stats.sat_calls, 1u);
      }
    }
  // A limit the run does not reach changes nothing.
  Rng rng(8);
  Cnf f;
  do f = randomKSat(rng, 30, 140, 3);
  while (dpllSatisfiable(f));
  zelkor::Problem a = problemOfCnf(f), b = problemOfCnf(f);
  zelkor::Options o;
  const zelkor::Result free = zelkor::findMus(a, o);
  o.conflict_limit = free.stats.conflicts + 1000000;
  o.cpu_limit = 1000;
  const zelkor::Result limited = zelkor::findMus(b, o);
  EXPECT_EQ(Status::Minimal, limited.status);
  EXPECT_EQ(free.groups, limited.groups);
  EXPECT_EQ(free.stats.conflicts, limited.stats.conflicts);
  EXPECT_EQ(free.stats.sat_calls, limited.stats.sat_calls);
}

//=================================================================================================
// Threads.

struct Job {
  Cnf f;
  zelkor::Options o;
};

struct Outcome {
  Status status = Status::Incomplete;
  std::vector<int64_t> groups;
  uint64_t sat_calls = 0, conflicts = 0;
};

Outcome runJob(const Job& j) {
  zelkor::Problem p = problemOfCnf(j.f);
  const zelkor::Result r = zelkor::findMus(p, j.o);
  return Outcome{r.status, r.groups, r.stats.sat_calls, r.stats.conflicts};
}

std::vector<Job> jobs() {
  std::vector<Job> js;
  Rng rng(4242);
  const std::vector<std::vector<std::pair<std::string, std::string>>> settings = {
      {{"backend", "glucose-simp"}},
      {{"backend", "minisat"}, {"alg", "delete"}},
      {{"backend", "glucose"}, {"cs-heuristic", "2"}},
      {{"backend", "minisat-simp"}, {"mr", "off"}, {"first-core", "off"}},
  };
  for (const auto& s : settings) {
    Job j;
    do j.f = randomKSat(rng, 70, 320, 3);
    while (dpllSatisfiable(j.f));
    for (const auto& kv : s) j.o.set(kv.first, kv.second);
    js.push_back(j);
  }
  return js;
}

TEST(ApiThreads, ParallelExtractorsFindWhatEachFindsAlone) {
  const std::vector<Job> js = jobs();
  std::vector<Outcome> alone;
  for (const Job& j : js) alone.push_back(runJob(j));
  for (const Outcome& o : alone) ASSERT_EQ(Status::Minimal, o.status);

  for (size_t n : {2u, 4u}) {
    SCOPED_TRACE(std::to_string(n) + " threads");
    Watchdog dog("parallel extractors");
    std::vector<Outcome> together(n);
    std::vector<std::thread> ts;
    for (size_t i = 0; i < n; i++) ts.emplace_back([&, i] { together[i] = runJob(js[i]); });
    for (std::thread& t : ts) t.join();
    for (size_t i = 0; i < n; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(alone[i].status, together[i].status);
      EXPECT_EQ(alone[i].groups, together[i].groups);
      EXPECT_EQ(alone[i].sat_calls, together[i].sat_calls);
      EXPECT_EQ(alone[i].conflicts, together[i].conflicts);
    }
  }
}

// A stop reaches its own extractor only.
TEST(ApiThreads, StoppingOneLeavesTheOthersAlone) {
  const std::vector<Job> js = jobs();
  const Outcome alone = runJob(js[0]);
  Watchdog dog("a stopped extractor beside others");
  zelkor::Problem hard = hardProblem();
  zelkor::Extractor x(hard);
  zelkor::Result stopped;
  std::thread hard_run([&] { stopped = x.mus(); });
  std::vector<Outcome> others(3);
  std::vector<std::thread> ts;
  for (size_t i = 0; i < others.size(); i++) ts.emplace_back([&, i] { others[i] = runJob(js[0]); });
  sleepMs(100);
  x.stop();
  for (std::thread& t : ts) t.join();
  hard_run.join();
  EXPECT_EQ(Status::Incomplete, stopped.status);
  EXPECT_EQ("", notUnsatisfiable(stopped.groups));
  for (const Outcome& o : others) {
    EXPECT_EQ(Status::Minimal, o.status);
    EXPECT_EQ(alone.groups, o.groups);
    EXPECT_EQ(alone.conflicts, o.conflicts);
  }
}

//=================================================================================================
// Signals.

zelkor::Extractor* volatile g_extractor = nullptr;
volatile sig_atomic_t g_handled = 0;

void stopHandler(int) {
  g_handled = g_handled + 1;
  if (g_extractor != nullptr) g_extractor->stop();
}

TEST(ApiSignals, AHandlerThatCallsStopEndsTheRun) {
  struct Way {
    const char* name;
    int sig;
  };
  for (const Way& way : {Way{"SIGUSR1 from another thread to the run's", SIGUSR1}, Way{"SIGALRM of a timer", SIGALRM}}) {
    SCOPED_TRACE(way.name);
    struct sigaction sa {}, old {};
    sa.sa_handler = stopHandler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(0, sigaction(way.sig, &sa, &old));
    g_handled = 0;
    zelkor::Problem p = hardProblem();
    zelkor::Extractor x(p);
    g_extractor = &x;
    Watchdog dog("a run stopped by a signal");
    std::thread sender;
    if (way.sig == SIGUSR1) {
      const pthread_t runner = pthread_self();
      sender = std::thread([runner] {
        sleepMs(200);
        pthread_kill(runner, SIGUSR1);
      });
    } else {
      itimerval t{};
      t.it_value.tv_usec = 200000;
      ASSERT_EQ(0, setitimer(ITIMER_REAL, &t, nullptr));
    }
    const zelkor::Result r = x.mus();
    if (sender.joinable()) sender.join();
    g_extractor = nullptr;
    sigaction(way.sig, &old, nullptr);
    EXPECT_EQ(1, (int)g_handled);
    EXPECT_EQ(Status::Incomplete, r.status) << zelkor::statusName(r.status);
    EXPECT_EQ("", notUnsatisfiable(r.groups));
  }
}

}  // namespace
