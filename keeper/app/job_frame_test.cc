#include "keeper/app/job_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "keeper/app/strings.h"
#include "keeper/app/testing/fake_job_backend.h"
#include "keeper/app/work_area.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/testing/fake_env.h"
#include "platform/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace keeper {
namespace {

JobProgress State(uint32_t state, uint32_t percent = 0) {
  JobProgress p;
  p.state = state;
  p.percent = percent;
  p.box_name = "Sales";
  p.done_docs = percent / 10;
  p.total_docs = 10;
  return p;
}

// Waits on the cancel event until it is set; 995 then, 0 after max_ms of
// the test clock.
uint32_t WaitForCancel(const JobCall& call, uint64_t max_ms) {
  platform::Clock& clock = platform::Env::Current()->clock();
  uint64_t start = clock.NowMillis();
  while (clock.NowMillis() - start < max_ms)
    if (call.cancel->Wait(100)) return 995;
  return 0;
}

// The same, bounded in real time: for a job that waits for the frame's
// cancel however long the frame's own turns take on the test clock (the
// clock runs on while a starved frame thread waits to be scheduled). The
// bound only keeps a frame that never cancels from hanging the test.
uint32_t WaitForCancelRealTime(const JobCall& call,
                               std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end)
    if (call.cancel->Wait(100)) return 995;
  return 0;
}

class RecordingSink : public ProgressSink {
 public:
  std::function<void(const ProgressView&)> on_view;
  void OnProgress(const ProgressView& view) override {
    phases.push_back(view.phase);
    if (on_view) on_view(view);
  }
  std::vector<std::string> phases;
};

class JobFrameTest : public ::testing::Test {
 protected:
  JobFrameTest() : use_env_(&env_) {
    archive_ = fs::path(dir_.path()) / "out" / "archive.zip";
    fs::create_directories(archive_.parent_path());
    std::ofstream(archive_) << "archive";
    work_base_ = fs::path(dir_.path()) / "fsroot";
    fs::create_directories(work_base_);
  }

  JobRequest Request(JobKind kind) {
    JobRequest r;
    r.kind = kind;
    r.archive_path = archive_.string();
    r.boxes = {1, 5};
    r.work_base = work_base_;
    return r;
  }

  // Entries of the log that are not event closings, in order.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& e : backend_.log())
      if (e.rfind("close ", 0) != 0) out.push_back(e);
    return out;
  }
  size_t IndexOf(const std::string& entry) {
    auto log = backend_.log();
    return std::find(log.begin(), log.end(), entry) - log.begin();
  }

  platform::FakeEnv env_;
  platform::ScopedEnv use_env_;
  platform::ScopedTempDir dir_;
  fs::path archive_;
  fs::path work_base_;
  FakeJobBackend backend_;
};

TEST_F(JobFrameTest, BackupRunsTheJobBetweenPreparationAndCleanUp) {
  fs::path seen_work;
  bool lock_file_seen = false;
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    seen_work = call.work_folder;
    lock_file_seen = false;
    for (const auto& e : fs::directory_iterator(archive_.parent_path()))
      if (e.path().filename().string().rfind(kWorkPrefix, 0) == 0)
        lock_file_seen = true;
    for (uint32_t s : {5u, 3u, 1u}) {
      b.Report(call, State(s, s * 10));
      platform::Env::Current()->clock().SleepMillis(200);
    }
    b.Report(call, State(1, 100));
    return 0u;
  };
  RecordingSink sink;
  JobFrame frame(backend_, &sink);
  JobResult r = frame.Run(Request(JobKind::kBackup));

  EXPECT_EQ(r.outcome, kOutcomeDone);
  EXPECT_EQ(r.error, 0u);
  EXPECT_FALSE(r.network_error);
  JobCall call = backend_.last_call();
  EXPECT_EQ(call.ftp_user, "zbftp01");
  EXPECT_EQ(call.archive_path, archive_.string());
  EXPECT_EQ(call.boxes, (std::vector<uint32_t>{1, 5}));
  EXPECT_EQ(seen_work.parent_path(), work_base_);
  EXPECT_EQ(seen_work.filename().string().rfind(kWorkPrefix, 0), 0u);
  EXPECT_TRUE(lock_file_seen);
  EXPECT_FALSE(fs::exists(seen_work));
  for (const auto& e : fs::directory_iterator(archive_.parent_path()))
    EXPECT_EQ(e.path().filename(), "archive.zip") << "left behind";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"lock 0", "create-ftp", "job",
                                               "unlock 0", "delete-ftp",
                                               "percent 0"}));
  // Reports may be coalesced into one turn; the last one is packing.
  ASSERT_FALSE(sink.phases.empty());
  std::vector<std::string> phases = sink.phases;
  EXPECT_EQ(phases.back(), KeeperString(90));
}

