// Byte strings compressed in process by the same libraries the program
// reads them with, so that tests need no command-line compressors. Each
// abort()s when the library refuses, which no test input should provoke.
#pragma once

#include <string>

namespace zelkortest {

std::string gzipBytes(const std::string& text);
std::string xzBytes(const std::string& text);
// The legacy .lzma format ("lzma_alone").
std::string lzmaBytes(const std::string& text);
std::string bzip2Bytes(const std::string& text);

}  // namespace zelkortest
