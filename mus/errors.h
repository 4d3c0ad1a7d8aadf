// Failures that end a run. The readers, the model, the MUS engine and the
// option parser never end the process themselves: they throw one of these,
// which carries the complete text the user is to see (every line ending in
// a newline), the stream it belongs on and the exit status it stands for.
// Only a program's main prints it and leaves with that status, so that a
// harness or a test can call the same code and see the failure instead of
// losing its process.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace zelkor {

class RunFailure : public std::exception {
 public:
  enum Stream { Stdout, Stderr };

  RunFailure(int status, Stream stream, std::string text)
      : status_(status), stream_(stream), text_(std::move(text)) {}

  const char* what() const noexcept override { return text_.c_str(); }
  int status() const { return status_; }
  Stream stream() const { return stream_; }
  const std::string& text() const { return text_; }

 private:
  int status_;
  Stream stream_;
  std::string text_;
};

// Input that cannot be read as a formula, or a formula the model cannot
// hold: status 3.
class InputError : public RunFailure {
 public:
  InputError(Stream stream, std::string text) : RunFailure(3, stream, std::move(text)) {}
};

// A command line the program cannot run (an option value out of its range,
// an unknown flag or algorithm): status 1.
class UsageError : public RunFailure {
 public:
  UsageError(Stream stream, std::string text) : RunFailure(1, stream, std::move(text)) {}
};

// The text on its stream, the way the mains report a failure before they
// exit with its status.
inline void printFailure(const RunFailure& f) {
  fwrite(f.text().data(), 1, f.text().size(), f.stream() == RunFailure::Stderr ? stderr : stdout);
}

}  // namespace zelkor
