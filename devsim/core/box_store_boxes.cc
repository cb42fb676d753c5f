// The store's boxes: their descriptors or property files, listed, read,
// created, rewritten and deleted.
#include <algorithm>
#include <filesystem>

#include "devsim/core/box_store.h"
#include "devsim/core/box_store_files.h"
#include "devsim/core/storage_properties.h"
#include "platform/text.h"

namespace devsim {

namespace fs = std::filesystem;
using store::MakeDirs;
using store::ParseDecimal;
using store::ParseNumbered;
using store::PropertyNumber;
using store::ReadFile;
using store::Touch;
using store::TreeBytes;
using store::WriteFile;

namespace {

// The item folder the device makes inside every box of the shared and
// classic layouts.
constexpr const char* kItemFolder = "P0000001";

}  // namespace

// The caller holds mu_. Returns nullopt only when the box folder is missing; an unreadable or
// undecodable descriptor still yields a BoxInfo holding the number and the counts.
std::optional<BoxInfo> BoxStore::GetBoxLocked(uint32_t box) const {
  std::error_code ec;
  fs::path dir = BoxDir(box);
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  BoxInfo info;
  info.number = box;
  fs::path props = BoxPropertyFile(box);
  if (layout_ == Layout::kStorage) {
    // A missing element reads as empty text, and PropertyNumber gives 0 for it.
    auto text = [&](std::string_view e) { return ReadPropertyElement(props, e).value_or(""); };
    info.name = text("boxName");
    info.owner = text("userName");
    info.password = text("password");
    info.create_date = PropertyNumber(props, "creationDate");
    info.last_update_date = PropertyNumber(props, "lastModifiedDate");
    info.last_access_date = PropertyNumber(props, "lastAccessDate");
    info.last_backup_date = PropertyNumber(props, "lastBackupDate");
    // Only the exact text "true" sets the flag.
    info.preservation = text("preservationPeriodFlag") == "true";
    info.preserve_days = static_cast<int>(PropertyNumber(props, "documentPreserveDays"));
  } else if (auto bytes = ReadFile(props)) {
    if (auto decoded = DecodeBoxDescriptor(*bytes)) {
      info = *decoded;
      // The folder's number wins over any number stored in the descriptor.
      info.number = box;
    }
  }
  // Each folder counts once and adds its own document count; every other item counts as one
  // document.
  for (const ItemInfo& item : ListItemsLocked(box, 0)) {
    if (item.kind == ItemKind::kFolder) {
      ++info.num_folders;
      info.num_documents += item.num_documents;
    } else {
      ++info.num_documents;
    }
  }
  // Sums the size of every regular file under the box folder.
  info.used_bytes = TreeBytes(dir);
  return info;
}

std::vector<BoxInfo> BoxStore::ListBoxes() const {
  std::lock_guard lock(mu_);
  std::vector<uint32_t> numbers;
  std::error_code ec;
  // An unreadable data folder gives an empty list, since the iterator then starts at its end.
  for (const auto& entry : fs::directory_iterator(DataDir(), ec)) {
    if (!entry.is_directory(ec)) continue;
    std::string name = entry.path().filename().string();
    // Storage names need at least three characters; shared and classic names need the B0000
    // prefix.
    std::optional<uint32_t> n = layout_ == Layout::kStorage
                                    ? (name.size() >= 3 ? ParseDecimal(name) : std::nullopt)
                                    : ParseNumbered(name, 'B');
    // Only names spelled exactly as BoxFolderName spells their number are kept, so a folder that
    // merely parses to a number is skipped.
    if (n && BoxFolderName(layout_, *n) == name) numbers.push_back(*n);
  }
  // Boxes come back in ascending number order, whatever order the directory lists them in.
  std::sort(numbers.begin(), numbers.end());
  std::vector<BoxInfo> boxes;
  for (uint32_t n : numbers)
    if (auto info = GetBoxLocked(n)) boxes.push_back(std::move(*info));
  return boxes;
}

std::optional<BoxInfo> BoxStore::GetBox(uint32_t box) const {
  std::lock_guard lock(mu_);
  return GetBoxLocked(box);
}

bool BoxStore::WriteBoxLocked(const BoxInfo& info, std::string* error) {
  // The storage layout records the box's current size in its property file, and the name-length
  // check below applies only to descriptors.
  if (layout_ == Layout::kStorage)
    return WritePropertyFile(BoxPropertyFile(info.number), PropertyNamespace::kSchemaInstance,
                             BoxProperties(info, TreeBytes(BoxDir(info.number))), error);
  // The limit counts UTF-16 code units, so a character outside the Basic Multilingual Plane uses
  // two of the 31.
  if (platform::Utf8ToUtf16(info.name).size() > 31) {
    if (error) *error = "box name longer than 31 characters";
    return false;
  }
  return MakeDirs(DatabaseDir(), error) &&
         WriteFile(BoxPropertyFile(info.number), EncodeBoxDescriptor(info), error);
}

bool BoxStore::CreateBox(const BoxInfo& info, std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  fs::path dir = BoxDir(info.number);
  // An existing folder is reported before the number range is checked.
  if (fs::exists(dir, ec)) {
    if (error) *error = "box " + std::to_string(info.number) + " exists";
    return false;
  }
  if (info.number > 999) {
    if (error) *error = "box numbers go up to 999";
    return false;
  }
  // For the shared and classic layouts this creates the box folder together with its item folder.
  if (!MakeDirs(layout_ == Layout::kStorage ? dir : dir / kItemFolder, error)) return false;
  if (!WriteBoxLocked(info, error)) {
    // A failed property write removes the new folder again, so ListBoxes never sees a box without
    // properties.
    fs::remove_all(dir, ec);
    return false;
  }
  // The ready file is written last, after the box's properties exist.
  if (layout_ == Layout::kStorage) return Touch(dir / store::kReadyFile, error);
  return true;
}

bool BoxStore::UpdateBox(const BoxInfo& info, std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  if (!fs::is_directory(BoxDir(info.number), ec)) {
    if (error) *error = "no box " + std::to_string(info.number);
    return false;
  }
  return WriteBoxLocked(info, error);
}

bool BoxStore::DeleteBox(uint32_t box, std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  if (!fs::is_directory(BoxDir(box), ec)) {
    if (error) *error = "no box " + std::to_string(box);
    return false;
  }
  fs::remove_all(BoxDir(box), ec);
  // Descriptors of the shared and classic layouts lie outside the box folder and are removed
  // separately, only after the folder is gone; a missing descriptor is no error.
  if (!ec && layout_ != Layout::kStorage) fs::remove(BoxPropertyFile(box), ec);
  if (ec) {
    if (error) *error = "cannot delete box " + std::to_string(box) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace devsim
