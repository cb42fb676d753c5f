// boxkeeper ended by a signal, as a program against the simulated device:
// SIGHUP (the terminal or ssh session went away), SIGINT, SIGQUIT and
// SIGTERM all take the cancel path. Afterwards the device's panel is
// unlocked, the job's FTP account deleted, no work tree and no partial
// archive are left, and the run says what happened: cancelled, or done when
// the archive was complete before the signal could stop it.
//
// The device holds the job's request at the moment each case strikes, so
// the signal always arrives in the same step of the job.
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boxlink/testing/zip_test_util.h"
#include "devsim/testing/device_fixture.h"
#include "devsim/web/box_cgi_state.h"
#include "devsim/web/web_service.h"
#include "keeper/cli/testing/child_process.h"
#include "platform/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace keeper::cli {
namespace {

using boxlink::ziptest::ZipIsComplete;

constexpr char kAck[] = "boxkeeper: cancelling, releasing the device\u2026";
constexpr int kExitOk = 0;
constexpr int kExitCancelled = 4;
constexpr std::chrono::seconds kAwait{60};

devsim::Fault FaultOf(devsim::Fault::Kind kind, int delay_ms = 0) {
  devsim::Fault f;
  f.kind = kind;
  f.delay = std::chrono::milliseconds(delay_ms);
  return f;
}

const char* SignalName(int signo) {
  switch (signo) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
  }
  return "?";
}

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class CancelSignalsTest : public ::testing::Test {
 protected:
  explicit CancelSignalsTest(devsim::PopulateOptions populate = Store(2, 4, 20000))
      : dev_(devsim::Layout::kClassic, {}, populate) {}

  static devsim::PopulateOptions Store(int boxes, int documents, size_t page_bytes) {
    devsim::PopulateOptions o;
    o.boxes = boxes;
    o.folders = 1;
    o.documents = documents;
    o.pages = 4;
    o.page_bytes = page_bytes;
    return o;
  }

  std::string Archive() const { return dir_.Sub("boxes.zip"); }

  std::unique_ptr<ChildProcess> Start(
      const std::vector<std::string>& args,
      ChildProcess::Output output = ChildProcess::Output::kFiles) {
    std::vector<std::string> argv = {BOXKEEPER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--address");
    argv.push_back(dev_->address());
    return std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{"BOXKEEPER_PASSWORD=admin00"}, output);
  }
  std::unique_ptr<ChildProcess> StartBackup(
      ChildProcess::Output output = ChildProcess::Output::kFiles) {
    return Start({"backup", "--progress", "lines", Archive()}, output);
  }

  void SetUp() override {
    ASSERT_TRUE(dev_.ok()) << dev_.error();
    log_start_ = DiagnosticLog().size();
  }

  // The box service library's diagnostic log, which the program writes in
  // the temporary folder it inherits from the test.
  static std::string DiagnosticLog() {
    const char* temp = std::getenv("ZELT_TEMP_DIR");
    std::ifstream in(fs::path(temp ? temp : "/tmp") / "Log_ZELT.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The job ended at a cancel check point (995) rather than failing on its
  // way out, which a cancelled run would report the same.
  void ExpectJobStoppedByTheCancel() {
    const std::string log = DiagnosticLog().substr(log_start_);
    EXPECT_NE(log.find("zbBoxBackup Failed With ERROR - 995"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Failed With ERROR"), Count(log, "Failed With ERROR - 995")) << log;
  }

  devsim::web::BoxCgiState& Cgi() { return devsim::web::BoxCgiStateOf(*dev_); }
  size_t Requests(const char* cgi) {
    return devsim::web::WebService::Of(*dev_)->RequestsTo(cgi).size();
  }

  // What a cancelled backup must leave: no archive, nothing of its own
  // beside it, the device released.
  void ExpectNothingLeft() {
    EXPECT_FALSE(fs::exists(Archive())) << "an archive of a cancelled backup";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    ExpectDeviceReleased();
  }

  void ExpectDeviceReleased() {
    EXPECT_FALSE(Cgi().exclusive()) << "the panel is left locked";
    EXPECT_EQ(Requests("boxnwDeleteFTPAccount"), Requests("boxnwCreateFTPAccount"))
        << "an FTP account of the job is left";
    // A second backup finds the device free.
    platform::ScopedTempDir other;
    ChildProcess again({BOXKEEPER_BIN, "backup", "--progress", "none", other.Sub("again.zip"),
                        "--address", dev_->address()},
                       {"BOXKEEPER_PASSWORD=admin00"});
    EXPECT_EQ(again.Wait(), kExitOk) << again.err();
  }

  devsim::ScopedDevice dev_;
  platform::ScopedTempDir dir_;
  size_t log_start_ = 0;
};

class SignalDuringTransferTest : public CancelSignalsTest,
                                 public ::testing::WithParamInterface<int> {};

// The job is held in its first data transfer when the signal comes; what
// remains of the backup is slowed down, so it is far from done.
TEST_P(SignalDuringTransferTest, CancelsAndReleasesTheDevice) {
  const int signo = GetParam();
  dev_->faults().Arm("ftp.data", FaultOf(devsim::Fault::Kind::kHold), 1);
  auto run = StartBackup();
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(dev_->faults().AwaitHeld("ftp.data", kAwait)) << run->err();
  dev_->faults().Arm("ftp.data", FaultOf(devsim::Fault::Kind::kDelay, 100), -1);
  run->Signal(signo);
  // Acknowledged at once, while the device still holds the job.
  EXPECT_TRUE(run->AwaitErr(kAck)) << run->err();
  dev_->faults().Release("ftp.data");
  EXPECT_EQ(run->Wait(), kExitCancelled) << run->err();
  ExpectJobStoppedByTheCancel();
  EXPECT_EQ(Count(run->err(), kAck), 1u) << run->err();
  dev_->faults().Clear();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTransferTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& info) { return SignalName(info.param); });

// A dropped ssh session: the terminal is gone (writing to it fails) and
// SIGHUP comes. The clean-up must not die on the next progress line.
TEST_F(CancelSignalsTest, HangUpWithTheTerminalGone) {
  dev_->faults().Arm("ftp.data", FaultOf(devsim::Fault::Kind::kHold), 1);
  auto run = StartBackup(ChildProcess::Output::kPipe);
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(dev_->faults().AwaitHeld("ftp.data", kAwait));
  dev_->faults().Arm("ftp.data", FaultOf(devsim::Fault::Kind::kDelay, 100), -1);
  run->CloseOutput();
  run->Signal(SIGHUP);
  dev_->faults().Release("ftp.data");
  EXPECT_EQ(run->Wait(), kExitCancelled);
  ExpectJobStoppedByTheCancel();
  dev_->faults().Clear();
  ExpectNothingLeft();
}

// The archive is complete and the device is being told its new backup
// dates: the signal comes too late to stop the job, which completes and
// says so.
TEST_F(CancelSignalsTest, SignalAfterTheArchiveIsCompleteReportsSuccess) {
  const char* dates = "web.boxnwChangeLastBackupDate";
  dev_->faults().Arm(dates, FaultOf(devsim::Fault::Kind::kHold), 1);
  auto run = StartBackup();
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(dev_->faults().AwaitHeld(dates, kAwait)) << run->err();
  EXPECT_TRUE(ZipIsComplete(Archive() + ".zip"));
  run->Signal(SIGTERM);
  EXPECT_TRUE(run->AwaitErr(kAck)) << run->err();
  dev_->faults().Release(dates);
  EXPECT_EQ(run->Wait(), kExitOk) << run->err();
  EXPECT_NE(run->out().find("backed up"), std::string::npos) << run->out();
  EXPECT_TRUE(ZipIsComplete(Archive()));
  ChildProcess show({BOXKEEPER_BIN, "show", Archive()}, {});
  EXPECT_EQ(show.Wait(), kExitOk) << show.err();
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path(), fs::path(Archive())) << "left behind";
  ExpectDeviceReleased();
}

// Before the job has begun nothing of the device is held: the program ends
// at once, without locking the device, also while a request of its own is
// still unanswered.
TEST_F(CancelSignalsTest, SignalBeforeTheJobEndsAtOnce) {
  for (const char* point : {"web.boxnwConnect", "web.boxnwGetBoxList"}) {
    SCOPED_TRACE(point);
    dev_->faults().Arm(point, FaultOf(devsim::Fault::Kind::kHold), 1);
    auto run = StartBackup();
    ASSERT_TRUE(run->started());
    ASSERT_TRUE(dev_->faults().AwaitHeld(point, kAwait)) << run->err();
    run->Signal(SIGINT);
    // Ends while the device still holds its request.
    EXPECT_EQ(run->Wait(), kExitCancelled) << run->err();
    EXPECT_EQ(Count(run->err(), kAck), 1u) << run->err();
    dev_->faults().Release(point);
    EXPECT_EQ(Requests("boxnwBoxExModeIn"), 0u) << "the device was locked";
    EXPECT_FALSE(fs::exists(Archive()));
    EXPECT_TRUE(fs::is_empty(dir_.path()));
  }
  ExpectDeviceReleased();
}

// The final packing of a large work tree into the archive: the program is
// stopped as soon as the temporary archive appears, while it is still being
// written, and the signal arrives there.
class SignalDuringPackingTest : public CancelSignalsTest,
                                public ::testing::WithParamInterface<int> {
 protected:
  // About 80 MB in two boxes: its packing lasts long beyond the moment
  // the program is stopped.
  SignalDuringPackingTest() : CancelSignalsTest(Store(2, 5, 1000000)) {}
};

TEST_P(SignalDuringPackingTest, LeavesNoArchive) {
  const int signo = GetParam();
  const std::string temp = fs::path(Archive() + ".zip").filename().string();
  int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.path().c_str(), IN_CREATE), 0);
  auto run = StartBackup();
  ASSERT_TRUE(run->started());
  bool stopped = false;
  alignas(inotify_event) char buf[4096];
  while (!stopped) {
    pollfd pfd{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 120000), 1) << "no packing began: " << run->err();
    ssize_t n = ::read(watch, buf, sizeof buf);
    ASSERT_GT(n, 0);
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      if (ev->len && temp == ev->name) {
        run->Signal(SIGSTOP);
        stopped = true;
      }
      p += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(watch);
  // Stopped in the middle of writing the archive.
  ASSERT_FALSE(ZipIsComplete(Archive() + ".zip"));
  run->Signal(signo);
  run->Signal(SIGCONT);
  EXPECT_EQ(run->Wait(), kExitCancelled) << run->err();
  ExpectJobStoppedByTheCancel();
  EXPECT_EQ(Count(run->err(), kAck), 1u) << run->err();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringPackingTest, ::testing::Values(SIGINT, SIGHUP),
                         [](const auto& info) { return SignalName(info.param); });

}  // namespace
}  // namespace keeper::cli
