// The end of a backup or restore in words: a summary of what was done, or
// a failure that says what happened, names the device, archive or box,
// and says what to do. The library's code alone is often vague (1359,
// "an internal error"); the facts the command found out after the run
// decide what is said.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keeper/app/archive_info.h"
#include "keeper/app/job_backend.h"
#include "keeper/cli/console.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/json.h"

namespace keeper::cli {

// What the command knew before the run and found out after it.
struct JobFacts {
  JobKind kind = JobKind::kBackup;
  std::string address;
  std::string archive;            // as the user named it
  std::vector<uint32_t> boxes;    // the boxes of the run
  uint32_t storage_type = 0;      // the device's, for "no room" texts
  // After a failure:
  std::optional<bool> device_answers;      // a box list came back
  std::vector<uint32_t> boxes_missing;     // of `boxes`, not on the device
  std::optional<uint64_t> local_free_bytes;  // where the archive goes
  bool archive_exists = false;             // the archive file is there
  bool archive_readable = true;            // restore: its index still reads
  // Restore: what reading the whole archive found, when it found damage.
  std::optional<Failure> archive_damage;
};

// Below this much free space a failed backup is taken for a full disk.
inline constexpr uint64_t kFullDiskBytes = 64ull << 20;

// The failure for a run that did not end in success (also a cancel, a
// time-out, and a success that left the device locked).
Failure ExplainJob(const JobOutcome& outcome, const JobFacts& facts);

// True when the outcome is a success (kExitOk from ExplainJob otherwise).
bool JobSucceeded(const JobOutcome& outcome);

}  // namespace keeper::cli
