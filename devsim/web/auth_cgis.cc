// Security settings, authentication and service status: the CGIs a client
// asks before it has a web session of its own.
#include <optional>
#include <string>

#include "devsim/core/device.h"
#include "devsim/web/box_cgi_util.h"
#include "devsim/web/cgi_table.h"
#include "devsim/web/standard_cgis.h"
#include "devsim/web/web_service.h"
#include "standins/cryptocore/crypto_core.h"

namespace devsim::web {
namespace {

// Needs no session. Each element takes the profile setting named, with the second argument as its
// default; the domain name defaults to empty.
CgiAnswer GetSecuritySetting(CgiContext& ctx) {
  return ctx.Reply(
      kResultOk,
      "<SecuritySetting>" + Tag("SecurityMode", Extra(ctx, "security.mode", "1")) +
          Tag("AuthenticationEnable", Extra(ctx, "security.auth_enable", "1")) +
          Tag("AuthenticationMethod", Extra(ctx, "security.auth_method", "0")) +
          Tag("HashAlgorithm", Extra(ctx, "security.hash_algorithm", "1")) +
          Tag("AuthenticationDomainName", Extra(ctx, "security.domain_name")) +
          "</SecuritySetting>");
}

// Only the user "Admin" is accepted, and PWD must be present even if empty. A missing or other UID
// answers BadRequest.
CgiAnswer Authenticate(CgiContext& ctx) {
  if (ctx.Param("UID") != "Admin" || !ctx.Has("PWD"))
    return ctx.Reply(kResultBadRequest);
  const std::string& admin = ctx.device.profile().admin_password;
  std::string pwd = ctx.Param("PWD");
  bool ok;
  // ENC=1 means PWD is encoded and must decode to the administrator password. A value that does
  // not decode fails the check like a wrong password.
  if (ctx.Param("ENC") == "1") {
    std::optional<std::string> plain = zelt::crypto::DecodeCredentialMode1(pwd);
    ok = plain && *plain == admin;
  } else {
    // In plain mode an empty PWD matches only an empty administrator password.
    ok = pwd == admin;
  }
  // A wrong password is not an error Result: the reply is Ok with Authorize 2, and no session is
  // opened.
  if (!ok) return ctx.Reply(kResultOk, "<AuthenticateResult>" +
                                           Tag("Authorize", 2) +
                                           "</AuthenticateResult>");
  // A successful check opens a signed-in session, and its id is returned as WebSessionID.
  uint32_t sid = ctx.web.OpenSignedInSession();
  return ctx.Reply(kResultOk, "<AuthenticateResult>" + Tag("Authorize", 1) +
                                  Tag("WebSessionID", sid) +
                                  "</AuthenticateResult>");
}

// Needs no session. Status comes from the profile setting and defaults to "1".
CgiAnswer GetServiceStatus(CgiContext& ctx) {
  return ctx.Reply(kResultOk, "<AccessMode>" +
                                  Tag("Status", Extra(ctx, "service.status", "1")) +
                                  "</AccessMode>");
}

}  // namespace

// These paths lie outside /TarnBox/Admin/, unlike the box CGIs.
void AddAuthCgis(CgiTable& table) {
  table.Add("boxnwGetSecuritySetting", "/TarnBox/boxnwGetSecuritySetting", GetSecuritySetting);
  table.Add("boxnwAuthenticate", "/TarnBox/boxnwAuthenticate", Authenticate);
  table.Add("boxnwGetServiceStatus", "/TarnBox/boxnwGetServiceStatus", GetServiceStatus);
}

}  // namespace devsim::web
