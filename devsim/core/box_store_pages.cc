// Pages and dates of the store's items: reading and writing a document's
// pages, keeping its counts, and the last-access time of any item.
#include <filesystem>

#include "devsim/core/box_store.h"
#include "devsim/core/box_store_files.h"
#include "devsim/core/storage_properties.h"

namespace devsim {

namespace fs = std::filesystem;
using store::CountPages;
using store::Dec;
using store::PageFileName;
using store::PagePropertiesFileName;
using store::ReadFile;
using store::TreeBytes;
using store::WriteFile;

// Pages are numbered from 1, so page 0 is rejected before any file is touched.
std::optional<std::string> BoxStore::ReadPage(const ItemInfo& document, uint32_t page) const {
  std::lock_guard lock(mu_);
  if (page == 0) return std::nullopt;
  return ReadFile(document.dir / PageFileName(layout_, page));
}

// Requires mu_ to be held. Recounts the pages on disk and stores the count, the total size and the
// document's last-update date, so these cannot drift from the files, whichever page was written.
bool BoxStore::UpdateDocumentLocked(const ItemInfo& document, std::string* error) {
  uint64_t size = 0;
  uint32_t pages = CountPages(layout_, document.dir, &size);
  if (layout_ == Layout::kStorage)
    return WritePropertyElement(document.property_file, "totalPages", Dec(pages), error) &&
           WritePropertyElement(document.property_file, "totalSize", Dec(size), error) &&
           WritePropertyElement(document.property_file, "lastModifiedDate",
                                Dec(document.last_update_date), error);
  auto bytes = ReadFile(document.property_file);
  std::optional<ItemFile> file = bytes ? DecodeItemFile(*bytes) : std::nullopt;
  if (!file) {
    if (error) *error = "unreadable item file " + document.property_file.string();
    return false;
  }
  file->pages = pages;
  file->size = static_cast<uint32_t>(size);
  file->last_update = document.last_update_date;
  // Keep whatever the file holds beyond our fields.
  std::string out = EncodeItemFile(*file);
  // For example, a 600-byte file re-encoded to 512 bytes keeps its old bytes 512 to 599 after the
  // new encoding.
  if (bytes->size() > out.size()) out += bytes->substr(out.size());
  return WriteFile(document.property_file, out, error);
}

bool BoxStore::WritePage(const ItemInfo& document, uint32_t page, std::string_view bytes,
                         uint32_t date, std::string* error) {
  std::lock_guard lock(mu_);
  uint64_t size = 0;
  uint32_t pages = CountPages(layout_, document.dir, &size);
  // A write may replace a page or append exactly one: with 3 pages, pages 1 to 4 are accepted and
  // 5 is rejected, so no gap can appear.
  if (document.kind != ItemKind::kDocument || page == 0 || page > pages + 1) {
    if (error) *error = "page " + std::to_string(page) + " out of range";
    return false;
  }
  if (!WriteFile(document.dir / PageFileName(layout_, page), bytes, error)) return false;
  if (layout_ == Layout::kStorage) {
    if (!WritePropertyFile(document.dir / PagePropertiesFileName(page),
                           PropertyNamespace::kSchema,
                           PageProperties(bytes.size()), error))
      return false;
  }
  // The new date goes on a copy; the caller's ItemInfo keeps its old last_update_date.
  ItemInfo updated = document;
  updated.last_update_date = date;
  return UpdateDocumentLocked(updated, error);
}

// Storage layout rewrites one property element. The other layouts patch four bytes of the item
// file and then rewrite the whole file.
bool BoxStore::SetLastAccess(const ItemInfo& item, uint32_t when, std::string* error) {
  std::lock_guard lock(mu_);
  if (layout_ == Layout::kStorage)
    return WritePropertyElement(item.property_file, "lastAccessDate", Dec(when), error);
  auto bytes = ReadFile(item.property_file);
  if (!bytes || bytes->size() < kItemLastAccessOffset + 4) {
    if (error) *error = "unreadable item file " + item.property_file.string();
    return false;
  }
  // Most significant byte first: 0x01020304 becomes bytes 01 02 03 04, starting at
  // kItemLastAccessOffset.
  for (int i = 0; i < 4; ++i)
    (*bytes)[kItemLastAccessOffset + i] = static_cast<char>(when >> (24 - 8 * i));
  return WriteFile(item.property_file, *bytes, error);
}

// Counts every box of the layout, since it sums the whole data folder.
uint64_t BoxStore::UsedBytes() const {
  std::lock_guard lock(mu_);
  return TreeBytes(DataDir());
}

}  // namespace devsim
