// The store's fixed places: where each layout keeps its boxes.
#include <cstdio>

#include "devsim/core/box_store.h"
#include "devsim/core/box_store_files.h"

namespace devsim {

namespace fs = std::filesystem;

// The layout is fixed for the store's life, and every path below depends on it.
BoxStore::BoxStore(fs::path root, Layout layout) : root_(std::move(root)), layout_(layout) {}

const fs::path& BoxStore::root() const { return root_; }
Layout BoxStore::layout() const { return layout_; }

// Each layout has its own data tree under root_. The return after the switch serves only values
// outside the enum.
fs::path BoxStore::DataDir() const {
  switch (layout_) {
    case Layout::kShared: return root_ / "SHR" / "BOX" / "DATA";
    case Layout::kClassic: return root_ / "BOX" / "DATA";
    case Layout::kStorage: return root_ / "storage" / "box" / "TarnBoxes";
  }
  return {};
}

// Storage layout has no database folder; its box properties live inside each box folder instead,
// as BoxPropertyFile shows.
fs::path BoxStore::DatabaseDir() const {
  switch (layout_) {
    case Layout::kShared: return root_ / "SHR" / "BOX" / "DATABASE";
    case Layout::kClassic: return root_ / "BOX" / "DATABASE";
    case Layout::kStorage: return {};
  }
  return {};
}

// Box 5 is 005 in storage layout and B0000005 in the others. The three-digit field widens above
// 999, so box 1234 gives B00001234.
std::string BoxStore::BoxFolderName(Layout layout, uint32_t box) {
  char name[32];
  std::snprintf(name, sizeof name, layout == Layout::kStorage ? "%03u" : "B0000%03u", box);
  return name;
}

std::string BoxStore::ItemFolderName(ItemKind kind, uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%c0000%03u", kind == ItemKind::kFolder ? 'F' : 'D',
                number);
  return name;
}

fs::path BoxStore::BoxDir(uint32_t box) const {
  return DataDir() / BoxFolderName(layout_, box);
}

fs::path BoxStore::BoxPropertyFile(uint32_t box) const {
  if (layout_ == Layout::kStorage) return BoxDir(box) / store::kBoxPropertiesFile;
  return store::ItemFileOf(DatabaseDir() / BoxFolderName(layout_, box));
}

// Outside storage layout the result is empty when the box folder holds no directory whose name
// starts with P; ContainerDir then reports no box.
fs::path BoxStore::ItemRoot(uint32_t box) const {
  fs::path dir = BoxDir(box);
  if (layout_ == Layout::kStorage) return dir;
  // The device names the box's single item folder itself; clients find it
  // by listing, so do we. Name order keeps the choice stable.
  std::error_code ec;
  fs::path found;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == 'P' && entry.is_directory(ec) &&
        (found.empty() || name < found.filename().string()))
      found = entry.path();
  }
  return found;
}

// The FTP home as a path relative to root_; it is empty outside storage layout.
std::string BoxStore::FtpHome() const {
  return layout_ == Layout::kStorage ? "storage/box/TarnBoxes" : "";
}

// A host path as the device shows it: root_/a/b gives /a/b, and root_ itself, whose relative form
// is ".", gives /.
std::string BoxStore::DevicePath(const fs::path& path) const {
  fs::path rel = path.lexically_relative(root_);
  std::string text = rel.generic_string();
  if (text == ".") return "/";
  return "/" + text;
}

// Creates the folders the other calls assume exist; folders that already exist are not an error.
// Device::Start runs this before any service.
bool BoxStore::Init(std::string* error) {
  std::lock_guard lock(mu_);
  std::error_code ec;
  fs::create_directories(DataDir(), ec);
  if (!ec && layout_ != Layout::kStorage) fs::create_directories(DatabaseDir(), ec);
  if (ec) {
    if (error) *error = "cannot create store folders under " + root_.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace devsim
