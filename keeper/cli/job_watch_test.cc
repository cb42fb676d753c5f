#include "keeper/cli/job_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "keeper/app/testing/fake_job_backend.h"
#include "keeper/cli/testing/captured_console.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/testing/fake_env.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

JobProgress State(uint32_t state, uint32_t percent, std::string box = "Sales") {
  JobProgress p;
  p.state = state;
  p.percent = percent;
  p.box_name = std::move(box);
  return p;
}

class JobWatchTest : public ::testing::Test {
 protected:
  JobWatchTest() : use_env_(&env_) {}

  JobRequest Request() {
    JobRequest r;
    r.kind = JobKind::kBackup;
    r.archive_path = dir_.Sub("a.zip");
    r.boxes = {1};
    r.work_base = dir_.path();
    return r;
  }

  // Runs the backend's job in a frame watched with a time-out of 60 s.
  JobResult Watched(JobWatch* watch) {
    JobFrame frame(backend_, watch);
    watch->Start(&frame, Request());
    JobResult r = frame.Run(Request());
    watch->Stop();
    return r;
  }

  platform::FakeEnv env_;
  platform::ScopedEnv use_env_;
  platform::ScopedTempDir dir_;
  FakeJobBackend backend_;
  testing::CapturedConsole console_;
};

// A job that waits for the device and makes no progress is given up after
// the time-out, with lines that say what it waits for before.
TEST_F(JobWatchTest, NoProgressWhileWaitingForTheDeviceIsATimeout) {
  backend_.job = [](const JobCall& call, FakeJobBackend& b) {
    b.Report(call, State(3, 40));
    // Stuck until cancelled (the device does not answer).
    while (!call.cancel->Wait(1000)) {
    }
    return 995u;
  };
  JobWatch watch(console_.console(), "10.0.0.5", 600, nullptr);
  JobResult r = Watched(&watch);
  EXPECT_EQ(r.outcome, kOutcomeCancelled);
  EXPECT_TRUE(watch.timed_out());
  EXPECT_EQ(watch.waited_for(), "downloading box Sales");
  const std::string err = console_.err();
  EXPECT_NE(err.find("waiting for the device at 10.0.0.5 (downloading box Sales): no "
                     "progress for "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" s; giving up after 600 s"), std::string::npos) << err;
  EXPECT_NE(err.find("no progress from the device at 10.0.0.5 for "), std::string::npos)
      << err;
  EXPECT_NE(err.find("(downloading box Sales); giving up and releasing it"),
            std::string::npos)
      << err;
}

// Progress, however slow, is no time-out; nor is a long local phase. The
// steps stay far under the time-out, as the test clock runs ahead of them
// while threads wait for the processor.
TEST_F(JobWatchTest, ProgressAndLocalWorkAreNoTimeout) {
  JobWatch watch(console_.console(), "10.0.0.5", 600, nullptr);
  // Each report is waited for until the watch has seen it, so that the
  // test clock's jumps are what the watch measures.
  auto report = [&watch](const JobCall& call, FakeJobBackend& b, JobProgress p) {
    const uint32_t percent = p.percent;
    b.Report(call, std::move(p));
    while (watch.last_record().percent != percent)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  backend_.job = [&](const JobCall& call, FakeJobBackend& b) {
    platform::Clock& clock = platform::Env::Current()->clock();
    for (uint32_t i = 0; i < 5; ++i) {
      report(call, b, State(3, 10 + i));
      clock.SleepMillis(100000);  // under the time-out each time
    }
    report(call, b, State(1, 98, ""));  // packing on this machine
    clock.SleepMillis(3600000);
    b.Report(call, State(1, 100, ""));
    return 0u;
  };
  JobResult r = Watched(&watch);
  EXPECT_EQ(r.outcome, kOutcomeDone);
  EXPECT_FALSE(watch.timed_out());
  EXPECT_EQ(watch.last_record().percent, 100u);
  EXPECT_EQ(console_.err().find("no progress from"), std::string::npos) << console_.err();
}

TEST(JobWatchStatesTest, OnlyDeviceStatesAreWatched) {
  for (uint32_t s : {3u, 4u, 5u, 7u}) EXPECT_TRUE(JobWatch::WaitsForDevice(s)) << s;
  for (uint32_t s : {0u, 1u, 2u, 6u, 9u}) EXPECT_FALSE(JobWatch::WaitsForDevice(s)) << s;
}

}  // namespace
}  // namespace keeper::cli
