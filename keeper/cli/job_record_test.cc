/*
 * Exercises the record text, the per-device files, the liveness check and RecordingBackend against
 * a temporary folder and a fake backend. Sample fills every field, using an IPv6 address so that
 * file names go through the character replacement.
 */
#include "keeper/cli/job_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "keeper/app/testing/fake_job_backend.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

JobRecord Sample() {
  JobRecord r;
  r.address = "fe80::1";
  r.port = 8080;
  r.session = 26557941;
  r.mode = 1;
  r.ftp_user = "zbftp26557941";
  r.pid = 4242;
  r.started = 1767225600;
  return r;
}

TEST(JobRecordTest, TextReadsBackAndOddTextsAreRefused) {
  auto r = ParseJobRecord(JobRecordText(Sample()));
  ASSERT_TRUE(r);
  EXPECT_EQ(JobRecordText(*r), JobRecordText(Sample()));
  // Each text lacks exactly one thing a record needs, or adds one thing it refuses, so each entry
  // shows one rule of ParseJobRecord on its own.
  for (const char* bad : {
           "",
           "address=10.0.0.5\nport=8080\n",                      // no session
           "port=8080\nsession=5\n",                             // no address
           "address=10.0.0.5\nport=8080\nsession=0\n",           // session 0
           "address=10.0.0.5\nport=70000\nsession=5\n",          // port
           "address=10.0.0.5\nport=8080\nsession=5\nmode=x\n",   // not a number
           "address=10.0.0.5\nport=8080\nsession=5\nsession=6\n",  // repeated
           "address=10.0.0.5\nport=8080\nsession=5\nwho=me\n",   // unknown key
           "address=10.0.0.5\nport=8080\nsession=5\nno equals\n",
       })
    EXPECT_FALSE(ParseJobRecord(bad)) << bad;
}

TEST(JobRecordTest, RecordsPerDeviceOwnerOnly) {
  platform::ScopedTempDir dir;
  JobRecords records(dir.Sub("jobs"));
  JobRecord a = Sample();
  JobRecord b = Sample();
  b.session = 7;
  JobRecord other = Sample();
  other.address = "10.0.0.9";
  ASSERT_TRUE(records.Write(a));
  ASSERT_TRUE(records.Write(b));
  ASSERT_TRUE(records.Write(other));
  // Written with default permissions and an empty address, this file must be skipped by For, so
  // the count is 2, not 3, and the mode check below leaves it out.
  std::ofstream(dir.Sub("jobs/garbage.job")) << "address=\n";
  EXPECT_EQ(records.For("fe80::1", 8080).size(), 2u);
  // Same address on another port matches nothing, because For matches on both.
  EXPECT_EQ(records.For("fe80::1", 8443).size(), 0u);
  for (const auto& e : std::filesystem::directory_iterator(dir.Sub("jobs"))) {
    if (e.path().filename() == "garbage.job") continue;
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }
  // Removal goes by session, so only b, with session 7, is left for the device.
  records.Remove(a);
  ASSERT_EQ(records.For("fe80::1", 8080).size(), 1u);
  EXPECT_EQ(records.For("fe80::1", 8080)[0].session, 7u);
}

TEST(JobRecordTest, OnlyALiveBoxkeeperStillRuns) {
  JobRecord r = Sample();
  r.pid = ::getpid();
  // The own-pid branch answers before the process name is read, so this holds although the test
  // binary is not named boxkeeper.
  EXPECT_TRUE(JobStillRunning(r)) << "this process";
  r.pid = 0;
  EXPECT_FALSE(JobStillRunning(r));
  // kill on pid 1 succeeds or gives EPERM, so the answer comes from the /proc name check.
  r.pid = 1;  // alive, but not boxkeeper
  EXPECT_FALSE(JobStillRunning(r));
}

// The record is there from before the lock until the device has released
// the lock and the account.
TEST(JobRecordTest, RecordingBackendKeepsTheRecordWhileTheDeviceIsHeld) {
  platform::ScopedTempDir dir;
  JobRecords records(dir.Sub("jobs"));
  struct Case {
    const char* what;
    uint32_t lock, create, unlock, remove;
    bool run_job;
    size_t left;
  } cases[] = {
      {"clean run", 0, 0, 0, 0, true, 0},
      {"lock refused", 170, 0, 0, 0, false, 0},
      {"account refused", 0, 500, 0, 0, false, 0},
      {"account answer lost", 0, 12031, 0, 0, false, 1},
      {"release failed", 0, 0, 1279, 0, true, 1},
      {"account kept", 0, 0, 0, 1359, true, 1},
  };
  // Every case shares one folder and clears what it left at the end, so each count starts from an
  // empty folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeJobBackend inner;
    inner.lock_result = c.lock;
    inner.create_ftp_result = c.create;
    inner.unlock_result = c.unlock;
    inner.delete_ftp_result = c.remove;
    RecordingBackend backend(inner, records, Sample());
    // The frame's calls, in its order.
    uint32_t code = backend.LockUiJob(0);
    // Even a refused lock has its record from before the call; the following release with no
    // account removes it again.
    EXPECT_EQ(records.For("fe80::1", 8080).size(), 1u) << "recorded before the lock";
    if (code == 0) {
      std::string login;
      code = backend.CreateFtpAccount(&login);
      if (code == 0 && c.run_job) {
        uint32_t unlock = backend.RetryUnlockUiJob(0);
        // The frame skips deletion when the release is still pending (1279), which is why "release
        // failed" keeps its record.
        if (unlock != 1279) backend.DeleteFtpAccount();
      } else {
        backend.RetryUnlockUiJob(0);
      }
    } else {
      backend.RetryUnlockUiJob(0);
    }
    EXPECT_EQ(records.For("fe80::1", 8080).size(), c.left);
    for (const JobRecord& r : records.For("fe80::1", 8080)) records.Remove(r);
  }
}

}  // namespace
}  // namespace keeper::cli
