// Restoring into a box the device already has: every check that can refuse
// the box first, then the replaced documents go and same-named folders are
// merged.
#include <algorithm>
#include <cstdio>

#include "boxlink/base/box_error.h"
#include "boxlink/engine/item_names.h"
#include "boxlink/engine/restore.h"
#include "boxlink/engine/restore_tree.h"
#include "boxlink/engine/zip_utility.h"
#include "boxlink/client/connection.h"
#include "platform/text.h"

namespace boxlink {

namespace {

// Caps the documents in one container, the box top or one merged folder, counted as local plus
// device documents after overwrite has removed the replaced ones.
constexpr size_t kMaxDocuments = 400;
// Caps top-level folders, where a local folder merged into a same-named device folder counts once.
constexpr size_t kMaxFolders = 100;

}  // namespace

using restore::DeviceItems;
using restore::ItemName;
using restore::Split;
using restore::Utf8;

void CRestore::MergeBox(const ZBBOXPROPERTY& box, std::vector<ZBCOLLECTIONITEM> device_top) {
  needed_space_ += 1;
  SetPercent();
  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  // Only non-storage layouts look up the device box's subfolder by box number. A missing one
  // raises ZB_ERR_FILE_NOT_FOUND, and its name must pass the item-name check before it becomes
  // remote_sub_.
  if (!storage()) {
    std::string sub;
    if (!transfer_->FindBoxFolder(paths().data_path, box.BoxNo, &sub))
      Raise(ZB_ERR_FILE_NOT_FOUND);
    RequireSafeItemName("MergeBox - device box subfolder", std::string_view(sub));
    remote_sub_ = sub;
  }
  std::vector<ZBCOLLECTIONITEM> device_folders, device_docs;
  Split(device_top, &device_folders, &device_docs);

  // First every check that can refuse the box; the device is not changed
  // until all of them passed, so a refused overwrite deletes nothing.
  Scan(LocalContainer(nullptr), &local_folders_, &local_documents_);
  // In overwrite mode NameDocuments moves each same-named device document out of device_docs into
  // documents_to_delete_, so the sum below counts it once. For example, 300 local, 150 device and
  // 60 shared names give 300 + 90 = 390, which passes. In other modes the 60 are renamed and 450
  // exceeds 400.
  NameDocuments(LocalContainer(nullptr), local_documents_, device_docs, device_folders,
                local_folders_, &documents_to_delete_);
  if (local_documents_.size() + device_docs.size() > kMaxDocuments) {
    // Clears the folder name so the limit is reported for the box, not a folder.
    progress_->FolderName[0] = '\0';
    SetState(BOXJOB_STATE_TOO_MANY_DOCUMENTS);
    Notify();
    Raise(ZB_ERR_BOX_LIMITS);
  }
  NameFolders(local_folders_, local_documents_, device_docs, device_folders);

  std::vector<FolderMerge> merges;
  // A merge is planned only for a local folder whose name equals a device folder's name.
  // PlanFolderMerge can itself raise the document limit for that folder, still before any
  // deletion.
  for (const LocalItem& folder : std::vector<LocalItem>(local_folders_)) {
    auto same = std::find_if(device_folders.begin(), device_folders.end(),
                             [&](const ZBCOLLECTIONITEM& d) { return ItemName(d) == folder.name; });
    if (same != device_folders.end()) merges.push_back(PlanFolderMerge(box, folder, *same));
  }
  progress_->FolderName[0] = '\0';
  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  // Merged folders count once.
  if (local_folders_.size() - merges.size() + device_folders.size() > kMaxFolders) {
    SetState(BOXJOB_STATE_TOO_MANY_FOLDERS);
    Notify();
    Raise(ZB_ERR_BOX_LIMITS);
  }
  // This is the last refusal check; from here on the device is changed.
  CheckBoxSpace();

  DeleteReplaced(box.BoxNo, nullptr, documents_to_delete_);
  documents_to_delete_.clear();
  // Each merge deletes that folder's replaced documents, uploads its local documents and removes
  // the local folder. The rescan below therefore sees only unmerged folders.
  for (const FolderMerge& merge : merges) MergeFolder(box, merge);

  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  Scan(LocalContainer(nullptr), &local_folders_, &local_documents_);
  // Non-storage layouts give the remaining folders numbers not used by the device folders, taken
  // from the listing read at the start.
  if (!storage()) RenumberFolders(local_folders_, device_folders);
}

CRestore::FolderMerge CRestore::PlanFolderMerge(const ZBBOXPROPERTY& box,
                                                const LocalItem& local,
                                                const ZBCOLLECTIONITEM& device_folder) {
  SetProgressName(progress_->FolderName, platform::Utf16ToCodePage(local.name));
  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  std::string folder_id = Utf8(ItemName(device_folder));
  std::vector<ZBCOLLECTIONITEM> all, device_folders, device_docs;
  // The storage layout also addresses the device folder by its UTF-8 name. Other layouts pass only
  // its number.
  uint32_t rc = DeviceItems(session_, box.BoxNo, password_, device_folder.ItemId,
                            storage() ? folder_id.c_str() : nullptr, &all);
  // ZB_ERR_BAD_PATHNAME is tolerated. DeviceItems cleared the list first, so the device folder is
  // then treated as empty.
  if (rc && rc != ZB_ERR_BAD_PATHNAME) Raise(rc);
  Split(all, &device_folders, &device_docs);

  FolderMerge merge;
  merge.local = local;
  merge.device = device_folder;
  std::string container = LocalContainer(&local);
  std::vector<LocalItem> sub_folders, docs;
  Scan(container, &sub_folders, &docs);
  // No folder lists are passed, so inside a merged folder only documents clash. Replaced device
  // documents go to merge.replaced and are not counted below.
  NameDocuments(container, docs, device_docs, {}, {}, &merge.replaced);
  if (device_docs.size() + docs.size() > kMaxDocuments) {
    SetState(BOXJOB_STATE_TOO_MANY_DOCUMENTS);
    Notify();
    Raise(ZB_ERR_BOX_LIMITS);
  }
  return merge;
}

void CRestore::MergeFolder(const ZBBOXPROPERTY& box, const FolderMerge& merge) {
  const LocalItem& local = merge.local;
  SetProgressName(progress_->FolderName, platform::Utf16ToCodePage(local.name));
  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  // Carries the device folder's number and name so DeleteReplaced addresses the device's folder,
  // not the local one.
  LocalItem remote_folder = local;
  remote_folder.number = merge.device.ItemId;
  remote_folder.name = ItemName(merge.device);
  DeleteReplaced(box.BoxNo, &remote_folder, merge.replaced);
  std::string container = LocalContainer(&local);
  std::vector<LocalItem> sub_folders, docs;
  Scan(container, &sub_folders, &docs);
  for (const LocalItem& doc : docs) {
    // The documents go into the device's folder, under its number; the
    // local folder only held them.
    UploadDocument(box, doc, &local, merge.device.ItemId);
  }
  SetState(BOXJOB_STATE_UPLOADED);
  Notify();
  // Once its documents are uploaded, the local folder and, outside the storage layout, its .XML
  // item file are removed.
  CZipUtility::DeleteTree(container);
  if (!storage()) std::remove((container + ".XML").c_str());
  // A merged folder counts as one done item.
  items_done_ += 1;
  SetPercent();
  progress_->FolderName[0] = '\0';
  Notify();
}

void CRestore::DeleteReplaced(uint32_t box, const LocalItem* folder,
                              const std::vector<ZBCOLLECTIONITEM>& replaced) {
  // Does nothing outside overwrite mode. A null folder means the box top, sent as folder number 0.
  if (restore_mode_ != ZB_RESTORE_OVERWRITE) return;
  for (const ZBCOLLECTIONITEM& d : replaced) {
    // Cancel is checked before each deletion. The first failing deletion raises, and deletions
    // already made stay done.
    CheckCancel();
    std::string folder_text = folder ? Utf8(folder->name) : std::string();
    std::string doc_text = Utf8(ItemName(d));
    uint32_t rc = zbBoxDeleteDocument(
        session_, box, password_.c_str(), folder ? folder->number : 0, d.ItemId,
        storage() && folder ? folder_text.c_str() : nullptr,
        storage() ? doc_text.c_str() : nullptr);
    if (rc) Raise(rc);
  }
}

}  // namespace boxlink
