// The error codes the program tells apart. Codes of the box service
// library go by its public ZB_ERR_ names: boxlink.h is included for its
// constants only, so the logic that does not link the library can name
// them too. The codes below reach the program from the system or the HTTP
// client without being on the library's list.
#pragma once

#include <cstdint>

#include "boxlink/include/boxlink.h"

namespace keeper {

// zbBoxOpenConnection's 1: the session is open in the restricted access
// mode and waits for the security and authentication sequence.
inline constexpr uint32_t kOpenedForAuthentication = ZB_ERR_INVALID_FUNCTION;

// The exit code of a job that has not ended yet (the system's still-active
// code, the same number as ZB_ERR_NO_MORE_ITEMS, which means another thing).
inline constexpr uint32_t kErrStillActive = 259;
inline constexpr uint32_t kErrServiceDisabled = 1058;
inline constexpr uint32_t kErrAllottedSpaceExceeded = 1344;
inline constexpr uint32_t kErrHttpInvalidOption = 12009;

// The failures of a job or of the panel lock after which the device counts
// as gone: the main window goes into its disconnected state.
constexpr bool MeansDisconnected(uint32_t code) {
  switch (code) {
    case ZB_ERR_INVALID_ACCESS:
    case ZB_ERR_NOT_SUPPORTED:
    case ZB_ERR_BAD_NET_RESP:
    case ZB_ERR_TIMEOUT:
    case ZB_ERR_DEVICE_NOT_AVAILABLE:
    case ZB_ERR_HTTP_TIMEOUT:
    case ZB_ERR_HTTP_INTERNAL:
    case ZB_ERR_HTTP_CANNOT_CONNECT:
      return true;
    default:
      return false;
  }
}

}  // namespace keeper
