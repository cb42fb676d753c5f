/*
 * Runs a restore from an archive into the device's boxes. zbBoxRestore loads the transfer library,
 * then calls Begin and Run inside RunJobExport. Run reads the index and checks the target in
 * PrepareBoxes, then hands each chosen box to RestoreBox. RestoreBox creates the box on the device
 * or merges into the one already there, and uploads its documents and folders. A BoxWorker thread,
 * fed by WorkAhead, unpacks the next box and deletes the previous box's tree while the current one
 * uploads; tree_to_remove_ and unpacked_ahead_ carry that hand-off from one box to the next.
 */
#include "boxlink/engine/restore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "boxlink/base/box_error.h"
#include "boxlink/base/engine_versions.h"
#include "boxlink/base/logger.h"
#include "boxlink/base/marker_file.h"
#include "boxlink/client/connection.h"
#include "boxlink/engine/item_names.h"
#include "boxlink/engine/job_export.h"
#include "boxlink/engine/restore_rules.h"
#include "boxlink/engine/restore_tree.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace boxlink {

using restore::DeviceItems;
using restore::Entries;
using restore::FailOnFile;
using restore::StartsWith;

// Maps items done onto 5..99 and leaves 100 to Run. For example, 50 of 100 items gives 50*94/100+5
// = 52. A total of zero counts as 1, so nothing is ever divided by zero.
void CRestore::SetPercent() {
  uint64_t total = items_total_ ? items_total_ : 1;
  uint64_t p = uint64_t(items_done_) * 94 / total + 5;
  progress_->Percent = uint32_t(p > 99 ? 99 : p);
}

// Cancel is checked only after the device has answered the space query. Whether the reported space
// is enough is decided by EnoughSpace.
void CRestore::CheckSpace(uint32_t needed) {
  uint32_t capacity = 0, available = 0;
  if (uint32_t rc = zbBoxGetBoxDiskSpace(session_, password_.c_str(), &capacity, &available))
    Raise(rc);
  CheckCancel();
  if (!EnoughSpace(available, needed)) Raise(ZB_ERR_HANDLE_DISK_FULL);
}

// Floors at zero so the unsigned subtraction cannot wrap. For example, needed 10 and done 12 asks
// for 0.
void CRestore::CheckBoxSpace() {
  CheckSpace(needed_space_ > space_done_ ? needed_space_ - space_done_ : 0);
}

void CRestore::Run(uint32_t restore_mode, int32_t restore_time, uint32_t needed_space,
                   const uint32_t* security_mode, const char* cipher_library,
                   const char* hash_library) {
  cipher_library_ = cipher_library ? cipher_library : "";
  hash_library_ = hash_library ? hash_library : "";
  // The cipher and hash library names reach the zip's encryption only when the no-encryption
  // marker file is absent.
  if (!HasMarkerFile(kMarkerNoEncryption)) {
    zip_.encryption().SetEncryptDllName(cipher_library);
    zip_.encryption().SetHashDllName(hash_library);
  }
  // Only an append checks the caller's needed_space before anything else is done; an overwrite
  // skips this check.
  if (restore_mode == ZB_RESTORE_APPEND) {
    SetState(BOXJOB_STATE_PREPARING);
    Notify();
    CheckCancel();
    CheckSpace(needed_space);
  }
  restore_mode_ = restore_mode;
  restore_time_ = restore_time;
  // Holds the caller's time for now; PrepareBoxes replaces it with the device's clock when the
  // device reports a nonzero time.
  restore_time_be_ = BigEndian(uint32_t(restore_time));

  zip_.CreateBoxRoot();
  // The index says what the archive holds and the target's engine decides
  // the layout; storage-layout archives carry no DATABASE member, in a
  // full session as in the restricted one.
  PrepareBoxes();
  // DATABASE and DATA are extracted only in a full session on a layout other than storage.
  if (session_->AccessMode != ZB_ACCESS_RESTRICTED && !storage()) {
    SetState(BOXJOB_STATE_UNPACKING);
    Notify();
    zip_.ExtractDatabase();
    zip_.ExtractData();
  }
  // This refusal comes after the index and engine checks but before any box is unpacked or
  // uploaded.
  if (session_->AccessMode == ZB_ACCESS_RESTRICTED && index_info_.SecureMode == 2 &&
      security_mode && *security_mode == 1)
    Raise(ZB_ERR_PRIVILEGE_NOT_HELD);

  const std::vector<ZBBOXPROPERTY> boxes(box_properties_);
  unpacker_ = std::make_unique<BoxWorker>(cancel_event_);
  try {
    for (size_t i = 0; i < boxes.size(); ++i) {
      // Passing the following box lets it unpack while this one uploads. The space_done_ step
      // below adds 1 per box to match the 1 that RestoreBox adds to needed_space_ when it creates
      // a box.
      RestoreBox(boxes[i], i + 1 < boxes.size() ? &boxes[i + 1] : nullptr);
      // Its share of the needed space is on the device now.
      space_done_ += boxes[i].BoxUsedDisk + 1;
    }
    // The last box's tree goes during the closing rounds below.
    unpacker_->Finish();
    // With no next box, this only queues deletion of the last box's tree.
    WorkAhead(nullptr);
  } catch (...) {
    // The box unpacked ahead is not reached: whatever became of it is no
    // part of this job's outcome.
    unpacker_->Abandon();
    // The error is rethrown after the ahead work is abandoned, so the job still ends with the
    // original error.
    throw;
  }

  progress_->Percent = 100;
  platform::Clock& clock = platform::Env::Current()->clock();
  // Two notifications of 100 percent, 100 ms apart. The Finish that follows then waits for the
  // last tree's deletion.
  for (int i = 0; i < 2; ++i) {
    Notify();
    clock.SleepMillis(100);
  }
  unpacker_->Finish();
}

