#include "lib/input_source.h"

#include <bzlib.h>
#include <errno.h>
#include <fcntl.h>
#include <lzma.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace zelkor {

namespace {

const char* const why_cut = "unexpected end of compressed data";
const char* const why_corrupt = "corrupt compressed data";
const char* const why_memory = "out of memory";
const char* const why_read = "read error";
const char* const why_memlimit = "decoding needs more than 1 GiB of memory";

// What an xz or lzma decoder may take. Its dictionary size is whatever the
// file's header says, and a few bytes of garbage that happen to start like
// an lzma file can ask for 4 GiB; the largest presets need 65 MiB.
const uint64_t lzma_memlimit = (uint64_t)1 << 30;

const size_t raw_block = 65536;

bool isGzip(const unsigned char* p, size_t n) { return n >= 2 && p[0] == 0x1f && p[1] == 0x8b; }
bool isXz(const unsigned char* p, size_t n) {
  static const unsigned char magic[6] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
  return n >= 6 && memcmp(p, magic, 6) == 0;
}
// The legacy format has no magic number: it starts with its properties
// byte, 0x5d for every preset, and a dictionary size whose two low bytes
// are zero for all of them. No text starts "]" followed by two NUL bytes.
bool isLzma(const unsigned char* p, size_t n) { return n >= 3 && p[0] == 0x5d && p[1] == 0 && p[2] == 0; }
bool isBzip2(const unsigned char* p, size_t n) {
  return n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9';
}

}  // namespace

// The undecoded bytes and the one decoder the first bytes chose.
struct InputSource::Decoder {
  std::vector<unsigned char> raw;
  size_t pos = 0, len = 0;  // raw[pos..len) not yet handed on
  bool eof = false;         // the descriptor has nothing more
  bool done = false;        // the compressed data ended properly
  z_stream z{};
  lzma_stream x = LZMA_STREAM_INIT;
  bz_stream b{};
  bool z_live = false, x_live = false, b_live = false;

  // Room to look at the first bytes; a decoder's input buffer only once
  // the input needs one (plain text goes straight to the reader's block).
  Decoder() : raw(16) {}
  ~Decoder() {
    if (z_live) inflateEnd(&z);
    if (x_live) lzma_end(&x);
    if (b_live) BZ2_bzDecompressEnd(&b);
  }

  // Makes at least `want` undecoded bytes available unless the input ends
  // first; false on a read error.
  bool fill(int fd, size_t want) {
    if (len - pos >= want || eof) return true;
    if (pos > 0) {
      memmove(raw.data(), raw.data() + pos, len - pos);
      len -= pos;
      pos = 0;
    }
    while (len < want && !eof) {
      ssize_t n = ::read(fd, raw.data() + len, raw.size() - len);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) eof = true;
      len += (size_t)n;
    }
    return true;
  }
};

InputSource::InputSource() = default;
InputSource::~InputSource() { close(); }

bool InputSource::open(const char* path) {
  close();
  int fd = strcmp(path, "-") == 0 ? dup(0) : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  adopt(fd, strcmp(path, "-") == 0 ? "stdin" : path);
  return true;
}

void InputSource::adopt(int fd, const std::string& name) {
  close();
  fd_ = fd;
  name_ = name;
}

void InputSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dec_.reset();
  started_ = false;
  failed_ = nullptr;
  kind_ = Plain;
}

// Reads enough to tell the kind and sets its decoder up; the reason on
// failure.
const char* InputSource::start() {
  started_ = true;
  dec_.reset(new Decoder());
  Decoder& d = *dec_;
  if (!d.fill(fd_, 6)) return why_read;
  const unsigned char* p = d.raw.data();
  const size_t n = d.len;
  if (isGzip(p, n) || isXz(p, n) || isLzma(p, n) || isBzip2(p, n)) {
    d.raw.resize(raw_block);
    p = d.raw.data();
  }
  if (isGzip(p, n)) {
    kind_ = Gzip;
    // 16 + 15: a gzip wrapper around a full-size window.
    int r = inflateInit2(&d.z, 16 + 15);
    if (r != Z_OK) return r == Z_MEM_ERROR ? why_memory : why_corrupt;
    d.z_live = true;
  } else if (isXz(p, n) || isLzma(p, n)) {
    kind_ = isXz(p, n) ? Xz : Lzma;
    // Concatenated streams are what parallel compressors write.
    lzma_ret r = kind_ == Xz ? lzma_stream_decoder(&d.x, lzma_memlimit, LZMA_CONCATENATED)
                             : lzma_alone_decoder(&d.x, lzma_memlimit);
    if (r != LZMA_OK) return r == LZMA_MEM_ERROR ? why_memory : why_corrupt;
    d.x_live = true;
  } else if (isBzip2(p, n)) {
    kind_ = Bzip2;
    int r = BZ2_bzDecompressInit(&d.b, 0, 0);
    if (r != BZ_OK) return r == BZ_MEM_ERROR ? why_memory : why_corrupt;
    d.b_live = true;
  } else {
    kind_ = Plain;
  }
  return nullptr;
}

