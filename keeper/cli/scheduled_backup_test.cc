// The scheduled backup's service, run as systemd would run it: the
// command line and environment of boxkeeper-backup@.service, with its
// paths moved into a test folder, against the simulated device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devsim/testing/device_fixture.h"
#include "devsim/web/box_cgi_state.h"
#include "keeper/cli/archive_series.h"
#include "platform/calendar.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "office";

struct ProgramRun {
  int exit_code = -1;
  std::string out;  // stdout and stderr together
};

// The service's settings that make its command: ExecStart=, Environment=
// and RuntimeDirectory=, with the specifiers %i and %t filled in and the
// installed paths replaced by the test's.
struct ServiceCommand {
  std::string command;
  std::vector<std::string> environment;
  std::vector<std::string> runtime_dirs;
  std::vector<std::string> logs_dirs;  // made by systemd, kept after the run
  std::vector<std::string> state_dirs;  // made by systemd, kept after the run
};

std::string Expand(std::string text, const std::string& instance,
                   const std::string& runtime) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    char s = i + 1 < text.size() ? text[++i] : '\0';
    if (s == 'i') {
      out += instance;
    } else if (s == 't') {
      out += runtime;
    } else if (s == 'L') {
      out += runtime + "/log";
    } else if (s == 'S') {
      out += runtime + "/state";
    } else {
      ADD_FAILURE() << "the unit uses specifier %" << s
                    << ", which this test does not know: " << text;
    }
  }
  return out;
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

ServiceCommand ReadService(const std::string& instance, const std::string& etc,
                           const std::string& runtime) {
  std::ifstream unit(BOXKEEPER_SERVICE_UNIT);
  EXPECT_TRUE(unit) << BOXKEEPER_SERVICE_UNIT;
  ServiceCommand c;
  int exec_starts = 0;
  for (std::string line; std::getline(unit, line);) {
    auto value = [&](const char* key) -> std::optional<std::string> {
      if (line.rfind(key, 0) != 0) return std::nullopt;
      return Expand(line.substr(std::strlen(key)), instance, runtime);
    };
    if (auto v = value("ExecStart=")) {
      ++exec_starts;
      // The installed program and the configurations' folder, as the
      // package lays them out, are what the test moves.
      EXPECT_EQ(v->rfind("/usr/bin/boxkeeper ", 0), 0u) << *v;
      EXPECT_NE(v->find(" /etc/boxkeeper/"), std::string::npos) << *v;
      EXPECT_EQ(v->find_first_of("\"'\\$;|&"), std::string::npos)
          << "the test runs the command through a shell: " << *v;
      c.command = Replace(Replace(*v, "/usr/bin/boxkeeper ",
                                  std::string(BOXKEEPER_BIN) + " "),
                          " /etc/boxkeeper/", " " + etc + "/");
    } else if (auto e = value("Environment=")) {
      c.environment.push_back(*e);
    } else if (auto r = value("RuntimeDirectory=")) {
      c.runtime_dirs.push_back(runtime + "/" + *r);
    } else if (auto l = value("LogsDirectory=")) {
      c.logs_dirs.push_back(runtime + "/log/" + *l);
    } else if (auto d = value("StateDirectory=")) {
      c.state_dirs.push_back(runtime + "/state/" + *d);
    }
  }
  EXPECT_EQ(exec_starts, 1);
  return c;
}

// Runs the command with its output in `log`. `journal`: as systemd runs
// it, with JOURNAL_STREAM naming that output.
ProgramRun RunService(const ServiceCommand& s, const std::string& log,
                      bool journal) {
  platform::WriteTestFile(log, "");
  std::string cmd = "env";
  for (const std::string& e : s.environment) cmd += " " + e;
  struct stat st {};
  if (journal && ::stat(log.c_str(), &st) == 0)
    cmd += " JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
           std::to_string(st.st_ino);
  cmd += " " + s.command + " >>" + log + " 2>&1 </dev/null";
  for (const std::string& d : s.runtime_dirs) fs::create_directories(d);
  for (const std::string& d : s.logs_dirs) fs::create_directories(d);
  for (const std::string& d : s.state_dirs) fs::create_directories(d);
  ProgramRun r;
  int status = std::system(cmd.c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = platform::ReadTestFile(log);
  // systemd removes the run's folder when the service stops.
  for (const std::string& d : s.runtime_dirs) fs::remove_all(d);
  return r;
}

// Progress lines ("NN% ...") that begin with a time stamp of their own.
int StampedProgressLines(const std::string& out, int* progress_lines) {
  std::istringstream in(out);
  int stamped = 0;
  *progress_lines = 0;
  static const std::regex kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  for (std::string line; std::getline(in, line);) {
    if (line.find("% ") == std::string::npos) continue;
    ++*progress_lines;
    if (std::regex_search(line, kStamp)) ++stamped;
  }
  return stamped;
}

SeriesDate Today() {
  platform::SystemTime t = platform::LocalNow();
  return {t.year, t.month, t.day};
}

class ScheduledBackupTest : public ::testing::Test {
 protected:
  ScheduledBackupTest() : dev_(devsim::Layout::kShared) {}

  void SetUp() override {
    ASSERT_TRUE(dev_.ok()) << dev_.error();
    fs::create_directories(etc_);
    fs::create_directories(archives_);
    platform::WriteTestFile(etc_ + "/office.password",
                            dev_->profile().admin_password + "\n");
    ::chmod((etc_ + "/office.password").c_str(), 0600);
    WriteConf(2);
    service_ = ReadService(kName, etc_, dir_.Sub("run"));
  }

  void WriteConf(int keep) {
    std::string path = etc_ + "/" + kName + ".conf";
    platform::WriteTestFile(
        path, "address = " + dev_->address() + "\n" +
                  "port = " + std::to_string(dev_->profile().web_port) + "\n" +
                  "archive-folder = " + archives_ + "\n" +
                  "schedule = daily 02:30\n" +
                  "keep = " + std::to_string(keep) + "\n" +
                  "password-file = " + etc_ + "/office.password\n");
    ::chmod(path.c_str(), 0600);
  }

  void Put(const std::string& file, const std::string& content) {
    platform::WriteTestFile(archives_ + "/" + file, content);
  }

  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(archives_))
      out.insert(e.path().filename().string());
    return out;
  }

  // The archive a run on the test's day, or the next, should have written.
  std::set<std::string> Named(uint32_t number, SeriesDate before,
                              SeriesDate after) const {
    return {SeriesFileName(kName, before, number),
            SeriesFileName(kName, after, number)};
  }

  devsim::ScopedDevice dev_;
  platform::ScopedTempDir dir_;
  std::string etc_ = dir_.Sub("etc/boxkeeper");
  std::string archives_ = dir_.Sub("srv/boxkeeper/office");
  ServiceCommand service_;
};

