// The device's SNMP agent, read with net-snmp's command-line tools and with
// our own client library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>

#include "devsim/core/device.h"
#include "devsim/core/loopback.h"
#include "devsim/snmp/agent.h"
#include "devsim/snmp/snmp_service.h"
#include "platform/testing/temp_dir.h"
#include "snmpcore/cco_snmp.h"
#include "snmpcore/snmp.h"

namespace devsim::snmp {
namespace {

// In the tool test, kWebPort answers with the profile's web_port (8080), kDeviceName with
// network_name, and kMaker with a value TestProfile does not set.
constexpr const char* kWebPort = "1.3.6.1.4.1.58231.2.3.50.1.6.1.4.11.1.1.6.1.1";
constexpr const char* kDeviceName = "1.3.6.1.4.1.58231.2.3.50.1.2.3.1.2.1.1";
constexpr const char* kMaker = "1.3.6.1.4.1.58231.2.3.50.1.2.4.1.7.1.1";
constexpr const char* kAuth = "authpass123";
constexpr const char* kPriv = "privpass456";

struct Result {
  int status;
  std::string output;
};

// Runs command through the shell with stderr merged into output, so tool error text can be
// searched. status is the exit code, or -1 if popen fails or the process did not exit normally.
Result Shell(const std::string& command) {
  Result run{-1, {}};
  FILE* p = popen(("MIBS= " + command + " 2>&1").c_str(), "r");
  if (!p) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.output.append(buf.data(), n);
  int rc = pclose(p);
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  while (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
  return run;
}

Profile TestProfile(const std::string& name) {
  Profile p = Profile::Defaults(Layout::kShared);
  p.network_name = name;
  p.location = "Floor 3";
  p.model = "TX-4000";
  p.sys_object_id = "1.3.6.1.4.1.58231.2.3.26.1";
  p.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
  p.storage_description = "Solid State Drive";
  p.web_port = 8080;
  p.web_tls = true;
  p.ftp_port = 2121;
  p.ftp_tls = false;
  p.auto_auth_mode = 1;
  p.community = "tarnread";
  // Fields are name, auth protocol, auth password, priv protocol and priv password. The tool
  // arguments below pair auth 1 and 2 with MD5 and SHA, and priv 2 and 4 with DES and AES; priv 1
  // means none.
  p.v3_users = {{"md5user", 1, kAuth, 1, ""},
                {"shauser", 2, kAuth, 1, ""},
                {"desuser", 1, kAuth, 2, kPriv},
                {"aesuser", 2, kAuth, 4, kPriv},
                {"noauth", 0, "", 1, ""}};
  // Without root the agent binds 10161, a port an ordinary user may open.
  if (geteuid() != 0) p.snmp_port = 10161;
  return p;
}

ServiceCatalog SnmpOnly() {
  ServiceCatalog catalog;
  catalog.Add("snmp", [] { return std::make_unique<snmp::SnmpService>(); });
  return catalog;
}

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<Device>(TestProfile("Tarn Office"), dir_.path(),
                                       AllocateLoopbackAddress(), SnmpOnly());
    device_->services() = {"snmp"};
    std::string error;
    ASSERT_TRUE(device_->Start(&error)) << error;
    // Client timeouts are divided by 10 so hung or refused reads end quickly; TearDown restores 1
    // for later tests.
    snmpcore::SetTimeoutDivisor(10);
  }
  void TearDown() override { snmpcore::SetTimeoutDivisor(1); }

  std::string Endpoint() const {
    return device_->address() + ":" + std::to_string(device_->profile().snmp_port);
  }
  // Returns the value as a string, or "<null>" when the client has none, and leaves the client's
  // error code in last_error_. v1 and v2 use the community, v3 the named user.
  std::string Get(int version, const char* oid, const char* user = "md5user",
                  long auth = 1, long priv = 1) {
    snmpcore::CCoSnmp snmp(oid, 3, Endpoint().c_str(), version);
    snmp.SetCommunityName("tarnread");
    // priv 1 sends no priv password and level 2; otherwise kPriv and level 3, matching
    // kLevelAuthNoPriv and kLevelAuthPriv in usm.h.
    if (version == 3)
      snmp.PopulateV3Parameters("", priv == 1 ? "" : kPriv, user, kAuth, "MFP",
                                "", 3, priv == 1 ? 2 : 3, 1, auth, priv);
    const char* v = snmp.SnmpGetPtrToStringValue();
    last_error_ = snmp.SnmpGetErrorCode();
    return v ? v : "<null>";
  }

