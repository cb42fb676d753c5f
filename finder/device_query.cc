/*
 * Makes one SNMP GET through snmpcore and returns the value as text, or nullopt. Version 3
 * requests use user-based security with the ID file's credentials; every other version is sent as
 * version 1 with an optional community. LevelOf chooses the version 3 security level from the
 * privacy protocol.
 */
#include "finder/device_query.h"

#include "finder/snmp_settings.h"
#include "snmpcore/cco_snmp.h"

namespace finder {

int LevelOf(int priv_protocol) {
  // Any other privacy protocol, none included, still asks for authentication.
  return priv_protocol == kPrivDes || priv_protocol == kPrivAes ? kLevelAuthPriv
                                                                : kLevelAuthNoPriv;
}

std::optional<std::string> DeviceGet(const std::string& address,
                                     const std::string& oid, int version,
                                     const DeviceCredentials& credentials,
                                     int timeout) {
  snmpcore::CCoSnmp s;
  if (version == kSnmpV3) {
    // Without version 3 credentials no request is sent at all.
    if (!credentials.v3) return std::nullopt;
    const V3Credentials& c = *credentials.v3;
    s.SetSnmpVersion(kSnmpV3);
    s.PopulateV3Parameters("", c.priv_password.c_str(), c.user.c_str(),
                           c.auth_password.c_str(), c.context.c_str(), "",
                           kSecurityModelUsm, LevelOf(c.priv_protocol),
                           /*discover=*/1, c.auth_protocol, c.priv_protocol);
  } else {
    // Any version other than 3 is sent as version 1.
    s.SetSnmpVersion(kSnmpV1);
  }
  s.SetIPOrIPXAddress(address.c_str());
  s.FormPduWithOid(oid.c_str());
  s.SetTimeOut(timeout);
  // An empty community is not set, so the library's default community is used.
  if (version != kSnmpV3 && !credentials.community.empty())
    s.SetReadCommunity(credentials.community.c_str());
  const char* value = s.SnmpGetPtrToStringValue();
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace finder
