/*
 * Turns the device options into a DeviceTarget, checking them in order and stopping at the first
 * wrong one with its message. Port and timeout keep the header defaults when not given; community
 * and ID file stay empty.
 */
#include "keeper/cli/device_target.h"

namespace keeper::cli {

std::optional<DeviceTarget> ReadDeviceTarget(const ParsedArgs& args,
                                             std::string* error) {
  DeviceTarget t;
  t.address = args.Value("address").value_or("");
  if (t.address.empty()) {
    *error = "--address is required: name the device";
    return std::nullopt;
  }
  if (auto v = args.Value("port")) {
    auto n = ParseNumber(*v, 1, 65535);
    if (!n) {
      *error = "--port takes 1 to 65535";
      return std::nullopt;
    }
    t.port = *n;
  }
  t.community = args.Value("community").value_or("");
  t.v3_id_file = args.Value("snmpv3-id").value_or("");
  // An explicitly empty --community is refused, since an empty community otherwise stands for
  // "public".
  if (args.Has("community") && t.community.empty()) {
    *error = "--community needs a name";
    return std::nullopt;
  }
  // Only one SNMP setting may be given, so the probe and connection never have to choose.
  if (!t.community.empty() && !t.v3_id_file.empty()) {
    *error = "give --community or --snmpv3-id, not both";
    return std::nullopt;
  }
  if (auto v = args.Value("timeout")) {
    // The bounds come from the header, 5 to 86400 seconds; "--timeout 3" is refused.
    auto n = ParseNumber(*v, kMinTimeoutSeconds, kMaxTimeoutSeconds);
    if (!n) {
      *error = "--timeout takes " + std::to_string(kMinTimeoutSeconds) +
               " to " + std::to_string(kMaxTimeoutSeconds) + " seconds";
      return std::nullopt;
    }
    t.timeout_seconds = *n;
  }
  return t;
}

}  // namespace keeper::cli
