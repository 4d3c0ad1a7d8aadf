// Character-level reading of the input formula. Input files are large and
// read once, so the buffer pulls fixed 64 KiB blocks through zlib (which
// reads plain files transparently) and every helper is an inline template
// over the buffer type: the per-character work compiles down to an index
// compare and a byte load inside the readers' loops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace zelkor {

class StreamBuffer {
  gzFile in;                       // not owned: the caller closes it
  std::vector<unsigned char> buf;  // bytes 0..size-1 are valid input
  int pos;                         // index of the current character
  int size;                        // valid bytes (result of the last read)

  // A failed read, or a compressed stream that zlib found cut short or
  // corrupt (it then hands out what it could decode, or drops the last
  // block), ends the run here: what was read so far is not the whole
  // formula, and reading it as one would give a wrong answer. zlib keeps a
  // truncation as a pending error rather than a failed read, so the error
  // state is checked after every read. A plain file has no such state.
  int readBlock(unsigned char* dst) {
    int n = gzread(in, dst, buffer_size);
    int err = Z_OK;
    gzerror(in, &err);
    if (n < 0 || err != Z_OK) {
      printf("PARSE ERROR! Could not read the input: %s\n",
             err == Z_BUF_ERROR    ? "unexpected end of compressed data"
             : err == Z_DATA_ERROR ? "corrupt compressed data"
             : err == Z_MEM_ERROR  ? "out of memory"
                                   : "read error");
      exit(3);
    }
    return n;
  }

  // Refills from the start of the buffer once the buffered bytes are used up.
  void assureLookahead() {
    if (pos >= size) {
      pos = 0;
      size = readBlock(buf.data());
    }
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

  explicit StreamBuffer(gzFile i) : in(i), buf(buffer_size, 0), pos(0), size(0) {
    assureLookahead();
  }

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
};

template <class B>
inline bool isEof(B& in) {
  return *in == EOF;
}

template <class B>
inline void skipWhitespace(B& in) {
  while ((*in >= 9 && *in <= 13) || *in == 32) ++in;
}

// Blanks that do not end a line; a carriage return counts as a line end.
template <class B>
inline void skipLineBlanks(B& in) {
  while (*in == ' ' || *in == '\t' || *in == '\v' || *in == '\f') ++in;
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
// to standard error (unlike the header errors) and ends the run.
[[noreturn]] inline void failNumber(int c) {
  fprintf(stderr, "PARSE ERROR! Unexpected char: %c\n", c);
  exit(3);
}

// Magnitudes from here on fit no field of either format. Refusing them as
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
  if (*in < '0' || *in > '9') failNumber(*in);
  while (*in >= '0' && *in <= '9') {
    if (val >= number_limit / 10) {
      printf("PARSE ERROR! Number out of range: more than 18 digits\n");
      exit(3);
    }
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
    if ((unsigned char)*str != *in) {
      printf("PARSE ERROR! Unexpected char: %c\n", *in);
      exit(3);
    }
}

}  // namespace zelkor
