// Checking standard output at the end of a run.
#include "app/stdout_status.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelkor {

namespace {

// The reason of a write that failed before the final flush. The C library
// drops the buffer of a failed write, so there may be nothing left whose
// failure would say why; ask the descriptor instead.
int reasonOfEarlierFailure() {
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    // The write end of a pipe without reader polls as an error.
    pollfd p = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLERR)) return EPIPE;
  }
  // Writes nothing where it succeeds; devices such as /dev/full refuse even this.
  errno = 0;
  if (write(STDOUT_FILENO, "", 0) < 0 && errno != 0) return errno;
  return EIO;
}

}  // namespace

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

int outputStatus(int status) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && !ferror(stdout)) return status;
  fprintf(stderr, "ERROR! Could not write standard output: %s\n",
          strerror(!flushed && reason != 0 ? reason : reasonOfEarlierFailure()));
  return 1;
}

void exitWithOutputStatus(int status) { exit(outputStatus(status)); }

}  // namespace zelkor
