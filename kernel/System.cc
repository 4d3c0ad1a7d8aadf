// Resource figures and limits over getrusage/getrlimit and Linux's /proc.
// A missing /proc gives 0 megabytes, not an error: the figures only feed
// statistics lines.
#include "kernel/System.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__linux__) && (defined(__i386__) || defined(__x86_64__))
#include <fpu_control.h>
#define ZELKOR_HAVE_X87 1
#endif

namespace Minisat {

namespace {

void procPath(char* buf, size_t size, const char* file) {
  snprintf(buf, size, "/proc/%d/%s", (int)getpid(), file);
}

// Lowers only the soft limit, so the process could raise it again; a limit
// that would not be below a finite hard limit is pointless and is skipped.
void limitResource(int resource, rlim_t new_limit, const char* what) {
  struct rlimit rl;
  getrlimit(resource, &rl);
  if (rl.rlim_max == RLIM_INFINITY || new_limit < rl.rlim_max) {
    rl.rlim_cur = new_limit;
    if (setrlimit(resource, &rl) == -1) printf("WARNING! Could not set resource limit: %s.\n", what);
  }
}

}  // namespace

namespace detail {

// 64-bit reads: a sanitizer build reserves terabytes of address space, whose
// size in kB no longer fits 32 bits.
int64_t memReadStat(const char* statm_path) {
  FILE* in = fopen(statm_path, "rb");
  if (in == nullptr) return 0;
  int64_t value;
  if (fscanf(in, "%" SCNd64, &value) != 1) {
    printf("ERROR! Failed to parse memory statistics from \"/proc\".\n");
    exit(1);
  }
  fclose(in);
  return value;
}

int64_t memReadPeak(const char* status_path) {
  FILE* in = fopen(status_path, "rb");
  if (in == nullptr) return 0;
  int64_t peak = 0;
  while (!feof(in) && fscanf(in, "VmPeak: %" SCNd64 " kB", &peak) != 1) {
    int c;
    do c = fgetc(in);
    while (c != EOF && c != '\n');
  }
  fclose(in);
  return peak;
}

double memUsedPeak(const char* status_path, bool strictlyPeak) {
  double peak = memReadPeak(status_path) / (double)1024;
  return peak == 0 && !strictlyPeak ? memUsed() : peak;
}

}  // namespace detail

double memUsed() {
  char name[256];
  procPath(name, sizeof name, "statm");
  return (double)detail::memReadStat(name) * (double)getpagesize() / (1024 * 1024);
}

double memUsedPeak(bool strictlyPeak) {
  char name[256];
  procPath(name, sizeof name, "status");
  return detail::memUsedPeak(name, strictlyPeak);
}

void limitMemory(uint64_t max_mem_mb) {
  if (max_mem_mb == 0) return;
  limitResource(RLIMIT_AS, (rlim_t)max_mem_mb * 1024 * 1024, "Virtual memory");
}

void limitTime(uint32_t max_cpu_time) {
  if (max_cpu_time == 0) return;
  limitResource(RLIMIT_CPU, (rlim_t)max_cpu_time, "CPU-time");
}

// glibc's signal() keeps the handler installed after each delivery.
void sigTerm(void (*handler)(int)) {
  signal(SIGINT, handler);
  signal(SIGTERM, handler);
  signal(SIGXCPU, handler);
}

// Extended x87 precision would let results depend on register spills; only
// the precision-control field changes, rounding and exception masks stay.
void setX86FPUPrecision() {
#ifdef ZELKOR_HAVE_X87
  fpu_control_t oldcw, newcw;
  _FPU_GETCW(oldcw);
  newcw = (oldcw & ~_FPU_EXTENDED) | _FPU_DOUBLE;
  _FPU_SETCW(newcw);
#endif
}

}  // namespace Minisat
