/*
 * Tests the configuration reader in two ways: ParseJobConfig on text in memory and ReadJobConfig
 * on files in a temporary folder. The parse tests use the name "office" and a minimal text with
 * just the three required keys. Cases append lines to that text or replace some of it, so expected
 * line numbers count from those three lines. The file tests write each file with a chosen mode and
 * check that the error both starts with the path and contains the expected words.
 */
#include "keeper/cli/job_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

constexpr char kMinimal[] =
    "address = 192.0.2.10\n"
    "archive-folder = /srv/boxkeeper/office\n"
    "schedule = daily 02:30\n";

// Parses as configuration "office"; error may be null when a test does not read it.
std::optional<JobConfig> Parse(const std::string& text,
                               std::string* error = nullptr) {
  std::string e;
  auto c = ParseJobConfig("office", text, &e);
  if (error) *error = e;
  return c;
}

// Covers every key along with the line handling: a comment, a blank line, spaces around key and
// value, a CRLF ending, a space inside a path, a trailing slash that is dropped, and a
// tab-indented comment.
TEST(JobConfigTest, ReadsEveryKey) {
  auto c = Parse(
      "# office printer, every night\n"
      "\n"
      "  address =  printer.example.net  \r\n"
      "archive-folder = /srv/box backups/office/\n"
      "schedule = weekly Sat 23:05\n"
      "boxes = 1-3,7\n"
      "type = incremental\n"
      "keep = 14\n"
      "password-file = /etc/boxkeeper/office.password\n"
      "port = 8443\n"
      "\t# the SNMPv3 file instead of a community\n"
      "snmpv3-id-file = /etc/boxkeeper/office.id\n"
      "timeout = 90\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "office");
  EXPECT_EQ(c->address, "printer.example.net");
  // The inner space stays; only the trailing slash goes.
  EXPECT_EQ(c->archive_folder, "/srv/box backups/office");
  EXPECT_EQ(c->schedule.kind, BackupSchedule::Kind::kWeekly);
  // The test expects Sat as weekday 6.
  EXPECT_EQ(c->schedule.weekday, 6);
  EXPECT_EQ(c->schedule.hour, 23);
  EXPECT_EQ(c->schedule.minute, 5);
  EXPECT_EQ(c->boxes, (std::vector<uint32_t>{1, 2, 3, 7}));
  EXPECT_TRUE(c->incremental);
  EXPECT_EQ(c->keep, 14u);
  EXPECT_EQ(c->password_file, "/etc/boxkeeper/office.password");
  EXPECT_EQ(c->port, 8443u);
  EXPECT_EQ(c->v3_id_file, "/etc/boxkeeper/office.id");
  // Setting snmpv3-id-file leaves community at its empty default.
  EXPECT_TRUE(c->community.empty());
  EXPECT_EQ(c->timeout_seconds, 90u);
}

// Each optional key keeps its JobConfig default, and an explicit "boxes = all" gives the same
// empty list.
TEST(JobConfigTest, OptionalKeysHaveTheirDefaults) {
  auto c = Parse(kMinimal);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->boxes.empty());  // every box
  EXPECT_FALSE(c->incremental);
  EXPECT_EQ(c->keep, 0u);         // keep every archive
  EXPECT_EQ(c->port, 8080u);
  EXPECT_TRUE(c->password_file.empty());
  EXPECT_TRUE(c->community.empty());
  EXPECT_TRUE(c->v3_id_file.empty());
  EXPECT_EQ(c->timeout_seconds, kDefaultTimeoutSeconds);
  // "all" says the default out loud.
  c = Parse(std::string(kMinimal) + "boxes = all\n");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->boxes.empty());
}