  platform::ScopedTempDir dir_{"devsim-snmp"};
  std::unique_ptr<Device> device_;
  int last_error_ = 0;
};

TEST_F(AgentTest, NetSnmpToolsReadTheDeviceObjects) {
  if (access("/usr/bin/snmpget", X_OK) != 0) GTEST_SKIP() << "no snmpget";
  // The expected lines follow this OID order, one value each from -Oqv. The MAC line ends with a
  // space because of how net-snmp prints hex strings.
  const std::string oids = std::string(kWebPort) + " " + kDeviceName + " " +
                           kMaker + " 1.3.6.1.2.1.1.2.0 1.3.6.1.2.1.1.5.0 "
                           "1.3.6.1.2.1.1.6.0 1.3.6.1.2.1.2.2.1.6.1 "
                           "1.3.6.1.2.1.25.2.3.1.3.2";
  const std::string expected =
      "8080\n\"Tarn Office\"\n\"Corvane\"\n.1.3.6.1.4.1.58231.2.3.26.1\n"
      "\"Tarn Office\"\n\"Floor 3\"\n\"00 1A 2B 3C 4D EF \"\n\"Solid State Drive\"";
  const std::string base = "snmpget -On -Oqv -r 1 -t 2 ";
  const std::string target = " " + Endpoint() + " " + oids;
  // Every access path must return the same eight values.
  for (const std::string& args : std::vector<std::string>{
           "-v1 -c tarnread", "-v2c -c tarnread",
        "-v3 -l authNoPriv -u md5user -a MD5 -A " + std::string(kAuth),
        "-v3 -l authNoPriv -u shauser -a SHA -A " + std::string(kAuth),
        "-v3 -l authPriv -u desuser -a MD5 -A " + std::string(kAuth) +
            " -x DES -X " + kPriv,
        "-v3 -l authPriv -u aesuser -a SHA -A " + std::string(kAuth) +
            " -x AES -X " + kPriv,
        std::string("-v3 -l noAuthNoPriv -u noauth")}) {
    Result run = Shell(base + args + target);
    EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
    EXPECT_EQ(run.output, expected) << args;
  }
  // Refused: wrong password, wrong privacy key, unknown user, a level the
  // user does not have, a wrong community (no answer).
  for (const std::string& args : std::vector<std::string>{
           "-v3 -l authNoPriv -u md5user -a MD5 -A wrongpass99",
        "-v3 -l authPriv -u aesuser -a SHA -A " + std::string(kAuth) +
            " -x AES -X wrongpriv99",
        "-v3 -l authNoPriv -u nobody -a MD5 -A " + std::string(kAuth),
        "-v3 -l authNoPriv -u aesuser -a SHA -A " + std::string(kAuth),
        std::string("-v2c -c public")}) {
    // No retries and a 0.3 s timeout keep refusals fast, since a wrong community gets no reply and
    // the tool must time out.
    Result run = Shell("snmpget -On -Oqv -r 0 -t 0.3 " + args + " " + Endpoint() +
                    " " + kDeviceName);
    EXPECT_NE(run.status, 0) << args << "\n" << run.output;
    EXPECT_EQ(run.output.find("Tarn Office"), std::string::npos) << args;
  }
}

TEST_F(AgentTest, WalkAndMissingObjects) {
  if (access("/usr/bin/snmpwalk", X_OK) != 0) GTEST_SKIP() << "no snmpwalk";
  Result walk = Shell("snmpwalk -On -v2c -c tarnread " + Endpoint() +
                   " 1.3.6.1.4.1.58231.2.3.50");
  EXPECT_EQ(walk.status, 0) << walk.output;
  EXPECT_NE(walk.output.find(kDeviceName), std::string::npos) << walk.output;
  Result bulk = Shell("snmpbulkwalk -On -v2c -c tarnread " + Endpoint() +
                   " 1.3.6.1.2.1.1");
  // The bulk walk of the system subtree must include the uptime object typed as Timeticks.
  EXPECT_NE(bulk.output.find(".1.3.6.1.2.1.1.3.0 = Timeticks"), std::string::npos)
      << bulk.output;
  // A missing OID fails differently per version: v1 fails the whole request with noSuchName, while
  // v2c returns a No Such Object value.
  Result v1 = Shell("snmpget -On -v1 -c tarnread " + Endpoint() + " 1.3.6.1.9.9");
  EXPECT_NE(v1.output.find("noSuchName"), std::string::npos) << v1.output;
  Result v2 = Shell("snmpget -On -v2c -c tarnread " + Endpoint() + " 1.3.6.1.9.9");
  EXPECT_NE(v2.output.find("No Such Object"), std::string::npos) << v2.output;
}

TEST_F(AgentTest, OurClientReadsWithEveryAccess) {
  const struct {
    int version;
    const char* user;
    long auth, priv;
  } cases[] = {{1, "", 0, 1}, {2, "", 0, 1}, {3, "md5user", 1, 1},
               {3, "shauser", 2, 1}, {3, "desuser", 1, 2}, {3, "aesuser", 2, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.version, kDeviceName, c.user, c.auth, c.priv), "Tarn Office")
        << c.user << " error " << last_error_;
    // Our client prints the MAC with a 0x prefix and no trailing space, unlike net-snmp's text.
    EXPECT_EQ(Get(c.version, "1.3.6.1.2.1.2.2.1.6.1", c.user, c.auth, c.priv),
              "0x00 1A 2B 3C 4D EF");
  }
  EXPECT_EQ(Get(1, "1.3.6.1.4.1.58231.2.3.50.1.6.1.23.1.1.3.1.1"), "8080");
  // No object exists under this OID, so v1 reports error status 2 (noSuchName) and v3 reports the
  // client's no-such-object class code.
  EXPECT_EQ(Get(1, "1.3.6.1.4.1.58231.2.3.50.1.6.1.23.3.1.3.1.1"), "<null>");
  EXPECT_EQ(last_error_, 2);
  EXPECT_EQ(Get(3, "1.3.6.1.4.1.58231.2.3.50.1.6.1.23.3.1.3.1.1"), "<null>");
  EXPECT_EQ(last_error_, snmpcore::SNMP_CLASS_NO_SUCH_OBJECT);
}

