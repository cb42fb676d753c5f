/*
 * Tests PrepareConfigRun and PruneConfigRun against real files. The fixture writes configuration
 * and password files into one temporary folder and archives into another. Each test then checks
 * one of these: the archive name chosen for kToday, the device read from the configuration, the
 * refusals that come before any device is asked, or pruning after a run. A prepared run holds a
 * lock on its series for as long as the returned run lives, so a second preparation of the same
 * configuration fails while it does.
 */
#include "keeper/cli/config_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "keeper/cli/exit_codes.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

// The date every prepared run is given, so each expected archive name carries 2026-12-14.
constexpr SeriesDate kToday = {2026, 12, 14};

class ConfigRunTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so archives_ already holds its path.
  // office.password gets mode 0600, a mode under which the password file is accepted.
  ConfigRunTest() {
    fs::create_directory(archives_);
    Secret("office.password", "admin00\n");
  }
  // Writes configuration `name` (office unless said).
  std::string Conf(const std::string& extra,
                   const std::string& folder = std::string(),
                   const std::string& name = "office") {
    std::string path = etc_.Sub(name + ".conf");
    platform::WriteTestFile(
        path, "address = 127.0.0.1\narchive-folder = " +
                  (folder.empty() ? archives_ : folder) +
                  "\nschedule = daily 02:30\n" + extra);
    ::chmod(path.c_str(), 0600);
    return path;
  }
  void Secret(const std::string& file, const std::string& text,
              mode_t mode = 0600) {
    platform::WriteTestFile(etc_.Sub(file), text);
    ::chmod(etc_.Sub(file).c_str(), mode);
  }
  void Archive(const std::string& file) {
    platform::WriteTestFile(archives_ + "/" + file, "zip");
  }
  std::set<std::string> Archives() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(archives_))
      out.insert(e.path().filename().string());
    return out;
  }
  platform::ScopedTempDir etc_;
  platform::ScopedTempDir dir_;
  // This relies on dir_ being declared above it, because members are initialised in declaration
  // order.
  std::string archives_ = dir_.Sub("archives");
};

TEST_F(ConfigRunTest, NamesTheNextArchiveAndReadsThePassword) {
  // The new name must follow 007 from the office series. The office-a archive's 020 belongs to
  // another series and is not counted, so the expected name ends in 008.
  Archive("office-2026-12-01-007.zip");
  Archive("office-a-2026-12-13-020.zip");
  Failure f;
  auto run = PrepareConfigRun(
      Conf("password-file = " + etc_.Sub("office.password") +
           "\nport = 8443\ncommunity = private\ntimeout = 30\n"),
      kToday, &f);
  ASSERT_TRUE(run) << f.what;
  EXPECT_EQ(run->archive, archives_ + "/office-2026-12-14-008.zip");

  // The device as the configuration names it.
  DeviceContext d = ConfigDevice(run->config);
  EXPECT_EQ(d.target.address, "127.0.0.1");
  EXPECT_EQ(d.target.port, 8443u);
  EXPECT_EQ(d.target.community, "private");
  EXPECT_EQ(d.target.timeout_seconds, 30u);
  Password p;
  ASSERT_TRUE(ReadPassword(d.password_source, &p, &f)) << f.what;
  // The trailing newline in the file is not part of the password.
  EXPECT_EQ(p.text, "admin00");
  // Without a password file: no password, whatever the environment holds.
  ::setenv(kDefaultPasswordVariable, "from-the-environment", 1);
  JobConfig without = run->config;
  without.password_file.clear();
  ASSERT_TRUE(ReadPassword(ConfigDevice(without).password_source, &p, &f));
  ::unsetenv(kDefaultPasswordVariable);
  EXPECT_FALSE(p.given);
  EXPECT_EQ(p.text, "");

  // The series is held while the run lasts.
  EXPECT_FALSE(PrepareConfigRun(etc_.Sub("office.conf"), kToday, &f));
  // run is still in scope, so its lock refuses this preparation of the same configuration with
  // kExitBusy and a message naming the series.
  EXPECT_EQ(f.exit_code, kExitBusy);
  EXPECT_NE(f.what.find("another backup of office is running"), std::string::npos)
      << f.what;
}

