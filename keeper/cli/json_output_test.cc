// The results of boxkeeper as scripts read them, against the simulated
// device: each command's JSON document parsed, and the closing summaries.
#include <filesystem>
#include <regex>

#include "keeper/cli/testing/device_run.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::Str;

class JsonOutputTest : public testing::DeviceRunTest {};

// Runs boxes, backup, show and restore with --json, each stdout parsed as one document. The
// documents summed over the boxes of show must equal the backup's count, and the archive's size on
// disk must equal the reported bytes.
TEST_F(JsonOutputTest, EveryCommandsResultIsOneDocument) {
  ProgramRun r = Run({"boxes", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  QJsonObject boxes = JsonOf(r);
  EXPECT_TRUE(boxes["ok"].toBool());
  EXPECT_EQ(Str(boxes["command"]), "boxes");
  EXPECT_EQ(Str(boxes["device"]), dev_->address());
  ASSERT_EQ(boxes["boxes"].toArray().size(), 3);
  EXPECT_EQ(boxes["boxes"].toArray()[0].toObject()["number"].toInt(), 1);
  EXPECT_FALSE(Str(boxes["boxes"].toArray()[0].toObject()["name"]).empty());

  const std::string archive = dir_.Sub("a.zip");
  // Boxes 1 and 3 are backed up, so the result lists two boxes, the second numbered 3.
  r = Run({"backup", "--json", "--progress", "lines", "--boxes", "1,3", archive});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  QJsonObject backup = JsonOf(r);
  EXPECT_EQ(Str(backup["command"]), "backup");
  EXPECT_EQ(Str(backup["archive"]), fs::absolute(archive).string());
  EXPECT_EQ(Str(backup["type"]), "full");
  ASSERT_EQ(backup["boxes"].toArray().size(), 2);
  EXPECT_EQ(backup["boxes"].toArray()[1].toObject()["number"].toInt(), 3);
  EXPECT_GT(backup["documents"].toInt(), 0);
  EXPECT_EQ(backup["bytes"].toInteger(), static_cast<qint64>(fs::file_size(archive)));
  EXPECT_TRUE(backup["seconds"].isDouble());
  // The progress lines carry their time; stdout has only the document.
  // Which phases a line catches depends on how fast the job runs; the
  // packing's last line is always written.
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +\d+% [A-Z])")))
      << r.err;

  r = RunLocal({"show", "--json", archive});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  QJsonObject show = JsonOf(r);
  EXPECT_EQ(Str(show["type"]), "full");
  EXPECT_EQ(show["boxes"].toArray().size(), 2);
  int documents = 0;
  for (const QJsonValue& b : show["boxes"].toArray())
    documents += b.toObject()["documents"].toInt();
  EXPECT_EQ(documents, backup["documents"].toInt());

  // Only box 3 is restored from an archive holding boxes 1 and 3; afterwards the simulated device
  // must have been released.
  r = Run({"restore", "--json", "--progress", "none", "--boxes", "3", archive});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  QJsonObject restore = JsonOf(r);
  EXPECT_EQ(Str(restore["mode"]), "overwrite");
  ASSERT_EQ(restore["boxes"].toArray().size(), 1);
  EXPECT_EQ(restore["boxes"].toArray()[0].toObject()["number"].toInt(), 3);
  ExpectDeviceReleased();
}

// Checks the plain summaries on stdout: a backup of box 2, then a restore with no --boxes, which
// names box 2 as the only box in the archive.
TEST_F(JsonOutputTest, SummariesNameWhatWasDone) {
  const std::string archive = dir_.Sub("a.zip");
  ProgramRun r = Run({"backup", "--progress", "none", "--boxes", "2", archive});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.out.find("backed up box 2 of " + dev_->address() + " into " + archive),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("full, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" documents, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", in "), std::string::npos) << r.out;
  // -q keeps the result, drops the progress.
  r = Run({"restore", "-q", "--progress", "lines", archive});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  EXPECT_NE(r.out.find("restored box 2 of " + archive + " onto " + dev_->address()),
            std::string::npos)
      << r.out;
  // With -q even the requested progress lines are dropped, so stderr stays empty.
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace keeper::cli
