// boxkeeper unlock against the simulated device: what a killed run left
// is released; what is not ours, or still running, is left alone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/testing/device_run.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

class UnlockTest : public testing::DeviceRunTest {
 protected:
  // A backup that stops at the box properties (the device does not answer
  // them) while it holds the panel and an FTP account.
  std::unique_ptr<testing::BackgroundProgram> StuckBackup() {
    devsim::Fault hang;
    hang.kind = devsim::Fault::Kind::kHang;
    dev_->faults().Arm("web.boxnwGetBoxProperty", hang, -1);
    auto job = Start({"backup", "--progress", "none", "--timeout", "3600",
                      dir_.Sub("a.zip")});
    // Held once the device made the account and the run recorded it.
    for (int i = 0; i < 2000 && !(state().exclusive() && AccountLeft() && Recorded());
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(state().exclusive());
    EXPECT_TRUE(AccountLeft());
    EXPECT_TRUE(Recorded());
    return job;
  }

  // A record names the job's FTP account.
  bool Recorded() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data_.Sub("state/jobs"), ec)) {
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (e.path().extension() == ".job" && text.find("ftp_user=zbftp") != std::string::npos)
        return true;
    }
    return false;
  }

  bool AccountLeft() {
    for (const auto& a : dev_->profile().ftp_accounts)
      if (a.user.rfind("zbftp", 0) == 0) return true;
    return false;
  }

  size_t Records() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data_.Sub("state/jobs"), ec))
      n += e.path().extension() == ".job";
    return n;
  }
};

TEST_F(UnlockTest, ReleasesWhatAKilledRunLeft) {
  auto job = StuckBackup();
  job->Signal(SIGKILL);
  job->Wait();
  dev_->faults().Clear();
  ASSERT_TRUE(state().exclusive()) << "the killed run left the panel locked";
  EXPECT_EQ(Records(), 1u);
  // Until then no other job can start.
  ProgramRun r = Run({"backup", "-q", dir_.Sub("b.zip")});
  EXPECT_EQ(r.exit_code, kExitBusy) << r.all();

  r = Run({"unlock", "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.err.find("released what the boxkeeper run of"), std::string::npos) << r.err;
  QJsonObject o = JsonOf(r);
  EXPECT_EQ(testing::Str(o["panel"]), "free");
  ASSERT_EQ(o["released"].toArray().size(), 1);
  EXPECT_EQ(testing::Str(o["released"].toArray()[0].toObject()["ftp_user"]).rfind("zbftp", 0),
            0u);
  ExpectDeviceReleased();
  EXPECT_FALSE(AccountLeft());
  EXPECT_EQ(Records(), 0u);

  r = Run({"backup", "-q", dir_.Sub("b.zip")});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_EQ(Records(), 0u) << "a finished run leaves no record";
}

TEST_F(UnlockTest, LeavesARunningJobAndForeignLocksAlone) {
  {
    auto job = StuckBackup();
    ProgramRun r = Run({"unlock"});
    EXPECT_EQ(r.exit_code, kExitBusy) << r.all();
    EXPECT_NE(r.err.find("still runs"), std::string::npos) << r.err;
    EXPECT_TRUE(state().exclusive()) << "a running job lost its panel";
    job->Signal(SIGKILL);
    job->Wait();
  }
  dev_->faults().Clear();
  ProgramRun r = Run({"unlock", "-q"});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_FALSE(state().exclusive());

  ASSERT_TRUE(state().EnterExclusive(999, 1));
  r = Run({"unlock", "--json"});
  EXPECT_EQ(r.exit_code, kExitBusy) << r.all();
  EXPECT_NE(r.err.find("a session this machine has no record of"), std::string::npos)
      << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "busy");
  EXPECT_EQ(state().exclusive_session(), 999u);
  state().LeaveExclusive(999);

  r = Run({"unlock"});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.out.find("is free"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace keeper::cli
