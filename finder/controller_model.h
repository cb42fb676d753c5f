// The model type of a device, from its sysObjectID.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace finder {

// A GET of one OID from the device (time-out 3): the value, or nullopt.
using OidReader = std::function<std::optional<std::string>(const std::string& oid)>;

// The model types that stand for no device family.
inline constexpr int kModelNoAddress = 0;
inline constexpr int kModelNoAnswer = 1;
inline constexpr int kModelFromDefinition = -1;  // kProductFromDefinition

// kModelNoAddress for no address; kModelNoAnswer when the device does not
// answer; kModelFromDefinition for that product code; otherwise the number
// of the device family (see the table in the .cc).
// texts67_68: the two language texts that name the two models of the
// shared-controller family.
int GetControllerModelType(const char* address, int product_code,
                           const OidReader& get, const std::string& text67,
                           const std::string& text68);

// The one model type whose controller is compatible, and the answers.
inline constexpr int kModelCompatible = 22;
inline constexpr int kControllerCompatible = 12;
inline constexpr int kControllerIncompatible = 11;

// 0 for no address; kControllerCompatible for kModelCompatible, else
// kControllerIncompatible.
int IsControllerCompatibleWith(const char* address, int model_type);

// A GET through snmpcore with the library's defaults.
std::optional<std::string> SnmpGet(const std::string& address, const std::string& oid);

}  // namespace finder
