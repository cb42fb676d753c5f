// Helpers shared by the zip tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace boxlink::ziptest {

// Whether a zip file is complete: it ends with the end record of its
// central directory, which points right before it.
inline bool ZipIsComplete(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() < 22) return false;
  const std::string_view end = std::string_view(bytes).substr(bytes.size() - 22);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(end[at])) | uint32_t(uint8_t(end[at + 1])) << 8 |
           uint32_t(uint8_t(end[at + 2])) << 16 | uint32_t(uint8_t(end[at + 3])) << 24;
  };
  return end.substr(0, 4) == std::string_view("PK\x05\x06", 4) &&
         uint64_t(u32(12)) + u32(16) == bytes.size() - 22;
}

inline int Sh(const std::string& cmd) {
  int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Text-like content that deflate can shrink.
inline std::string TextBytes(size_t n, uint32_t seed) {
  static const char* words[] = {"box ", "folder ", "document ", "page ",
                                "scan\r\n", "0001 ", "property "};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += words[gen() % 7];
  s.resize(n);
  return s;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace boxlink::ziptest