void CRestore::PrepareBoxes() {
  progress_->Percent = 4;
  SetState(BOXJOB_STATE_PREPARING);
  Notify();
  CheckCancel();
  BackupIndexBox* list = nullptr;
  uint32_t rc = zbBoxGetXMLInfo(archive_path_.c_str(), work_folder_.c_str(), &index_info_,
                                &list, cipher_library_.c_str(), hash_library_.c_str());
  std::vector<BackupIndexBox> boxes;
  // The list is copied before it is freed, so it is released even when rc reports a failure.
  if (list) boxes.assign(list, list + index_info_.Count);
  zbBoxFreeIndexBoxes(list);
  if (rc) Raise(rc);

  rc = zbBoxGetEngineInfo(session_, password_.c_str(), &engine_info_);
  if (rc) {
    // The engine-info failure is kept in last_service_error_ before it is raised.
    last_service_error_ = rc;
    Raise(rc);
  }
  // strnlen bounds each read to its fixed array, so a version with no terminator is still read
  // safely.
  std::string archive_version(index_info_.Version,
                              strnlen(index_info_.Version, sizeof index_info_.Version));
  std::string target_version(engine_info_.EngineVersion,
                             strnlen(engine_info_.EngineVersion,
                                     sizeof engine_info_.EngineVersion));
  if (!CompatibleTarget(archive_version, target_version)) Raise(ZB_ERR_NOT_SUPPORTED);
  if (engine_info_.CurrentTime != 0) restore_time_be_ = BigEndian(engine_info_.CurrentTime);
  ClassifyLayout();

  // n is at least 1 whenever the loop body runs, so 5 / n below never divides by zero.
  const size_t n = box_numbers_.size();
  for (uint32_t number : box_numbers_) {
    auto it = std::find_if(boxes.begin(), boxes.end(),
                           [&](const BackupIndexBox& b) { return b.BoxNo == number; });
    // A chosen box that the archive lacks is skipped without an error.
    if (it == boxes.end()) continue;
    // Each box counts its documents, its folders and one more item for the box itself.
    items_total_ += it->NumOfDocs + it->NumOfFolders + 1;
    progress_->TotalDocs += it->NumOfDocs;
    needed_space_ += it->BoxUsedDisk;
    ZBBOXPROPERTY p{};
    p.BoxNo = it->BoxNo;
    std::snprintf(p.BoxName, sizeof p.BoxName, "%s", it->BoxName);
    p.Protected = it->Protected;
    p.NumOfFolders = it->NumOfFolders;
    p.NumOfDocs = it->NumOfDocs;
    p.BoxUsedDisk = it->BoxUsedDisk;
    box_properties_.push_back(p);
    progress_->Percent = uint32_t(5 / n);
    Notify();
  }
  progress_->Percent = 5;
  Notify();
  CheckCancel();
}

void CRestore::WorkAhead(const ZBBOXPROPERTY* next) {
  // Takes the pending tree and leaves the member empty. If there is no next box and no tree to
  // delete, nothing is submitted.
  std::string previous = std::exchange(tree_to_remove_, {});
  if (!next && previous.empty()) return;
  const bool unpack = next != nullptr;
  const uint32_t box = unpack ? next->BoxNo : 0;
  // Captures copies of previous, unpack and box rather than references, so the task can run on the
  // worker thread after this call returns.
  unpacker_->Submit([this, previous, unpack, box](const ZipInterruptCheck&) {
    if (!previous.empty()) CZipUtility::DeleteTree(previous);
    if (unpack) {
      zip_.ExtractBox(box);
      zip_.UnpackBox(box);
    }
  });
  unpacked_ahead_ = unpack;
}

