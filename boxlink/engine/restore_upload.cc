// The restore's writes to the device: boxes, folders and documents by FTP
// under their remote paths, which never leave the box, with the status
// files and cluster changes the device expects.
#include <string_view>

#include "boxlink/base/box_error.h"
#include "boxlink/base/engine_versions.h"
#include "boxlink/base/format.h"
#include "boxlink/base/logger.h"
#include "boxlink/base/tree_names.h"
#include "boxlink/client/connection.h"
#include "boxlink/engine/item_names.h"
#include "boxlink/engine/restore.h"
#include "boxlink/engine/restore_tree.h"
#include "platform/text.h"

namespace boxlink {

using restore::EndsWith;
using restore::Entries;
using restore::Utf8;

// In the storage layout a box's remote path is its number as three digits, relative to where the
// FTP session starts; box 7 gives "007". Otherwise the box folder name is joined under the
// layout's data path.
std::string CRestore::RemoteBox(uint32_t box) const {
  if (storage()) return Format("%03u", box);
  return tree::Join(paths().data_path, tree::BoxFolder(box));
}

// Accepts the current box's own path, or that path followed by '/' and segments that each pass
// IsSafeItemName; anything else is logged and raises 123. current_box_ must already name the box
// being written, because the check compares against it.
void CRestore::CheckInsideBox(const std::string& remote) const {
  const std::string box = RemoteBox(current_box_);
  if (remote == box) return;
  if (remote.size() > box.size() + 1 && remote.compare(0, box.size(), box) == 0 &&
      remote[box.size()] == '/') {
    std::string_view rest = std::string_view(remote).substr(box.size() + 1);
    bool inside = true;
    // The loop runs while at <= rest.size(), so empty segments are checked as well. For "007/a/",
    // rest is "a/", and both "a" and the empty last segment go to IsSafeItemName.
    for (size_t at = 0; inside && at <= rest.size();) {
      size_t end = rest.find('/', at);
      if (end == std::string_view::npos) end = rest.size();
      inside = IsSafeItemName(rest.substr(at, end - at));
      at = end + 1;
    }
    if (inside) return;
  }
  CLogger::LogError("RestoreBox - outside the box (" + PrintableName(remote) + ")",
                    ZB_ERR_INVALID_NAME);
  Raise(ZB_ERR_INVALID_NAME);
}

// Any old tree of the same path is removed before the folder is created, so the box starts empty
// on the device. In the classic layout the box also gets a CREATE.STS marker, its remote_sub_
// folder, and its index file under the database path. The box then counts as one done item.
void CRestore::CreateBox(const ZBBOXPROPERTY& box) {
  SetProgressName(progress_->BoxName, box.BoxName);
  SetState(BOXJOB_STATE_UPLOADING);
  Notify();
  std::string remote = RemoteBox(box.BoxNo);
  CheckInsideBox(remote);
  DeleteRemoteTree(remote);
  transfer_->FtpCreateFolder(remote);
  if (storage()) {
    transfer_->FtpPutFile(tree::Join(remote, tree::kBoxProperties),
                          tree::Join(local_box_, tree::kBoxProperties));
  } else {
    transfer_->FtpCreateFile(remote + "/CREATE.STS");
    transfer_->FtpCreateFolder(remote + "/" + remote_sub_);
    std::string name = tree::ItemFile(tree::BoxFolder(box.BoxNo));
    std::string remote_index = paths().database_path + "/" + name;
    // The index file is deleted first so that the upload replaces it. The false flag marks a file
    // here, while DeleteRemoteTree passes true only for the emptied folder itself.
    transfer_->FtpDeleteFile(remote_index, false);
    transfer_->FtpPutFile(remote_index, zip_.BoxRoot() + "/DATABASE/" + name);
  }
  ClusterChange(box.BoxNo, 0, 0, 2, 1);
  if (storage())
    ReplaceStsFiles(local_box_, remote);
  else
    transfer_->FtpReplaceStatusFile(remote);
  items_done_ += 1;
  SetPercent();
  Notify();
  CheckCancel();
}

// Does nothing unless the engine version is a series engine. A nonzero result of the device call
// ends the job through Raise.
void CRestore::ClusterChange(uint32_t box, uint32_t folder, uint32_t doc, uint32_t noc,
                             uint32_t mod) {
  if (!IsSeriesEngine(engine_info_.EngineVersion)) return;
  if (uint32_t rc = zbBoxDirSerialClusterChange(session_, box, password_.c_str(), folder,
                                                doc, noc, mod))
    Raise(rc);
}

// Removes a remote folder depth first: its files, then each subfolder recursively, then the folder
// itself. A listing that returns false, or fails with any code other than 995, leaves nothing to
// delete.
void CRestore::DeleteRemoteTree(const std::string& remote) {
  FindDataList folders, files;
  try {
    if (!transfer_->FtpListDirectory(remote, &folders, &files)) return;
  } catch (const BoxError& e) {
    // Most often nothing of that name is there: the first family's server
    // refuses the listing (12003), the secure family reports any failed
    // listing as 1359. A lost connection or a folder that stayed behind
    // fails the creation that follows, so only a cancel ends the job here.
    if (e.code() == ZB_ERR_CANCELLED) throw;
    return;
  }
  // The listing is the device's; a name in it that could lead out of the
  // folder ends the job before anything of the folder is deleted.
  for (const auto& f : files)
    RequireSafeItemName("DeleteRemoteTree - listed file", std::string_view(f.name));
  for (const auto& d : folders) {
    std::string_view n = d.name;
    if (n != "." && n != "..")
      RequireSafeItemName("DeleteRemoteTree - listed folder", n);
  }
  for (const auto& f : files) transfer_->FtpDeleteFile(remote + "/" + f.name, false);
  for (const auto& d : folders) {
    std::string n = d.name;
    // Skipping "." and ".." keeps the recursion from revisiting the same folder or climbing to its
    // parent.
    if (n == "." || n == "..") continue;
    DeleteRemoteTree(remote + "/" + n);
  }
  transfer_->FtpDeleteFile(remote, true);
}

// Remote names containing ".sts" or ".STS" anywhere are deleted, then every local file that
// EndsWith ".sts" is uploaded. If the remote listing fails, the deletions are skipped but the
// uploads still run.
void CRestore::ReplaceStsFiles(const std::string& local, const std::string& remote) {
  FindDataList files;
  if (transfer_->FtpListDirectory(remote, nullptr, &files)) {
    for (const auto& f : files) {
      std::string n = f.name;
      if (n.find(".sts") != std::string::npos || n.find(".STS") != std::string::npos)
        transfer_->FtpDeleteFile(remote + "/" + n, false);
    }
  }
  for (const std::string& f : Entries(local, false))
    if (EndsWith(f, ".sts")) transfer_->FtpPutFile(remote + "/" + f, local + "/" + f);
}

// The document is counted before its upload, so Percent already includes the item being worked on.
// In storage paths the UTF-8 names are used: box 5, folder "A" and document "B" give "005/A/B".
// The classic layout uses the entry name under a numbered folder. CheckInsideBox runs before
// DeleteRemoteTree, so no path built from archive names is deleted outside the box.
void CRestore::UploadDocument(const ZBBOXPROPERTY& box, const LocalItem& doc,
                              const LocalItem* folder, uint32_t remote_folder_no) {
  SetState(BOXJOB_STATE_UPLOADING);
  items_done_ += 1;
  progress_->DoneDocs += 1;
  SetPercent();
  SetProgressName(progress_->DocName, platform::Utf16ToCodePage(doc.name));
  Notify();
  std::string local = LocalContainer(folder) + "/" + doc.entry;
  std::string remote;
  if (storage()) {
    remote = folder ? Format("%03u/%s/%s", box.BoxNo, Utf8(folder->name).c_str(),
                          Utf8(doc.name).c_str())
                    : Format("%03u/%s", box.BoxNo, Utf8(doc.name).c_str());
  } else {
    remote = RemoteBox(box.BoxNo) + "/" + remote_sub_;
    if (folder) remote = tree::Join(remote, tree::FolderFolder(remote_folder_no));
    remote += "/" + doc.entry;
  }
  CheckInsideBox(remote);
  DeleteRemoteTree(remote);
  transfer_->FtpCreateFolder(remote);
  // The marker, ".document" for storage or "CREATE.STS" otherwise, is created before any content
  // is uploaded.
  transfer_->FtpCreateFile(remote + (storage() ? "/.document" : "/CREATE.STS"));
  ClusterChange(box.BoxNo, folder ? remote_folder_no : 0, doc.number, 0, 0);
  if (storage()) {
    transfer_->UploadTree(local, remote);
    ReplaceStsFiles(local, remote);
  } else {
    // In the classic layout the document's XML sits beside its folder as remote + ".XML". It is
    // deleted before the put so that the upload replaces it.
    transfer_->FtpDeleteFile(remote + ".XML", false);
    transfer_->FtpPutFile(remote + ".XML", local + ".XML");
    transfer_->UploadTree(local, remote);
    transfer_->FtpReplaceStatusFile(remote);
  }
  CheckCancel();
}

void CRestore::UploadFolder(const ZBBOXPROPERTY& box, const LocalItem& folder) {
  SetState(BOXJOB_STATE_UPLOADING);
  items_done_ += 1;
  SetPercent();
  SetProgressName(progress_->FolderName, platform::Utf16ToCodePage(folder.name));
  Notify();
  std::string local = LocalContainer(&folder);
  // The storage layout names the folder by its UTF-8 display name, the classic layout by its
  // archive entry under remote_sub_.
  std::string remote = storage() ? Format("%03u/%s", box.BoxNo, Utf8(folder.name).c_str())
                                 : RemoteBox(box.BoxNo) + "/" + remote_sub_ + "/" +
                                       folder.entry;
  CheckInsideBox(remote);
  DeleteRemoteTree(remote);
  transfer_->FtpCreateFolder(remote);
  if (!storage()) transfer_->FtpCreateFile(remote + "/CREATE.STS");
  // folder.number identifies the folder to the cluster change. Documents pass remote_folder_no
  // instead, and 0 at the box's top level.
  ClusterChange(box.BoxNo, folder.number, 0, 2, 1);
  if (storage()) {
    transfer_->FtpPutFile(tree::Join(remote, tree::kFolderProperties),
                          tree::Join(local, tree::kFolderProperties));
    ReplaceStsFiles(local, remote);
  } else {
    transfer_->FtpDeleteFile(remote + ".XML", false);
    transfer_->FtpPutFile(remote + ".XML", local + ".XML");
    transfer_->FtpReplaceStatusFile(remote);
  }
  CheckCancel();
}

}  // namespace boxlink