// Every refusal names the line and what is wrong with it.
TEST(JobConfigTest, RefusalsNameTheLine) {
  const std::string m = kMinimal;  // three good lines
  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {m + "adress = 192.0.2.11\n",
       "line 4: unknown key 'adress' (did you mean 'address'?)"},
      {m + "frequency = daily\n", "line 4: unknown key 'frequency'; known keys"},
      {m + "keep = 3\nkeep = 4\n", "line 5: 'keep' is given twice (first on line 4)"},
      {m + "address = 192.0.2.11\n", "line 4: 'address' is given twice (first on line 1)"},
      {m + "keep 3\n", "line 4: expected KEY = VALUE"},
      {m + "keep =\n", "line 4: 'keep' has no value"},
      {m + "port = 0\n", "line 4: port takes 1 to 65535"},
      {m + "port = 65536\n", "line 4: port takes"},
      {m + "port = 80a\n", "line 4: port takes"},
      {m + "port = -1\n", "line 4: port takes"},
      {m + "keep = 10000\n", "line 4: keep takes 0"},
      {m + "keep = 1.5\n", "line 4: keep takes 0"},
      {m + "keep = 99999999999999999999\n", "line 4: keep takes 0"},
      {m + "timeout = 4\n", "line 4: timeout takes 5 to 86400 seconds"},
      {m + "boxes = 1,,2\n", "line 4: boxes takes 'all' or numbers"},
      {m + "boxes = 5-3\n", "line 4: boxes takes"},
      {m + "boxes = 1000\n", "line 4: boxes takes"},
      {m + "boxes = none\n", "line 4: boxes takes"},
      {m + "type = differential\n", "line 4: type takes full or incremental"},
      {m + "community = my community\n", "line 4: community takes"},
      {m + "password-file = office.password\n",
       "line 4: password-file must be an absolute file path"},
      {m + "community = public\nsnmpv3-id-file = /etc/id\n",
       "line 5: community and snmpv3-id-file exclude each other (lines 4 and 5)"},
      {m + "keep = 3\x01\n", "line 4: control characters"},
      {m + std::string("keep = 3\0\n", 10), "line 4: control characters"},
      {"address = 192.0.2.1 ; rm -rf /\n" + m.substr(m.find('\n') + 1),
       "line 1: address '192.0.2.1 ; rm -rf /' is not"},
      {"address = 192.0.2.10\narchive-folder = backups\nschedule = daily\n",
       "line 2: archive-folder must be an absolute folder"},
      {"address = 192.0.2.10\narchive-folder = /\nschedule = daily\n",
       "line 2: archive-folder must be an absolute folder other than /"},
      {"address = 192.0.2.10\narchive-folder = /srv/../etc\nschedule = daily\n",
       "line 2: archive-folder must be"},
      {"address = 192.0.2.10\narchive-folder = /srv/b\nschedule = daily 25:00\n",
       "line 3: schedule 'daily' takes a time of day"},
      {"address = 192.0.2.10\narchive-folder = /srv/b\nschedule = fortnightly\n",
       "line 3: schedule 'fortnightly' is not a schedule"},
      {"archive-folder = /srv/b\nschedule = daily\n", "no 'address = ...' line"},
      {"address = 192.0.2.10\nschedule = daily\n", "no 'archive-folder = ...' line"},
      {"address = 192.0.2.10\narchive-folder = /srv/b\n", "no 'schedule = ...' line"},
      {"", "no 'address = ...' line"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each case must be refused and its error must hold the fragment; on failure both texts are
    // printed.
    EXPECT_FALSE(Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos)
        << "text:\n" << c.text << "error: " << error << "\nwanted: " << c.says;
  }
}

// Each good name must also parse kMinimal. Each bad one must be refused by ParseJobConfig with the
// name message, since the name is checked before the text.
TEST(JobConfigTest, ConfigurationNames) {
  for (const char* good : {"office", "office-a", "Floor_2", "7", "a-b_c-9"}) {
    EXPECT_TRUE(IsJobName(good)) << good;
    std::string error;
    EXPECT_TRUE(ParseJobConfig(good, kMinimal, &error)) << good << ": " << error;
  }
  for (const char* bad : {"", "-office", "_office", ".office", "office.a",
                          "office a", "a/b", "a\\x2db", "x@y", "büro", "a%i"}) {
    EXPECT_FALSE(IsJobName(bad)) << bad;
    std::string error;
    EXPECT_FALSE(ParseJobConfig(bad, kMinimal, &error)) << bad;
    EXPECT_NE(error.find("not a configuration name"), std::string::npos) << error;
  }
  // 64 bytes is the longest name that passes; 65 is refused.
  EXPECT_TRUE(IsJobName(std::string(64, 'a')));
  EXPECT_FALSE(IsJobName(std::string(65, 'a')));
}

// Files written here belong to the user running the test, which passes the owner check. chmod sets
// the mode after writing, 0600 by default.
class JobConfigFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& file, const std::string& text,
                    mode_t mode = 0600) {
    std::string path = dir_.Sub(file);
    platform::WriteTestFile(path, text);
    ::chmod(path.c_str(), mode);
    return path;
  }
  platform::ScopedTempDir dir_;
};

TEST_F(JobConfigFileTest, NameComesFromTheFile) {
  std::string error;
  // 0644 may be read by others but changed only by the owner, which is accepted.
  auto c = ReadJobConfig(Write("floor-2.conf", kMinimal, 0644), &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->name, "floor-2");
  EXPECT_EQ(c->address, "192.0.2.10");
}

TEST_F(JobConfigFileTest, RefusesFilesItShouldNotTrust) {
  // office.cfg and office.conf.bak fail the suffix check, and 0620 and 0602 add group and other
  // write. huge.conf goes past 64 KiB with padding, and missing.conf fails at open with the
  // system's error text.
  struct Case {
    std::string path;
    std::string says;
  } cases[] = {
      {Write("office.cfg", kMinimal), "name ends in .conf"},
      {Write("office.conf.bak", kMinimal), "name ends in .conf"},
      {Write("group.conf", kMinimal, 0620), "others may change it"},
      {Write("world.conf", kMinimal, 0602), "others may change it"},
      {Write("bad name.conf", kMinimal), "not a configuration name"},
      {Write("typo.conf", std::string(kMinimal) + "kep = 3\n"),
       "typo.conf: line 4: unknown key 'kep' (did you mean 'keep'?)"},
      {Write("huge.conf", std::string(kMinimal) + std::string(70000, '#')),
       "larger than 64 KiB"},
      {dir_.Sub("missing.conf"), "No such file or directory"},
  };
  // A folder with a .conf name passes the name check and is refused after fstat; it is tested
  // apart because Write makes only files.
  std::filesystem::create_directory(dir_.Sub("folder.conf"));
  std::string error;
  EXPECT_FALSE(ReadJobConfig(dir_.Sub("folder.conf"), &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadJobConfig(c.path, &error)) << c.path;
    // rfind from position 0 checks that the error starts with the path and ": ".
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos)
        << "error: " << error << "\nwanted: " << c.says;
  }
}

}  // namespace
}  // namespace keeper::cli
