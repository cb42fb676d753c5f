/*
 * Two classifiers. IsOldGeneration compares an engine version exactly and case-sensitively against
 * eleven fixed strings, so a version with extra text never matches. IsNetworkError reports whether
 * a code is one of nine transport or availability errors.
 */
#include "keeper/app/connection.h"

#include <array>
#include <string_view>

#include "keeper/app/error_codes.h"

namespace keeper {

bool IsOldGeneration(std::string_view engine_version) {
  static constexpr std::array<std::string_view, 11> kOld = {
      "Varda7120/7140 V1.0", "Varda7120/7140 V1.1", "Varda7120/7140 V1.2",
      "Varda7120/7140 V1.3", "Varda720/740 V1.0",   "Varda720/740 V1.1",
      "Varda720/740 V1.2",   "Varda720/740 V1.3",   "Varda620/660 V1.0",
      "Varda620/660 V1.1",   "Varda620/660 V1.2"};
  for (std::string_view v : kOld)
    if (engine_version == v) return true;
  return false;
}

bool IsNetworkError(uint32_t code) {
  switch (code) {
    case ZB_ERR_INVALID_ACCESS:
    case ZB_ERR_BAD_NET_RESP:
    case ZB_ERR_BUSY:
    case ZB_ERR_DEVICE_NOT_AVAILABLE:
    case ZB_ERR_HTTP_TIMEOUT:
    case ZB_ERR_HTTP_INTERNAL:
    case kErrHttpInvalidOption:
    case ZB_ERR_HTTP_CANNOT_CONNECT:
    case ZB_ERR_HTTP_CONNECTION_RESET:
      return true;
    default:
      return false;
  }
}

}  // namespace keeper
