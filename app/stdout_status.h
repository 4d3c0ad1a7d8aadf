// Standard output carries the verdict, so a run that could not write it has
// failed, whatever it found: a full disk, /dev/full or a reader that went
// away must show in the exit status and on standard error.
#pragma once

namespace zelkor {

// With SIGPIPE ignored a closed pipe makes the write fail with EPIPE, which
// is reported like any other write error, instead of ending the process
// without a word.
void ignoreBrokenPipe();

// Flushes standard output. When that or any earlier write to it failed,
// prints "ERROR! Could not write standard output: <reason>" to standard
// error and returns 1; otherwise returns status.
int outputStatus(int status);

// exit(outputStatus(status)).
[[noreturn]] void exitWithOutputStatus(int status);

}  // namespace zelkor
