// What a running boxkeeper job holds on a device, written down on this
// machine while it holds it: the web session that locked the device's
// panel and owns the job's temporary FTP account. The device releases both
// only for that session, so a run that is killed (SIGKILL, a crash, power)
// leaves them; `boxkeeper unlock` reads these records to release them.
//
// One file per job in the folder "jobs" of boxkeeper's state folder
// ($BOXKEEPER_STATE_DIR; else /var/lib/boxkeeper when this user may write
// there; else ~/.local/state/boxkeeper), readable by its owner only:
//
//   address=10.0.0.5
//   port=8080
//   session=26557941
//   mode=0
//   ftp_user=zbftp26557941
//   pid=4242
//   started=1767225600
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keeper/app/job_backend.h"

namespace keeper::cli {

struct JobRecord {
  std::string address;
  uint32_t port = 0;
  uint32_t session = 0;   // the device's web session id
  uint32_t mode = 0;      // the panel lock's job mode (0 backup, 1 restore)
  std::string ftp_user;   // the account made for the job, when it was
  int64_t pid = 0;        // the boxkeeper process that ran the job
  int64_t started = 0;    // seconds since 1970
};

// The record's text, and the record of a text (nullopt for anything that is
// not one: unknown or repeated keys, numbers out of range, a missing
// address or session).
std::string JobRecordText(const JobRecord& record);
std::optional<JobRecord> ParseJobRecord(std::string_view text);

class JobRecords {
 public:
  // The folder in boxkeeper's state folder.
  JobRecords();
  explicit JobRecords(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Writes (or replaces) the record of its session; false when it cannot.
  bool Write(const JobRecord& record) const;
  void Remove(const JobRecord& record) const;
  // The records for a device; unreadable files are skipped.
  std::vector<JobRecord> For(std::string_view address, uint32_t port) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path PathOf(const JobRecord& record) const;
  std::filesystem::path folder_;
};

// True while the process that wrote the record still runs boxkeeper: its
// job is not left over, whatever it holds.
bool JobStillRunning(const JobRecord& record);

// A JobBackend that keeps the record of what the job holds: written before
// the panel is locked (a lock whose answer is lost is held all the same),
// completed when the FTP account is made, removed once the panel is
// released and the account deleted.
class RecordingBackend final : public JobBackend {
 public:
  RecordingBackend(JobBackend& inner, JobRecords records, JobRecord record);

  std::unique_ptr<JobEvent> OpenEvent(std::string_view name) override;
  uint32_t LockUiJob(uint32_t mode) override;
  uint32_t RetryUnlockUiJob(uint32_t mode) override;
  uint32_t CreateFtpAccount(std::string* login) override;
  uint32_t DeleteFtpAccount() override;
  uint32_t RunJob(const JobCall& call) override;
  JobProgress ReadProgress() override;
  void ClearPercent() override;

 private:
  JobBackend& inner_;
  JobRecords records_;
  JobRecord record_;
  bool account_ = false;   // an account may exist on the device
  bool released_ = false;  // the panel was released
};

}  // namespace keeper::cli