int InputSource::read(unsigned char* dst, int n, const char** why) {
  assert(fd_ >= 0);
  assert(n > 0);
  *why = nullptr;
  if (!started_) failed_ = start();
  if (failed_ != nullptr) {
    *why = failed_;
    return 0;
  }
  Decoder& d = *dec_;
  size_t out = 0, cap = (size_t)n;
  const char* err = nullptr;

  if (kind_ == Plain) {
    // The bytes looked at first, then straight from the descriptor.
    size_t k = std::min(cap, d.len - d.pos);
    memcpy(dst, d.raw.data() + d.pos, k);
    d.pos += k;
    out = k;
    while (out < cap && !d.eof) {
      ssize_t r = ::read(fd_, dst + out, cap - out);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = why_read;
        break;
      }
      if (r == 0) d.eof = true;
      out += (size_t)r;
    }
  } else {
    while (out < cap && !d.done && err == nullptr) {
      if (d.pos == d.len && !d.fill(fd_, 1)) {
        err = why_read;
        break;
      }
      const size_t avail = d.len - d.pos;
      unsigned char* in = d.raw.data() + d.pos;
      size_t used = 0, made = 0;
      bool member_end = false;
      if (kind_ == Gzip) {
        if (avail == 0) {
          err = why_cut;
          break;
        }
        d.z.next_in = in;
        d.z.avail_in = (uInt)avail;
        d.z.next_out = dst + out;
        d.z.avail_out = (uInt)(cap - out);
        int r = inflate(&d.z, Z_NO_FLUSH);
        used = avail - d.z.avail_in;
        made = cap - out - d.z.avail_out;
        if (r == Z_STREAM_END)
          member_end = true;
        else if (r == Z_MEM_ERROR)
          err = why_memory;
        else if (r != Z_OK && r != Z_BUF_ERROR)
          err = why_corrupt;
      } else if (kind_ == Bzip2) {
        if (avail == 0) {
          err = why_cut;
          break;
        }
        d.b.next_in = (char*)in;
        d.b.avail_in = (unsigned)avail;
        d.b.next_out = (char*)(dst + out);
        d.b.avail_out = (unsigned)(cap - out);
        int r = BZ2_bzDecompress(&d.b);
        used = avail - d.b.avail_in;
        made = cap - out - d.b.avail_out;
        if (r == BZ_STREAM_END)
          member_end = true;
        else if (r == BZ_MEM_ERROR)
          err = why_memory;
        else if (r != BZ_OK)
          err = why_corrupt;
      } else {
        // liblzma is told that no more input follows, so that it can tell
        // a stream cut short from one still arriving.
        d.x.next_in = in;
        d.x.avail_in = avail;
        d.x.next_out = dst + out;
        d.x.avail_out = cap - out;
        lzma_ret r = lzma_code(&d.x, d.eof && avail == 0 ? LZMA_FINISH : LZMA_RUN);
        used = avail - d.x.avail_in;
        made = cap - out - d.x.avail_out;
        if (r == LZMA_STREAM_END)
          d.done = true;
        else if (r == LZMA_MEM_ERROR)
          err = why_memory;
        else if (r == LZMA_MEMLIMIT_ERROR)
          err = why_memlimit;
        else if (r == LZMA_BUF_ERROR)
          err = why_cut;
        else if (r != LZMA_OK)
          err = why_corrupt;
        else if (d.eof && avail == 0 && made == 0)
          err = why_cut;
      }
      d.pos += used;
      out += made;
      if (member_end) {
        // Another member may follow, as concatenated files have them;
        // bytes of any other kind after a complete member are ignored, as
        // zlib's own file interface does.
        if (!d.fill(fd_, 4)) {
          err = why_read;
          break;
        }
        const unsigned char* next = d.raw.data() + d.pos;
        const size_t left = d.len - d.pos;
        if (kind_ == Gzip && isGzip(next, left)) {
          inflateReset(&d.z);
        } else if (kind_ == Bzip2 && isBzip2(next, left)) {
          BZ2_bzDecompressEnd(&d.b);
          d.b = bz_stream{};
          d.b_live = false;
          int r = BZ2_bzDecompressInit(&d.b, 0, 0);
          if (r != BZ_OK) err = r == BZ_MEM_ERROR ? why_memory : why_corrupt;
          d.b_live = r == BZ_OK;
        } else {
          d.done = true;
        }
      }
    }
  }
  if (err != nullptr) {
    failed_ = err;
    *why = err;
  }
  return (int)out;
}

}  // namespace zelkor
