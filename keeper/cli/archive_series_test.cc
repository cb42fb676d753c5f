/*
 * Tests the series naming rules, NextPath's numbering, Prune's removals and the one-run lock
 * against real files in a temporary folder. The naming test feeds ParseSeriesFileName a table of
 * look-alike names and checks that each accepted one writes back to itself unchanged. The fixture
 * tests put series archives, decoys, a folder and a link side by side. They then compare the
 * folder's whole listing before and after each call, so any file removed or added by mistake shows
 * up.
 */
#include "keeper/cli/archive_series.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

TEST(SeriesNameTest, OnlyTheSeriesOwnSpellingBelongsToIt) {
  EXPECT_EQ(SeriesFileName("office", {2026, 12, 13}, 1),
            "office-2026-12-13-001.zip");
  // Past 999 the number widens to four digits rather than wrapping.
  EXPECT_EQ(SeriesFileName("office", {2027, 1, 2}, 1000),
            "office-2027-01-02-1000.zip");
  struct Case {
    const char* file;
    bool ours;
    uint32_t number;
  } cases[] = {
      {"office-2026-12-13-001.zip", true, 1},
      {"office-2026-12-13-042.zip", true, 42},
      {"office-2027-01-02-1000.zip", true, 1000},
      // Another configuration whose name starts the same way.
      {"office-a-2026-12-13-001.zip", false, 0},
      {"office-2026-2026-12-13-001.zip", false, 0},
      {"offic-2026-12-13-001.zip", false, 0},
      {"Office-2026-12-13-001.zip", false, 0},
      {"office_2026-12-13-001.zip", false, 0},
      // Files that are not finished archives, or not spelt as we write.
      {"office-2026-12-13-001.zip.part", false, 0},
      {"office-2026-12-13-001.zip.zip", false, 0},
      {".office-2026-12-13-001.zip", false, 0},
      {"office-2026-12-13-001.ZIP", false, 0},
      {"office-2026-12-13-01.zip", false, 0},
      {"office-2026-12-13-0001.zip", false, 0},
      {"office-2026-12-13-000.zip", false, 0},
      {"office-2026-12-13-+01.zip", false, 0},
      {"office-2026-13-01-001.zip", false, 0},
      {"office-2026-12-32-001.zip", false, 0},
      {"office-2026-1-13-001.zip", false, 0},
      {"office-2026-12-13.zip", false, 0},
      {"office-.zip", false, 0},
      {"office", false, 0},
      {"", false, 0},
  };
  // Each accepted name is written back from its parsed date and number, and the result must equal
  // the input exactly.
  for (const Case& c : cases) {
    auto a = ParseSeriesFileName("office", c.file);
    EXPECT_EQ(a.has_value(), c.ours) << c.file;
    if (a) {
      EXPECT_EQ(a->number, c.number) << c.file;
      EXPECT_EQ(SeriesFileName("office", a->date, a->number), c.file);
    }
  }
  // And the other configuration sees only its own.
  EXPECT_TRUE(ParseSeriesFileName("office-a", "office-a-2026-12-13-001.zip"));
  // The first eight characters, "office-2", differ from "office-a", so the prefix test refuses the
  // name before any date is read.
  EXPECT_FALSE(ParseSeriesFileName("office-a", "office-2026-12-13-001.zip"));
}

class ArchiveSeriesTest : public ::testing::Test {
 protected:
  void File(const std::string& name, const std::string& content = "zip") {
    platform::WriteTestFile(dir_.Sub(name), content);
  }
  // directory_iterator skips only "." and "..", so hidden files such as ".office.lock" are
  // compared too.
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      out.insert(e.path().filename().string());
    return out;
  }

  platform::ScopedTempDir dir_;
  // Declared after dir_ and so built after it, so the temporary folder exists when the series
  // takes its path.
  ArchiveSeries series_{dir_.path(), "office"};
};

TEST_F(ArchiveSeriesTest, NextNumberFollowsTheHighestWhateverItsDate) {
  std::string error;
  // An empty folder starts the series at 001.
  EXPECT_EQ(series_.NextPath({2026, 12, 13}, &error),
            dir_.Sub("office-2026-12-13-001.zip"));
  // A later archive of an earlier date (the clock went back) still counts,
  // and a failed run left no number behind.
  File("office-2026-12-01-001.zip");
  File("office-2026-11-30-003.zip");
  // Neither another series nor a ".zip.zip" name counts. The highest number of "office" is 003,
  // from 11-30, so the next is 004.
  File("office-a-2026-12-13-009.zip");
  File("office-2026-12-13-007.zip.zip");
  EXPECT_EQ(series_.NextPath({2026, 12, 13}, &error),
            dir_.Sub("office-2026-12-13-004.zip"));
  // Something in the way that is no file still takes its number.
  fs::create_directory(dir_.Sub("office-2026-12-13-004.zip"));
  EXPECT_EQ(series_.NextPath({2026, 12, 14}, &error),
            dir_.Sub("office-2026-12-14-005.zip"));

  ArchiveSeries nowhere(dir_.Sub("missing"), "office");
  // A folder that cannot be opened fails in List, before any number is tried.
  EXPECT_FALSE(nowhere.NextPath({2026, 12, 13}, &error));
  EXPECT_NE(error.find("cannot read the archive folder " + dir_.Sub("missing")),
            std::string::npos)
      << error;
}