TEST_F(JobFrameTest, CleanUpOrder) {
  fs::path work;
  fs::create_directories(ProgramDataFolder());
  backend_.job = [&](const JobCall& call, FakeJobBackend&) {
    work = call.work_folder;
    backend_.watch_work_folder = work;
    backend_.watch_program_data = ProgramDataFolder() / "RestoreFile.zip";
    return 0u;
  };
  JobFrame frame(backend_);
  JobResult r = frame.Run(Request(JobKind::kRestore));
  EXPECT_EQ(r.outcome, kOutcomeDone);
  // Events closed, work folder and program-data files gone, then unlock,
  // then the account, then the percent.
  size_t unlock = IndexOf("unlock 1 work-folder-gone program-data-gone");
  ASSERT_LT(unlock, backend_.log().size()) << ::testing::PrintToString(
      backend_.log());
  EXPECT_LT(IndexOf("close Status"), unlock);
  EXPECT_LT(IndexOf("close Cancel"), unlock);
  EXPECT_EQ(IndexOf("delete-ftp"), unlock + 1);
  EXPECT_EQ(IndexOf("percent 0"), unlock + 2);
}

TEST_F(JobFrameTest, RestoreReadsALocalCopyThatIsRemovedAfterwards) {
  std::string seen;
  std::string content;
  backend_.job = [&](const JobCall& call, FakeJobBackend&) {
    seen = call.archive_path;
    std::ifstream in(call.archive_path);
    content.assign(std::istreambuf_iterator<char>(in), {});
    return 0u;
  };
  JobFrame frame(backend_);
  JobRequest req = Request(JobKind::kRestore);
  req.restore_mode = 2;
  req.total_size_kb = 4321;
  EXPECT_EQ(frame.Run(req).outcome, kOutcomeDone);
  EXPECT_EQ(seen, (ProgramDataFolder() / "RestoreFile.zip").string());
  EXPECT_EQ(content, "archive");
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_TRUE(fs::exists(archive_));
  EXPECT_EQ(backend_.last_call().restore_mode, 2u);
  EXPECT_EQ(backend_.last_call().total_size_kb, 4321u);
  EXPECT_EQ(Calls().front(), "lock 1");
}

struct CancelCase {
  JobKind kind;
  uint32_t state;
};

class JobFrameCancelTest : public JobFrameTest,
                           public ::testing::WithParamInterface<CancelCase> {};

TEST_P(JobFrameCancelTest, CancelInEachPhaseEndsCleanly) {
  const CancelCase c = GetParam();
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    for (uint32_t s : {5u, 2u, 3u, 4u, 1u}) {
      if (c.kind == JobKind::kBackup && (s == 2 || s == 4)) continue;
      if (c.kind == JobKind::kRestore && (s == 3 || s == 1)) continue;
      b.Report(call, State(s));
      if (s == c.state) return WaitForCancel(call, 3600000);
      platform::Env::Current()->clock().SleepMillis(100);
    }
    return 0u;
  };
  RecordingSink sink;
  JobFrame frame(backend_, &sink);
  sink.on_view = [&](const ProgressView& v) {
    if (v.record.state == c.state) frame.RequestCancel();
  };
  JobResult r = frame.Run(Request(c.kind));
  EXPECT_EQ(r.outcome, kOutcomeCancelled);
  EXPECT_EQ(r.error, 0u) << "995 counts as no error";
  EXPECT_EQ(r.last_state, c.state);
  EXPECT_FALSE(frame.worker_running());
  auto calls = Calls();
  uint32_t mode = c.kind == JobKind::kBackup ? 0 : 1;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "unlock " + std::to_string(mode));
  EXPECT_EQ(calls[calls.size() - 2], "delete-ftp");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, JobFrameCancelTest,
    ::testing::Values(CancelCase{JobKind::kBackup, 5},
                      CancelCase{JobKind::kBackup, 3},
                      CancelCase{JobKind::kBackup, 1},
                      CancelCase{JobKind::kRestore, 5},
                      CancelCase{JobKind::kRestore, 2},
                      CancelCase{JobKind::kRestore, 4}));

