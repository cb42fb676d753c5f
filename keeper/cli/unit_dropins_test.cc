/*
 * Checks UnitFileWord against fixed cases, then runs RunGenerator on two temporary folders with
 * its log captured in memory, checking the count it returns, what it logged, which files and links
 * it made, and their contents.
 */
#include "keeper/cli/unit_dropins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

// Passed to RunGenerator as the timer template and read back as the target of the wants link.
constexpr char kTemplate[] = "/usr/lib/systemd/system/boxkeeper-backup@.timer";

TEST(UnitDropinsTest, PathsAreOneQuotedWordWithoutSpecifiers) {
  struct Case {
    const char* path;
    const char* word;
  } cases[] = {
      {"/srv/boxkeeper", "\"/srv/boxkeeper\""},
      {"/srv/box backups", "\"/srv/box backups\""},
      {"/srv/100%/%i", "\"/srv/100%%/%%i\""},
      {"/srv/a\"b\\c", "\"/srv/a\\\"b\\\\c\""},
  };
  // The cases cover a plain path, a space kept inside the quotes, '%' doubled, and a quote and a
  // backslash each escaped.
  for (const Case& c : cases) EXPECT_EQ(UnitFileWord(c.path), c.word);
}

class GeneratorTest : public ::testing::Test {
 protected:
  // Files are made 0600 by default; open.conf is given 0666 so that it is refused as changeable by
  // others.
  void Conf(const std::string& file, const std::string& text,
            mode_t mode = 0600) {
    std::string path = config_.Sub(file);
    platform::WriteTestFile(path, text);
    ::chmod(path.c_str(), mode);
  }
  // Folders are skipped but symbolic links are kept, so the set holds each drop-in file and the
  // wants link.
  std::set<std::string> Written() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(out_.path()))
      if (!e.is_directory() || e.is_symlink())
        out.insert(fs::relative(e.path(), out_.path()).string());
    return out;
  }
  std::string Read(const std::string& file) const {
    return platform::ReadTestFile(out_.Sub(file));
  }
  // Runs the generator; what it said goes to *said.
  int Run(std::string* said) {
    char* text = nullptr;
    size_t size = 0;
    // Captures the log in memory; text and size are only complete after the fclose below.
    std::FILE* log = ::open_memstream(&text, &size);
    int refused = RunGenerator(config_.path(), out_.path(), kTemplate, log);
    std::fclose(log);
    *said = std::string(text, size);
    std::free(text);
    return refused;
  }

  platform::ScopedTempDir config_;
  platform::ScopedTempDir out_;
};

TEST_F(GeneratorTest, EachGoodConfigurationGetsItsUnits) {
  Conf("office.conf",
       "address = 192.0.2.10\n"
       "archive-folder = /srv/box backups/office\n"
       "schedule = monthly 30 01:15\n");
  Conf("scanner.conf",
       "address = 192.0.2.11\n"
       "archive-folder = /srv/scanner\n"
       "schedule = manual\n");
  // Refused, each for its own reason; the others still get their units.
  Conf("typo.conf",
       "address = 192.0.2.12\narchive-folder = /srv/t\nschedul = daily\n");
  Conf("open.conf",
       "address = 192.0.2.13\narchive-folder = /srv/o\nschedule = daily\n",
       0666);
  // Not configurations at all.
  Conf("office.conf.dpkg-old",
       "address = 192.0.2.14\narchive-folder = /srv/x\nschedule = daily\n");
  Conf("office.password", "secret\n");

  std::string said;
  // Two are refused, typo.conf and open.conf; the files that do not end in .conf are not counted.
  EXPECT_EQ(Run(&said), 2);
  EXPECT_NE(said.find(config_.Sub("typo.conf") +
                      ": line 3: unknown key 'schedul' (did you mean "
                      "'schedule'?); no timer for it"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(config_.Sub("open.conf") + ": others may change it"),
            std::string::npos)
      << said;

  // scanner.conf has a manual schedule, so it gets its service drop-in but no timer drop-in and no
  // link.
  EXPECT_EQ(Written(),
            (std::set<std::string>{
                "boxkeeper-backup@office.service.d/50-archive-folder.conf",
                "boxkeeper-backup@office.timer.d/50-schedule.conf",
                "timers.target.wants/boxkeeper-backup@office.timer",
                "boxkeeper-backup@scanner.service.d/50-archive-folder.conf"}));
  // A monthly schedule yields two calendar expressions, and each one becomes its own OnCalendar
  // line.
  EXPECT_EQ(Read("boxkeeper-backup@office.timer.d/50-schedule.conf"),
            "# Made by boxkeeper-backup-generator from "
            "/etc/boxkeeper/office.conf\n"
            "[Timer]\n"
            "OnCalendar=*-01,03..12-30 01:15:00\n"
            "OnCalendar=*-02~01 01:15:00\n");
  EXPECT_NE(Read("boxkeeper-backup@office.service.d/50-archive-folder.conf")
                .find("\n[Service]\nReadWritePaths=\"-/srv/box backups/office\"\n"),
            std::string::npos);
  EXPECT_EQ(fs::read_symlink(
                out_.Sub("timers.target.wants/boxkeeper-backup@office.timer")),
            kTemplate);

  // A second run (daemon-reload) over the same folder gives the same.
  EXPECT_EQ(Run(&said), 2);
  // Still four entries, because WriteFile truncates the files and MakeLink replaces the existing
  // link.
  EXPECT_EQ(Written().size(), 4u);
}

TEST_F(GeneratorTest, NoConfigurationsNoUnits) {
  std::string said;
  EXPECT_EQ(Run(&said), 0);
  EXPECT_TRUE(said.empty()) << said;
  EXPECT_TRUE(Written().empty());
  // Without the configuration folder the generator still returns 0 and writes nothing.
  fs::remove_all(config_.path());
  EXPECT_EQ(Run(&said), 0);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace keeper::cli
