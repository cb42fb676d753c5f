// A program that loads the library keeps its current folder: backups and
// restores that finish, fail or are cancelled, over either transfer
// library, leave the process where it stood, and another thread may use
// relative paths while a job runs.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "boxlink/engine/backup.h"
#include "boxlink/testing/restore_device_fixture.h"
#include "boxlink/testing/scripted_backup.h"
#include "platform/testing/current_folder.h"

namespace {

using namespace boxlink::restoretest;
using boxlink::backuptest::CheckPoint;
using boxlink::backuptest::ScriptedBackup;

// A file in the caller's folder, read by its relative name.
constexpr char kMarker[] = "marker.txt";
constexpr char kMarkerText[] = "the caller's own file";

devsim::Fault Make(devsim::Fault::Kind kind, int code = 0) {
  devsim::Fault f;
  f.kind = kind;
  f.code = code;
  return f;
}

// Runs `act` once, on a thread of its own, at the first progress report
// of the job for which `when` holds.
class OnProgress {
 public:
  OnProgress(ZBEVENT status, const BoxJobProgress& progress,
             std::function<bool(const BoxJobProgress&)> when, std::function<void()> act)
      : thread_([=, this, &progress] {
          while (!stop_) {
            if (zbBoxWaitEvent(status, 20) != ZB_WAIT_OBJECT_0 || !when(progress)) continue;
            act();
            acted_ = true;
            return;
          }
        }) {}
  ~OnProgress() { Join(); }
  // Whether it acted.
  bool Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return acted_;
  }

 private:
  std::atomic<bool> stop_{false}, acted_{false};
  std::thread thread_;
};

class JobCurrentFolderTest : public RestoreDeviceTest {
 protected:
  void SetUp() override {
    RestoreDeviceTest::SetUp();
    platform::WriteTestFile(caller_ + "/" + kMarker, kMarkerText);
    // As the system reports it, links resolved.
    caller_ = fs::canonical(caller_).string();
  }

  static std::string ReadMarker() { return platform::ReadTestFile(kMarker); }

  // A backup that runs `act` from the job's thread at the first check of
  // its first box transfer, when the job's transfers are under way.
  uint32_t BackupActingInTransfer(const char* transfer_library, std::function<void()> act) {
    ScriptedBackup job;
    bool acted = false;
    job.at_check = [&](size_t, const CheckPoint& p) {
      if (acted || !act || p.state != BOXJOB_STATE_TRANSFERRING || p.box.empty() ||
          !p.transfer_open)
        return;
      act();
      acted = true;
    };
    uint32_t security = 1;
    const boxlink::BackupCall call{
        &s_,     kAdmin,  user_.c_str(),   work_.c_str(), archive_.c_str(), 0,
        2,       boxes_,  cancel_,         status_,       &progress_,       nullptr,
        &security, transfer_library, CIPHERLIB_SO, DIGESTLIB_SO};
    uint32_t rc = boxlink::RunBackup(job, call);
    EXPECT_EQ(acted, act != nullptr);
    return rc;
  }

  // A restore (overwrite) that runs `act` from another thread once the job
  // reports its upload.
  uint32_t RestoreActingInUpload(std::function<void()> act) {
    OnProgress on(
        status_, progress_, [](const BoxJobProgress& p) { return p.State == BOXJOB_STATE_UPLOADING; },
        std::move(act));
    uint32_t rc = Restore(1);
    EXPECT_TRUE(on.Join()) << "the job never reported its upload";
    return rc;
  }

  std::string caller_ = dir_.Sub("caller");
};

TEST_P(JobCurrentFolderTest, EveryJobLeavesTheCallerWhereItStood) {
  using Kind = devsim::Fault::Kind;
  ASSERT_EQ(Backup(), 0u);  // the archive the restores read
  struct Case {
    const char* what;
    std::function<uint32_t()> run;
    uint32_t rc;
  };
  const Case cases[] = {
      {"backup", [&] { return BackupActingInTransfer("", nullptr); }, 0},
      {"backup over the wrapper", [&] { return BackupActingInTransfer(FTPSHIM_DIR, nullptr); }, 0},
      {"backup failing in a box transfer",
       [&] {
         return BackupActingInTransfer(
             "", [&] { dev_->faults().Arm("ftp.RETR", Make(Kind::kFailWith, 550), -1); });
       },
       12003},
      {"backup cancelled in a box transfer",
       [&] { return BackupActingInTransfer("", [&] { zbBoxSetEvent(cancel_); }); },
       ZB_ERR_CANCELLED},
      {"backup cancelled over the wrapper",
       [&] { return BackupActingInTransfer(FTPSHIM_DIR, [&] { zbBoxSetEvent(cancel_); }); },
       ZB_ERR_CANCELLED},
      {"restore", [&] { return Restore(1); }, 0},
      {"restore over the wrapper", [&] { return Restore(1, 2, FTPSHIM_DIR); }, 0},
      // The device answers the broken upload with 426.
      {"restore failing in an upload",
       [&] {
         return RestoreActingInUpload(
             [&] { dev_->faults().Arm("ftp.data", Make(Kind::kDropConnection), -1); });
       },
       426},
      {"restore cancelled in an upload",
       [&] { return RestoreActingInUpload([&] { zbBoxSetEvent(cancel_); }); },
       ZB_ERR_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dev_->faults().Clear();
    zbBoxResetEvent(cancel_);
    zbBoxResetEvent(status_);
    platform::ScopedCurrentFolder in(caller_);
    EXPECT_EQ(c.run(), c.rc);
    EXPECT_EQ(platform::CurrentFolder(), caller_);
    EXPECT_EQ(ReadMarker(), kMarkerText);
  }
}

TEST_P(JobCurrentFolderTest, AnotherThreadReadsRelativePathsWhileJobsRun) {
  ASSERT_EQ(Backup(), 0u);
  platform::ScopedCurrentFolder in(caller_);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, misses{0};
  std::thread reader([&] {
    while (!done) {
      if (ReadMarker() == kMarkerText)
        ++reads;
      else
        ++misses;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const uint32_t backup = Backup();
  const uint32_t restore = Restore(1);
  done = true;
  reader.join();
  EXPECT_EQ(backup, 0u);
  EXPECT_EQ(restore, 0u);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(misses.load(), 0) << "of " << reads.load() + misses.load() << " reads";
}

INSTANTIATE_TEST_SUITE_P(Layouts, JobCurrentFolderTest,
                         ::testing::Values(devsim::Layout::kShared, devsim::Layout::kClassic,
                                           devsim::Layout::kStorage),
                         LayoutName);

}  // namespace
