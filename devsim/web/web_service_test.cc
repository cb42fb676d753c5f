// The simulated web server seen from a plain HTTP client.
#include "devsim/web/web_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "devsim/core/device.h"
#include "devsim/core/loopback.h"
#include "devsim/web/cgi_table.h"
#include "devsim/web/standard_cgis.h"
#include "platform/testing/temp_dir.h"
#include "standins/cryptocore/crypto_core.h"

namespace devsim::web {
namespace {

// A CGI of the test's own, served beside the standard ones.
CgiAnswer Echo(CgiContext& ctx) {
  // ctx.params iterates in key order, so the echo lists "PWD" before "SID" before "X", as the
  // first test expects.
  std::string xml;
  // Keys and values are escaped for XML, while decoded bytes such as 0xE4 pass through unchanged.
  for (const auto& [k, v] : ctx.params) xml += "<P k=\"" + XmlEscape(k) + "\">" + XmlEscape(v) + "</P>";
  return ctx.Reply(0, "<Method>" + ctx.method + "</Method>" + xml);
}

// The factory builds the web service on the standard table plus the test's own echo CGI, so tests
// can see exactly what a CGI receives.
ServiceCatalog WebWithEcho() {
  ServiceCatalog catalog;
  catalog.Add("web", [] {
    CgiTable cgis = StandardCgis();
    cgis.Add("testEcho", "/TarnBox/Admin/testEcho", Echo);
    return std::make_unique<WebService>(std::move(cgis));
  });
  return catalog;
}

// Code 0 and an empty body are the defaults, which makes a kFailWith fault answer 500 in Handle.
Fault Make(Fault::Kind kind, int code = 0, std::string body = "") {
  Fault f;
  f.kind = kind;
  f.code = code;
  f.body = std::move(body);
  return f;
}

class WebServiceTest : public ::testing::Test {
 protected:
  // Starts a device with only the web service on a fresh loopback address. A client aimed at its
  // web port is made to go with it.
  void Start(bool tls = false) {
    Profile p = Profile::Defaults(Layout::kShared);
    p.engine_version = "Varda 540 Series V1.0";
    p.web_tls = tls;
    device_ = std::make_unique<Device>(p, dir_.path(), AllocateLoopbackAddress(),
                                       WebWithEcho());
    device_->services() = {"web"};
    std::string error;
    ASSERT_TRUE(device_->Start(&error)) << error;
    if (tls) {
      auto c = std::make_unique<httplib::SSLClient>(device_->address(), p.web_port);
      // The certificate is self-signed and made at start, so the client cannot verify it.
      c->enable_server_certificate_verification(false);
      client_ = std::move(c);
    } else {
      client_ = std::make_unique<httplib::ClientImpl>(device_->address(), p.web_port);
    }
    // A 10 second read limit keeps a test from blocking forever on a request that gets no answer.
    client_->set_read_timeout(10, 0);
  }
  // This assumes the device is started; a missing web service would dereference null.
  WebService& web() { return *WebService::Of(*device_); }
  std::string Sid() {
    auto r = client_->Get("/TarnBox/boxnwConnect");
    EXPECT_TRUE(r);
    std::string body = r ? r->body : "";
    // 14 is the length of "<WebSessionID>", so a points at the first character of the id.
    size_t a = body.find("<WebSessionID>") + 14;
    return body.substr(a, body.find('<', a) - a);
  }

