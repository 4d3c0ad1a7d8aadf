// Resource figures and limits. Limits are set in forked children, where
// lowering a hard limit cannot affect the rest of the suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "kernel/System.h"
#include "support/subprocess.h"

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#include <fpu_control.h>
#define TEST_HAVE_X87 1
#endif

using namespace Minisat;
using zelkortest::ProcResult;
using zelkortest::runInChild;

namespace {

// A fresh directory under the build tree, removed with its contents when
// the test ends.
struct ScratchDir {
  std::string path;
  ScratchDir() : path(std::string(ZELKOR_BUILD_DIR) + "/test_system.XXXXXX") {
    EXPECT_NE(mkdtemp(&path[0]), nullptr);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
};

std::string writeFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

std::string limitText(rlim_t v) { return v == RLIM_INFINITY ? "inf" : std::to_string((unsigned long long)v); }

// Soft and hard limit of a resource as "soft/hard".
std::string limits(int resource) {
  struct rlimit rl;
  getrlimit(resource, &rl);
  return limitText(rl.rlim_cur) + "/" + limitText(rl.rlim_max);
}

}  // namespace

TEST(Limits, ZeroMeansNoChange) {
  ProcResult r = runInChild([]() {
    std::string before = limits(RLIMIT_CPU) + " " + limits(RLIMIT_AS);
    limitTime(0);
    limitMemory(0);
    std::string after = limits(RLIMIT_CPU) + " " + limits(RLIMIT_AS);
    return before == after ? 0 : 2;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Limits, CpuLimitOnlyBelowFiniteHardLimit) {
  ProcResult r = runInChild([]() {
    struct rlimit rl = {50, 100};
    if (setrlimit(RLIMIT_CPU, &rl) != 0) return 3;
    fflush(stdout);
    limitTime(100);
    fprintf(stderr, "%s ", limits(RLIMIT_CPU).c_str());
    limitTime(150);
    fprintf(stderr, "%s ", limits(RLIMIT_CPU).c_str());
    limitTime(99);
    fprintf(stderr, "%s ", limits(RLIMIT_CPU).c_str());
    limitTime(10);
    fprintf(stderr, "%s", limits(RLIMIT_CPU).c_str());
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "50/100 50/100 99/100 10/100");
  EXPECT_EQ(r.out, "");  // skipped limits are silent
}

TEST(Limits, CpuLimitUnderUnlimitedHardLimit) {
  ProcResult r = runInChild([]() {
    struct rlimit rl;
    getrlimit(RLIMIT_CPU, &rl);
    if (rl.rlim_max != RLIM_INFINITY) return 3;  // environment imposes a cap
    limitTime(3600);
    fprintf(stderr, "%s", limits(RLIMIT_CPU).c_str());
    return 0;
  });
  if (r.status == 3) GTEST_SKIP() << "hard CPU limit is finite here";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "3600/inf");
}

TEST(Limits, MemoryLimitInMegabytesBelowFiniteHardLimit) {
  // Far above any real address space (2^47 bytes), so that allocation in
  // the child, sanitizer shadow included, is unaffected.
  const uint64_t hard_mb = 1ull << 36;
  ProcResult r = runInChild([&]() {
    struct rlimit rl = {(rlim_t)1 << 55, (rlim_t)hard_mb << 20};
    if (setrlimit(RLIMIT_AS, &rl) != 0) return 3;
    limitMemory(hard_mb);
    fprintf(stderr, "%s\n", limits(RLIMIT_AS).c_str());
    limitMemory(hard_mb - 1);
    fprintf(stderr, "%s\n", limits(RLIMIT_AS).c_str());
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  std::string hard = std::to_string(hard_mb << 20);
  EXPECT_EQ(r.err, std::to_string(1ull << 55) + "/" + hard + "\n" + std::to_string((hard_mb - 1) << 20) + "/" +
                       hard + "\n");
  EXPECT_EQ(r.out, "");
}

TEST(MemoryFigures, CurrentAndPeakOfThisProcess) {
  double now = memUsed();
  double peak = memUsedPeak();
  double strict_peak = memUsedPeak(true);
  EXPECT_GT(now, 0);
  EXPECT_GE(peak, now);  // read after the current size
  EXPECT_EQ(strict_peak, peak);  // Linux has a VmPeak line
}

TEST(MemoryFigures, PeakFromStatusFiles) {
  ScratchDir scratch;
  const std::string& dir = scratch.path;
  struct Case {
    const char* text;
    int64_t peak_kb;
  } cases[] = {
      {"Name:\tx\nVmPeak:\t  204800 kB\nVmSize:\t  1000 kB\n", 204800},
      {"VmPeak: 1024 kB\n", 1024},
      {"VmPeak: 21474836480 kB\n", 21474836480},  // 20 TB: sanitizer builds reserve this much
      {"Name:\tx\nVmSize:\t 5 kB\nVmPeak: 3072 kB", 3072},  // no final newline
      {"Name:\tx\nVmSize:\t  1000 kB\n", 0},
      {"XVmPeak: 5 kB\nVmPea: 7 kB\n", 0},
      {"", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = writeFile(dir, "status" + std::to_string(n++), c.text);
    EXPECT_EQ(detail::memReadPeak(path.c_str()), c.peak_kb) << c.text;
    EXPECT_EQ(detail::memUsedPeak(path.c_str(), true), c.peak_kb / 1024.0) << c.text;
    if (c.peak_kb == 0) {
      // Without a peak line the current size stands in unless strictly asked.
      EXPECT_NEAR(detail::memUsedPeak(path.c_str(), false), memUsed(), 1.0) << c.text;
    }
  }
  EXPECT_EQ(detail::memReadPeak((dir + "/missing").c_str()), 0);
  EXPECT_EQ(detail::memUsedPeak((dir + "/missing").c_str(), true), 0.0);
}

TEST(MemoryFigures, StatmReading) {
  ScratchDir scratch;
  const std::string& dir = scratch.path;
  std::string good = writeFile(dir, "statm", "12345 678 9 1 0 2 0\n");
  EXPECT_EQ(detail::memReadStat(good.c_str()), 12345);
  std::string huge = writeFile(dir, "statm-huge", "5368709120 0\n");
  EXPECT_EQ(detail::memReadStat(huge.c_str()), 5368709120);
  EXPECT_EQ(detail::memReadStat((dir + "/missing").c_str()), 0);

  std::string bad = writeFile(dir, "statm-bad", "garbage\n");
  ProcResult r = runInChild([&]() { return detail::memReadStat(bad.c_str()) >= 0 ? 0 : 2; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR! Failed to parse memory statistics from \"/proc\".\n");
}

TEST(CpuTime, StandsStillWhileSleepingAndAdvancesWhileBusy) {
  double t0 = cpuTime();
  struct timespec ts = {0, 300 * 1000 * 1000};
  nanosleep(&ts, nullptr);
  double t1 = cpuTime();
  EXPECT_GE(t1, t0);
  EXPECT_LT(t1 - t0, 0.1);

  // Busy work must show up; bounded by wall time so a broken clock fails
  // instead of hanging.
  volatile double sink = 0;
  time_t start = time(nullptr);
  while (cpuTime() - t1 < 0.02 && time(nullptr) - start < 10)
    for (int i = 0; i < 100000; i++) sink = sink + i;
  EXPECT_GE(cpuTime() - t1, 0.02);
}

TEST(Signals, SigTermHandlerStaysInstalledForAllThree) {
  ProcResult r = runInChild([]() {
    static volatile int count = 0;
    sigTerm([](int) { count = count + 1; });
    for (int round = 0; round < 2; round++)
      for (int sig : {SIGINT, SIGTERM, SIGXCPU}) raise(sig);
    return count;
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 6);
}

#ifdef TEST_HAVE_X87
TEST(Fpu, DoublePrecisionKeepsOtherControlBits) {
  struct Case {
    fpu_control_t before, after;
  } cases[] = {
      {0x037F, 0x027F},  // extended -> double
      {0x007F, 0x027F},  // single -> double
      {0x027F, 0x027F},  // already double
      {0x0F7F, 0x0E7F},  // round toward zero kept
      {0x077F, 0x067F},  // round up kept
      {0x137F, 0x127F},  // infinity-control bit kept
  };
  for (const Case& c : cases) {
    fpu_control_t saved, cw = c.before, got;
    _FPU_GETCW(saved);
    _FPU_SETCW(cw);
    setX86FPUPrecision();
    _FPU_GETCW(got);
    _FPU_SETCW(saved);
    EXPECT_EQ(got, c.after) << std::hex << c.before;
  }
}
#endif