TEST_F(JobFrameTest, CancelBeforeTheFirstReportStillReachesTheJob) {
  JobFrame frame(backend_);
  frame.RequestCancel();  // cleared by Run: a new run starts fresh
  backend_.job = [&](const JobCall& call, FakeJobBackend&) {
    frame.RequestCancel();
    return WaitForCancel(call, 3600000);
  };
  JobResult r = frame.Run(Request(JobKind::kBackup));
  EXPECT_EQ(r.outcome, kOutcomeCancelled);
  EXPECT_EQ(r.error, 0u);
}

// A cancel can reach a job that has done all its work already: the run
// then reports what the job did, not what was asked for.
TEST_F(JobFrameTest, CancelledRunReportsWhatTheJobDid) {
  struct Case {
    uint32_t job;  // what the job returns once it was told to stop
    uint32_t outcome, error;
  } cases[] = {
      {995, kOutcomeCancelled, 0},  // stopped at a check point
      {0, kOutcomeDone, 0},         // past its last check point: done
      {39, kOutcomeCancelled, 39},  // failed on its way out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("job " + std::to_string(c.job));
    FakeJobBackend backend;
    backend.job = [&](const JobCall& call, FakeJobBackend& b) {
      b.Report(call, State(1, 99));
      if (!WaitForCancelRealTime(call)) return 1u;
      return c.job;
    };
    RecordingSink sink;
    JobFrame frame(backend, &sink);
    sink.on_view = [&](const ProgressView&) { frame.RequestCancel(); };
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.error, c.error);
    auto log = backend.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "unlock 0"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "delete-ftp"), 1);
  }
}

// A cancel is passed to the job when it is asked for, not at the monitor's
// next turn: a job that finishes meanwhile would otherwise be done before
// it hears of it. Here the monitor is busy until the job has heard; with
// the cancel question's pause around the request, as the progress dialog
// asks it, and without.
TEST_F(JobFrameTest, CancelReachesTheJobWhenItIsAskedFor) {
  for (bool question : {false, true}) {
    SCOPED_TRACE(question ? "after the cancel question" : "directly");
    FakeJobBackend backend;
    std::mutex mu;
    std::condition_variable cv;
    bool heard = false;
    backend.job = [&](const JobCall& call, FakeJobBackend& b) {
      b.Report(call, State(3, 40));
      uint32_t code = WaitForCancelRealTime(call, std::chrono::seconds(60));
      {
        std::lock_guard<std::mutex> g(mu);
        heard = code == 995;
      }
      cv.notify_all();
      return code;
    };
    RecordingSink sink;
    JobFrame frame(backend, &sink);
    bool heard_in_time = false;
    sink.on_view = [&](const ProgressView&) {
      if (question) frame.Pause();
      frame.RequestCancel();
      if (question) frame.Resume();
      // The monitor's thread waits here: only the request itself can have
      // told the job.
      std::unique_lock<std::mutex> lock(mu);
      heard_in_time = cv.wait_for(lock, std::chrono::seconds(60), [&] { return heard; });
    };
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_TRUE(heard_in_time);
    EXPECT_EQ(r.outcome, kOutcomeCancelled);
    EXPECT_EQ(r.error, 0u);
  }
}

