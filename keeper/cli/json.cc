/*
 * Builds JSON documents as a tree of JsonValue variants and writes them as indented text. Set,
 * Merge and Append turn a value into an object or array on first use, then Text walks the tree
 * through Write, which quotes every key and string with JsonQuote. JsonQuote escapes quotes,
 * backslashes, control characters and U+2028/U+2029, and replaces each byte that does not start a
 * valid UTF-8 sequence, found through Utf8Length, with U+FFFD.
 */
#include "keeper/cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace keeper::cli {
namespace {

constexpr char kReplacement[] = "\\ufffd";

// The length of the valid UTF-8 sequence at s[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values above U+10FFFF
// included).
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 only start overlong two-byte forms and 0xF5 upward only values past U+10FFFF, so
  // they fall to the final else with stray continuation bytes 0x80-0xBF. Example: C3 BC gives n 2
  // and cp 3, then (3<<6)|0x3C = 0xFC.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Lead-byte ranges cannot rule out overlong three- and four-byte forms: E0 80 80 decodes to 0
  // and is rejected here.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp > 0x10FFFF) return 0;
  return n;
}

void Indent(std::string* out, int depth) {
  out->push_back('\n');
  out->append(static_cast<size_t>(depth) * 2, ' ');
}

}  // namespace

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    const size_t n = Utf8Length(s, i);
    if (n == 0) {
      // Only one byte is replaced and scanning resumes at the next, so the cut sequence E6 9D
      // yields two replacements and a surrogate's three bytes yield three.
      out += kReplacement;
      ++i;
      continue;
    }
    // U+2028 and U+2029 are valid JSON but end lines in some readers.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // Masking the last byte with 0xFE matches both A8 and A9; the remaining low bit tells the
      // two separators apart.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  return out;
}

JsonValue& JsonValue::Set(std::string_view key, JsonValue value) {
  // Set on a value that is not an object discards it and starts an empty object. A key already
  // present is replaced where it stands, so members keep their first position.
  if (!std::holds_alternative<Members>(v_)) v_ = Members{};
  Members& m = std::get<Members>(v_);
  for (auto& [k, v] : m) {
    if (k == key) {
      v = std::move(value);
      return *this;
    }
  }
  m.emplace_back(std::string(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::Merge(JsonValue other) {
  // An `other` that is not an object contributes nothing.
  if (Members* m = std::get_if<Members>(&other.v_))
    for (auto& [k, v] : *m) Set(k, std::move(v));
  return *this;
}

JsonValue& JsonValue::Append(JsonValue value) {
  if (!std::holds_alternative<Array>(v_)) v_ = Array{};
  std::get<Array>(v_).push_back(std::move(value));
  return *this;
}

std::string JsonValue::Text() const {
  std::string out;
  Write(&out, 0);
  out.push_back('\n');
  return out;
}

void JsonValue::Write(std::string* out, int depth) const {
  if (std::holds_alternative<std::monostate>(v_)) {
    *out += "null";
  } else if (const bool* b = std::get_if<bool>(&v_)) {
    *out += *b ? "true" : "false";
  } else if (const int64_t* i = std::get_if<int64_t>(&v_)) {
    *out += std::to_string(*i);
  } else if (const uint64_t* u = std::get_if<uint64_t>(&v_)) {
    *out += std::to_string(*u);
  } else if (const double* d = std::get_if<double>(&v_)) {
    // JSON has no infinities or NaN.
    if (!std::isfinite(*d)) {
      *out += "null";
    } else {
      // The shortest text that reads back as the same number.
      char buf[32];
      // 32 bytes hold the shortest round-trip form of any finite double.
      auto r = std::to_chars(buf, buf + sizeof buf, *d);
      out->append(buf, r.ptr);
    }
  } else if (const std::string* s = std::get_if<std::string>(&v_)) {
    *out += JsonQuote(*s);
  } else if (const Array* a = std::get_if<Array>(&v_)) {
    // Empty containers are written compact. Otherwise each element goes on its own line two spaces
    // deeper and the closing bracket returns to the parent's depth, so {"a": 1} becomes "{", a
    // newline, two spaces, "a": 1, a newline and "}".
    if (a->empty()) {
      *out += "[]";
      return;
    }
    *out += '[';
    for (size_t k = 0; k < a->size(); ++k) {
      if (k) *out += ',';
      Indent(out, depth + 1);
      (*a)[k].Write(out, depth + 1);
    }
    Indent(out, depth);
    *out += ']';
  } else {
    const Members& m = std::get<Members>(v_);
    if (m.empty()) {
      *out += "{}";
      return;
    }
    *out += '{';
    for (size_t k = 0; k < m.size(); ++k) {
      if (k) *out += ',';
      Indent(out, depth + 1);
      *out += JsonQuote(m[k].first);
      *out += ": ";
      m[k].second.Write(out, depth + 1);
    }
    Indent(out, depth);
    *out += '}';
  }
}

}  // namespace keeper::cli
