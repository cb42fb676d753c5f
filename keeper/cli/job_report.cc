/*
 * Turns the end of a backup or restore into a Failure: an exit code, a sentence on what happened,
 * and one on what to do. ExplainJob tests the cases in a fixed order, and the first match returns.
 * The order runs from a time-out, a cancel and a finished job that kept the panel, through a lost
 * connection and device codes with a specific meaning, to local disk trouble for a backup or
 * archive damage for a restore, and last a general failure. Facts found after the run decide
 * between causes that share one vague code.
 */
#include "keeper/cli/job_report.h"

#include <cstdio>
#include <filesystem>

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/app/job_frame.h"
#include "keeper/cli/cli_args.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/error_kind.h"
#include "keeper/cli/output.h"

namespace keeper::cli {
namespace {

// The device is still releasing its panel after the job.
constexpr uint32_t kErrReleasePending = 1279;
// Local file system codes the jobs pass on from the system.
constexpr uint32_t kErrPathNotFound = 3;
constexpr uint32_t kErrWriteFault = 29;
// The restore job's states for "too many documents" and "too many
// folders" (with the box and folder it was at).
constexpr uint32_t kStateTooManyDocuments = 9;
constexpr uint32_t kStateTooManyFolders = 10;
// A restore unpacking a box from the archive.
constexpr uint32_t kStateUnpacking = 2;

std::string JobWord(JobKind kind) {
  return kind == JobKind::kBackup ? "backup" : "restore";
}

std::string Folder(const std::string& archive) {
  // A relative name is resolved against the current directory first, so "/srv/b/a.zip" gives
  // "/srv/b".
  std::filesystem::path p = std::filesystem::absolute(archive).parent_path();
  return p.string();
}

std::string BoxesWord(const std::vector<uint32_t>& boxes) {
  // E.g. {7} gives "box " and {1, 7} gives "boxes " before the list text.
  return (boxes.size() == 1 ? "box " : "boxes ") + BoxListText(boxes);
}

std::string UnlockHint(const std::string& address) {
  return "Run boxkeeper unlock --address " + address +
         " (or release the panel at the device) before the next job.";
}

std::string VerifyHint(const std::string& archive) {
  // The hint names the verify command only when that command is registered.
  if (FindCommand("verify"))
    return "boxkeeper verify " + archive + " names the damaged member; restore "
           "from another archive.";
  return "Restore from another archive.";
}

bool IsLocalFileError(uint32_t code) {
  // Codes that point at the local file system where the archive is written, not at the device;
  // they are consulted only for backups, and only after the disk-full check.
  switch (code) {
    case ZB_ERR_ACCESS_DENIED:
    case ZB_ERR_WRITE_PROTECT:
    case ZB_ERR_DISK_FULL:
    case ZB_ERR_CANNOT_MAKE:
    case ZB_ERR_DIRECTORY:
    case ZB_ERR_GEN_FAILURE:
    case kErrPathNotFound:
    case kErrWriteFault:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool JobSucceeded(const JobOutcome& o) {
  // A finished job with a non-zero error, such as a pending release, is not a success.
  return !o.timed_out && o.result.outcome == kOutcomeDone && o.result.error == 0;
}

Failure ExplainJob(const JobOutcome& o, const JobFacts& facts) {
  const JobResult& r = o.result;
  const std::string& addr = facts.address;
  const std::string job = JobWord(facts.kind);
  const bool backup = facts.kind == JobKind::kBackup;
  // Appended to most texts below, e.g. " while downloading box Sales", when the runner recorded
  // what it was waiting for.
  const std::string doing = o.waited_for.empty() ? "" : " while " + o.waited_for;
  // The default is kExitFailed with the run's own code, so cases that set no exit code, such as a
  // missing box or a full device, report a plain failure.
  Failure f{kExitFailed, {}, {}, r.error};

  // A time-out comes before the outcome check, so a run given up after a time-out, and so ended as
  // cancelled, is still reported as a time-out.
  if (o.timed_out) {
    f.exit_code = kExitNetwork;
    f.what = "time-out: the device at " + addr + " gave no sign of progress" +
             doing + "; the " + job + " was given up";
    if (backup && !facts.archive_exists) f.what += " and no archive was written";
    f.todo = "Check that the device is on and not stuck; --timeout sets how "
             "long boxkeeper waits.";
    // A non-zero error here means the panel may still be held, so the unlock hint is added.
    if (r.error) f.todo += " " + UnlockHint(addr);
    return f;
  }
  if (r.outcome == kOutcomeCancelled) {
    f.exit_code = kExitCancelled;
    if (backup)
      f.what = facts.archive_exists
                   ? "the backup was cancelled after " + facts.archive +
                         " was complete; the archive is kept"
                   : "the backup was cancelled; no archive was written";
    else
      f.what = "the restore was cancelled; what was restored until then stays "
               "on the device at " + addr;
    if (r.error) f.todo = UnlockHint(addr);
    return f;
  }
  // Any done outcome that gets this far is treated as a release that failed; a clean success is
  // not expected here, as JobSucceeded tells.
  if (r.outcome == kOutcomeDone) {
    // The job's work is done; its clean-up is not.
    f.exit_code = kExitPartial;
    f.what = (backup ? "the archive " + facts.archive + " was written"
                     : "the boxes were restored onto " + addr) +
             ", but the device at " + addr + " did not release its panel";
    f.todo = UnlockHint(addr);
    return f;
  }

  const uint32_t code = r.error;
  const std::string text = OneLine(cZBBoxBRError(code, facts.storage_type).Text(addr));
  // device_answers is compared with false, so an unset value does not count as silence; the vague
  // code 1359 with a silent device is taken as a lost connection.
  if (IsNetworkError(code) || r.network_error || facts.device_answers == false) {
    f.exit_code = kExitNetwork;
    f.what = "lost the connection to the device at " + addr + doing;
    if (!backup) f.what += "; what was restored until then stays on the device";
    f.todo = "Check the network and that the device is on, then run the " + job +
             " again.";
    return f;
  }
  switch (code) {
    case ZB_ERR_BUSY:
    case ZB_ERR_TOO_MANY_SEMAPHORES:
      f.exit_code = kExitBusy;
      f.what = "the device at " + addr + " is busy: another job holds its panel";
      f.todo = "Try again when that job has ended. If a boxkeeper run on this "
               "machine was killed, boxkeeper unlock --address " + addr +
               " releases its lock.";
      return f;
    case kErrReleasePending:
      f.exit_code = kExitBusy;
      f.what = "the " + job + " failed" + doing + ", and the device at " + addr +
               " did not release its panel";
      f.todo = UnlockHint(addr);
      return f;
    case ZB_ERR_BAD_PATHNAME:
      // A bad path is explained only when a later box list showed boxes missing; otherwise the
      // switch falls through to the general text.
      if (!facts.boxes_missing.empty()) {
        f.what = (facts.boxes_missing.size() == 1 ? "box " : "boxes ") +
                 BoxListText(facts.boxes_missing) +
                 (facts.boxes_missing.size() == 1 ? " is" : " are") +
                 " no longer on the device at " + addr;
        f.todo = "boxkeeper boxes --address " + addr + " lists the boxes there.";
        return f;
      }
      break;
    case ZB_ERR_HANDLE_DISK_FULL:
    case ZB_ERR_BOX_LIMITS:
      // The restore's last state tells the two box limits apart from plain lack of room; e.g.
      // state 9 with box "Sales" and folder "2026" names "Sales\2026".
      if (r.last_state == kStateTooManyDocuments) {
        std::string where = r.box_name;
        if (!r.folder_name.empty()) where += "\\" + r.folder_name;
        f.what = "too many documents in " + where + " on the device at " + addr +
                 ": a folder or box holds at most 400";
      } else if (r.last_state == kStateTooManyFolders) {
        f.what = "too many folders in box " + r.box_name + " on the device at " +
                 addr + ": a box holds at most 100";
      } else {
        f.what = "the device at " + addr + " has no room for " +
                 BoxesWord(facts.boxes) + doing + ": " + text;
      }
      f.todo = "Make room on the device, or restore fewer boxes (--boxes), "
               "or use --overwrite.";
      return f;
    case ZB_ERR_NOT_AUTHENTICATED:
    case ZB_ERR_INVALID_PASSWORD_FORMAT:
      f.exit_code = kExitCredentials;
      f.what = "the device at " + addr + " refused the password" + doing;
      return f;
    case ZB_ERR_PRIVILEGE_NOT_HELD:
      f.exit_code = kExitArchive;
      f.what = "the device at " + addr + " refuses the archive " + facts.archive +
               ": " + text;
      return f;
    default:
      break;
  }
  if (backup) {
    // With the free size unknown, only the disk-full code counts; a known size below
    // kFullDiskBytes counts whatever the code, e.g. 4096 bytes free reads "(4.0 KB free)".
    const bool disk_full = facts.local_free_bytes &&
                           *facts.local_free_bytes < kFullDiskBytes;
    if (disk_full || code == ZB_ERR_DISK_FULL) {
      f.exit_code = kExitLocal;
      f.what = "the disk of " + Folder(facts.archive) + " is full (" +
               SizeWords(facts.local_free_bytes.value_or(0)) +
               " free); the backup was given up and no archive was written";
      f.todo = "Make room there, or write the archive to another disk.";
      return f;
    }
    if (IsLocalFileError(code)) {
      f.exit_code = kExitLocal;
      f.what = "cannot write the archive " + facts.archive + ": " + text;
      f.todo = "Check that the folder " + Folder(facts.archive) +
               " exists and that you may write there.";
      return f;
    }
  } else {
    if (facts.archive_damage) {
      // The check names the member; the run's own code stays with it.
      Failure damage = *facts.archive_damage;
      damage.what = "the restore stopped" + doing + ": " + damage.what;
      damage.error = code;
      return damage;
    }
    // The vague codes count as damage only while a box was being unpacked (state 2); the same
    // codes in another state reach the general failure.
    const bool archive_fault =
        !facts.archive_readable || code == ZB_ERR_FILE_CORRUPT ||
        ((code == ZB_ERR_INTERNAL_ERROR || code == ZB_ERR_INVALID_DATA ||
          code == ZB_ERR_BAD_FORMAT) &&
         r.last_state == kStateUnpacking);
    if (archive_fault) {
      f.exit_code = kExitArchive;
      f.what = "the archive " + facts.archive + " is damaged" +
               (r.box_name.empty() ? std::string()
                                   : ": box " + r.box_name + " cannot be unpacked");
      f.todo = VerifyHint(facts.archive);
      return f;
    }
  }
  // Anything not matched above takes its exit code from the error code alone.
  f.exit_code = ExitCodeForError(code);
  f.what = "the " + job + " failed on the device at " + addr + doing;
  // The library's text for codes it has no words for says only "an
  // internal error"; the code is printed with the failure all the same.
  if (text != OneLine(cZBBoxBRError(ZB_ERR_INTERNAL_ERROR).Text(addr)))
    f.what += ": " + text;
  f.todo = "Run the " + job + " again; if it fails again, the diagnostic log "
           "tells which step failed.";
  return f;
}

}  // namespace keeper::cli