TEST_F(AgentTest, FaultsPerOid) {
  FaultPlan& faults = device_->faults();
  // Fault points are "snmp." plus the OID, so a fault affects reads of that object only.
  const std::string point = std::string("snmp.") + kDeviceName;
  // Armed for one hit, kFailWith answers with error 5, which the client reports as its error code.
  faults.Arm(point, Fault{Fault::Kind::kFailWith, 5, {}, {}}, 1);
  EXPECT_EQ(Get(1, kDeviceName), "<null>");
  EXPECT_EQ(last_error_, 5);
  EXPECT_EQ(Get(1, kDeviceName), "Tarn Office");  // armed once only

  // Count -1 keeps the hang armed for both versions. The two-second bound shows that the shortened
  // client timeout ends each read.
  faults.Arm(point, Fault{Fault::Kind::kHang, 0, {}, {}}, -1);
  for (int version : {1, 3}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(version, kDeviceName), "<null>");
    EXPECT_EQ(last_error_, snmpcore::SNMP_CLASS_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_EQ(Get(1, kWebPort), "8080");  // other objects still answer
  EXPECT_GE(faults.Hits(point), 3);

  // Arming the point again replaces the hang, as the successful read shows; 30 ms stays inside the
  // client timeout.
  faults.Arm(point, Fault{Fault::Kind::kDelay, 0, std::chrono::milliseconds(30), {}}, 1);
  EXPECT_EQ(Get(1, kDeviceName), "Tarn Office");
  // Clear empties the fault plan the device shares with its agent.
  faults.Clear();
}

TEST_F(AgentTest, DiscoveryProbesAndSeveralDevices) {
  platform::ScopedTempDir other_dir("devsim-snmp2");
  Device other(TestProfile("Second Office"), other_dir.path(),
               AllocateLoopbackAddress(), SnmpOnly());
  other.services() = {"snmp"};
  std::string error;
  ASSERT_TRUE(other.Start(&error)) << error;
  std::string other_endpoint =
      other.address() + ":" + std::to_string(other.profile().snmp_port);

  // The same users on two devices: each has its own engine and keys.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Get(3, kDeviceName, "aesuser", 2, 4), "Tarn Office");
    snmpcore::CCoSnmp snmp(kDeviceName, 3, other_endpoint.c_str(), 3);
    snmp.PopulateV3Parameters("", kPriv, "aesuser", kAuth, "MFP", "", 3, 3, 1, 2, 4);
    const char* v = snmp.SnmpGetPtrToStringValue();
    EXPECT_STREQ(v ? v : "<null>", "Second Office");
  }

  int status = -1;
  snmpcore::Snmp snmp(status, 0, false);
  ASSERT_EQ(status, 0);
  snmpcore::OctetStr community("tarnread");
  for (snmpcore::snmp_version version : {snmpcore::version1, snmpcore::version3}) {
    snmpcore::SnmpCollection<snmpcore::GenAddress> found;
    snmpcore::UdpAddress target(Endpoint().c_str());
    // Discovery aimed at one unicast endpoint must find exactly that endpoint, not the second
    // device, in both v1 and v3.
    ASSERT_EQ(snmp.broadcast_discovery(found, 2, target, version, &community), 0);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0] == target) << found[0].get_printable();
  }
  other.Stop();
  // Stopping the second device must leave the first one answering v3.
  EXPECT_EQ(Get(3, kDeviceName, "aesuser", 2, 4), "Tarn Office");
}

