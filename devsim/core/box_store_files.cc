/*
 * Helpers for the box store's files: whole-file reads and writes, folder creation and sizes,
 * parsing of numbered folder names, and the names and count of a document's page files.
 */
#include "devsim/core/box_store_files.h"

#include <charconv>
#include <cstdio>
#include <fstream>

#include "devsim/core/box_store.h"

namespace devsim::store {

namespace fs = std::filesystem;

// Returns nullopt only when the file cannot be opened, and reads the contents unaltered in binary
// mode.
std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const fs::path& file, std::string_view bytes, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The check comes after close, so a failure to open, write or flush all land here; parent
  // folders are not created.
  if (!out) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

std::optional<uint32_t> ParseNumbered(std::string_view name, char prefix) {
  // For "D0000012": the length is 8, the prefix is D, then "0000", and from_chars reads "012" as
  // 12. A longer tail such as "D00001234" gives 1234.
  if (name.size() < 8 || name[0] != prefix || name.substr(1, 4) != "0000") return std::nullopt;
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(name.data() + 5, name.data() + name.size(), n);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return n;
}

std::optional<uint32_t> ParseDecimal(std::string_view s) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Empty text, a sign, any trailing character or a value beyond the uint32_t range gives nullopt;
  // leading zeros are accepted.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

uint32_t PropertyNumber(const fs::path& file, std::string_view element) {
  auto text = ReadPropertyElement(file, element);
  return text ? ParseDecimal(*text).value_or(0) : 0;
}

uint64_t TreeBytes(const fs::path& dir) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

// Page 7 becomes "Image/page_007.bin" or "PAGE007.IMG"; numbers over 999 simply take more digits.
std::string PageFileName(Layout layout, uint32_t page) {
  char name[64];
  std::snprintf(name, sizeof name, layout == Layout::kStorage ? "Image/page_%03u.bin" : "PAGE%03u.IMG",
                page);
  return name;
}

std::optional<std::string> ItemFileBase(std::string_view name) {
  // The name must be longer than the suffix and end with it in the same case.
  if (name.size() <= kItemFileSuffix.size() || !name.ends_with(kItemFileSuffix))
    return std::nullopt;
  return std::string(name.substr(0, name.size() - kItemFileSuffix.size()));
}

std::string PagePropertiesFileName(uint32_t page) {
  char name[64];
  std::snprintf(name, sizeof name, "Image/pageproperties_%03u.xml", page);
  return name;
}

uint32_t CountPages(Layout layout, const fs::path& dir, uint64_t* bytes) {
  uint32_t n = 0;
  *bytes = 0;
  std::error_code ec;
  for (;;) {
    // With pages 1, 2 and 4 present the count is 2, because the first page that cannot be sized
    // ends the count.
    fs::path page = dir / PageFileName(layout, n + 1);
    uintmax_t size = fs::file_size(page, ec);
    if (ec) break;
    *bytes += size;
    ++n;
  }
  return n;
}

// Truncates an existing file as well.
bool Touch(const fs::path& file, std::string* error) { return WriteFile(file, "", error); }

bool MakeDirs(const fs::path& dir, std::string* error) {
  std::error_code ec;
  // A folder that already exists is not an error.
  fs::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}


}  // namespace devsim::store
