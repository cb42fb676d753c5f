/*
 * Implements the shared part of the transfer object: tuning read from the registry at
 * construction, a work queue of local-to-remote folder pairs, the tree walks that drain that
 * queue, and the per-folder download and upload that each family calls with its own FolderPolicy.
 * DownloadTree and UploadTree seed the queue with one pair and hand each pair they take to the
 * family's DownloadFolder or UploadFolder. Those in turn queue the pair's subfolders through
 * DownloadFolderWith or UploadFolderWith, and the walk ends when nothing is left queued. In the
 * shared folder transfers, each file is followed by a cancel check, and byte totals accumulate
 * only when the Performance value is nonzero.
 */
#include "boxlink/transfer/base_ftp.h"

#include <cstdio>

#include "boxlink/base/tree_names.h"
#include "boxlink/transfer/folder_ops.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/registry.h"

namespace boxlink {

// Starts from all-zero tuning. A missing key returns it unchanged, and each absent value reads as
// 0 on its own, so a key holding only Delay=250 gives delay 250 and the other two 0.
FtpTuning FtpTuning::FromRegistry() {
  FtpTuning t;
  auto key = platform::RegKey::Open(platform::Env::Current()->registry(),
                                    platform::RegRoot::kCurrentUser,
                                    kBoxLinkKey);
  if (!key) return t;
  t.ftp_log = key->GetDword("FtpLog").value_or(0);
  t.delay = key->GetDword("Delay").value_or(0);
  t.performance = key->GetDword("Performance").value_or(0);
  return t;
}

// The tuning is read once, here. start_tick_ is taken only when Performance is nonzero; otherwise
// it stays 0.
CBaseFtp::CBaseFtp() : tuning_(FtpTuning::FromRegistry()) {
  if (tuning_.performance)
    start_tick_ = platform::Env::Current()->clock().TickCount();
}

// The families close their connections in their own destructors; what is
// left, the queue and the statistics, is the same for all.
CBaseFtp::~CBaseFtp() {
  work_queue_.clear();
  // end_tick_ is stamped first so that both texts measure the same span. The texts are formed and
  // then discarded here.
  if (tuning_.performance) {
    end_tick_ = platform::Env::Current()->clock().TickCount();
    (void)PerformanceText(true);
    (void)PerformanceText(false);
  }
}

// Copies the family's words into owned strings, so the FtpCommandWords argument need not outlive
// this object.
void CBaseFtp::SetCommandWords(const FtpCommandWords& words) {
  list_command_ = words.list;
  make_folder_command_ = words.make_folder;
  remove_folder_command_ = words.remove_folder;
  change_folder_command_ = words.change_folder;
  delete_command_ = words.del;
}

// Lists the box folder under root for folders only (the file list is null) and reports the first
// folder entry in the family's listing order. The listing's return value is ignored: only a
// non-empty folder list decides the result, and name is written only when true is returned.
bool CBaseFtp::FindBoxFolder(std::string_view root, uint32_t box,
                             std::string* name) {
  FindDataList folders;
  FtpListDirectory(tree::Join(root, tree::BoxFolder(box)), &folders, nullptr);
  if (folders.empty()) return false;
  *name = folders.front().name;
  return true;
}

// Each DownloadFolder call may queue subfolders, so the loop runs until the whole tree has been
// taken. The queue is a map keyed by local path, so folders come out in byte order of that path,
// e.g. /t/a, /t/a/c, /t/b. Failures surface only as a raised BoxError; the return value is always
// 0.
uint32_t CBaseFtp::DownloadTree(std::string_view local,
                                std::string_view remote) {
  QueuePair(local, remote);
  while (!IsQueueEmpty()) {
    std::string l, r;
    TakeNextPair(&l, &r);
    DownloadFolder(l, r);
  }
  return 0;
}

uint32_t CBaseFtp::UploadTree(std::string_view local, std::string_view remote) {
  QueuePair(local, remote);
  while (!IsQueueEmpty()) {
    std::string l, r;
    TakeNextPair(&l, &r);
    // The folder may exist already (the engine creates the top one before
    // it fills it). The secure second family raises where the others only
    // return false; either way the upload below tells whether the folder
    // is usable.
    try {
      FtpCreateFolder(r);
    } catch (const BoxError& e) {
      // Cancellation still propagates, so a cancelled upload stops before any put. Any other
      // raised code is swallowed.
      if (e.code() == ZB_ERR_CANCELLED) throw;
    }
    UploadFolder(l, r);
  }
  return 0;
}

void CBaseFtp::CheckCancelEvent() {
  // A zero time-out makes the check a poll that never blocks. With no event set, nothing is ever
  // raised.
  if (cancel_event_ && cancel_event_->Wait(0) == platform::kWaitObject0)
    Raise(ZB_ERR_CANCELLED);
}

uint32_t CBaseFtp::DownloadFolderWith(const FolderPolicy& policy,
                                      std::string_view local_in,
                                      std::string_view remote_in) {
  // The views are copied into strings before the guarded body, which captures them by reference.
  // Steps run in this order: create and check the local folder, list the remote one, check for
  // cancel, fetch the files, then queue the subfolders (they are queued, never descended into
  // here).
  const std::string local(local_in), remote(remote_in);
  return transfer::Guarded(policy.download_label, policy.download_unknown, [&] {
    transfer::CreateLocalFolder(local);
    // A local folder that cannot be entered is always logged, and raised only when the policy says
    // so; otherwise the listing and fetches go ahead.
    if (uint32_t e = transfer::CheckLocalFolder(local)) {
      CLogger::LogError(policy.local_folder_failure, e);
      if (policy.raise_local_folder_failure) Raise(e);
    }
    FindDataList folders, files;
    // A failed listing always raises, with the thread's last error, or 1359 when that error is 0.
    if (!FtpListDirectory(remote, &folders, &files)) {
      uint32_t e = transfer::LastErrorOr1359();
      if (policy.list_failure) CLogger::LogError(policy.list_failure, e);
      Raise(e);
    }
    // Cancel is checked after the listing and before the first file, so an event that is already
    // signalled costs one listing and no fetch.
    CheckCancelEvent();
    // Storage-layout subfolders are numbered from 1. A document properties file anywhere in the
    // file list sets this to -1, and subfolders are named only after all files are seen, so the
    // file's position in the listing does not matter.
    int counter = 1;
    for (const auto& f : files) {
      std::string_view name = f.name;
      // The unlock status file is never copied to the local side.
      if (name == kUnlockStatusFile) continue;
      if (!transfer::IsSafeEntryName(name)) {
        CLogger::LogText("Skipping a listed name unfit for a local file: " +
                         std::string(name));
        continue;
      }
      if (name == tree::kDocumentProperties) counter = -1;
      FtpGetFile(transfer::JoinRemote(remote, name),
                 transfer::JoinLocal(local, name));
      if (tuning_.performance) bytes_down_ += static_cast<float>(f.size());
      CheckCancelEvent();
    }
    for (const auto& d : folders) {
      std::string_view name = d.name;
      // Unsafe folder names are dropped without a log line, unlike unsafe file names.
      if (!transfer::IsSafeEntryName(name)) continue;
      std::string target;
      // With layout 1 and no document properties file, subfolders become 0001, 0002, ... in
      // listing order. %04d pads to four digits, and 16 bytes hold any int.
      if (storage_layout_ == 1 && counter > 0) {
        char numbered[16];
        std::snprintf(numbered, sizeof numbered, "%04d", counter++);
        target = transfer::JoinLocal(local, numbered);
      } else {
        target = transfer::JoinLocal(local, name);
      }
      // Queuing under an existing local path replaces that entry's remote side, so if two listed
      // names map to one local path, only the last is kept.
      QueuePair(target, transfer::JoinRemote(remote, name));
    }
    return 0u;
  });
}

uint32_t CBaseFtp::UploadFolderWith(const FolderPolicy& policy,
                                    std::string_view local_in,
                                    std::string_view remote_in) {
  // On any nonzero return from ListLocalFolder, both lists come back empty. When the policy does
  // not raise, nothing is put and nothing is queued. Files are put in name order with a cancel
  // check after each, and subfolders are queued under the same name on both sides.
  const std::string local(local_in), remote(remote_in);
  return transfer::Guarded(policy.upload_label, policy.upload_unknown, [&] {
    FindDataList folders, files;
    uint32_t listed = transfer::ListLocalFolder(local, &folders, &files);
    if (listed != 0 && policy.raise_local_list_failure) Raise(listed);
    for (const auto& f : files) {
      FtpPutFile(transfer::JoinRemote(remote, f.name),
                 transfer::JoinLocal(local, f.name));
      if (tuning_.performance) bytes_up_ += static_cast<float>(f.size());
      CheckCancelEvent();
    }
    for (const auto& d : folders)
      QueuePair(transfer::JoinLocal(local, d.name),
                transfer::JoinRemote(remote, d.name));
    return 0u;
  });
}

void CBaseFtp::SetCancelEvent(platform::Event* event) { cancel_event_ = event; }

// Takes the entry with the smallest local path. On an empty queue, both outputs are left
// unchanged.
void CBaseFtp::TakeNextPair(std::string* local, std::string* remote) {
  if (work_queue_.empty()) return;
  auto first = work_queue_.begin();
  *local = first->first;
  *remote = first->second;
  work_queue_.erase(first);
}

void CBaseFtp::QueuePair(std::string_view local, std::string_view remote) {
  // There is one entry per local path: a second pair with the same local path overwrites the
  // remote side of the first.
  work_queue_[std::string(local)] = std::string(remote);
}

void CBaseFtp::ClearQueue() { work_queue_.clear(); }

bool CBaseFtp::IsQueueEmpty() { return work_queue_.empty(); }

std::string CBaseFtp::PerformanceText(bool download) const {
  // Elapsed time runs from start_tick_ to end_tick_, or to now while end_tick_ is 0. E.g. 2048
  // bytes over 500 ticks gives 2.00 KB, 0.50 Sec and 4.00 KB/Sec. Zero elapsed time reports a rate
  // of 0.
  uint32_t end = end_tick_ ? end_tick_
                           : platform::Env::Current()->clock().TickCount();
  double seconds = (end - start_tick_) / 1000.0;
  double kb = (download ? bytes_down_ : bytes_up_) / 1024.0;
  double rate = seconds > 0 ? kb / seconds : 0;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                download ? "\n Download\n File = %d \n size = %.2f KB \n Time = "
                           "%.2f Sec \n Performance = %.2f KB/Sec"
                         : "\n Upload \n File = %d \n size = %.2f KB \n Time = "
                           "%.2f Sec \n Performance = %.2f KB/Sec",
                static_cast<int>(download ? files_down_ : files_up_), kb,
                seconds, rate);
  return buf;
}

}  // namespace boxlink