TEST_F(ScheduledBackupTest, EachRunAddsTheNextArchiveAndKeepsTheNewest) {
  // Another configuration's archives, an earlier archive of this one and
  // files that are nobody's archives share the folder.
  const std::set<std::string> decoys = {
      "office-a-2026-12-13-001.zip", "office-a-2026-12-14-002.zip",
      "notes.txt", "office-2025-12-01-007.zip.part"};
  for (const std::string& f : decoys) Put(f, "not ours to remove");
  Put("office-2025-12-01-007.zip", "an earlier archive");

  std::vector<std::string> written;
  for (uint32_t number = 8; number <= 10; ++number) {
    // The first run as by hand into a log file, the others as systemd
    // runs them with the journal.
    const bool journal = number > 8;
    SeriesDate before = Today();
    ProgramRun r = RunService(service_, dir_.Sub("run.log"), journal);
    SeriesDate after = Today();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // Plain lines: no redrawn bar, no terminal codes; time stamps only
    // where the journal does not give its own.
    EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos) << r.out;
    int progress = 0;
    int stamped = StampedProgressLines(r.out, &progress);
    EXPECT_GT(progress, 0) << r.out;
    EXPECT_EQ(stamped, journal ? 0 : progress) << r.out;

    std::string name;
    for (const std::string& candidate : Named(number, before, after))
      if (fs::is_regular_file(archives_ + "/" + candidate)) name = candidate;
    ASSERT_FALSE(name.empty()) << "no archive number " << number << " in "
                               << archives_ << "\n" << r.out;
    written.push_back(name);
    EXPECT_NE(r.out.find(" into " + archives_ + "/" + name), std::string::npos)
        << r.out;

    // What the run wrote is an archive that boxkeeper reads back.
    std::string show = std::string(BOXKEEPER_BIN) + " show " + archives_ + "/" +
                       name + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(show.c_str()), 0) << name;

    // keep = 2: the newest two of this configuration, nothing else touched.
    std::set<std::string> expected = decoys;
    expected.insert(".office.lock");
    if (number == 8) {
      expected.insert("office-2025-12-01-007.zip");
      EXPECT_EQ(r.out.find("removed the older archive"), std::string::npos);
    } else {
      expected.insert(written[written.size() - 2]);
      std::string gone = number == 9 ? "office-2025-12-01-007.zip"
                                     : written[written.size() - 3];
      EXPECT_NE(r.out.find("removed the older archive " + gone),
                std::string::npos)
          << r.out;
    }
    expected.insert(name);
    EXPECT_EQ(Files(), expected) << r.out;
    EXPECT_FALSE(devsim::web::BoxCgiStateOf(*dev_).exclusive()) << "left locked";
  }
}

TEST_F(ScheduledBackupTest, AFailedRunShowsAndRemovesNothing) {
  Put("office-2026-12-01-001.zip", "one");
  Put("office-2026-12-02-002.zip", "two");
  Put("office-2026-12-03-003.zip", "three");
  WriteConf(1);
  const std::set<std::string> before = Files();
  dev_->Stop();
  ProgramRun r = RunService(service_, dir_.Sub("run.log"), true);
  // A non-zero exit is what systemctl status shows as failed; the journal
  // gets the reason.
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("cannot connect to the device at " + dev_->address()),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("no older archive was removed"), std::string::npos) << r.out;
  // The diagnostic log it points to outlives the run (not in a private
  // /tmp that goes with the service).
  const std::string log = dir_.Sub("run") + "/log/boxkeeper/office/Log_ZELT.txt";
  EXPECT_NE(r.out.find("The diagnostic log " + log), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_regular_file(log)) << log;
  std::set<std::string> after = before;
  after.insert(".office.lock");
  EXPECT_EQ(Files(), after);
}

TEST_F(ScheduledBackupTest, AConfigurationThatCannotBeUsedFailsBeforeTheDevice) {
  WriteConf(2);
  platform::WriteTestFile(etc_ + "/office.conf",
                          platform::ReadTestFile(etc_ + "/office.conf") +
                              "keep = 3\n");
  ProgramRun r = RunService(service_, dir_.Sub("run.log"), true);
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find(etc_ + "/office.conf: line 7: 'keep' is given twice"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace keeper::cli