// A flag that a signal handler raises counts as a cancel whenever it is
// up, also before the run and across runs, which clear only the frame's own
// request.
TEST_F(JobFrameTest, CancelSourceIsWatchedBeforeAndDuringTheRun) {
  std::atomic<bool> raised{false};
  {
    // Up during the job: the job is told, the device released.
    FakeJobBackend backend;
    backend.job = [&](const JobCall& call, FakeJobBackend& b) {
      b.Report(call, State(3, 40));
      raised.store(true);
      return WaitForCancelRealTime(call);
    };
    JobFrame frame(backend);
    frame.SetCancelSource(&raised);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_EQ(r.outcome, kOutcomeCancelled);
    EXPECT_EQ(r.error, 0u);
    std::vector<std::string> calls;
    for (auto& e : backend.log())
      if (e.rfind("close", 0) != 0) calls.push_back(e);
    EXPECT_EQ(calls, (std::vector<std::string>{"lock 0", "create-ftp", "job", "unlock 0",
                                               "delete-ftp", "percent 0"}));

    // Still up at the next run: it ends before anything is made or locked.
    backend_.job = [](const JobCall&, FakeJobBackend&) { return 0u; };
    JobFrame next(backend_);
    next.SetCancelSource(&raised);
    r = next.Run(Request(JobKind::kRestore));
    EXPECT_EQ(r.outcome, kOutcomeCancelled);
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(backend_.log().empty()) << ::testing::PrintToString(backend_.log());
    EXPECT_TRUE(fs::is_empty(work_base_)) << "no work folder";
  }
}

// The final packing of a backup shows no change of the record for minutes;
// the frame measures it on disk for the display.
TEST_F(JobFrameTest, FinalPackingIsMeasuredOnDisk) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared layout" : "other layouts");
    FakeJobBackend backend;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<ProgressView> views;
    // Reports a step and waits until the monitor has shown it.
    auto step = [&](const JobCall& call, FakeJobBackend& b, JobProgress p,
                    const std::string& name) {
      p.folder_name = name;
      b.Report(call, p);
      std::unique_lock<std::mutex> lock(mu);
      cv.wait_for(lock, std::chrono::seconds(60), [&] {
        return !views.empty() && views.back().record.folder_name == name;
      });
    };
    auto write = [](const fs::path& file, size_t bytes) {
      std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    };
    const std::string temp_archive = archive_.string() + ".zip";
    backend.job = [&](const JobCall& call, FakeJobBackend& b) {
      const fs::path box = fs::path(call.work_folder) / "BOX";
      JobProgress transfer = State(3, 50);
      step(call, b, transfer, "transfer");
      fs::create_directories(box / "B0000001");
      write(box / "Backup.XML", 500);
      write(box / "B0000001.tnb", 2500);
      if (shared) {
        fs::create_directories(box / "DATA");
        write(box / "DATA" / "B0000002.tnb", 1000);
      }
      JobProgress packing = State(1, 95);
      packing.box_name.clear();
      packing.done_docs = packing.total_docs;
      step(call, b, packing, "begun");
      if (shared) {
        write(box / "DATA.zip", 400);
        step(call, b, packing, "data");
        fs::remove_all(box / "DATA");
        write(box / "DATA.zip", 1000);
      }
      packing.percent = 98;
      write(temp_archive, 1200);
      step(call, b, packing, "archive");
      fs::rename(temp_archive, archive_);
      packing.percent = 100;
      step(call, b, packing, "named");
      return 0u;
    };
    RecordingSink sink;
    sink.on_view = [&](const ProgressView& v) {
      {
        std::lock_guard<std::mutex> g(mu);
        views.push_back(v);
      }
      cv.notify_all();
    };
    JobFrame frame(backend, &sink);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    ASSERT_EQ(r.outcome, kOutcomeDone);

    // What each step showed: packed and total bytes.
    std::map<std::string, std::pair<uint64_t, uint64_t>> seen;
    uint64_t last_elapsed = 0;
    for (const ProgressView& v : views) {
      if (!v.final_packing) {
        EXPECT_EQ(v.packed_bytes + v.pack_total_bytes + v.pack_elapsed_ms, 0u);
        continue;
      }
      EXPECT_GE(v.pack_elapsed_ms, last_elapsed);
      last_elapsed = v.pack_elapsed_ms;
      // The first view of each step: the job moves on after it.
      seen.emplace(v.record.folder_name, std::make_pair(v.packed_bytes, v.pack_total_bytes));
    }
    EXPECT_FALSE(seen.contains("transfer"));
    // The tree, and the shared layout's DATA once more.
    const uint64_t total = shared ? 3000 + 1000 + 1000 : 3000;
    EXPECT_EQ(seen["begun"], std::make_pair(uint64_t{0}, total));
    if (shared) {
      EXPECT_EQ(seen["data"], std::make_pair(uint64_t{400}, total));
    }
    EXPECT_EQ(seen["archive"],
              std::make_pair(uint64_t{shared ? 1000u + 1200u : 1200u}, total));
    // Once the archive has taken its name, everything is packed (not the
    // nothing that is left under the temporary name).
    EXPECT_EQ(seen["named"], std::make_pair(total, total));
  }
}

