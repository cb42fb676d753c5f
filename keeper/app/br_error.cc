/*
 * Turns an error code into the text keeper shows. Text chooses a text id for each code and joins
 * the parts with line breaks through Lines. For codes about the device or the network it puts the
 * device address first, and it cuts results longer than kMaxText. A code of 0 is replaced by the
 * thread's last error in both Text and ClearsSkipDialog, so the object can be built after a failed
 * call without passing a code.
 */
#include "keeper/app/br_error.h"

#include <initializer_list>

#include "keeper/app/strings.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace keeper {
namespace {

// Joins parts with line breaks; an empty address part is left out so that
// a caller without a device address gets no blank first line.
std::string Lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // The separator goes only between non-empty parts: an empty address with parts A and B gives
    // "A\nB", and the address x gives "x\nA\nB".
    if (!out.empty()) out += '\n';
    out += p;
  }
  return out;
}

// These five codes share one address-led text; IsNetworkError in connection.cc takes a wider set.
bool IsNetworkFailure(uint32_t code) {
  switch (code) {
    case ZB_ERR_DEVICE_NOT_AVAILABLE:
    case ZB_ERR_HTTP_TIMEOUT:
    case kErrHttpInvalidOption:
    case ZB_ERR_HTTP_CANNOT_CONNECT:
    case ZB_ERR_HTTP_CONNECTION_RESET:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool cZBBoxBRError::ClearsSkipDialog() const {
  // True only for ZB_ERR_TIMEOUT and the five network failures, after the same last-error
  // substitution that Text makes.
  uint32_t code = code_ ? code_ : platform::GetLastError();
  return code == ZB_ERR_TIMEOUT || IsNetworkFailure(code);
}

std::string cZBBoxBRError::Text(std::string_view address) const {
  return Text(address, KeeperTexts());
}

std::string cZBBoxBRError::Text(std::string_view address,
                                const desktop::Texts& texts) const {
  auto S = [&texts](uint32_t id) { return texts.Text(id); };
  uint32_t code = code_ ? code_ : platform::GetLastError();
  // Success gives an empty text, so callers can test for emptiness.
  if (code == ZB_ERR_SUCCESS) return {};
  std::string text;
  // Network failures are sorted out before the switch, so none of them reaches it.
  if (IsNetworkFailure(code)) {
    text = Lines({address, S(67), S(125)});
  } else {
    switch (code) {
      case ZB_ERR_PATH_NOT_FOUND: text = S(139); break;
      case ZB_ERR_ACCESS_DENIED: text = S(136); break;
      case ZB_ERR_NOT_ENOUGH_MEMORY: text = S(131); break;
      case ZB_ERR_INVALID_ACCESS:
      case ZB_ERR_BAD_NET_RESP:
      case ZB_ERR_HTTP_INTERNAL:
        text = Lines({address, S(128)});
        break;
      case ZB_ERR_HANDLE_DISK_FULL:
        // The no-room text depends on the storage layout: SSD and device-memory devices get their
        // own texts, and every other type gets the general one, which kErrAllottedSpaceExceeded
        // also uses.
        text = storage_type_ == ZB_STORAGE_SSD             ? S(10020)
               : storage_type_ == ZB_STORAGE_DEVICE_MEMORY ? S(10021)
                                                           : S(142);
        break;
      case ZB_ERR_NOT_SUPPORTED: text = Lines({address, S(138)}); break;
      case ZB_ERR_TOO_MANY_SEMAPHORES: text = S(103); break;
      case ZB_ERR_DISK_FULL: text = S(126); break;
      case ZB_ERR_BUSY: text = Lines({address, S(115)}); break;
      case ZB_ERR_ALREADY_EXISTS: text = S(137); break;
      case ZB_ERR_CONNECTION_RESET: text = Lines({S(129), S(10009)}); break;
      case kErrServiceDisabled: text = S(196); break;
      case ZB_ERR_SERVICE_NOT_ACTIVE:
      case ZB_ERR_SPECIAL_ACCOUNT:
        text = S(201);
        break;
      case ZB_ERR_INVALID_PASSWORD_FORMAT:
        text = Lines({address, S(68)});
        break;
      case ZB_ERR_ACCESS_DISABLED_BY_POLICY: text = S(195); break;
      case ZB_ERR_RETRIES_EXHAUSTED:
        // Only this case adds a line break after its last part.
        text = Lines({address, S(114), S(205)}) + "\n";
        break;
      case ZB_ERR_PRIVILEGE_NOT_HELD: text = S(12004); break;
      case ZB_ERR_PASSWORD_RESTRICTION: text = S(12008); break;
      case ZB_ERR_ACCOUNT_RESTRICTION: text = S(194); break;
      case ZB_ERR_PASSWORD_EXPIRED: text = S(12007); break;
      case kErrAllottedSpaceExceeded: text = S(142); break;
      case ZB_ERR_TIMEOUT: text = S(117); break;
      case ZB_ERR_UNKNOWN_PRODUCT: text = Lines({address, S(140)}); break;
      case ZB_ERR_PASSWORD_MUST_CHANGE: text = S(12006); break;
      case ZB_ERR_ACCOUNT_LOCKED_OUT: text = S(12009); break;
      case ZB_ERR_NO_NETWORK: text = S(132); break;
      case ZB_ERR_REMOTE_STORAGE_NOT_ACTIVE:
        text = Lines({address, S(116)});
        break;
      // Any code not listed falls back to text 114.
      default: text = S(114); break;
    }
  }
  // The text is copied through CopyBounded into a buffer of kMaxText + 1 bytes, and the count it
  // returns sets the kept length.
  if (text.size() > kMaxText) {
    char buf[kMaxText + 1];
    size_t n = platform::CopyBounded(buf, sizeof buf, text);
    text.assign(buf, n);
  }
  return text;
}

}  // namespace keeper
