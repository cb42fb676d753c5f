// boxkeeper as a program against the simulated device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "keeper/cli/testing/device_run.h"

namespace keeper::cli {
namespace {

using testing::ProgramRun;

// dev_, dir_, state() and Run come from DeviceRunTest.
class BoxkeeperTest : public testing::DeviceRunTest {};

// The table is searched for box numbers padded to three digits and followed by two spaces, here
// boxes 001 and 003.
TEST_F(BoxkeeperTest, ListsBoxes) {
  ProgramRun r = Run({"boxes"});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.out.find("001  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("003  "), std::string::npos) << r.out;
}

// Stopping the simulated device makes it unreachable. The run must end with exit code 3 and name
// the device address in the error.
TEST_F(BoxkeeperTest, UnreachableDeviceIsAConnectionError) {
  dev_->Stop();
  ProgramRun r = Run({"boxes"});
  EXPECT_EQ(r.exit_code, 3) << r.all();
  EXPECT_NE(r.err.find("cannot connect to the device at " + dev_->address()),
            std::string::npos)
      << r.err;
  // The address is named once, not again at the start of the error text.
  EXPECT_EQ(r.err.find(dev_->address() + ": " + dev_->address()), std::string::npos)
      << r.err;
}

// With "--progress lines" the backup must end with code 0, leave the archive file in place, and
// leave state().exclusive() false, so the panel lock is released.
TEST_F(BoxkeeperTest, BackupRuns) {
  std::string archive = dir_.Sub("out.zip");
  ProgramRun r = Run({"backup", "--progress", "lines", archive});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_FALSE(state().exclusive()) << "left locked";
}

// The empty file created here makes the archive path taken. Without --force the run must refuse
// with code 2 and mention --force.
TEST_F(BoxkeeperTest, ExistingArchiveNeedsForce) {
  std::string archive = dir_.Sub("old.zip");
  std::FILE* f = std::fopen(archive.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ProgramRun r = Run({"backup", archive});
  EXPECT_EQ(r.exit_code, 2) << r.all();
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace keeper::cli