// The folder of an administrator who keeps more than one series and other
// things beside them.
TEST_F(ArchiveSeriesTest, PruneRemovesOnlyOlderArchivesOfItsOwnSeries) {
  const std::set<std::string> ours = {
      "office-2026-12-01-001.zip", "office-2026-12-12-004.zip",
      "office-2026-12-13-005.zip", "office-2026-12-14-006.zip"};
  for (const std::string& n : ours) File(n);
  const std::set<std::string> decoys = {
      "office-a-2026-12-01-001.zip", "office-a-2026-12-02-002.zip",
      "office-a-2026-12-03-003.zip", "office-2026-12-13-001.zip.part",
      "office-2026-12-13-01.zip",    "OFFICE-2026-12-13-002.zip",
      "office-2026-12-13-003.ZIP",   "notes.txt",
      ".office.lock",                "office-2026-12-14-007.zip.zip"};
  for (const std::string& n : decoys) File(n);
  // A folder and a link that carry names of the series.
  fs::create_directory(dir_.Sub("office-2026-12-10-002.zip"));
  File("office-2026-12-10-002.zip/inside.txt");
  platform::ScopedTempDir elsewhere;
  platform::WriteTestFile(elsewhere.Sub("target.zip"), "someone else's");
  fs::create_symlink(elsewhere.Sub("target.zip"),
                     dir_.Sub("office-2026-12-11-003.zip"));

  std::vector<std::string> removed;
  std::string error;
  // The regular archives of the series are 001, 004, 005 and 006. With keep 2 the surplus is 2, so
  // 001 and 004 go, even though 002 and 003 lie between them by number.
  ASSERT_TRUE(series_.Prune(2, "office-2026-12-14-006.zip", &removed, &error))
      << error;
  EXPECT_EQ(removed, (std::vector<std::string>{"office-2026-12-01-001.zip",
                                               "office-2026-12-12-004.zip"}));
  std::set<std::string> left = decoys;
  left.insert({"office-2026-12-13-005.zip", "office-2026-12-14-006.zip",
               "office-2026-12-10-002.zip", "office-2026-12-11-003.zip"});
  EXPECT_EQ(Names(), left);
  EXPECT_TRUE(fs::exists(dir_.Sub("office-2026-12-10-002.zip/inside.txt")));
  // The link's target outside the folder is unchanged, because a link is never treated as an
  // archive.
  EXPECT_EQ(platform::ReadTestFile(elsewhere.Sub("target.zip")), "someone else's");

  // Run again with the same count: nothing more goes.
  ASSERT_TRUE(series_.Prune(2, "office-2026-12-14-006.zip", &removed, &error));
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(Names(), left);
}

TEST_F(ArchiveSeriesTest, PruneRemovesNothingUnlessTheNewArchiveIsTheNewest) {
  for (const char* n : {"office-2026-12-12-001.zip", "office-2026-12-13-002.zip",
                        "office-2026-12-14-003.zip"})
    File(n);
  const std::set<std::string> before = Names();
  // Every case leaves the three files in place. A wrong, missing or empty newest fails before
  // anything is removed, keep 0 returns at once, and a keep of three or more has no surplus.
  struct Case {
    uint32_t keep;
    const char* newest;
    bool ok;
  } cases[] = {
      {1, "office-2026-12-15-004.zip", false},  // the run's archive is missing
      {1, "office-2026-12-13-002.zip", false},  // not the newest
      {1, "", false},
      {0, "office-2026-12-15-004.zip", true},   // 0 keeps everything
      {3, "office-2026-12-14-003.zip", true},   // no more than kept
      {9, "office-2026-12-14-003.zip", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> removed;
    std::string error;
    EXPECT_EQ(series_.Prune(c.keep, c.newest, &removed, &error), c.ok)
        << c.keep << " " << c.newest;
    EXPECT_TRUE(removed.empty()) << c.keep << " " << c.newest;
    if (!c.ok) {
      EXPECT_NE(error.find("no older archive was removed"), std::string::npos)
          << error;
    }
    EXPECT_EQ(Names(), before);
  }
  // A folder named like a newer archive does not count as the new archive.
  fs::create_directory(dir_.Sub("office-2026-12-15-004.zip"));
  std::vector<std::string> removed;
  std::string error;
  EXPECT_FALSE(series_.Prune(1, "office-2026-12-15-004.zip", &removed, &error));
  EXPECT_TRUE(removed.empty());
}

TEST_F(ArchiveSeriesTest, OneRunOfASeriesAtATime) {
  std::string error;
  auto first = SeriesLock::Take(series_, &error);
  ASSERT_TRUE(first) << error;
  // The second Take opens the lock file anew. The flock on that new descriptor conflicts with the
  // one `first` holds, even in the same process, and fails with EWOULDBLOCK.
  EXPECT_FALSE(SeriesLock::Take(series_, &error));
  EXPECT_NE(error.find("another backup of office is running"), std::string::npos)
      << error;
  // Another series in the same folder is not held up.
  ArchiveSeries other(dir_.path(), "office-a");
  // ".office-a.lock" is a different file, so its flock is free.
  EXPECT_TRUE(SeriesLock::Take(other, &error)) << error;
  // reset destroys the lock, closing its descriptor and releasing the flock, so the same series
  // can be taken again.
  first.reset();
  EXPECT_TRUE(SeriesLock::Take(series_, &error)) << error;
}

}  // namespace
}  // namespace keeper::cli
