/*
 * Maps error codes of the client library to the exit codes of exit_codes.h. Zero is success and
 * the network group is checked first, followed by fixed groups for cancel, credentials, busy,
 * local and archive. Every other code, listed or not, gives kExitFailed.
 */
#include "keeper/cli/error_kind.h"

#include "boxlink.h"
#include "keeper/cli/exit_codes.h"

namespace keeper::cli {
namespace {

// The device is still releasing its panel after a job.
constexpr uint32_t kErrReleasePending = 1279;
// Local file system codes the jobs pass on from the system.
constexpr uint32_t kErrPathNotFound = 3;
constexpr uint32_t kErrWriteFault = 29;
// These system codes share one switch with the library's codes; a value equal to a listed library
// code would be a duplicate case label and would not compile.
constexpr uint32_t kErrReadFault = 30;
// The device's FTP service refused to store more (box limits reached).
constexpr uint32_t kErrFtpNoRoom = ZB_ERR_BOX_LIMITS;

}  // namespace

bool IsNetworkError(uint32_t code) {
  switch (code) {
    case ZB_ERR_NO_NETWORK:
    case ZB_ERR_DEVICE_NOT_AVAILABLE:
    case ZB_ERR_HTTP_TIMEOUT:
    case ZB_ERR_HTTP_INTERNAL:
    case ZB_ERR_HTTP_CANNOT_CONNECT:
    case ZB_ERR_HTTP_CONNECTION_RESET:
    case ZB_ERR_CONNECTION_RESET:
    case ZB_ERR_NET_CONNECTION_ABORTED:
    case ZB_ERR_NET_CONNECTION_RESET:
    case ZB_ERR_SERVICE_NOT_ACTIVE:
    case ZB_ERR_TIMEOUT:
      return true;
    default:
      return false;
  }
}

int ExitCodeForError(uint32_t code) {
  if (code == 0) return kExitOk;
  // Tested before the switch, so the network group needs no case labels of its own there.
  if (IsNetworkError(code)) return kExitNetwork;
  switch (code) {
    case ZB_ERR_CANCELLED:
      return kExitCancelled;
    case ZB_ERR_NOT_AUTHENTICATED:
    case ZB_ERR_INVALID_PASSWORD_FORMAT:
    case ZB_ERR_ACCOUNT_RESTRICTION:
    case ZB_ERR_PASSWORD_RESTRICTION:
    case ZB_ERR_PASSWORD_EXPIRED:
    case ZB_ERR_PASSWORD_MUST_CHANGE:
    case ZB_ERR_ACCOUNT_LOCKED_OUT:
      return kExitCredentials;
    case ZB_ERR_BUSY:
    case ZB_ERR_TOO_MANY_SEMAPHORES:
    case kErrReleasePending:
      return kExitBusy;
    case ZB_ERR_DISK_FULL:
    case ZB_ERR_WRITE_PROTECT:
    case kErrPathNotFound:
    case kErrWriteFault:
    case kErrReadFault:
    case ZB_ERR_CANNOT_MAKE:
    case ZB_ERR_DIRECTORY:
      return kExitLocal;
    case ZB_ERR_FILE_CORRUPT:
    case ZB_ERR_PRIVILEGE_NOT_HELD:
      return kExitArchive;
    // Listed beside default only to name them; they end at kExitFailed like any unknown code.
    case ZB_ERR_HANDLE_DISK_FULL:
    case kErrFtpNoRoom:
    default:
      return kExitFailed;
  }
}

}  // namespace keeper::cli