  platform::ScopedTempDir dir_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<httplib::ClientImpl> client_;
};

TEST_F(WebServiceTest, CgisFromAnyFileAnswerBothFormsAndEveryRequestIsRecorded) {
  Start();
  // %E4 must be decoded to the single byte 0xE4, and "X=" must give an empty value.
  auto get = client_->Get("/TarnBox/Admin/testEcho?SID=00000042&PWD=%E4b&X=");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_NE(get->body.find("<Method>GET</Method><P k=\"PWD\">\xE4" "b</P><P k=\"SID\">00000042</P><P k=\"X\"></P>"),
            std::string::npos)
      << get->body;
  // The reply carries the device's header with the profile's engine version.
  EXPECT_NE(get->body.find("<Header><Version>Varda 540 Series V1.0</Version></Header>"),
            std::string::npos);
  // A POST body is parsed like a query, and the comma in "001,012" stays in the value.
  auto post = client_->Post("/TarnBox/Admin/testEcho", "SID=7&BNO=001,012", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_NE(post->body.find("<Method>POST</Method><P k=\"BNO\">001,012</P>"), std::string::npos);
  auto recorded = web().RequestsTo("testEcho");
  ASSERT_EQ(recorded.size(), 2u);
  // The recorded target keeps the escapes exactly as they were sent.
  EXPECT_EQ(recorded[0].target, "/TarnBox/Admin/testEcho?SID=00000042&PWD=%E4b&X=");
  EXPECT_EQ(recorded[0].query, "SID=00000042&PWD=%E4b&X=");
  EXPECT_EQ(recorded[1].body, "SID=7&BNO=001,012");
  EXPECT_EQ(client_->Get("/TarnBox/nothing")->status, 404);
  EXPECT_EQ(client_->Get("/Halvo")->status, 200);
  // A trailing "?" still matches the plain page, because pages are matched on the path alone.
  EXPECT_EQ(client_->Get("/TarnBox/Tnb.html?")->status, 200);
  // The five requests are two echoes, the 404, and the two plain pages.
  EXPECT_EQ(web().Requests().size(), 5u);
}

TEST_F(WebServiceTest, SessionsOpenAndClose) {
  Start();
  std::string sid = Sid();
  // Ids are 8 characters long, matching the range Start seeds them from.
  EXPECT_EQ(sid.size(), 8u);
  auto engine = client_->Get(("/TarnBox/Admin/boxnwGetEngineVersion?SID=" + sid + "&PWD=").c_str());
  ASSERT_TRUE(engine);
  EXPECT_NE(engine->body.find("<Result>0</Result><VersionInfo><EngineVersion>Varda 540 Series V1.0"),
            std::string::npos);
  auto bye = client_->Post("/TarnBox/boxnwDisconnect", "SID=" + sid, "text/plain");
  EXPECT_NE(bye->body.find("<Result>0</Result>"), std::string::npos);
  // Disconnecting the same session a second time gets result 3.
  bye = client_->Get(("/TarnBox/boxnwDisconnect?SID=" + sid).c_str());
  EXPECT_NE(bye->body.find("<Result>3</Result>"), std::string::npos);
  EXPECT_EQ(web().OpenSessionCount(), 0u);
  // Profile extras are read at each request, so a change takes effect without restarting the
  // device.
  device_->mutable_profile().extra["web.access_mode"] = "1";
  auto mode = client_->Get("/TarnBox/boxnwConnect");
  EXPECT_NE(mode->body.find("</SessionInfo><AccessMode>1</AccessMode>"), std::string::npos);
  device_->mutable_profile().extra["web.connect_result"] = "4";
  auto restricted = client_->Get("/TarnBox/boxnwConnect");
  // Connect result 4 opens the restricted session, which always has id 1.
  EXPECT_NE(restricted->body.find("<Result>4</Result></Message>"), std::string::npos);
  EXPECT_TRUE(web().SessionOpen(1));
}

TEST_F(WebServiceTest, ProtectedBoxOpensWithItsPasswordOrTheAdministrators) {
  Start();
  BoxInfo box;
  box.number = 4;
  box.name = "Locked";
  box.password = "1234";
  std::string error;
  ASSERT_TRUE(device_->store().CreateBox(box, &error)) << error;
  const std::string digest = zelt::crypto::EncodeCredentialMode2("admin00");
  struct Case {
    bool restricted;
    std::string pwd;
    bool opens;
  };
  // The box's own password, the administrator's password, and its mode-2 encoding each open the
  // box in full and restricted sessions alike. A wrong or empty password never does.
  const Case cases[] = {
      {false, "1234", true},   {false, "admin00", true}, {false, digest, true},
      {false, "wrong", false}, {true, "1234", true},     {true, "admin00", true},
      {true, digest, true},    {true, "wrong", false},   {true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.restricted ? "restricted, " : "full, ") + c.pwd);
    // A restricted session uses the fixed id 1, so there is no id to read from the reply.
    std::string sid = "1";
    device_->mutable_profile().extra["web.connect_result"] = c.restricted ? "4" : "0";
    if (c.restricted)
      ASSERT_TRUE(client_->Get("/TarnBox/boxnwConnect"));
    else
      sid = Sid();
    // The box number is sent as three digits, "004".
    httplib::Params q{{"SID", sid}, {"BNO", "004"}, {"PWD", c.pwd}};
    auto r = client_->Post("/TarnBox/Admin/boxnwGetBoxProperty", q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("<Result>0</Result>") != std::string::npos, c.opens) << r->body;
  }
}

TEST_F(WebServiceTest, FaultsPerCgi) {
  Start();
  device_->faults().Arm("web.boxnwConnect", Make(Fault::Kind::kFailWith, 503));
  EXPECT_EQ(client_->Get("/TarnBox/boxnwConnect")->status, 503);
  // The fault fires once, so the next connect succeeds.
  EXPECT_EQ(client_->Get("/TarnBox/boxnwConnect")->status, 200);  // once only
  device_->faults().Arm("web.boxnwConnect.result", Make(Fault::Kind::kFailWith, 213));
  auto r = client_->Get("/TarnBox/boxnwConnect");
  // The result fault keeps HTTP success but puts 213 into the XML result.
  EXPECT_NE(r->body.find("<Result>213</Result></Message>"), std::string::npos);
  // Armed for two requests, the drop fails two connects and lets the third through.
  device_->faults().Arm("web.boxnwConnect", Make(Fault::Kind::kDropConnection), 2);
  EXPECT_FALSE(client_->Get("/TarnBox/boxnwConnect"));
  EXPECT_FALSE(client_->Get("/TarnBox/boxnwConnect"));
  EXPECT_TRUE(client_->Get("/TarnBox/boxnwConnect"));
  // Hits counts all six connect requests, faulted or not.
  EXPECT_EQ(device_->faults().Hits("web.boxnwConnect"), 6);
  device_->faults().Arm("web.Tnb.html", Make(Fault::Kind::kFailWith, 200, "<odd/>"));
  // A kFailWith fault with status 200 replaces the plain page's body outright.
  EXPECT_EQ(client_->Get("/TarnBox/Tnb.html")->body, "<odd/>");
}

TEST_F(WebServiceTest, StopEndsAHangingRequest) {
  Start();
  device_->faults().Arm("web.boxnwConnect", Make(Fault::Kind::kHang));
  bool answered = true;
  std::thread t([&] { answered = static_cast<bool>(client_->Get("/TarnBox/boxnwConnect")); });
  while (web().RequestsTo("boxnwConnect").empty()) std::this_thread::yield();
  // Stopping wakes the hanging Pause, and the handler then drops the connection, so the client
  // sees no answer.
  device_->Stop();
  t.join();
  EXPECT_FALSE(answered);
}

TEST_F(WebServiceTest, TlsWithACertificateMadeAtStart) {
  Start(/*tls=*/true);
  EXPECT_TRUE(web().tls());
  auto r = client_->Get("/TarnBox/boxnwConnect");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("<WebSessionID>"), std::string::npos);
}

TEST(WebCgiTableTest, ParamsAreSplitAndDecoded) {
  // "%zz" is not a valid escape and is kept as written; "C" without "=" gets an empty value, and
  // "=x" gives the empty key.
  auto p = ParseParams("A=1&B=%41%zz&C&=x&D=a+b");
  EXPECT_EQ(p.find("A")->second, "1");
  EXPECT_EQ(p.find("B")->second, "A%zz");
  EXPECT_EQ(p.find("C")->second, "");
  EXPECT_EQ(p.find("D")->second, "a b");  // form decoding: "+" is a space
  EXPECT_EQ(ParseParams("E=a%2Bb").find("E")->second, "a+b");
  EXPECT_EQ(p.find("")->second, "x");
  EXPECT_EQ(XmlEscape("a<&>\""), "a&lt;&amp;&gt;&quot;");
}

// Every CGI file's table reaches the device: a file left out of
// StandardCgis would leave its CGIs answering 404.
TEST(WebCgiTableTest, StandardTableHasTheCgisOfEveryFile) {
  CgiTable table = StandardCgis();
  const char* const kPaths[] = {
      "/TarnBox/boxnwConnect",                     // session_cgis.cc
      "/TarnBox/boxnwDisconnect",
      "/TarnBox/Admin/boxnwGetEngineVersion",
      "/TarnBox/boxnwGetSecuritySetting",          // auth_cgis.cc
      "/TarnBox/boxnwAuthenticate",
      "/TarnBox/boxnwGetServiceStatus",
      "/TarnBox/Admin/boxnwBoxExModeIn",           // admin_cgis.cc
      "/TarnBox/Admin/boxnwBoxExModeOut",
      "/TarnBox/Admin/boxnwCreateFTPAccount",
      "/TarnBox/Admin/boxnwDeleteFTPAccount",
      "/TarnBox/Admin/boxnwGetBoxList",            // box_cgis.cc
      "/TarnBox/Admin/boxnwGetBoxProperty",
      "/TarnBox/Admin/boxnwGetFolderDocList",
      "/TarnBox/Admin/boxnwGetBoxDiskSpace",
      "/TarnBox/Admin/boxnwDeleteDoc",
      "/TarnBox/Admin/boxnwDeleteAllBox",
      "/TarnBox/Admin/boxnwDirSerialClusterChange",
      "/TarnBox/Admin/boxnwChangeLastBackupDate",
  };
  for (const char* path : kPaths) EXPECT_NE(table.Find(path), nullptr) << path;
  // The size check makes sure the table holds no extra paths beyond the listed ones.
  EXPECT_EQ(table.Paths().size(), std::size(kPaths));
  // Paths are matched exactly, as the device's web server does.
  EXPECT_EQ(table.Find("/TarnBox/boxnwconnect"), nullptr);
  // A known CGI name under another folder does not match.
  EXPECT_EQ(table.Find("/TarnBox/Admin/boxnwConnect"), nullptr);
  // A later entry for the same path replaces the earlier one.
  table.Add("replaced", "/TarnBox/boxnwConnect", Echo);
  EXPECT_EQ(table.Find("/TarnBox/boxnwConnect")->name, "replaced");
  // A replacement adds no new path, so the count stays the same.
  EXPECT_EQ(table.Paths().size(), std::size(kPaths));
}

}  // namespace
}  // namespace devsim::web
