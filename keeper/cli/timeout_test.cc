// Devices that do not answer, against the simulated device: boxkeeper says
// what it waits for, reports a hang as a time-out that names the device,
// and says when an SNMP setting makes it wait.
#include <chrono>
#include <filesystem>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/testing/device_run.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

using devsim::Fault;

Fault Hang() {
  Fault f;
  f.kind = Fault::Kind::kHang;
  return f;
}

class TimeoutTest : public testing::DeviceRunTest {};

// The device accepts the connection and never answers the session's
// first request.
TEST_F(TimeoutTest, SilentDeviceIsATimeoutNotARefusal) {
  dev_->faults().Arm("web.boxnwConnect", Hang(), -1);
  ProgramRun r = Run({"boxes", "--json", "--timeout", "5"});
  EXPECT_EQ(r.exit_code, kExitNetwork) << r.all();
  EXPECT_NE(r.err.find("waiting for the device at " + dev_->address() +
                       " (opening the session)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("time-out: the device at " + dev_->address() +
                       " did not answer within 5 s (opening the session)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
  QJsonObject o = JsonOf(r);
  EXPECT_EQ(testing::Str(o["kind"]), "network");
  EXPECT_NE(testing::Str(o["message"]).find("time-out"), std::string::npos);
}

// The device stops answering in the middle of a backup: the job is given
// up after the time-out, and the run says what it waited for.
TEST_F(TimeoutTest, FrozenDeviceDuringABackupIsGivenUp) {
  dev_->faults().Arm("web.boxnwGetBoxProperty", Hang(), -1);
  ProgramRun r = Run({"backup", "--json", "--timeout", "5", "--progress", "lines",
                      dir_.Sub("a.zip")});
  EXPECT_EQ(r.exit_code, kExitNetwork) << r.all();
  EXPECT_NE(r.err.find("time-out: the device at " + dev_->address()), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("boxkeeper unlock --address " + dev_->address()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "network");
  EXPECT_FALSE(fs::exists(dir_.Sub("a.zip")));
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find("$__B_R_Temp__$"), std::string::npos)
        << "work folder left: " << e.path();
}

// A job that failed, then a device that stops answering when it is asked
// for its boxes to explain the failure: that question is bounded by the
// time-out as well, and the failure is still reported.
TEST_F(TimeoutTest, DeviceSilentAfterAFailedJobIsGivenUp) {
  Fault hold;
  hold.kind = Fault::Kind::kHold;
  dev_->faults().Arm("ftp.RETR", hold, -1);
  auto run = Start({"backup", "--json", "--timeout", "5", "--progress", "none",
                    dir_.Sub("a.zip")});
  ASSERT_TRUE(dev_->faults().AwaitHeld("ftp.RETR", std::chrono::seconds(60)));
  // The boxes were listed before the job; from now on the device drops
  // every download and never answers a box list.
  Fault drop;
  drop.kind = Fault::Kind::kDropConnection;
  dev_->faults().Arm("ftp.data", drop, -1);
  dev_->faults().Arm("web.boxnwGetBoxList", Hang(), -1);
  dev_->faults().Release("ftp.RETR");
  ProgramRun r = run->Wait();
  EXPECT_EQ(r.exit_code, kExitNetwork) << r.all();
  EXPECT_NE(r.err.find("waiting for the device at " + dev_->address() +
                       " (listing the boxes after the failure)"),
            std::string::npos)
      << r.err;
  EXPECT_GE(dev_->faults().Hits("web.boxnwGetBoxList"), 2);
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "network");
  EXPECT_FALSE(fs::exists(dir_.Sub("a.zip")));
}

// An SNMP community the device does not know makes every connection wait
// for the port queries; the run says so and goes on.
TEST_F(TimeoutTest, WrongCommunityIsSaid) {
  ProgramRun r = Run({"boxes", "--community", "not-the-one"});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.err.find("does not answer SNMP with the community 'not-the-one'"),
            std::string::npos)
      << r.err;
  r = Run({"boxes"});
  EXPECT_EQ(r.err.find("SNMP"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace keeper::cli
