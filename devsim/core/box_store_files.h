// The box store's files: whole-file reads and writes, folders, sizes, the
// numbered names of the shared and classic layouts and the page files of
// documents. Shared by the parts of the store, not by its users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/core/profile.h"

namespace devsim::store {

std::optional<std::string> ReadFile(const std::filesystem::path& file);
bool WriteFile(const std::filesystem::path& file, std::string_view bytes, std::string* error);
// An empty file.
bool Touch(const std::filesystem::path& file, std::string* error);
bool MakeDirs(const std::filesystem::path& dir, std::string* error);
// Bytes of all files below dir.
uint64_t TreeBytes(const std::filesystem::path& dir);

// "D0000012" -> 12 for prefix 'D'; nullopt for anything else.
std::optional<uint32_t> ParseNumbered(std::string_view name, char prefix);
std::optional<uint32_t> ParseDecimal(std::string_view s);
inline std::string Dec(uint64_t v) { return std::to_string(v); }
// The number in BoxDocument/<element> of a property file; 0 when missing.
uint32_t PropertyNumber(const std::filesystem::path& file, std::string_view element);

// A document's page file, relative to its folder; pages count from 1.
std::string PageFileName(Layout layout, uint32_t page);
// The storage layout's properties of a page, beside its page file.
std::string PagePropertiesFileName(uint32_t page);
// Pages are numbered without gaps from 1; the count is where that stops.
// *bytes := the size of those pages.
uint32_t CountPages(Layout layout, const std::filesystem::path& dir, uint64_t* bytes);

}  // namespace devsim::store
