// Opening the session with a device for a command: the password from its
// source, the connection, and words for whatever stops it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "keeper/app/device_link.h"
#include "keeper/cli/command.h"
#include "keeper/cli/device_target.h"
#include "keeper/cli/job_record.h"
#include "keeper/cli/password_source.h"

namespace keeper::cli {

struct DeviceContext {
  DeviceTarget target;
  PasswordSource password_source;
  Password password;
  // Known after OpenDevice checked the password.
  std::string engine_version;
  uint32_t capacity_kb = 0;
  uint32_t available_kb = 0;
};

// Reads the device options and the password source of the invocation;
// kExitOk, or the exit code after reporting why not.
int ReadDeviceContext(Invocation& inv, DeviceContext* context);

// Reads the password and opens the session; with `check_password` also
// makes sure the device takes the password (and reads the engine version).
// kExitOk, or the exit code after reporting why not.
int OpenDevice(Invocation& inv, DeviceContext* context, DeviceLink* link,
               bool check_password = false);

// Runs one call of the session within the device's time-out, saying what
// is waited for when it takes long (device_wait.h); a time-out is
// reported and ends the program. The call's result otherwise.
uint32_t CallDevice(Invocation& inv, const DeviceContext& context,
                    std::string_view what, std::function<uint32_t()> call,
                    const std::function<void()>& tick = nullptr);

// As CallDevice, for a call whose time-out means more than itself (the
// device asked again after a failed job): `timeout_failure` gives what is
// reported before the program ends.
uint32_t CallDeviceOrFail(Invocation& inv, const DeviceContext& context,
                          std::string_view what, std::function<uint32_t()> call,
                          const std::function<Failure()>& timeout_failure);

// The record of a job about to run on the open session (job_record.h).
JobRecord RecordOf(const DeviceContext& context, DeviceLink& link);

// A failure of a device call, with the device named.
Failure DeviceFailure(uint32_t code, const DeviceContext& context,
                      std::string_view doing);

// A text of the library's error table on one line.
std::string OneLine(std::string text);

}  // namespace keeper::cli
