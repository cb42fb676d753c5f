// Waiting for a device, said out loud and bounded: a blocking call of the
// client library runs on a thread of its own while the caller's thread
// watches the clock. Once a wait passes a few seconds (at once with -v) a
// line on stderr says what is waited for; after the time-out the call is
// given up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "keeper/cli/console.h"

namespace keeper::cli {

// The first "waiting for" line comes after this long, then one each
// kRepeatNoticeSeconds.
inline constexpr uint32_t kFirstNoticeSeconds = 3;
inline constexpr uint32_t kRepeatNoticeSeconds = 10;

struct WaitResult {
  bool timed_out = false;
  uint32_t code = 0;  // what the call returned, when it did
};

class DeviceWait {
 public:
  DeviceWait(Console& console, std::string address, uint32_t timeout_seconds)
      : console_(console),
        address_(std::move(address)),
        timeout_seconds_(timeout_seconds) {}

  // Runs `call` and waits for it; `what` names the step ("opening the
  // session"). `tick`, when given, runs on this thread now and then while
  // the call is out. After a time-out the call's thread is left running:
  // whatever it uses must stay alive, so callers end the program then
  // (ExitAfterTimeout).
  WaitResult Run(std::string_view what, std::function<uint32_t()> call,
                 const std::function<void()>& tick = nullptr);

  // The failure a time-out is reported as.
  Failure TimeoutFailure(std::string_view what) const;

 private:
  Console& console_;
  std::string address_;
  uint32_t timeout_seconds_;
};

// Reports `failure` and ends the program at once, without running the
// destructors of objects that a call left running may still use.
[[noreturn]] void ExitAfterTimeout(Console& console, const Failure& failure);

}  // namespace keeper::cli
