// New folders and documents of the store, and deleting them: the names
// and numbers each layout gives a new item.
#include <algorithm>
#include <filesystem>

#include "devsim/core/box_store.h"
#include "devsim/core/box_store_files.h"
#include "devsim/core/storage_properties.h"
#include "platform/text.h"

namespace devsim {

namespace fs = std::filesystem;
using store::ItemFileOf;
using store::kDocumentMarkFile;
using store::kDocumentPropertiesFile;
using store::kFolderPropertiesFile;
using store::kReadyFile;
using store::MakeDirs;
using store::PageFileName;
using store::PagePropertiesFileName;
using store::Touch;
using store::WriteFile;

namespace {

// Limit in UTF-16 code units for the name kept in an item file: two bytes per unit, so half of
// kItemNameBytes.
constexpr size_t kMaxNameUnits = kItemNameBytes / 2;

// Storage layout names are folder names on the device.
bool ValidStorageName(std::string_view name) {
  // Rejects empty names, the two relative names, and any name holding a forward slash, backslash
  // or NUL. The explicit length 3 makes the NUL part of the set instead of ending the literal.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The folder of a new storage-layout folder or document: the name as
// given, which must be a device folder name not yet in use. Empty, with the
// error, when it cannot be.
fs::path NewStorageItemDir(const fs::path& container, std::string_view name,
                           std::string_view what, std::string* error) {
  if (!ValidStorageName(name)) {
    if (error) *error = "bad " + std::string(what) + " name";
    return {};
  }
  fs::path dir = container / std::string(name);
  std::error_code ec;
  // Any entry of that name, file or folder, counts as in use, so two items never share a device
  // folder.
  if (fs::exists(dir, ec)) {
    if (error) *error = "name in use: " + std::string(name);
    return {};
  }
  return dir;
}

// The name a new shared- or classic-layout item keeps in its ".XML" file;
// nullopt, with the error, when it is empty or too long for the file.
std::optional<std::u16string> ItemFileName(std::string_view name, std::string_view what,
                                           std::string* error) {
  // The limit counts UTF-16 units, not UTF-8 bytes; a character outside the basic plane takes two
  // units.
  std::u16string wide = platform::Utf8ToUtf16(name);
  if (wide.empty() || wide.size() > kMaxNameUnits) {
    if (error) *error = std::string(what) + " name must have 1 to 64 characters";
    return std::nullopt;
  }
  return wide;
}

// Shared and classic layouts number a new item one above the highest of
// its kind; the first is 1.
uint32_t NextItemNumber(const std::vector<ItemInfo>& items, ItemKind kind) {
  // Gaps are never refilled: with folders 1 and 3 the next is 4, and once 3 is deleted it becomes
  // 2. Items of the other kind do not count.
  uint32_t number = 1;
  for (const ItemInfo& item : items)
    if (item.kind == kind) number = std::max(number, item.number + 1);
  return number;
}

}  // namespace

// Creates a folder at the top of a box (container 0 only) and returns it as the listing sees it.
// Storage layout uses the caller's name as the device folder; the other layouts name the folder by
// number and keep the display name in its item file.
std::optional<ItemInfo> BoxStore::CreateFolder(uint32_t box, std::string_view name,
                                               uint32_t date, std::string* error) {
  std::lock_guard lock(mu_);
  fs::path container = ContainerDir(box, 0);
  if (container.empty()) {
    if (error) *error = "no box " + std::to_string(box);
    return std::nullopt;
  }
  fs::path dir;
  // Storage layout makes the folder, then writes its property file, and touches the ready file
  // last.
  if (layout_ == Layout::kStorage) {
    dir = NewStorageItemDir(container, name, "folder", error);
    if (dir.empty() || !MakeDirs(dir, error) ||
        !WritePropertyFile(dir / kFolderPropertiesFile, PropertyNamespace::kSchema,
                           FolderProperties(name, date, date, 0, date), error) ||
        !Touch(dir / kReadyFile, error))
      return std::nullopt;
  } else {
    auto wide = ItemFileName(name, "folder", error);
    if (!wide) return std::nullopt;
    // The number comes from a fresh listing taken under the same lock, so two concurrent creates
    // cannot pick the same number.
    std::string own = ItemFolderName(
        ItemKind::kFolder, NextItemNumber(ListItemsLocked(box, 0), ItemKind::kFolder));
    dir = container / own;
    ItemFile file{own, *wide, date, date, date, 0, 0};
    if (!MakeDirs(dir, error) ||
        !WriteFile(ItemFileOf(dir), EncodeItemFile(file), error))
      return std::nullopt;
  }
  // Re-listing finds the new item by its folder, so the returned number matches the listing. In
  // storage layout that number is the item's name-order position.
  for (ItemInfo& item : ListItemsLocked(box, 0))
    if (item.kind == ItemKind::kFolder && item.dir == dir) return std::move(item);
  if (error) *error = "folder vanished";
  return std::nullopt;
}

// Creates a document in a box's top level (folder 0) or in a folder, with pages numbered from 1 in
// the order given. The recorded size is the sum of the page byte lengths; with no pages, both
// counts are 0.
std::optional<ItemInfo> BoxStore::CreateDocument(uint32_t box, uint32_t folder,
                                                 std::string_view name,
                                                 const std::vector<std::string>& pages,
                                                 uint32_t date, std::string* error) {
  std::lock_guard lock(mu_);
  fs::path container = ContainerDir(box, folder);
  if (container.empty()) {
    if (error) *error = "no container " + std::to_string(box) + "/" + std::to_string(folder);
    return std::nullopt;
  }
  uint64_t size = 0;
  for (const std::string& p : pages) size += p.size();
  fs::path dir;
  if (layout_ == Layout::kStorage) {
    dir = NewStorageItemDir(container, name, "document", error);
    // Storage layout makes the Image subfolder together with the document folder and writes the
    // properties and both mark files. Then it writes each page with its own page property file.
    if (dir.empty() || !MakeDirs(dir / "Image", error) ||
        !WritePropertyFile(dir / kDocumentPropertiesFile, PropertyNamespace::kSchemaInstance,
                           DocumentProperties(name, static_cast<uint32_t>(pages.size()), size,
                                              date, date, date),
                           error) ||
        !Touch(dir / kReadyFile, error) || !Touch(dir / kDocumentMarkFile, error))
      return std::nullopt;
    for (size_t i = 0; i < pages.size(); ++i) {
      const uint32_t page = static_cast<uint32_t>(i + 1);
      if (!WriteFile(dir / PageFileName(layout_, page), pages[i], error) ||
          !WritePropertyFile(dir / PagePropertiesFileName(page), PropertyNamespace::kSchema,
                             PageProperties(pages[i].size()), error))
        return std::nullopt;
    }
  } else {
    auto wide = ItemFileName(name, "document", error);
    if (!wide) return std::nullopt;
    std::string own = ItemFolderName(
        ItemKind::kDocument, NextItemNumber(ListItemsLocked(box, folder), ItemKind::kDocument));
    dir = container / own;
    ItemFile file{own, *wide, date, date, date, static_cast<uint32_t>(pages.size()),
                  static_cast<uint32_t>(size)};
    // Outside storage layout the pages go in before the item file, so the file's counts describe
    // pages already on disk.
    if (!MakeDirs(dir, error)) return std::nullopt;
    for (size_t i = 0; i < pages.size(); ++i)
      if (!WriteFile(dir / PageFileName(layout_, static_cast<uint32_t>(i + 1)), pages[i], error))
        return std::nullopt;
    if (!WriteFile(ItemFileOf(dir), EncodeItemFile(file), error))
      return std::nullopt;
  }
  // ReadItem leaves the number 0 in storage layout; the listing supplies it as the item's position
  // among documents.
  if (auto item = ReadItem(dir, ItemKind::kDocument, folder)) {
    for (const ItemInfo& listed : ListItemsLocked(box, folder))
      if (listed.kind == ItemKind::kDocument && listed.dir == dir) item->number = listed.number;
    return item;
  }
  if (error) *error = "document vanished";
  return std::nullopt;
}

// Deletes the first item of that kind and number in the container, removing its folder with all
// its contents; a folder's documents go with it.
bool BoxStore::DeleteItem(uint32_t box, uint32_t folder, ItemKind kind, uint32_t number,
                          std::string* error) {
  std::lock_guard lock(mu_);
  for (const ItemInfo& item : ListItemsLocked(box, folder)) {
    if (item.kind != kind || item.number != number) continue;
    std::error_code ec;
    fs::remove_all(item.dir, ec);
    // Outside storage layout the item file lies beside the folder, not in it. It is removed
    // separately, and only after the folder was removed without error.
    if (!ec && layout_ != Layout::kStorage) fs::remove(item.property_file, ec);
    if (ec) {
      if (error) *error = "cannot delete " + item.dir.string() + ": " + ec.message();
      return false;
    }
    return true;
  }
  if (error) *error = "no such item";
  return false;
}

}  // namespace devsim
