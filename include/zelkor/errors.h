// The failures zelkor reports. Nothing in the library ends the process:
// reading, the options and the engines throw one of these, which carries the
// complete text a user is to see (every line ending in a newline), the
// stream a program shows it on and the exit status the programs give it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace zelkor {

// The base of every failure; what() is the text.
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

// Input that cannot be read as a formula (a malformed file, a literal 0
// inside a clause, a negative group), or a formula too large to hold:
// status 3.
class InputError : public RunFailure {
 public:
  InputError(Stream stream, std::string text) : RunFailure(3, stream, std::move(text)) {}
};

// Options that cannot be run (an unknown name, a value out of its range, an
// algorithm the chosen back end cannot serve), or a call out of order: status 1.
class UsageError : public RunFailure {
 public:
  UsageError(Stream stream, std::string text) : RunFailure(1, stream, std::move(text)) {}
};

}  // namespace zelkor
