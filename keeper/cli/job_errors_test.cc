// What boxkeeper says and exits with when a backup or restore cannot be
// done, against the simulated device: each failure in words that name the
// device, archive or box, one exit code per kind, and the checks that come
// before the device is touched.
#include <filesystem>
#include <fstream>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/testing/device_run.h"
#include "keeper/cli/testing/private_mount.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

devsim::Fault MakeFault(devsim::Fault::Kind kind) {
  devsim::Fault f;
  f.kind = kind;
  return f;
}

class JobErrorsTest : public testing::DeviceRunTest {
 protected:
  // The device was asked for nothing that changes it.
  void ExpectDeviceUntouched() {
    EXPECT_TRUE(web().RequestsTo("boxnwBoxExModeIn").empty()) << "the panel was locked";
    EXPECT_TRUE(web().RequestsTo("boxnwCreateFTPAccount").empty());
  }

  // An archive of the device's boxes 1 and 2.
  std::string MakeArchive(const std::string& name = "a.zip") {
    const std::string path = dir_.Sub(name);
    ProgramRun r = Run({"backup", "-q", "--boxes", "1,2", path});
    EXPECT_EQ(r.exit_code, 0) << r.all();
    web().ClearRequests();
    return path;
  }

  // No work folder or probe file is left beside the archives.
  void ExpectNoLeftovers() {
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
};

// Refusals found before anything of the device is locked or changed.
TEST_F(JobErrorsTest, ChecksComeBeforeTheDeviceIsTouched) {
  const std::string archive = MakeArchive();
  fs::create_directory(dir_.Sub("folder.zip"));
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  } cases[] = {
      {{"backup", dir_.Sub("folder.zip")}, kExitLocal,
       dir_.Sub("folder.zip") + " is a folder, not an archive file"},
      {{"backup", dir_.Sub("no/such/folder/x.zip")}, kExitLocal,
       "the folder " + dir_.Sub("no/such/folder") + " of the archive does not exist"},
      {{"backup", "--boxes", "1,99", dir_.Sub("b.zip")}, kExitUsage,
       "box 99 is not on the device at " + dev_->address() + "; nothing was backed up"},
      {{"backup", "--boxes", "98-99", dir_.Sub("b.zip")}, kExitUsage,
       "boxes 98 and 99 are not on the device"},
      {{"restore", "--boxes", "2,7", archive}, kExitUsage,
       "box 7 is not in the archive " + archive + "; nothing was restored"},
      {{"restore", dir_.Sub("missing.zip")}, kExitArchive,
       "the archive " + dir_.Sub("missing.zip") + " does not exist"},
      {{"restore", dir_.path()}, kExitArchive, dir_.path() + " is a folder, not an archive"},
      {{"restore", "--overwrite", "--append", archive}, kExitUsage,
       "give --overwrite or --append, not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    web().ClearRequests();
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--json");
    ProgramRun r = Run(args);
    EXPECT_EQ(r.exit_code, c.exit) << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), ExitKind(c.exit));
    ExpectDeviceUntouched();
  }
  EXPECT_FALSE(fs::exists(dir_.Sub("b.zip")));
  // The boxes that are there are named with the refusal.
  ProgramRun r = Run({"backup", "--boxes", "1,99", dir_.Sub("b.zip")});
  EXPECT_NE(r.err.find("The device has boxes 1, 2 and 3."), std::string::npos) << r.err;
  r = Run({"restore", "--boxes", "2,7", archive});
  EXPECT_NE(r.err.find("It holds boxes 1 and 2."), std::string::npos) << r.err;
  ExpectNoLeftovers();
}

// A folder this user cannot write to is found before the download, not
// after it. Root may write anywhere, so the folder is a read-only file
// system of the program's own.
TEST_F(JobErrorsTest, ReadOnlyFolderIsRefusedBeforeTheDownload) {
  const std::string folder = dir_.Sub("ro");
  fs::create_directory(folder);
  ProgramRun r = Run({"backup", folder + "/a.zip"}, {},
                     testing::PrivateTmpfs(folder, "1m", /*read_only=*/true));
  if (r.exit_code == testing::kChildSetupFailed) GTEST_SKIP() << "needs root";
  EXPECT_EQ(r.exit_code, kExitLocal) << r.all();
  EXPECT_NE(r.err.find("cannot write in the folder " + folder), std::string::npos) << r.err;
  ExpectDeviceUntouched();
}

// A disk that fills up during the backup is named as such, with the
// folder, and not as "an internal error".
TEST_F(JobErrorsTest, FullDiskIsALocalError) {
  const std::string folder = dir_.Sub("small");
  fs::create_directory(folder);
  ProgramRun r = Run({"backup", "--json", folder + "/a.zip"}, {},
                     testing::PrivateTmpfs(folder, "48k"));
  if (r.exit_code == testing::kChildSetupFailed) GTEST_SKIP() << "needs root";
  EXPECT_EQ(r.exit_code, kExitLocal) << r.all();
  EXPECT_NE(r.err.find("the disk of " + folder + " is full"), std::string::npos) << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "local");
  ExpectDeviceReleased();
}