TEST(AgentUnitTest, MalformedDatagramsGetNoAnswer) {
  // The agent is never started, so Handle takes raw datagrams directly; an empty return means no
  // reply is sent.
  Agent agent(Mib::FromProfile(TestProfile("x")), "public",
              Usm(Agent::EngineIdFor("127.0.0.1"), {}), nullptr);
  // Each of these byte strings must be dropped without an answer.
  for (std::string_view bad :
       {std::string_view(""), std::string_view("\x30"),
        std::string_view("\x30\x03\x02\x01\x00", 5),
        std::string_view("\x30\x05\x02\x01\x03\x30\x00", 7),
        std::string_view("\x30\x84\xFF\xFF\xFF\xFF", 6)})
    EXPECT_EQ(agent.Handle(bad), "");
}

TEST(MibTest, ExtraEntriesAddAndRemoveObjects) {
  Profile p = TestProfile("x");
  // Extra keys are "snmp." plus an OID. "int:" sets an integer, "null" removes the object, and
  // plain text sets a string. A key whose OID does not parse must not stop the rest from applying.
  p.extra["snmp.1.3.6.1.4.1.58231.2.3.50.1.6.1.23.1.1.3.1.1"] = "int:8443";
  p.extra["snmp.1.3.6.1.2.1.1.6.0"] = "null";
  p.extra["snmp.1.3.6.1.2.1.1.1.0"] = "Custom";
  p.extra["snmp.bad..oid"] = "int:1";
  Mib mib = Mib::FromProfile(p);
  const MibValue* https = mib.Find(*ParseOid("1.3.6.1.4.1.58231.2.3.50.1.6.1.23.1.1.3.1.1"));
  ASSERT_NE(https, nullptr);
  // 8443 is 0x20FB, stored as the two big-endian bytes 0x20 and 0xFB.
  EXPECT_EQ(https->content, std::string("\x20\xFB", 2));
  EXPECT_EQ(mib.Find(*ParseOid("1.3.6.1.2.1.1.6.0")), nullptr);
  EXPECT_EQ(mib.Find(*ParseOid("1.3.6.1.2.1.1.1.0"))->content, "Custom");
}

}  // namespace
}  // namespace devsim::snmp
