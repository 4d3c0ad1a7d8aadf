// The process's view of its own resources: CPU time, memory figures,
// resource limits, the termination-signal handler and the x87 precision.
// Statistics lines and the status-line schedule depend on the exact units
// here: seconds of user time and megabytes of 2^20 bytes.
#pragma once

#include <cstdint>
#include <sys/resource.h>
#include <sys/time.h>

namespace Minisat {

// User time only: system time (page faults, I/O) would make the figures
// depend on the machine's load rather than on the search.
static inline double cpuTime() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1000000;
}

// A rate or a mean for a statistics line: over no time or no items it is 0,
// so that a run solved by propagation alone prints no "inf" or "nan".
static inline double ratio(double num, double den) { return den != 0 ? num / den : 0; }

double memUsed();
double memUsedPeak(bool strictlyPeak = false);

// 0 means no limit; a limit at or above a finite hard limit is not applied.
void limitMemory(uint64_t max_mem_mb);
void limitTime(uint32_t max_cpu_time);

void sigTerm(void (*handler)(int));
void setX86FPUPrecision();

// The readers behind memUsed/memUsedPeak, parameterised by the file they
// read so that other process files (or none) can stand in for /proc.
namespace detail {
int64_t memReadStat(const char* statm_path);  // pages
int64_t memReadPeak(const char* status_path);  // kB
double memUsedPeak(const char* status_path, bool strictlyPeak);
}  // namespace detail

}  // namespace Minisat
