// The unpacked box tree of an archive as the restore reads it: its
// containers, items and names, and the last-access times it gives them.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "boxlink/base/box_error.h"
#include "boxlink/base/format.h"
#include "boxlink/base/tree_names.h"
#include "boxlink/engine/item_names.h"
#include "boxlink/engine/restore.h"
#include "boxlink/engine/restore_rules.h"
#include "boxlink/engine/restore_tree.h"
#include "platform/text.h"

namespace boxlink {

namespace fs = std::filesystem;
using restore::EndsWith;
using restore::Entries;
using restore::FailOnFile;
using restore::StartsWith;

std::string CRestore::LocalContainer(const LocalItem* folder) const {
  // The storage layout keeps items directly under local_box_, and the others keep them under
  // local_sub_. A folder's container is its entry below that top.
  std::string top = storage() ? local_box_ : local_box_ + "/" + local_sub_;
  return folder ? top + "/" + folder->entry : top;
}

void CRestore::CheckLocalNames() {
  // Shared and classic items travel under their numbered folder names; only
  // the storage layout makes paths of the names in the property files.
  if (!storage()) return;
  std::vector<LocalItem> folders, docs;
  Scan(LocalContainer(nullptr), &folders, &docs);
  for (const LocalItem& d : docs) RequireSafeItemName("RestoreBox - document", d.name);
  // Names are checked at the top and one level inside each folder, the depth Scan reads.
  for (const LocalItem& f : folders) {
    RequireSafeItemName("RestoreBox - folder", f.name);
    std::vector<LocalItem> inner_folders, inner_docs;
    Scan(LocalContainer(&f), &inner_folders, &inner_docs);
    for (const LocalItem& d : inner_docs)
      RequireSafeItemName("RestoreBox - document", d.name);
  }
}

// The storage layout writes restore_time_ in decimal as lastAccessDate into each document property
// file at the top and one level down, skipping entries without one. Other layouts write
// restore_time_be_ into every D000….XML item file, recursing through F000… directories from
// local_sub_.
void CRestore::SetLastAccess(const std::string& local_box) {
  if (storage()) {
    std::string text = Format("%d", restore_time_);
    auto touch = [&](const std::string& folder) {
      std::string file = tree::Join(folder, tree::kDocumentProperties);
      std::error_code ec;
      if (fs::exists(file, ec) &&
          !RewritePropertyFile(file, "lastAccessDate", platform::Utf8ToUtf16(text)))
        FailOnFile("SetLastAccess", file, ZB_ERR_INTERNAL_ERROR);
    };
    for (const std::string& e : Entries(local_box, true)) {
      touch(local_box + "/" + e);
      for (const std::string& inner : Entries(local_box + "/" + e, true))
        touch(local_box + "/" + e + "/" + inner);
    }
    return;
  }
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const std::string& f : Entries(folder, false))
      if (StartsWith(f, "D000") && EndsWith(f, ".XML") &&
          !WriteItemLastAccess(folder + "/" + f, restore_time_be_))
        FailOnFile("SetLastAccess", folder + "/" + f, ZB_ERR_INTERNAL_ERROR);
    for (const std::string& d : Entries(folder, true))
      if (StartsWith(d, "F000")) walk(folder + "/" + d);
  };
  walk(local_box + "/" + local_sub_);
}

// Both lists are cleared first. In the storage layout each directory is a document if it has a
// document property file, otherwise a folder if it has a folder property file, otherwise skipped.
// A missing name element gives an empty name.
void CRestore::Scan(const std::string& container, std::vector<LocalItem>* folders,
                    std::vector<LocalItem>* docs) const {
  folders->clear();
  docs->clear();
  std::error_code ec;
  if (storage()) {
    for (const std::string& e : Entries(container, true)) {
      std::string path = container + "/" + e;
      LocalItem item;
      item.entry = e;
      // The number is the entry's leading decimal digits, or 0 if it has none.
      item.number = uint32_t(std::strtoul(e.c_str(), nullptr, 10));
      if (fs::exists(tree::Join(path, tree::kDocumentProperties), ec)) {
        item.kind = ZB_ITEM_DOCUMENT;
        item.name = ReadPropertyElement(tree::Join(path, tree::kDocumentProperties), "documentName")
                        .value_or(u"");
        docs->push_back(item);
      } else if (fs::exists(tree::Join(path, tree::kFolderProperties), ec)) {
        item.kind = ZB_ITEM_FOLDER;
        item.name = ReadPropertyElement(tree::Join(path, tree::kFolderProperties), "folderName")
                        .value_or(u"");
        folders->push_back(item);
      }
    }
    return;
  }
  // Outside the storage layout, folder item files count only in the box's top container; elsewhere
  // only documents are read.
  const bool top = container == local_box_ + "/" + local_sub_;
  for (const std::string& f : Entries(container, false)) {
    std::optional<tree::ItemFileName> parsed = tree::ParseItemFile(f);
    if (!parsed) continue;
    bool is_folder = top && parsed->kind == tree::ItemKind::kFolder;
    bool is_doc = parsed->kind == tree::ItemKind::kDocument;
    if (!is_folder && !is_doc) continue;
    LocalItem item;
    std::string own;
    if (!ReadItemFile(container + "/" + f, &own, &item.name))
      FailOnFile("ReadItemFile", container + "/" + f, ZB_ERR_FILE_CORRUPT);
    item.kind = is_folder ? ZB_ITEM_FOLDER : ZB_ITEM_DOCUMENT;
    // The entry is the item file's name without its suffix, naming the item's folder beside it.
    item.entry = f.substr(0, f.size() - tree::kItemFileSuffix.size());
    item.number = parsed->number;
    (is_folder ? folders : docs)->push_back(item);
  }
}

}  // namespace boxlink
