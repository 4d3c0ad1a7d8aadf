// Character-level reading of the input formula. Input files are large and
// read once, so the buffer pulls fixed 64 KiB blocks from its source (an
// InputSource, which decompresses where needed) and every helper is an
// inline template over the buffer type: the per-character work compiles
// down to an index compare and a byte load inside the readers' loops.
//
// Every failure of the readers goes through failAt(), which adds where it
// happened: the input's name and the line of the current character. Lines
// are not counted while reading; a block's newlines are counted once, when
// the block is dropped, and those of the current block only when a message
// needs them. The buffer hands failAt() a copy of its state rather than
// itself, so that nothing outside the readers' loops holds its address and
// the compiler may keep the position in a register.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mus/errors.h"

namespace zelkor {

// A character as a message shows it: end of input by name, a byte that
// would not print (control, DEL, non-ASCII) as \xNN, any other as itself.
inline std::string charName(int c) {
  if (c == EOF) return "end of input";
  if (c >= 32 && c < 127) return std::string(1, (char)c);
  char b[8];
  snprintf(b, sizeof b, "\\x%02x", (unsigned)(c & 0xff));
  return b;
}

// Newlines in n bytes. A byte-sized flag summed into a 32-bit counter
// over bounded chunks is a loop the compiler vectorises; std::count into
// a 64-bit difference is not, and costs several instructions per byte.
inline int64_t countNewlines(const unsigned char* p, size_t n) {
  int64_t total = 0;
  while (n > 0) {
    const size_t k = n < 4096 ? n : 4096;
    uint32_t c = 0;
    for (size_t i = 0; i < k; i++) c += p[i] == '\n';
    total += c;
    p += k;
    n -= k;
  }
  return total;
}

// The state of a stream buffer that places its current character.
struct ReadPlace {
  const std::string* name;
  const unsigned char* buf;  // the current block
  int pos, size;
  int64_t lines_before;  // newlines of the blocks before it
  int last_dropped;      // the last byte before it, EOF if none