TEST_F(JobFrameTest, ExitCodesDecideOutcomeAndAccountDeletion) {
  struct Case {
    uint32_t job, unlock, del;
    uint32_t outcome, error;
    bool network, deletes;
  } cases[] = {
      {0, 0, 0, 303, 0, false, true},
      {0, 0, 5, 303, 5, false, true},         // delete failure reported
      {39, 0, 0, 304, 39, false, true},
      {8260, 0, 0, 304, 8260, false, true},
      // After a lost connection the web service usually still answers:
      // the account is deleted all the same, and a failure to do so does
      // not hide the job's own error.
      {12029, 0, 0, 304, 12029, true, true},
      {4319, 0, 0, 304, 4319, true, true},
      {12031, 0, 5, 304, 12031, true, true},
      {12002, 7, 0, 304, 7, true, true},       // unlock error wins
      {0, 1279, 0, 303, 1279, false, false},   // device still releasing
      {1359, 170, 5, 304, 170, false, true},
  };
  for (const Case& c : cases) {
    FakeJobBackend backend;
    backend.unlock_result = c.unlock;
    backend.delete_ftp_result = c.del;
    backend.job = [&](const JobCall& call, FakeJobBackend& b) {
      b.Report(call, State(3, 50));
      return c.job;
    };
    JobFrame frame(backend);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    SCOPED_TRACE("job " + std::to_string(c.job) + " unlock " +
                 std::to_string(c.unlock));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.network_error, c.network);
    auto log = backend.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "delete-ftp"),
              c.deletes ? 1 : 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "unlock 0"), 1);
  }
}

TEST_F(JobFrameTest, PreparationFailuresEndBeforeTheJob) {
  {
    FakeJobBackend backend;
    backend.lock_result = 170;
    JobFrame frame(backend);
    JobResult r = frame.Run(Request(JobKind::kRestore));
    EXPECT_EQ(r.outcome, kOutcomeFailed);
    EXPECT_EQ(r.error, 170u);
    std::vector<std::string> want = {"lock 1", "unlock 1", "close Status",
                                     "close Cancel"};
    EXPECT_EQ(backend.log(), want);
    EXPECT_FALSE(fs::exists(frame.work_folder()));
  }
  // A failed lock may have locked the panel all the same (a reply lost
  // after the device applied it): it is unlocked, and a failed unlock
  // becomes the result.
  struct LockCase {
    uint32_t lock, unlock, error;
  };
  for (const LockCase& c : {LockCase{12002, 0, 12002}, LockCase{12031, 0, 12031},
                            LockCase{1359, 1460, 1460}}) {
    SCOPED_TRACE("lock " + std::to_string(c.lock));
    FakeJobBackend backend;
    backend.lock_result = c.lock;
    backend.unlock_result = c.unlock;
    JobFrame frame(backend);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_EQ(r.outcome, kOutcomeFailed);
    EXPECT_EQ(r.error, c.error);
    std::vector<std::string> calls;
    for (auto& e : backend.log())
      if (e.rfind("close", 0) != 0) calls.push_back(e);
    EXPECT_EQ(calls, (std::vector<std::string>{"lock 0", "unlock 0"}));
    EXPECT_FALSE(fs::exists(frame.work_folder()));
  }
  for (uint32_t unlock : {0u, 1460u}) {
    FakeJobBackend backend;
    backend.create_ftp_result = 1359;
    backend.unlock_result = unlock;
    JobFrame frame(backend);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_EQ(r.outcome, kOutcomeFailed);
    EXPECT_EQ(r.error, unlock ? unlock : 1359u);
    std::vector<std::string> calls;
    for (auto& e : backend.log())
      if (e.rfind("close", 0) != 0) calls.push_back(e);
    EXPECT_EQ(calls, (std::vector<std::string>{"lock 0", "create-ftp",
                                               "unlock 0"}));
    EXPECT_FALSE(fs::exists(frame.work_folder()));
  }
  {
    FakeJobBackend backend;
    backend.fail_events = true;
    JobFrame frame(backend);
    JobResult r = frame.Run(Request(JobKind::kBackup));
    EXPECT_EQ(r.error, 1359u);
    EXPECT_TRUE(backend.log().empty());
  }
  {
    JobFrame frame(backend_);
    JobRequest req = Request(JobKind::kBackup);
    req.work_base.clear();
    req.archive_path = (fs::path(dir_.path()) / "nowhere" / "a.zip").string();
    JobResult r = frame.Run(req);
    EXPECT_EQ(r.error, 3u);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
  }
}

