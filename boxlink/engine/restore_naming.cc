// Names and numbers of the restored items: clashes with the device's items
// are resolved by the restore mode, and the shared and classic layouts'
// item folders take numbers free on the device.
#include <algorithm>
#include <filesystem>
#include <set>

#include "boxlink/base/box_error.h"
#include "boxlink/base/format.h"
#include "boxlink/base/tree_names.h"
#include "boxlink/engine/restore.h"
#include "boxlink/engine/restore_rules.h"
#include "boxlink/engine/restore_tree.h"

namespace boxlink {

namespace fs = std::filesystem;
using restore::FailOnFile;
using restore::ItemName;
using restore::RenameOrThrow;

// For each local document whose name matches a device document, overwrite mode moves the first
// matching device entry into *replaced and erases it. Other modes rename the local document to a
// free numbered name and write that name into its property file (storage) or .XML item file.
// Outside the storage layout the documents are then renumbered clear of the device's numbers.
void CRestore::NameDocuments(const std::string& container, std::vector<LocalItem>& docs,
                             std::vector<ZBCOLLECTIONITEM>& device_docs,
                             const std::vector<ZBCOLLECTIONITEM>& device_folders,
                             const std::vector<LocalItem>& local_folders,
                             std::vector<ZBCOLLECTIONITEM>* replaced) {
  auto rename_to = [&](LocalItem& doc, const std::u16string& name) {
    doc.name = name;
    std::string file = container + "/" + doc.entry +
                       (storage() ? "/documentproperties.xml" : ".XML");
    bool ok = storage() ? RewritePropertyFile(file, "documentName", name)
                        : WriteItemNames(file, doc.entry, name);
    if (!ok) FailOnFile("RenameDocument", file, ZB_ERR_INTERNAL_ERROR);
  };
  // A candidate name is taken if any device or local document has it, including local ones already
  // renamed. The storage layout also treats device and local folder names as taken.
  auto taken = [&](std::u16string_view c) {
    for (const auto& d : device_docs)
      if (ItemName(d) == c) return true;
    for (const auto& d : docs)
      if (d.name == c) return true;
    if (storage()) {
      for (const auto& f : device_folders)
        if (ItemName(f) == c) return true;
      for (const auto& f : local_folders)
        if (f.name == c) return true;
    }
    return false;
  };
  for (LocalItem& doc : docs) {
    auto same = std::find_if(device_docs.begin(), device_docs.end(),
                             [&](const ZBCOLLECTIONITEM& d) { return ItemName(d) == doc.name; });
    if (same == device_docs.end()) continue;
    if (restore_mode_ == ZB_RESTORE_OVERWRITE) {
      replaced->push_back(*same);
      device_docs.erase(same);
    } else {
      rename_to(doc, FreeNumberedName(doc.name, taken));
    }
  }
  // Outside overwrite, storage-layout documents named like a device folder are renamed too. In
  // overwrite mode they keep their names.
  if (storage() && restore_mode_ != ZB_RESTORE_OVERWRITE) {
    for (LocalItem& doc : docs) {
      bool clash = std::any_of(device_folders.begin(), device_folders.end(),
                               [&](const ZBCOLLECTIONITEM& f) { return ItemName(f) == doc.name; });
      if (clash) rename_to(doc, FreeNumberedName(doc.name, taken));
    }
  }
  // The storage layout needs no renumbering, so it stops here.
  if (storage()) return;

  std::vector<uint32_t> numbers;
  std::set<uint32_t> device;
  for (const auto& d : docs) numbers.push_back(d.number);
  for (const auto& d : device_docs) device.insert(d.ItemId);
  // fresh is read by the same index as docs, so fresh[i] is the new number of docs[i].
  std::vector<uint32_t> fresh = RenumberDocuments(numbers, device);
  // Two passes through temporary names: a new number may still belong to
  // another local document that moves later.
  for (size_t i = 0; i < docs.size(); ++i) {
    if (fresh[i] == docs[i].number) continue;
    std::string from = container + "/" + docs[i].entry;
    // Temporary names are renumNNN by index, for example renum003 for the fourth document.
    std::string tmp = Format("%s/renum%03zu", container.c_str(), i);
    // A document's folder may be absent and is moved only if present. Its .XML item file must
    // exist, or RenameOrThrow raises.
    if (fs::exists(from)) RenameOrThrow(from, tmp);
    RenameOrThrow(from + ".XML", tmp + ".XML");
  }
  for (size_t i = 0; i < docs.size(); ++i) {
    if (fresh[i] == docs[i].number) continue;
    std::string tmp = Format("%s/renum%03zu", container.c_str(), i);
    std::string entry = tree::DocumentFolder(fresh[i]);
    if (fs::exists(tmp)) RenameOrThrow(tmp, container + "/" + entry);
    RenameOrThrow(tmp + ".XML", container + "/" + entry + ".XML");
    // The item file holds its own entry name, rewritten to match the new entry.
    if (!WriteItemOwnName(container + "/" + entry + ".XML", entry))
      FailOnFile("RenumberDocument", container + "/" + entry + ".XML", ZB_ERR_INTERNAL_ERROR);
    docs[i].entry = entry;
    docs[i].number = fresh[i];
  }
}

// Acts only in the storage layout outside overwrite mode. A local folder named like a device
// document gets a free numbered name, avoiding device documents, device folders, local folders and
// local documents. The name is written as folderName in the folder's property file.
void CRestore::NameFolders(std::vector<LocalItem>& folders, const std::vector<LocalItem>& docs,
                           const std::vector<ZBCOLLECTIONITEM>& device_docs,
                           const std::vector<ZBCOLLECTIONITEM>& device_folders) {
  if (!storage() || restore_mode_ == ZB_RESTORE_OVERWRITE) return;
  auto in_device_docs = [&](std::u16string_view c) {
    for (const auto& d : device_docs)
      if (ItemName(d) == c) return true;
    return false;
  };
  for (size_t i = 0; i < folders.size(); ++i) {
    LocalItem& f = folders[i];
    if (!in_device_docs(f.name)) continue;
    std::u16string name = FreeNumberedName(f.name, [&](std::u16string_view c) {
      if (in_device_docs(c)) return true;
      for (const auto& d : device_folders)
        if (ItemName(d) == c) return true;
      for (const auto& o : folders)
        if (o.name == c) return true;
      for (const auto& d : docs)
        if (d.name == c) return true;
      return false;
    });
    // Updated in place, so later folders in this loop see the new name as taken.
    f.name = name;
    std::string file = tree::Join(local_box_ + "/" + f.entry, tree::kFolderProperties);
    if (!RewritePropertyFile(file, "folderName", name))
      FailOnFile("RenameFolder", file, ZB_ERR_INTERNAL_ERROR);
  }
}

// Uses the same two-pass scheme as documents, at the box top with refoldNNN temporary names. Here
// both the folder and its .XML file must exist.
void CRestore::RenumberFolders(std::vector<LocalItem>& folders,
                               const std::vector<ZBCOLLECTIONITEM>& device_folders) {
  std::vector<uint32_t> numbers;
  std::set<uint32_t> device;
  for (const auto& f : folders) numbers.push_back(f.number);
  for (const auto& f : device_folders) device.insert(f.ItemId);
  std::vector<uint32_t> fresh = boxlink::RenumberFolders(numbers, device);
  const std::string top = LocalContainer(nullptr);
  for (size_t i = 0; i < folders.size(); ++i) {
    if (fresh[i] == folders[i].number) continue;
    std::string tmp = Format("%s/refold%03zu", top.c_str(), i);
    RenameOrThrow(top + "/" + folders[i].entry, tmp);
    RenameOrThrow(top + "/" + folders[i].entry + ".XML", tmp + ".XML");
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    if (fresh[i] == folders[i].number) continue;
    std::string tmp = Format("%s/refold%03zu", top.c_str(), i);
    std::string entry = tree::FolderFolder(fresh[i]);
    RenameOrThrow(tmp, top + "/" + entry);
    RenameOrThrow(tmp + ".XML", top + "/" + entry + ".XML");
    if (!WriteItemOwnName(top + "/" + entry + ".XML", entry))
      FailOnFile("RenumberFolder", top + "/" + entry + ".XML", ZB_ERR_INTERNAL_ERROR);
    folders[i].entry = entry;
    folders[i].number = fresh[i];
  }
}

}  // namespace boxlink
