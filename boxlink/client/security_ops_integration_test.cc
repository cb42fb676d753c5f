// Security settings, authentication and service status against the
// simulated device.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "boxlink.h"
#include "boxlink/testing/device_session_fixture.h"
#include "boxlink/client/query_texts.h"
#include "boxlink/base/model_file.h"
#include "standins/cryptocore/crypto_core.h"
#include "standins/inet/net_state.h"

namespace {

using boxlink::testing::DeviceSession;
using boxlink::testing::kAdmin;
using devsim::Fault;
using boxlink::testing::BodyFault;

// Builds a whole settings reply: the version goes into the Header, and the fragment sits in
// SecuritySetting after a Result of 0. A test can therefore vary the engine version and the fields
// separately.
std::string SettingsReply(std::string_view version, std::string_view settings) {
  return "<BoxNwLib><Header><Version>" + std::string(version) +
         "</Version></Header><Message><Result>0</Result><SecuritySetting>" +
         std::string(settings) + "</SecuritySetting></Message></BoxNwLib>";
}

// Holds every field the settings request reads, the domain name included, so the engine-version
// test can fail only on the version. The second case of the bad-reply test leaves the domain name
// out and gets 11.
constexpr char kFullSettings[] =
    "<SecurityMode>2</SecurityMode><AuthenticationEnable>1</AuthenticationEnable>"
    "<AuthenticationMethod>1</AuthenticationMethod><HashAlgorithm>3</HashAlgorithm>"
    "<AuthenticationDomainName>corp</AuthenticationDomainName>";

// Each TEST_P runs twice, once with DeviceSession(true) and once with DeviceSession(false); the
// instantiation below names these runs "Restricted" and "Normal".
class SecurityOpsTest : public ::testing::TestWithParam<bool> {};

TEST_P(SecurityOpsTest, SettingsAreMappedOrRefused) {
  DeviceSession d(GetParam());
  // The texts are what the device reports. The method is the only field mapped: with enable "1",
  // method "0" gives 2, "1" gives 4, "2" gives 3 and "3" gives 0, and with enable "0" it gives 0.
  // Mode 3, enable 2, method 4 or hash 0 each give 13.
  struct Case {
    const char *mode, *enable, *method, *hash;
    uint32_t code, want_method;
  } cases[] = {
      {"1", "1", "0", "1", 0, 2}, {"2", "1", "1", "2", 0, 4},
      {"1", "1", "2", "3", 0, 3}, {"1", "1", "3", "1", 0, 0},
      {"1", "0", "1", "1", 0, 0},  {"1", "1", "4", "1", 13, 0},
      {"3", "1", "0", "1", 13, 0}, {"1", "2", "0", "1", 13, 0},
      {"1", "1", "0", "0", 13, 0},
  };
  // The rows change these keys between requests without restarting the device, so the test relies
  // on every request seeing the current row's values.
  auto& extra = d.dev().mutable_profile().extra;
  extra["security.domain_name"] = "corp.example";
  for (const Case& c : cases) {
    extra["security.mode"] = c.mode;
    extra["security.auth_enable"] = c.enable;
    extra["security.auth_method"] = c.method;
    extra["security.hash_algorithm"] = c.hash;
    ZBSECURITY sec{};
    // Accepted rows expect "kept" back, so the settings call must leave the caller's Password
    // alone.
    std::strcpy(sec.Password, "kept");
    // The trace is the four texts joined, for example "1101" for the first row.
    SCOPED_TRACE(std::string(c.mode) + c.enable + c.method + c.hash);
    ASSERT_EQ(zbBoxGetSecuritySettings(d.s(), &sec), c.code);
    // A refused row checks only the code and not the fields it may have left behind.
    if (c.code != 0) continue;
    // Mode and hash come back as the numbers their texts spell; only the method goes through the
    // mapping.
    EXPECT_EQ(sec.SecurityMode, static_cast<uint32_t>(std::atoi(c.mode)));
    EXPECT_EQ(sec.AuthenticationMethod, c.want_method);
    EXPECT_EQ(sec.HashAlgorithm, static_cast<uint32_t>(std::atoi(c.hash)));
    EXPECT_STREQ(sec.AuthenticationDomainName, "corp.example");
    EXPECT_STREQ(sec.Password, "kept");
  }
  // Refusals leave the session usable.
  EXPECT_NE(d.s()->ConnectHandle, nullptr);
}

TEST_P(SecurityOpsTest, AuthenticationGivesANewWebSession) {
  DeviceSession d(GetParam());
  ZBSECURITY sec{};
  // Method 2 is the caller's choice here; the first call sends the plain password.
  sec.AuthenticationMethod = 2;
  std::strcpy(sec.Password, kAdmin);
  ASSERT_EQ(zbBoxAuthenticate(d.s(), &sec), 0u);
  EXPECT_EQ(zbBoxGetLastError(), 0u);
  EXPECT_TRUE(d.web()->SessionOpen(d.s()->SessionId));
  // The device hands out a session other than 1, so the client must take the new id from the
  // reply.
  EXPECT_NE(d.s()->SessionId, 1u);
  // The encoded form, with ENC=1.
  std::string encoded = zelt::crypto::EncodeCredentialMode1(kAdmin);
  std::strcpy(sec.Password, encoded.c_str());
  // With PasswordEncoded set, the password goes out as given and ENC=1 is added to the query.
  sec.PasswordEncoded = 1;
  ASSERT_EQ(zbBoxAuthenticate(d.s(), &sec), 0u);
  // The encoded form's "+", "/" and "=" travel escaped, as in any value.
  EXPECT_EQ(d.LastQuery("boxnwAuthenticate"),
            "UID=Admin&PWD=" + boxlink::QueryValue(encoded) + "&APL=ZELT&ENC=1");
  // Refused: 1244 and no session any more.
  sec.PasswordEncoded = 0;
  std::strcpy(sec.Password, "wrong");
  // A refused password returns 1244 and sets SessionId to 0. The next export then finds no session
  // and records 87.
  EXPECT_EQ(zbBoxAuthenticate(d.s(), &sec), 1244u);
  EXPECT_EQ(d.s()->SessionId, 0u);
  uint32_t count;
  ZBBOX* boxes;
  EXPECT_EQ(zbBoxGetBoxList(d.s(), &count, &boxes), nullptr);
  EXPECT_EQ(zbBoxGetLastError(), 87u);
  // The refused record still holds its handles; closing it says 87, as for
  // any closed record, and frees them.
  EXPECT_NE(d.s()->ConnectHandle, nullptr);
  // The close still returns 87 for the refused record, yet it releases both handles, as the next
  // two checks show.
  EXPECT_EQ(zbBoxCloseConnection(d.s()), 87u);
  EXPECT_EQ(d.s()->ConnectHandle, nullptr);
  EXPECT_EQ(d.s()->InternetHandle, nullptr);
}

TEST_P(SecurityOpsTest, ServiceStatus) {
  DeviceSession d(GetParam());
  auto& extra = d.dev().mutable_profile().extra;
  // "1" and "7" both give 0 and only "0" gives 1260. In every case the last error stays 0, so the
  // status comes back only as the return value.
  for (auto [status, code] : {std::pair<const char*, uint32_t>{"1", 0}, {"0", 1260},
                              {"7", 0}}) {
    extra["service.status"] = status;
    EXPECT_EQ(zbBoxGetServiceStatus(d.s()), code) << status;
    EXPECT_EQ(zbBoxGetLastError(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SecurityOpsTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Restricted" : "Normal";
                         });

// Rows: a supported engine gives 0; a retired one gives 50 and stays open; a model known only
// through the model file gives 0 when the file is shipped; without the file the same model gives
// 1605 and the connection is closed.
TEST(SecurityOpsEngineTest, EngineVersionOfTheSettingsReply) {
  DeviceSession d(false);
  struct Case {
    const char* version;
    bool ship_model_file;
    uint32_t code;
    bool closed;
  } cases[] = {
      {"Varda 910 Series V1.0", false, 0, false},
      {"Varda7120/7140 V1.1", false, 50, false},
      {"Varda 8000 Series V1.0 build 12", true, 0, false},
      {"Varda 8000 Series V1.0 build 12", false, 1605, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Every row starts from a fresh model-addition check, so a file read for one row cannot decide
    // the next.
    boxlink::ModelAdditionCheck::ResetForTesting();
    std::string dir = d.env().root() + "/program";
    std::filesystem::create_directories(dir);
    d.env().SetProgramDir(dir);
    // Both copies are removed, the one in the program directory and the one in ProgramData, so
    // only the file this row writes can exist.
    std::filesystem::remove(dir + "/ZELT_ModelInfo.bin");
    std::filesystem::remove(d.env().ProgramDataDir() + "/ZELT_ModelInfo.bin");
    if (c.ship_model_file) {
      ASSERT_TRUE(boxlink::WriteModelFile(dir + "/ZELT_ModelInfo.bin",
                                          {{"KVX_Supported_Models", {"Varda 8000"}}}));
    }
    d.dev().faults().Arm("web.boxnwGetSecuritySetting",
                         BodyFault(SettingsReply(c.version, kFullSettings)));
    ZBSECURITY sec{};
    EXPECT_EQ(zbBoxGetSecuritySettings(d.s(), &sec), c.code);
    EXPECT_EQ(d.s()->ConnectHandle == nullptr, c.closed);
  }
}

// Unparseable replies give 13, replies missing an element the call needs give 11, and an
// authentication Result of 605 gives 1909.
TEST(SecurityOpsFailureTest, BadRepliesAndMissingElements) {
  DeviceSession d(false);
  const std::string v = "Varda 910 Series V1.0";
  struct Case {
    const char* cgi;
    std::string body;
    uint32_t code;
  } cases[] = {
      {"boxnwGetSecuritySetting", "not xml at all <", 13},
      {"boxnwGetSecuritySetting",
       SettingsReply(v, "<SecurityMode>1</SecurityMode><AuthenticationEnable>1"
                        "</AuthenticationEnable><AuthenticationMethod>0"
                        "</AuthenticationMethod><HashAlgorithm>1</HashAlgorithm>"),
       11},
      {"boxnwGetSecuritySetting",
       "<BoxNwLib><Message><Result>0</Result></Message></BoxNwLib>", 11},
      {"boxnwGetServiceStatus",
       "<BoxNwLib><Message><Result>0</Result><AccessMode/></Message></BoxNwLib>", 11},
      {"boxnwGetServiceStatus", "<html>", 13},
      {"boxnwAuthenticate",
       "<BoxNwLib><Message><Result>0</Result><AuthenticateResult><Authorize>1"
       "</Authorize></AuthenticateResult></Message></BoxNwLib>",
       11},
      {"boxnwAuthenticate",
       "<BoxNwLib><Message><Result>605</Result></Message></BoxNwLib>", 1909},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    d.dev().faults().Arm(std::string("web.") + c.cgi, BodyFault(c.body));
    ZBSECURITY sec{};
    std::strcpy(sec.Password, kAdmin);
    // Each row goes to the export that sends its CGI, so one table covers all three calls.
    uint32_t got = std::string(c.cgi) == "boxnwGetSecuritySetting"
                       ? zbBoxGetSecuritySettings(d.s(), &sec)
                   : std::string(c.cgi) == "boxnwGetServiceStatus"
                       ? zbBoxGetServiceStatus(d.s())
                       : zbBoxAuthenticate(d.s(), &sec);
    EXPECT_EQ(got, c.code);
    // The last error is compared only for service status and authentication; for the settings call
    // only the return value is checked.
    if (std::string(c.cgi) != "boxnwGetSecuritySetting") {
      EXPECT_EQ(zbBoxGetLastError(), c.code);
    }
  }
  // Checked once after all rows: the failed authentication rows leave the session id at 0.
  EXPECT_EQ(d.s()->SessionId, 0u) << "a failed authentication drops the session";
}

// Whatever goes wrong under the settings request (here the question
// whether the machine is online throws), the export reports it as a code
// and never lets it reach the caller.
TEST(SecurityOpsFailureTest, AnExceptionUnderTheRequestBecomesACode) {
  DeviceSession d(false);
  // ConnectedState throws, while CheckConnection still reports a connection.
  struct Throwing : inet::NetworkState {
    bool ConnectedState(bool*) override { throw std::runtime_error("interfaces"); }
    bool CheckConnection(std::string_view, bool) override { return true; }
  } throwing;
  // The throwing state is installed only for this scope, and the export must turn the exception
  // into 1359.
  inet::ScopedNetworkState use(&throwing);
  ZBSECURITY sec{};
  uint32_t code = 0;
  EXPECT_NO_THROW(code = zbBoxGetSecuritySettings(d.s(), &sec));
  EXPECT_EQ(code, 1359u);
}

}  // namespace
