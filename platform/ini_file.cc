/*
 * Reads and writes single key=value entries in INI-style text files, matching section and key
 * names without regard to case and ignoring surrounding spaces, tabs and carriage returns. Reading
 * scans the file top to bottom and returns the first matching key inside a matching section.
 * Writing loads every line, replaces the first matching entry or inserts a new one after the
 * section's last non-blank line, and appends a new section at the end when none matches. It then
 * writes the whole file to path plus ".tmp" and renames that over path.
 */
#include "platform/ini_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// All-blank input gives an empty string; "  a b \r" gives "a b".
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path,
                                        std::string_view section,
                                        std::string_view key) {
  std::ifstream in(path);
  // A missing file gives nullopt, the same as an absent key.
  if (!in) return std::nullopt;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      // A section name that appears twice is searched in each of its parts.
      inside = EqualsIgnoreCase(Trim(t.substr(1, t.size() - 2)), section);
      continue;
    }
    size_t eq = t.find('=');
    if (inside && eq != std::string::npos &&
        EqualsIgnoreCase(Trim(t.substr(0, eq)), key))
      return Trim(t.substr(eq + 1));
  }
  return std::nullopt;
}

bool WriteIniValue(const std::string& path, std::string_view section,
                   std::string_view key, std::string_view value) {
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) lines.push_back(line);
  }
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inside = false, done = false;
  size_t section_end = std::string::npos;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string t = Trim(lines[i]);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      inside = EqualsIgnoreCase(Trim(t.substr(1, t.size() - 2)), section);
      // section_end moves past the header and each non-blank line, so a new entry lands above
      // trailing blank lines; for a repeated section, the last part wins.
      if (inside) section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    if (!t.empty()) section_end = i + 1;
    size_t eq = t.find('=');
    if (eq != std::string::npos &&
        EqualsIgnoreCase(Trim(t.substr(0, eq)), key)) {
      // The whole line is replaced, so its old spacing and key case are lost.
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (section_end == std::string::npos) {
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<long>(section_end), entry);
    }
  }
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // The original file is untouched if writing the temporary file fails, since false is returned
  // before any rename.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
    out.close();
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace platform