TEST_F(ConfigRunTest, RefusesBeforeAskingTheDevice) {
  // a-file is a plain file named as an archive folder, which gives the not-a-folder refusal.
  // open.password gets mode 0640, which is refused as readable by others.
  platform::WriteTestFile(dir_.Sub("a-file"), "x");
  Secret("open.password", "admin00\n", 0640);
  struct Case {
    std::string config;
    int code;
    std::string says;
  } cases[] = {
      {Conf("kep = 3\n", "", "typo"), kExitUsage,
       etc_.Sub("typo.conf") + ": line 4: unknown key 'kep'"},
      {Conf("", dir_.Sub("missing"), "missing"), kExitLocal,
       "the archive folder " + dir_.Sub("missing") + " does not exist"},
      {Conf("", dir_.Sub("a-file"), "file"), kExitLocal,
       "the archive folder " + dir_.Sub("a-file") + " is not a folder"},
      {Conf("password-file = " + etc_.Sub("none") + "\n", "", "none"),
       kExitCredentials,
       "cannot read the password file " + etc_.Sub("none") + ": No such file"},
      {Conf("password-file = " + etc_.Sub("open.password") + "\n", "", "open"),
       kExitCredentials,
       "the password file " + etc_.Sub("open.password") +
           " may be read by others (mode 640)"},
  };
  // Every case must fail with its own exit code, and its message is matched as a substring.
  // Afterwards the archive folder must still be empty. A run leaves a lock file there, as
  // .office.lock in the last test shows, so an empty folder means no refused run took its lock.
  for (const Case& c : cases) {
    Failure f;
    EXPECT_FALSE(PrepareConfigRun(c.config, kToday, &f)) << c.says;
    EXPECT_EQ(f.exit_code, c.code) << f.what;
    EXPECT_NE(f.what.find(c.says), std::string::npos)
        << "error: " << f.what << "\nwanted: " << c.says;
  }
  // Nothing was locked or written by a refused run.
  EXPECT_TRUE(Archives().empty());
}

TEST_F(ConfigRunTest, KeepsTheNewestOnceTheArchiveIsThere) {
  // notes.txt and the office-a archive are outside the office series and must survive pruning.
  for (const char* f : {"office-2026-12-11-001.zip", "office-2026-12-12-002.zip",
                        "office-2026-12-13-003.zip", "office-a-2026-12-01-001.zip",
                        "notes.txt"})
    Archive(f);
  Failure f;
  auto run = PrepareConfigRun(Conf("keep = 2\n"), kToday, &f);
  ASSERT_TRUE(run) << f.what;
  // Of 001, 002 and 003 the highest office number is 003, so the new archive is 004.
  ASSERT_EQ(run->archive, archives_ + "/office-2026-12-14-004.zip");
  const std::set<std::string> before = Archives();

  // The backup said it succeeded but left nothing: nothing is removed.
  std::vector<std::string> removed;
  // Pruning first checks that run->archive exists. With it missing, the call fails with
  // kExitFailed and removes nothing.
  EXPECT_FALSE(PruneConfigRun(*run, 2, &removed, &f));
  EXPECT_EQ(f.exit_code, kExitFailed);
  EXPECT_NE(f.what.find(run->archive + " is not there; no older archive was removed"),
            std::string::npos)
      << f.what;
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(Archives(), before);

  Archive("office-2026-12-14-004.zip");
  // keep 2 counts the new archive. Of 001 to 004 the two newest, 003 and 004, stay, so 001 and 002
  // are removed and listed in that order.
  ASSERT_TRUE(PruneConfigRun(*run, 2, &removed, &f)) << f.what;
  EXPECT_EQ(removed, (std::vector<std::string>{"office-2026-12-11-001.zip",
                                               "office-2026-12-12-002.zip"}));
  // The lock file is still present because run is alive.
  EXPECT_EQ(Archives(),
            (std::set<std::string>{".office.lock", "office-2026-12-13-003.zip",
                                   "office-2026-12-14-004.zip",
                                   "office-a-2026-12-01-001.zip", "notes.txt"}));
}

}  // namespace
}  // namespace keeper::cli
