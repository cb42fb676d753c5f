/*
 * Checks that ExplainJob gives each kind of failure its exit code and the words that name the
 * device, archive or box involved, and shows SizeWords and DurationWords by example. Each case
 * starts from one default failed outcome and one default set of facts, and changes them in one
 * place.
 */
#include "keeper/cli/job_report.h"

#include <gtest/gtest.h>

#include "boxlink.h"
#include "keeper/app/job_frame.h"
#include "keeper/cli/output.h"

namespace keeper::cli {
namespace {

// State 3 is neither the unpacking state nor a box-limit state, so a case reaches those branches
// only by passing one; every failure waited on "downloading box Sales", which shows in the texts.
JobOutcome Failed(uint32_t error, uint32_t last_state = 3, bool network = false) {
  JobOutcome o;
  o.result.outcome = kOutcomeFailed;
  o.result.error = error;
  o.result.network_error = network;
  o.result.last_state = last_state;
  o.waited_for = "downloading box Sales";
  return o;
}

JobFacts Facts(JobKind kind) {
  JobFacts f;
  f.kind = kind;
  f.address = "10.0.0.5";
  f.archive = "/srv/b/a.zip";
  f.boxes = {1, 7};
  f.device_answers = true;
  // 10 GiB free keeps backup cases out of the disk-full branch unless a case lowers it, as "full"
  // does with 4096 bytes.
  f.local_free_bytes = uint64_t{10} << 30;
  return f;
}

// Each kind of failure gets its exit code and words that name what is
// involved; vague codes are decided by what was found out.
TEST(JobReportTest, FailuresByKind) {
  struct Case {
    const char* what;
    JobOutcome outcome;
    JobFacts facts;
    int exit;
    std::string says;
  };
  // Built from Failed(0) to carry the waited-for text, then given a cancelled outcome, to show
  // that the time-out is still reported first.
  JobOutcome timed_out = Failed(0);
  timed_out.timed_out = true;
  timed_out.result.outcome = kOutcomeCancelled;
  JobOutcome cancelled;
  cancelled.result.outcome = kOutcomeCancelled;
  JobOutcome done_locked;
  done_locked.result.outcome = kOutcomeDone;
  done_locked.result.error = 1279;
  JobFacts silent = Facts(JobKind::kBackup);
  silent.device_answers = false;
  JobFacts full = Facts(JobKind::kBackup);
  full.local_free_bytes = 4096;
  JobFacts gone = Facts(JobKind::kBackup);
  gone.boxes_missing = {7};
  JobFacts restore = Facts(JobKind::kRestore);
  JobFacts unreadable = Facts(JobKind::kRestore);
  unreadable.archive_readable = false;
  JobOutcome too_many = Failed(8260, 9);
  too_many.result.box_name = "Sales";
  too_many.result.folder_name = "2026";
  // "disk full code" expects "is full" despite 10 GiB free, so the code alone decides there;
  // "damaged archive" and "other" differ only in last_state, 2 against 4.
  const Case cases[] = {
      {"time-out", timed_out, Facts(JobKind::kBackup), kExitNetwork,
       "time-out: the device at 10.0.0.5 gave no sign of progress while downloading box "
       "Sales; the backup was given up and no archive was written"},
      {"cancelled", cancelled, Facts(JobKind::kBackup), kExitCancelled,
       "the backup was cancelled; no archive was written"},
      {"done, panel kept", done_locked, Facts(JobKind::kBackup), kExitPartial,
       "the archive /srv/b/a.zip was written, but the device at 10.0.0.5 did not "
       "release its panel"},
      {"reset", Failed(12031), Facts(JobKind::kBackup), kExitNetwork,
       "lost the connection to the device at 10.0.0.5 while downloading box Sales"},
      {"vague code, device silent", Failed(1359), silent, kExitNetwork,
       "lost the connection"},
      {"busy", Failed(170), Facts(JobKind::kBackup), kExitBusy,
       "the device at 10.0.0.5 is busy: another job holds its panel"},
      {"disk full", Failed(1359), full, kExitLocal, "the disk of /srv/b is full (4.0 KB free)"},
      {"disk full code", Failed(112), Facts(JobKind::kBackup), kExitLocal, "is full"},
      {"cannot write", Failed(5), Facts(JobKind::kBackup), kExitLocal,
       "cannot write the archive /srv/b/a.zip"},
      {"box gone", Failed(161), gone, kExitFailed,
       "box 7 is no longer on the device at 10.0.0.5"},
      {"damaged archive", Failed(1359, 2), restore, kExitArchive,
       "the archive /srv/b/a.zip is damaged"},
      {"unreadable archive", Failed(13, 4), unreadable, kExitArchive, "is damaged"},
      {"no room", Failed(39, 4), restore, kExitFailed, "the device at 10.0.0.5 has no room"},
      {"too many documents", too_many, restore, kExitFailed,
       "too many documents in Sales\\2026"},
      {"refused archive", Failed(1314, 5), restore, kExitArchive, "refuses the archive"},
      {"other", Failed(1359, 4), restore, kExitFailed,
       "the restore failed on the device at 10.0.0.5 while downloading box Sales"},
  };
  for (const Case& c : cases) {
    Failure f = ExplainJob(c.outcome, c.facts);
    EXPECT_EQ(f.exit_code, c.exit) << c.what << ": " << f.what;
    // The words only need to appear inside the text, so each case checks the part it is about
    // without fixing the whole sentence.
    EXPECT_NE(f.what.find(c.says), std::string::npos) << c.what << ": " << f.what;
    // No text may carry the library's generic internal-error sentence; ExplainJob replaces it with
    // what the facts show.
    EXPECT_EQ(f.what.find("An internal error occurred"), std::string::npos)
        << c.what << ": " << f.what;
  }
  // A done run with error 1279 is not a success, while a done run with no error is.
  EXPECT_FALSE(JobSucceeded(done_locked));
  JobOutcome done;
  done.result.outcome = kOutcomeDone;
  EXPECT_TRUE(JobSucceeded(done));
}

TEST(JobReportTest, Words) {
  EXPECT_EQ(SizeWords(512), "512 bytes");
  EXPECT_EQ(SizeWords(1536), "1.5 KB");
  EXPECT_EQ(SizeWords(uint64_t{123} << 20), "123 MB");
  EXPECT_EQ(SizeWords(uint64_t{5} << 30), "5.0 GB");
  // DurationWords takes milliseconds: 400 rounds down to "0 s", 83400 is "1 min 23 s", and once
  // hours appear the seconds are dropped.
  EXPECT_EQ(DurationWords(400), "0 s");
  EXPECT_EQ(DurationWords(83400), "1 min 23 s");
  EXPECT_EQ(DurationWords(3723000), "1 h 2 min");
}

}  // namespace
}  // namespace keeper::cli
