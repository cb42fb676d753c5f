// One UTF-8 sequence of setup's texts, which need not be valid: a byte that
// starts no sequence, or starts one that is cut short or broken, stands for
// itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace setup {

struct Utf8Sequence {
  size_t bytes = 1;          // 1 to 4
  char32_t code_point = 0;   // the byte itself when bytes is 1
};

inline Utf8Sequence Utf8SequenceAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3
                 : (b >> 3) == 30 ? 4 : 1;
  if (n == 1 || i + n > s.size()) return {1, b};
  char32_t c = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {1, b};
    c = (c << 6) | (cont & 0x3F);
  }
  return {n, c};
}

}  // namespace setup