TEST_F(JobErrorsTest, DamagedArchiveAtRestoreIsAnArchiveError) {
  const std::string archive = MakeArchive();
  // Flip bytes in the middle of the archive, inside a box's member; the
  // index at the end still reads.
  std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  for (std::streamoff at = size / 4; at < size / 2; at += 97) {
    f.seekg(at);
    char c = 0;
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(c ^ 0x5a));
  }
  f.close();
  ProgramRun r = Run({"restore", "--json", "--progress", "none", archive});
  EXPECT_EQ(r.exit_code, kExitArchive) << r.all();
  EXPECT_NE(r.err.find("the archive " + archive + " is damaged: the member "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "archive");
  ExpectDeviceReleased();
}

// A connection lost in the middle of a job is the network code, whichever
// job.
TEST_F(JobErrorsTest, LostConnectionMidJobIsTheNetworkCode) {
  const std::string archive = MakeArchive();
  dev_->faults().Arm("ftp.STOR", MakeFault(devsim::Fault::Kind::kDropConnection), -1);
  ProgramRun r = Run({"restore", "--json", "--progress", "none", archive});
  dev_->faults().Clear();
  EXPECT_EQ(r.exit_code, kExitNetwork) << r.all();
  EXPECT_NE(r.err.find("lost the connection to the device at " + dev_->address()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["kind"]), "network");

  dev_->faults().Arm("ftp.RETR", MakeFault(devsim::Fault::Kind::kDropConnection), -1);
  r = Run({"backup", "--progress", "none", dir_.Sub("b.zip")});
  dev_->faults().Clear();
  EXPECT_EQ(r.exit_code, kExitNetwork) << r.all();
  EXPECT_FALSE(fs::exists(dir_.Sub("b.zip")));
}

TEST_F(JobErrorsTest, PanelHeldByAnotherJobIsBusy) {
  ASSERT_TRUE(state().EnterExclusive(999, 1));
  ProgramRun r = Run({"backup", "--json", "--progress", "none", dir_.Sub("b.zip")});
  EXPECT_EQ(r.exit_code, kExitBusy) << r.all();
  EXPECT_NE(r.err.find("the device at " + dev_->address() +
                       " is busy: another job holds its panel"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(state().exclusive_session(), 999u) << "the other job keeps the panel";
  state().LeaveExclusive(999);
}

// --append needs room for everything on the device: refused before the
// device is locked.
TEST_F(JobErrorsTest, AppendWithoutRoomIsRefusedFirst) {
  const std::string archive = MakeArchive();
  dev_->mutable_profile().extra["disk.capacity"] = "1";
  ProgramRun r = Run({"restore", "--append", archive});
  EXPECT_EQ(r.exit_code, kExitFailed) << r.all();
  EXPECT_NE(r.err.find("the device at " + dev_->address() + " has"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nothing was restored"), std::string::npos) << r.err;
  ExpectDeviceUntouched();
}

// A device that keeps no last-backup dates takes only full backups: an
// incremental one is made full, and the run says so.
TEST_F(JobErrorsTest, IncrementalOnAFullOnlyDeviceSaysItIsFull) {
  ProgramRun r = Run({"backup", "--json", "--incremental", "--progress", "none",
                      dir_.Sub("i.zip")});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.err.find("takes only full backups: this backup is a full one"),
            std::string::npos)
      << r.err;
  QJsonObject o = JsonOf(r);
  EXPECT_EQ(testing::Str(o["type"]), "full");
  EXPECT_EQ(testing::Str(o["requested_type"]), "incremental");
  r = RunLocal({"show", "--json", dir_.Sub("i.zip")});
  EXPECT_EQ(testing::Str(JsonOf(r)["type"]), "full");
}

class ClassicJobTest : public testing::DeviceRunTest {
 protected:
  ClassicJobTest() : DeviceRunTest(devsim::Layout::kClassic) {}
};

// A device that keeps the dates takes the incremental backup; a box never
// backed up is backed up in full, which is said.
TEST_F(ClassicJobTest, IncrementalBackupOfABoxNeverBackedUp) {
  ProgramRun r = Run({"backup", "--json", "--incremental", "--boxes", "1",
                      "--progress", "none", dir_.Sub("i.zip")});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  EXPECT_EQ(r.err.find("takes only full backups"), std::string::npos) << r.err;
  EXPECT_EQ(testing::Str(JsonOf(r)["type"]), "incremental");
}

}  // namespace
}  // namespace keeper::cli
