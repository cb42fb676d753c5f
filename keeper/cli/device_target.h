// The device a command works on, as its options name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keeper/cli/cli_args.h"

namespace keeper::cli {

inline constexpr uint32_t kDefaultWebPort = 8080;
inline constexpr uint32_t kDefaultTimeoutSeconds = 60;
inline constexpr uint32_t kMinTimeoutSeconds = 5;
inline constexpr uint32_t kMaxTimeoutSeconds = 86400;

struct DeviceTarget {
  std::string address;
  uint32_t port = kDefaultWebPort;
  std::string community;      // empty: "public"
  std::string v3_id_file;     // SNMPv3 ID file; wins over the community
  uint32_t timeout_seconds = kDefaultTimeoutSeconds;
};

// nullopt and *error when an option is missing or wrong.
std::optional<DeviceTarget> ReadDeviceTarget(const ParsedArgs& args,
                                             std::string* error);

}  // namespace keeper::cli
