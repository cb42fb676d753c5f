// boxkeeper discover run inside a network of namespaces (ip netns exec),
// against simulated devices there: its broadcasts never leave it.
#include <sys/wait.h>

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "finder/id_file.h"
#include "finder/testing/discovery_lab.h"
#include "keeper/cli/testing/json_reader.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/testing/temp_dir.h"

namespace {

using finder::testing::DiscoveryLab;

// The exit status and standard output of one run; exit_code stays -1 when the pipe could not be
// opened or the program did not exit normally.
struct Result {
  int exit_code = -1;
  std::string out;
};

class DiscoverCommandTest : public ::testing::Test {
 protected:
  // The lab is built once for all tests and kept as a raw pointer that TearDownTestSuite deletes;
  // when it cannot be built, why_ holds the reason and SetUp skips every test.
  static void SetUpTestSuite() { lab_ = DiscoveryLab::Create(&why_).release(); }
  static void TearDownTestSuite() {
    delete lab_;
    lab_ = nullptr;
  }
  void SetUp() override {
    if (!lab_) GTEST_SKIP() << "no test network: " << why_;
  }

  Result Discover(const std::string& options) {
    std::string error;
    // Each run starts by restarting the lab's simulated devices; a failure there is recorded, but
    // the run still goes ahead.
    EXPECT_TRUE(lab_->RestartDummyOnly(&error)) << error;
    // Runs the program inside the client namespace with the shortest timeout to keep runs short;
    // stderr is discarded, so out holds only the rows or the JSON.
    std::string command = "ip netns exec " + lab_->network().client() + " " +
                          BOXKEEPER_BIN + " discover --timeout 3 " + options +
                          " 2>/dev/null";
    Result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    // pclose returns the wait status, which WIFEXITED and WEXITSTATUS turn into the exit code.
    int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  // A multiset, because rows arrive in no fixed order and identical lines must still be counted; a
  // trailing line feed ends the loop without adding an empty line, so "a\nb\n" and "a\nb" both
  // give {"a","b"}.
  static std::multiset<std::string> Lines(const std::string& out) {
    std::multiset<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      lines.insert(out.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  static DiscoveryLab* lab_;
  static std::string why_;
  platform::ScopedTempDir dir_;
};

DiscoveryLab* DiscoverCommandTest::lab_ = nullptr;
std::string DiscoverCommandTest::why_;

// IPv4 rows; the same devices answer over IPv6 from their link-local
// addresses.
std::string Row(int i, const char* version, bool ipv6 = false) {
  // Device i answers at host 11 + i, so Row(1, ...) has host 12 in either family; the name and
  // model are "DEV" plus i, and the location is "Room " plus i.
  std::string address =
      ipv6 ? "fe80:0000:0000:0000:0000:0000:0000:00" + std::to_string(11 + i)
           : "10.77.0." + std::to_string(11 + i);
  return "DEV" + std::to_string(i) + "\t" + address + "\t" + version + "\tRoom " +
         std::to_string(i) + "\tDEV" + std::to_string(i);
}

TEST_F(DiscoverCommandTest, PrintsTheRowsOfEachMode) {
  const std::string id_file = dir_.Sub("v3.id");
  // Seals SNMPv3 credentials into an ID file for the SNMPv3 runs below.
  ASSERT_TRUE(finder::IdFileLibrary("idfile").Encrypt(
      id_file, {"MFP", "authpriv", "authpass123", "privpass123", 2, 4}));

  // Over the whole IPv4 subnet, devices 0, 1 and 4 answer SNMPv1/v2c, and the same three answer
  // again over IPv6, which --range does not limit.
  Result r = Discover("--mode 1 --range 10.77.0.1-10.77.0.254");
  EXPECT_EQ(r.exit_code, 0);
  std::multiset<std::string> v4 = {Row(0, "V1/V2"), Row(1, "V1/V2"), Row(4, "V1/V2")};
  std::multiset<std::string> v6 = {Row(0, "V1/V2", true), Row(1, "V1/V2", true),
                                   Row(4, "V1/V2", true)};
  std::multiset<std::string> both = v4;
  both.insert(v6.begin(), v6.end());
  EXPECT_EQ(Lines(r.out), both);

  // Narrowing IPv4 to device 1's address leaves its rows in both versions; the IPv6 rows are
  // unaffected, and device 1 is the only one answering SNMPv3.
  r = Discover("--mode 13 --snmpv3-id " + id_file + " --range 10.77.0.12-10.77.0.12");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Lines(r.out),
            (std::multiset<std::string>{Row(1, "V1/V2"), Row(1, "V3"),
                                        Row(0, "V1/V2", true), Row(1, "V1/V2", true),
                                        Row(4, "V1/V2", true), Row(1, "V3", true)}));

  // JSON without a range: every object is labelled V3, device 0 never appears, and device 1's
  // object carries its name, location and model.
  r = Discover("--mode 3 --snmpv3-id " + id_file + " --json");
  EXPECT_EQ(r.exit_code, 0);
  std::string error;
  QJsonArray rows = keeper::cli::testing::ReadJson(r.out, &error).toArray();
  ASSERT_TRUE(error.empty()) << error << r.out;
  bool dev1 = false;
  for (const QJsonValue& v : rows) {
    QJsonObject row = v.toObject();
    EXPECT_EQ(row["snmp_version"].toString(), "V3");
    EXPECT_NE(row["name"].toString(), "DEV0");
    if (row["address"].toString() == "10.77.0.12") {
      dev1 = true;
      EXPECT_EQ(row["name"].toString(), "DEV1");
      EXPECT_EQ(row["location"].toString(), "Room 1");
      EXPECT_EQ(row["model"].toString(), "DEV1");
    }
  }
  EXPECT_TRUE(dev1) << r.out;

  // A wrong community: nobody answers, nothing is listed.
  r = Discover("--community nobody");
  // Finding nothing is still success: exit code 0 and no output, because the note goes to the
  // discarded stderr.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

// Without SNMP options the desktop's stored settings apply: the program
// reads the same registry (the test's own, through the environment).
TEST_F(DiscoverCommandTest, StoredSettingsApplyWithoutOptions) {
  const std::string id_file = dir_.Sub("stored.id");
  ASSERT_TRUE(finder::IdFileLibrary("idfile").Encrypt(
      id_file, {"MFP", "authpriv", "authpass123", "privpass123", 2, 4}));
  // The registry of the test's environment is the one the program reads, under the desktop's key.
  platform::Registry& reg = platform::Env::Current()->registry();
  const std::string key = "Software\\TALLIS\\Corvane TALLIS Client\\BRD";
  const auto user = platform::RegRoot::kCurrentUser;
  reg.SetValue(user, key, "SNMPVersion", platform::RegValue::Dword(3));
  reg.SetValue(user, key, "IDFilePath", platform::RegValue::String(id_file));
  // The stored version and ID file yield only device 1's SNMPv3 rows, one per address family.
  Result r = Discover("--range 10.77.0.1-10.77.0.254");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Lines(r.out),
            (std::multiset<std::string>{Row(1, "V3"), Row(1, "V3", true)}));

  // A stored community name that no device knows: nothing answers.
  reg.SetValue(user, key, "SNMPVersion", platform::RegValue::Dword(1));
  reg.SetValue(user, key, "SNMPCommunityName", platform::RegValue::String("nobody"));
  r = Discover("--range 10.77.0.1-10.77.0.254");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  // An option on the command line wins over what is stored.
  r = Discover("--community public --range 10.77.0.11-10.77.0.11");
  EXPECT_EQ(Lines(r.out), (std::multiset<std::string>{
                              Row(0, "V1/V2"), Row(0, "V1/V2", true),
                              Row(1, "V1/V2", true), Row(4, "V1/V2", true)}));
  // Removed at the end so that the stored settings do not reach later tests; a failed EXPECT above
  // does not skip this.
  reg.DeleteKeyTree(user, key);
}

TEST_F(DiscoverCommandTest, UnreadableIdFileIsAnError) {
  platform::WriteTestFile(dir_.Sub("bad.id"), "garbage");
  // An explicit --snmpv3-id makes an unreadable file fatal rather than a warning.
  Result r = Discover("--snmpv3-id " + dir_.Sub("bad.id"));
  EXPECT_EQ(r.exit_code, 6);  // the credentials cannot be used
}

}  // namespace
