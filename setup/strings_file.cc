/*
 * Reads setup's strings file. ProfileText::Parse decodes the bytes by their byte-order mark
 * (UTF-16 in either byte order, or UTF-8 with or without its mark) and collects key=value entries
 * under section heads, cutting each value to kMaxStringUnits UTF-16 units without splitting a
 * character. Get and Has look entries up without regard to ASCII case, the first match winning,
 * and ReadSetupStrings takes the language names and dialog texts from them. StringsFilePath builds
 * the file's path from the setup folder and a backslashed folder text.
 */
#include "setup/strings_file.h"

#include <algorithm>
#include <cctype>

#include "setup/utf8_sequence.h"

namespace setup {
namespace {

// Only blanks and tabs are trimmed at the front; a trailing '\r' is also dropped so that CRLF
// lines read like LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Encodes by range: one byte below 0x80, two below 0x800, three below 0x10000, otherwise four; for
// example 0x65E5 gives E6 97 A5.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 with a byte-order mark to UTF-8; unpaired surrogates become
// U+FFFD.
std::string FromUtf16(std::string_view bytes, bool big_endian) {
  std::string out;
  auto unit = [&](size_t i) -> char16_t {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? static_cast<char16_t>(b0 << 8 | b1)
                      : static_cast<char16_t>(b1 << 8 | b0);
  };
  // Starting at 2 skips the byte-order mark.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char16_t u = unit(i);
    // A high surrogate joins a following low one into one code point and both units are used up;
    // for example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) +
                            (char32_t(low) - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Any surrogate still unpaired here, high or low, becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// Length of the UTF-8 sequence at i and its size in UTF-16 units; 1/1 for
// a byte that does not start a valid sequence.
void SequenceAt(std::string_view s, size_t i, size_t* bytes, size_t* units) {
  *bytes = Utf8SequenceAt(s, i).bytes;
  *units = *bytes == 4 ? 2 : 1;
}

}  // namespace

// Counts as UTF-16 would: a four-byte sequence is two units, and every other sequence or stray
// byte is one.
size_t Utf16Units(std::string_view utf8) {
  size_t total = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t bytes, units;
    SequenceAt(utf8, i, &bytes, &units);
    i += bytes;
    total += units;
  }
  return total;
}

std::string CutToUnits(std::string_view utf8, size_t max_units) {
  size_t total = 0, i = 0;
  while (i < utf8.size()) {
    size_t bytes, units;
    SequenceAt(utf8, i, &bytes, &units);
    // Stops before a character that would pass the limit, so a surrogate pair is never split; one
    // unit short of the limit, a four-byte character is left out whole.
    if (total + units > max_units) break;
    total += units;
    i += bytes;
  }
  return std::string(utf8.substr(0, i));
}

ProfileText ProfileText::Parse(std::string_view bytes) {
  std::string decoded;
  // FF FE marks little-endian UTF-16 and FE FF big-endian; anything else is taken as UTF-8, with
  // its mark removed when present.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    decoded = FromUtf16(bytes, false);
  } else if (bytes.size() >= 2 &&
             static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF) {
    decoded = FromUtf16(bytes, true);
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    decoded.assign(bytes);
  }

  ProfileText out;
  std::string section;
  bool in_section = false;
  std::string_view text = decoded;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Only ';' starts a comment here, and blank lines are skipped.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A head without ']' is ignored, so the keys after it stay in the previous section.
      if (close == std::string_view::npos) continue;
      section.assign(Trim(line.substr(1, close - 1)));
      in_section = true;
      continue;
    }
    size_t eq = line.find('=');
    // Lines before the first head or without '=' are dropped; only the first '=' splits, so a
    // value may itself contain '='.
    if (!in_section || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // Matching quotes at both ends are removed after trimming, so blanks inside them survive.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') ||
         (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    if (key.empty()) continue;
    // Duplicate keys are all kept, but Get returns the first, so a later line never overrides an
    // earlier one.
    out.entries_.push_back(
        Entry{section, std::string(key), CutToUnits(value, kMaxStringUnits)});
  }
  return out;
}

std::string ProfileText::Get(std::string_view section,
                             std::string_view key) const {
  for (const Entry& e : entries_)
    if (SameIgnoringCase(e.section, section) && SameIgnoringCase(e.key, key))
      return e.value;
  return {};
}

bool ProfileText::Has(std::string_view section, std::string_view key) const {
  for (const Entry& e : entries_)
    if (SameIgnoringCase(e.section, section) && SameIgnoringCase(e.key, key))
      return true;
  return false;
}

SetupStrings ReadSetupStrings(const ProfileText& profile) {
  SetupStrings s;
  for (int i = 0; i < kFamilyCount; ++i)
    s.languages[i] = profile.Get("Languages", LanguageKeys()[i].key);
  s.ok = profile.Get("Strings", "1130");
  s.cancel = profile.Get("Strings", "1131");
  s.prompt = profile.Get("Strings", "1132");
  s.title = profile.Get("Strings", "COMPONENT_NAME");
  s.failed = profile.Get("Strings", "INSTALL_FAILED");
  // Set even when every key was missing: it records that a file was read, not that it held any
  // texts.
  s.file_read = true;
  return s;
}

std::string StringsFilePath(std::string_view setup_folder,
                            std::string_view folder_text) {
  std::string path(setup_folder);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // The trailing '/' was dropped above because the folder text brings its own leading separator:
  // "/media/cd/" and "\STRINGS\GER\" give /media/cd/STRINGS/GER/COMM_BR.ini.
  for (char c : folder_text) path += c == '\\' ? '/' : c;
  path += "COMM_BR.ini";
  return path;
}

}  // namespace setup
