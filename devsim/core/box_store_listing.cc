// Reading the store's items: the containers of a box, its folders and
// documents with their names, dates and sizes, in the device's order.
#include <algorithm>
#include <filesystem>

#include "devsim/core/box_store.h"
#include "devsim/core/box_store_files.h"
#include "platform/text.h"

namespace devsim {

namespace fs = std::filesystem;
using store::CountPages;
using store::ItemFileBase;
using store::ItemFileOf;
using store::kDocumentPropertiesFile;
using store::kFolderPropertiesFile;
using store::ParseNumbered;
using store::PropertyNumber;
using store::ReadFile;

// The folder holding a container's items: the box's item root for folder 0,
// else the folder's own folder. Empty path when there is no such container.
fs::path BoxStore::ContainerDir(uint32_t box, uint32_t folder) const {
  // A missing item root, or one that is not a directory, means there is no box; callers report
  // that as an error or as an empty listing.
  fs::path root = ItemRoot(box);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return {};
  if (folder == 0) return root;
  // Outside storage layout a folder's device name follows from its number: folder 7 is F0000007
  // under the item root.
  if (layout_ != Layout::kStorage) {
    fs::path dir = root / ItemFolderName(ItemKind::kFolder, folder);
    return fs::is_directory(dir, ec) ? dir : fs::path();
  }
  // Storage folders carry user names, so folder n is the nth folder of the box's top level in name
  // order. The nested listing of container 0 returns at the folder == 0 check above, so it does
  // not recurse further.
  for (const ItemInfo& item : ListItemsLocked(box, 0))
    if (item.kind == ItemKind::kFolder && item.number == folder) return item.dir;
  return {};
}

// Builds an item from its folder; in storage layout the number is left for the listing to set. It
// gives nullopt only when the item file of the other layouts is missing or does not decode. A
// missing name element falls back to the folder name.
std::optional<ItemInfo> BoxStore::ReadItem(const fs::path& dir, ItemKind kind,
                                           uint32_t folder) const {
  ItemInfo item;
  item.kind = kind;
  item.folder = folder;
  item.dir = dir;
  std::error_code ec;
  if (layout_ == Layout::kStorage) {
    item.property_file =
        dir / (kind == ItemKind::kFolder ? kFolderPropertiesFile : kDocumentPropertiesFile);
    item.name = ReadPropertyElement(item.property_file,
                                    kind == ItemKind::kFolder ? "folderName" : "documentName")
                    .value_or(dir.filename().string());
    item.create_date = PropertyNumber(item.property_file, "creationDate");
    item.last_update_date = PropertyNumber(item.property_file, "lastModifiedDate");
    item.last_access_date = PropertyNumber(item.property_file, "lastAccessDate");
  } else {
    item.property_file = ItemFileOf(dir);
    auto bytes = ReadFile(item.property_file);
    if (!bytes) return std::nullopt;
    auto decoded = DecodeItemFile(*bytes);
    if (!decoded) return std::nullopt;
    // A folder name the pattern does not match gives number 0.
    item.number = ParseNumbered(dir.filename().string(),
                                kind == ItemKind::kFolder ? 'F' : 'D').value_or(0);
    item.name = platform::Utf16ToUtf8(decoded->display_name);
    item.create_date = decoded->create_date;
    item.last_update_date = decoded->last_update;
    item.last_access_date = decoded->last_access;
  }
  // A document's page count and byte total come from CountPages over its folder, not from the
  // property file.
  if (kind == ItemKind::kDocument) {
    item.pages = CountPages(layout_, dir, &item.size);
  } else {
    // A folder carries the number of documents directly inside it and the sum of their page bytes.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::optional<std::string> base = ItemFileBase(entry.path().filename().string());
      bool is_doc = layout_ == Layout::kStorage
                        ? fs::exists(entry.path() / kDocumentPropertiesFile, ec)
                        : base && ParseNumbered(*base, 'D');
      if (!is_doc) continue;
      ++item.num_documents;
      uint64_t bytes = 0;
      fs::path doc = layout_ == Layout::kStorage ? entry.path() : dir / *base;
      CountPages(layout_, doc, &bytes);
      item.size += bytes;
    }
  }
  return item;
}

// Lists a container while the caller holds mu_: folders first, then documents, each sorted by
// number. Only container 0 can hold folders; folder entries inside a folder are skipped.
std::vector<ItemInfo> BoxStore::ListItemsLocked(uint32_t box, uint32_t folder) const {
  std::vector<ItemInfo> folders, documents;
  fs::path dir = ContainerDir(box, folder);
  if (dir.empty()) return {};
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir, ec)) entries.push_back(entry.path());
  // Directory iteration order is unspecified; sorting the paths gives a stable order, which
  // storage layout's numbering depends on.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& path : entries) {
    std::string name = path.filename().string();
    if (layout_ == Layout::kStorage) {
      if (!fs::is_directory(path, ec)) continue;
      if (fs::exists(path / kDocumentPropertiesFile, ec)) {
        if (auto item = ReadItem(path, ItemKind::kDocument, folder)) documents.push_back(*item);
      } else if (folder == 0 && fs::exists(path / kFolderPropertiesFile, ec)) {
        if (auto item = ReadItem(path, ItemKind::kFolder, folder)) folders.push_back(*item);
      }
      continue;
    }
    // Outside storage layout an item is found through its item file, and the folder beside it is
    // read under the file's base name.
    std::optional<std::string> base = ItemFileBase(name);
    if (!base) continue;
    if (ParseNumbered(*base, 'D')) {
      if (auto item = ReadItem(dir / *base, ItemKind::kDocument, folder)) documents.push_back(*item);
    } else if (folder == 0 && ParseNumbered(*base, 'F')) {
      if (auto item = ReadItem(dir / *base, ItemKind::kFolder, folder)) folders.push_back(*item);
    }
  }
  auto by_number = [](const ItemInfo& a, const ItemInfo& b) { return a.number < b.number; };
  if (layout_ == Layout::kStorage) {
    // Listing order is name order; the position is the number.
    for (size_t i = 0; i < folders.size(); ++i) folders[i].number = static_cast<uint32_t>(i + 1);
    // Adding or deleting a storage item therefore renumbers the items after it: with folders A, B
    // and C, removing A makes B number 1.
    for (size_t i = 0; i < documents.size(); ++i) documents[i].number = static_cast<uint32_t>(i + 1);
  } else {
    std::sort(folders.begin(), folders.end(), by_number);
    std::sort(documents.begin(), documents.end(), by_number);
  }
  folders.insert(folders.end(), documents.begin(), documents.end());
  return folders;
}

// Takes the lock once for the whole listing.
std::vector<ItemInfo> BoxStore::ListItems(uint32_t box, uint32_t folder) const {
  std::lock_guard lock(mu_);
  return ListItemsLocked(box, folder);
}

// Finds the item by kind and number through a full listing, so each call reads every item's files
// in the container.
std::optional<ItemInfo> BoxStore::GetItem(uint32_t box, uint32_t folder, ItemKind kind,
                                          uint32_t number) const {
  std::lock_guard lock(mu_);
  for (ItemInfo& item : ListItemsLocked(box, folder))
    if (item.kind == kind && item.number == number) return std::move(item);
  return std::nullopt;
}

}  // namespace devsim
