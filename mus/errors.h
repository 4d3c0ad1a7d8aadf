// Failures that end a run. The readers, the model, the MUS engine and the
// option parser never end the process themselves: they throw one of the
// library's failures (zelkor/errors.h), which carries the complete text the user is to see (every line ending in
// a newline), the stream it belongs on and the exit status it stands for.
// Only a program's main prints it and leaves with that status, so that a
// harness or a test can call the same code and see the failure instead of
// losing its process.
#pragma once

#include <cstdio>

#include <zelkor/errors.h>

namespace zelkor {

// The text on its stream, the way the mains report a failure before they
// exit with its status.
inline void printFailure(const RunFailure& f) {
  fwrite(f.text().data(), 1, f.text().size(), f.stream() == RunFailure::Stderr ? stderr : stdout);
}

}  // namespace zelkor