TEST_F(JobFrameTest, SilentRestoreIsGivenUpAfterTheLimit) {
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    b.Report(call, State(4, 10));
    return WaitForCancelRealTime(call);
  };
  RecordingSink sink;
  JobFrame frame(backend_, &sink);
  // One No to the cancel question, once the job's report is shown; the
  // turns that follow are silent.
  size_t reads_when_asked = 0;
  sink.on_view = [&](const ProgressView& v) {
    if (reads_when_asked || v.record.state != 4) return;
    reads_when_asked = backend_.progress_reads();
    frame.RequestResume();
  };
  platform::Clock& clock = platform::Env::Current()->clock();
  uint64_t start = clock.NowMillis();
  JobRequest req = Request(JobKind::kRestore);
  req.largest_size_kb = 1000;  // 60 turns
  JobResult r = frame.Run(req);
  uint64_t elapsed = clock.NowMillis() - start;
  EXPECT_EQ(r.outcome, kOutcomeFailed);
  EXPECT_EQ(r.error, 257u);
  EXPECT_GE(elapsed, 60u * 5000u);
  // The monitor reads the record once per turn: 60 silent turns after the
  // one that showed the report, not the 180 of larger restores.
  ASSERT_GT(reads_when_asked, 0u);
  EXPECT_EQ(backend_.progress_reads() - reads_when_asked, 60u);
  EXPECT_EQ(IndexOf("delete-ftp"), IndexOf("unlock 1") + 1);
}

TEST_F(JobFrameTest, ProgressStopsTheSilenceCount) {
  // 30 silent turns, a report, then 40 more: more than 60 in all, but the
  // report ended the count.
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    b.Report(call, State(4, 10));
    WaitForCancel(call, 30 * 5000);
    b.Report(call, State(4, 20));
    if (WaitForCancel(call, 40 * 5000)) return 995u;
    return 0u;
  };
  bool asked = false;
  RecordingSink sink;
  JobFrame frame(backend_, &sink);
  sink.on_view = [&](const ProgressView&) {
    if (!asked) frame.RequestResume();
    asked = true;
  };
  JobRequest req = Request(JobKind::kRestore);
  req.largest_size_kb = 1000;
  JobResult r = frame.Run(req);
  EXPECT_EQ(r.outcome, kOutcomeDone);
  EXPECT_EQ(r.error, 0u);
}

TEST(JobFrameLimitsTest, SilenceLimitBySize) {
  EXPECT_EQ(SilenceLimitTurns(0), 60u);
  EXPECT_EQ(SilenceLimitTurns(799999), 60u);
  EXPECT_EQ(SilenceLimitTurns(800000), 180u);
  EXPECT_EQ(SilenceLimitTurns(2499999), 180u);
  EXPECT_EQ(SilenceLimitTurns(2500000), 300u);
}

TEST_F(JobFrameTest, RestoreCancelWaitsForTheWorkerAtMostFiveMinutes) {
  std::atomic<bool> release{false};
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    b.Report(call, State(4, 10));
    while (!release.load()) call.cancel->Wait(100);  // ignores cancel
    return 995u;
  };
  RecordingSink sink;
  JobFrame frame(backend_, &sink);
  sink.on_view = [&](const ProgressView&) { frame.RequestCancel(); };
  platform::Clock& clock = platform::Env::Current()->clock();
  uint64_t start = clock.NowMillis();
  JobResult r = frame.Run(Request(JobKind::kRestore));
  EXPECT_GE(clock.NowMillis() - start, 300000u);
  EXPECT_EQ(r.outcome, kOutcomeCancelled);
  EXPECT_EQ(r.error, 259u) << "the worker was still active";
  EXPECT_TRUE(frame.worker_running());
  EXPECT_EQ(IndexOf("close Status"), backend_.log().size())
      << "events stay open for the running worker";
  release.store(true);
}

}  // namespace
}  // namespace keeper
