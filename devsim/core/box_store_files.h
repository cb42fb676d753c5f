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

// Files of the storage layout's items and boxes.
inline constexpr char kBoxPropertiesFile[] = "boxproperties.xml";
inline constexpr char kDocumentPropertiesFile[] = "documentproperties.xml";
inline constexpr char kFolderPropertiesFile[] = "folderproperties.xml";
inline constexpr char kReadyFile[] = "ready.sts";
inline constexpr char kDocumentMarkFile[] = ".document";

// Item files of the shared and classic layouts lie beside the item's
// folder (and box descriptors in the database folder), named like it with
// this suffix.
inline constexpr std::string_view kItemFileSuffix = ".XML";
inline std::filesystem::path ItemFileOf(const std::filesystem::path& dir) {
  return dir.string() + std::string(kItemFileSuffix);
}
// "D0000012.XML" -> "D0000012"; nullopt for a name that is no item file's.
std::optional<std::string> ItemFileBase(std::string_view name);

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
