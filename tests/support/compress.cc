/*
 * Compresses a whole string at once, one function per format, into a buffer sized up front and
 * then cut to the length the library reports. Nothing loops for more output, so the buffer must
 * hold the entire result; running out of room ends in abort().
 */
#include "support/compress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace zelkortest {

std::string gzipBytes(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits (15) makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = (Bytef*)text.data();
  z.avail_in = (uInt)text.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string xzBytes(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  size_t n = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, (const uint8_t*)text.data(), text.size(),
                              (uint8_t*)&out[0], &n, out.size()) != LZMA_OK)
    abort();
  out.resize(n);
  return out;
}

std::string lzmaBytes(const std::string& text) {
  lzma_options_lzma opt;
  // Unlike the calls that return a status code, this one returns true on failure.
  if (lzma_lzma_preset(&opt, 6)) abort();
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &opt) != LZMA_OK) abort();
  // An input of 100 bytes gets 100 + 50 + 1024 = 1174; the constant leaves room for the header
  // when the text is short or empty.
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  s.next_in = (const uint8_t*)text.data();
  s.avail_in = text.size();
  s.next_out = (uint8_t*)&out[0];
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) abort();
  out.resize(s.total_out);
  lzma_end(&s);
  return out;
}

std::string bzip2Bytes(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 700, '\0');
  // Passed in as the buffer's capacity, n comes back as the compressed length.
  unsigned n = (unsigned)out.size();
  if (BZ2_bzBuffToBuffCompress(&out[0], &n, (char*)text.data(), (unsigned)text.size(), 9, 0, 0) != BZ_OK) abort();
  out.resize(n);
  return out;
}

}  // namespace zelkortest