void CRestore::RestoreBox(const ZBBOXPROPERTY& box, const ZBBOXPROPERTY* next) {
  // The per-box lists and names are cleared because they still hold the previous box's state.
  ClearNames();
  local_folders_.clear();
  local_documents_.clear();
  documents_to_delete_.clear();
  current_box_ = box.BoxNo;
  SetProgressName(progress_->BoxName, box.BoxName);
  SetState(BOXJOB_STATE_UNPACKING);
  Notify();
  // Each box but the first was unpacked while the one before it uploaded;
  // a failure of that unpacking is this box's and raised only now.
  if (!unpacked_ahead_) WorkAhead(&box);
  unpacker_->Finish();
  unpacked_ahead_ = false;
  // While this box uploads, the box before's tree goes and the next box
  // is unpacked.
  WorkAhead(next);
  local_box_ = zip_.LocalBoxFolder(box.BoxNo);
  local_sub_.clear();
  if (!storage()) {
    // Outside the storage layout, the first entry of the box folder whose name starts with "P"
    // becomes the subfolder. Its absence fails with ZB_ERR_FILE_NOT_FOUND.
    for (const std::string& e : Entries(local_box_, true))
      if (StartsWith(e, "P")) {
        local_sub_ = e;
        break;
      }
    if (local_sub_.empty()) FailOnFile("RestoreBox - P*", local_box_, ZB_ERR_FILE_NOT_FOUND);
    RequireSafeItemName("RestoreBox - box subfolder", std::string_view(local_sub_));
  }
  remote_sub_ = local_sub_;
  // Every name that a remote path is made of is checked before the device
  // is asked anything about the box.
  CheckLocalNames();
  SetLastAccess(local_box_);

  transfer_ = OpenTransfer(/*for_box_transfer=*/true);
  transfer_->SetCancelEvent(cancel_event_);
  std::vector<ZBCOLLECTIONITEM> device_top;
  uint32_t rc = DeviceItems(session_, box.BoxNo, password_, 0, nullptr, &device_top);
  // A bad pathname for the box's top level is taken to mean the device has no such box. It is then
  // created, but only after the space check passes.
  if (rc == ZB_ERR_BAD_PATHNAME) {
    // Nothing of the box is made before its space is known to suffice.
    needed_space_ += 1;
    SetPercent();
    SetState(BOXJOB_STATE_PREPARING);
    Notify();
    CheckBoxSpace();
    CreateBox(box);
  } else if (rc) {
    Raise(rc);
  } else {
    MergeBox(box, std::move(device_top));
  }

  Scan(LocalContainer(nullptr), &local_folders_, &local_documents_);
  // The loops run over copies of the member lists, so the iteration does not depend on what the
  // uploads do to those members.
  for (const LocalItem& doc : std::vector<LocalItem>(local_documents_))
    UploadDocument(box, doc, nullptr, 0);
  for (const LocalItem& folder : std::vector<LocalItem>(local_folders_)) {
    UploadFolder(box, folder);
    std::vector<LocalItem> sub_folders, docs;
    Scan(LocalContainer(&folder), &sub_folders, &docs);
    for (const LocalItem& doc : docs) UploadDocument(box, doc, &folder, folder.number);
  }

  SetState(BOXJOB_STATE_UPLOADED);
  Notify();
  // This tree is not deleted here; the next WorkAhead deletes it on the worker thread.
  tree_to_remove_ = local_box_;
  transfer_.reset();
}

}  // namespace boxlink

// The job is created inside the try block. Any exception that escapes RunJobExport is logged and
// returned as ZB_ERR_INTERNAL_ERROR.
ZB_API uint32_t zbBoxRestore(ZBSESSION* session, const char* password,
                             const char* ftpUser, const char* workFolder,
                             const char* archivePath, uint32_t boxCount,
                             const uint32_t* boxNumbers, uint32_t restoreMode,
                             int32_t restoreTime, ZBEVENT cancelEvent,
                             ZBEVENT progressEvent, BoxJobProgress* progress,
                             uint32_t neededSpace, uint32_t* securityMode,
                             const char* transferLibrary,
                             const char* cipherLibrary,
                             const char* hashLibrary) {
  // The FTP client's socket codes for a lost connection are reported as
  // the system's own.
  const boxlink::ExportCodeMap lost_connection = [](uint32_t code) -> uint32_t {
    // Both aborted and reset connections become ZB_ERR_CONNECTION_RESET; every other code passes
    // through unchanged.
    return code == ZB_ERR_NET_CONNECTION_ABORTED || code == ZB_ERR_NET_CONNECTION_RESET
               ? uint32_t{ZB_ERR_CONNECTION_RESET}
               : code;
  };
  try {
    boxlink::CRestore job;
    return boxlink::RunJobExport(
        "zbBoxRestore", session,
        [&] {
          job.LoadTransferLibrary(transferLibrary);
          job.Begin(session, password, ftpUser, workFolder, archivePath, boxCount, boxNumbers,
                    cancelEvent, progressEvent, progress);
          job.Run(restoreMode, restoreTime, neededSpace, securityMode, cipherLibrary,
                  hashLibrary);
        },
        lost_connection);
  } catch (...) {
    boxlink::CLogger::LogError("zbBoxRestore Unknown", ZB_ERR_INTERNAL_ERROR, true);
    return ZB_ERR_INTERNAL_ERROR;
  }
}
