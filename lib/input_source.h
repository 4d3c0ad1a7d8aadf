// The bytes of one input, decompressed if they need it. What the bytes are
// is decided by their first few (gzip, xz, legacy lzma, bzip2 or else
// plain text), never by the file's name: standard input has none, and a
// renamed or suffix-less archive is common. The decoders are libraries
// linked into the program; nothing is handed to an outside process.
//
// The readers pull whole blocks through read(), so the decoder sits behind
// one call per 64 KiB and the per-character work stays in the readers'
// inline buffer. read() never prints: a failure comes back as a reason and
// the reader turns it into its own message (the fuzzing harness depends on
// every message of the readers passing through their headers).
#pragma once

#include <memory>
#include <string>

namespace zelkor {

class InputSource {
 public:
  enum Kind { Plain, Gzip, Xz, Lzma, Bzip2 };

  InputSource();
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Opens a file, or with "-" standard input through a duplicate of
  // descriptor 0, so that closing the source leaves descriptor 0 to the
  // process. False (errno set) when it cannot be opened; nothing is read yet.
  bool open(const char* path);
  // Takes over an open descriptor; `name` is what messages call the input.
  void adopt(int fd, const std::string& name);
  void close();

  // Up to n decoded bytes into dst; the count, 0 at the end of the input.
  // *why becomes the reason when the input cannot be read to its proper
  // end (a read error, a compressed stream cut short or corrupt), else
  // NULL; the count is then what was decoded before the failure, and the
  // source stays failed.
  int read(unsigned char* dst, int n, const char** why);

  // The input as messages name it: the path, "stdin" for "-".
  const std::string& name() const { return name_; }
  // What the first bytes said; Plain until the first read.
  Kind kind() const { return kind_; }

 private:
  struct Decoder;
  int fd_ = -1;
  std::string name_;
  Kind kind_ = Plain;
  bool started_ = false;
  const char* failed_ = nullptr;
  std::unique_ptr<Decoder> dec_;

  const char* start();
};

}  // namespace zelkor