  // The 1-based line of the current character. End of input belongs to
  // the last line that has text, not to the empty one after a final
  // newline.
  int64_t line() const {
    int64_t n = lines_before + countNewlines(buf, (size_t)std::min(pos, size));
    if (pos >= size) {
      int last = pos > 0 ? buf[pos - 1] : last_dropped;
      if (last == '\n') n--;
    }
    return n + 1;
  }
};

// Ends the reading: an InputError with the message, then the place line,
// both for the same stream.
[[noreturn]] __attribute__((noinline, cold, format(__printf__, 3, 4))) inline void failAt(ReadPlace at,
                                                                                         bool to_stderr,
                                                                                         const char* fmt, ...) {
  char msg[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  const std::string text =
      std::string(msg) + "\n  in " + *at.name + ", line " + std::to_string((long long)at.line()) + "\n";
  throw InputError(to_stderr ? RunFailure::Stderr : RunFailure::Stdout, text);
}

// `Source` needs read(dst, n, &why) (the count, 0 at the end; why set to a
// reason, and the count what came before it, on failure) and name().
template <class Source>
class StreamBuffer {
  Source& in;                      // not owned: the caller closes it
  std::vector<unsigned char> buf;  // bytes 0..size-1 are valid input
  int pos;                         // index of the current character
  int size;                        // valid bytes (result of the last read)
  int64_t lines_before = 0;        // newlines of the blocks already dropped
  int last_dropped = EOF;          // the last byte of those blocks

  // What was read so far is not the whole formula, and reading it as one
  // would give a wrong answer: a source that cannot be read to its proper
  // end (a read error, a compressed stream cut short or corrupt) fails the
  // reading here. The place named is where the readable part stops.
  int readBlock(unsigned char* dst) {
    const char* why = nullptr;
    int n = in.read(dst, buffer_size, &why);
    if (why != nullptr) {
      size = (int)(dst - buf.data()) + n;
      pos = size;
      failAt(here(), false, "PARSE ERROR! Could not read the input: %s", why);
    }
    return n;
  }

  // Refills from the start of the buffer once the buffered bytes are used
  // up. The refill stays out of line: it runs once a block, and kept out
  // of the readers' loops it leaves them their registers.
  void assureLookahead() {
    if (pos >= size) refill();
  }
  __attribute__((noinline)) void refill() {
    if (size > 0) {
      lines_before += countNewlines(buf.data(), (size_t)size);
      last_dropped = buf[size - 1];
    }
    pos = 0;
    size = 0;
    size = readBlock(buf.data());
  }

  // Look-ahead past the buffered bytes appends instead of refilling, so the
  // bytes between pos and size stay where they are. The new bytes go right
  // after the valid ones (a refill may have left the vector longer than the
  // valid part).
  void extendBuffer() {
    size_t need = (size_t)size + buffer_size;
    if (buf.size() < need) buf.resize(need, 0);
    size += readBlock(buf.data() + size);
  }

 public:
  static constexpr int buffer_size = 65536;

  explicit StreamBuffer(Source& i) : in(i), buf(buffer_size, 0), pos(0), size(0) { assureLookahead(); }

  int operator*() const { return pos >= size ? EOF : buf[pos]; }
  void operator++() {
    pos++;
    assureLookahead();
  }
  // The character i places ahead, without consuming anything; a zero byte
  // past the end of input, which matches no pattern character.
  int operator[](int i) {
    if (pos + i >= size) {
      extendBuffer();
      if (pos + i >= size) return 0;
    }
    return buf[pos + i];
  }

  // Where the current character is, for failAt().
  ReadPlace here() const { return ReadPlace{&in.name(), buf.data(), pos, size, lines_before, last_dropped}; }
  int64_t line() const { return here().line(); }
  const std::string& name() const { return in.name(); }
};

template <class B>
inline bool isEof(B& in) {
  return *in == EOF;
}

template <class B>
inline void skipWhitespace(B& in) {
  while ((*in >= 9 && *in <= 13) || *in == 32) ++in;
}

inline bool isLineBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Blanks that do not end a line; a carriage return counts as a line end.
template <class B>
inline void skipLineBlanks(B& in) {
  while (isLineBlank(*in)) ++in;
}

template <class B>
inline bool atLineEnd(B& in) {
  return *in == '\n' || *in == '\r' || *in == EOF;
}

template <class B>
inline void skipLine(B& in) {
  for (;;) {
    if (isEof(in)) return;
    if (*in == '\n') {
      ++in;
      return;
    }
    ++in;
  }
}

// A number without its digits is a malformed clause body; the message goes
// to standard error (unlike the header errors).
template <class B>
[[noreturn]] __attribute__((noinline, cold)) void failNumber(B& in) {
  failAt(in.here(), true, "PARSE ERROR! Unexpected char: %s", charName(*in).c_str());
}

// Magnitudes from here on fit no field of any format. Refusing them as
// they are read keeps the 64-bit value exact, so that every caller can
// range-check (and name) the number that was written.
const uint64_t number_limit = 1000000000000000000ull;

template <class B>
inline int64_t parseInt(B& in) {
  uint64_t val = 0;
  bool neg = false;
  skipWhitespace(in);
  if (*in == '-') {
    neg = true;
    ++in;
  } else if (*in == '+') {
    ++in;
  }
  if (*in < '0' || *in > '9') failNumber(in);
  while (*in >= '0' && *in <= '9') {
    if (val >= number_limit / 10) failAt(in.here(), false, "PARSE ERROR! Number out of range: more than 18 digits");
    val = val * 10 + (uint64_t)(*in - '0');
    ++in;
  }
  return neg ? -(int64_t)val : (int64_t)val;
}

// True when the input at the current position reads `str`; consumes nothing.
template <class B>
inline bool lookaheadMatch(B& in, const char* str) {
  for (int i = 0; str[i] != '\0'; i++)
    if (in[i] != (unsigned char)str[i]) return false;
  return true;
}

template <class B>
inline void eagerMatch(B& in, const char* str) {
  for (; *str != '\0'; ++str, ++in)
    if ((unsigned char)*str != *in) failAt(in.here(), false, "PARSE ERROR! Unexpected char: %s", charName(*in).c_str());
}

}  // namespace zelkor
