#include "keeper/cli/device_session.h"

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/cli/error_kind.h"

namespace keeper::cli {
namespace {

// zbBoxOpenConnection's answer for a device that starts in the restricted
// session and wants the administrator to sign in.
constexpr uint32_t kOpenRestricted = 1;

std::string NoPasswordHint() {
  return "Give the device password through the environment variable " +
         std::string(kDefaultPasswordVariable) +
         ", --password-file FILE, --password-command CMD or --ask-password.";
}

Failure ConnectFailure(uint32_t code, const DeviceContext& c,
                       const DeviceLink& link) {
  const std::string& addr = c.target.address;
  Failure f;
  f.error = code;
  f.exit_code = ExitCodeForError(code);
  // The library refuses to send an empty password to a device that wants
  // one and says only "internal error".
  const bool refused_empty =
      link.open_result() == kOpenRestricted && c.password.text.empty() &&
      (code == ZB_ERR_INTERNAL_ERROR || code == ZB_ERR_NOT_AUTHENTICATED);
  if (refused_empty) {
    f.exit_code = kExitCredentials;
    f.what = "the device at " + addr + " needs a password, and " +
             (c.password.given ? c.password_source.Describe() + " is empty"
                               : std::string("none was given"));
    f.todo = NoPasswordHint();
    return f;
  }
  if (f.exit_code == kExitCredentials) {
    f.what = "the device at " + addr + " refused the password from " +
             c.password_source.Describe();
    f.todo = c.password.given ? "Check the password." : NoPasswordHint();
    return f;
  }
  if (f.exit_code == kExitNetwork) {
    f.what = "cannot connect to the device at " + addr + " (web port " +
             std::to_string(c.target.port) + "): " +
             OneLine(cZBBoxBRError(code).Text(addr));
    f.todo = "Check the address and --port, and that the device is on and "
             "reachable from this machine.";
    return f;
  }
  f.what = "cannot connect to the device at " + addr + ": " +
           OneLine(cZBBoxBRError(code).Text(addr));
  return f;
}

}  // namespace

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;)
    text.replace(at, 1, " ");
  return text;
}

int ReadDeviceContext(Invocation& inv, DeviceContext* c) {
  std::string error;
  auto target = ReadDeviceTarget(inv.args, &error);
  if (!target) return UsageError(inv, error);
  auto source = ReadPasswordSource(inv.args, &error);
  if (!source) return UsageError(inv, error);
  c->target = *target;
  c->password_source = *source;
  return kExitOk;
}

int OpenDevice(Invocation& inv, DeviceContext* c, DeviceLink* link) {
  Failure f;
  if (!ReadPassword(c->password_source, &c->password, &f))
    return inv.console.Fail(f);
  ConnectOptions options;
  options.address = c->target.address;
  options.port = c->target.port;
  options.community = c->target.community;
  options.v3_id_file = c->target.v3_id_file;
  options.password = c->password.text;
  inv.console.Detail("connecting to " + c->target.address);
  uint32_t code = link->Connect(options);
  if (code) return inv.console.Fail(ConnectFailure(code, *c, *link));
  return kExitOk;
}

Failure DeviceFailure(uint32_t code, const DeviceContext& c,
                      std::string_view doing) {
  Failure f;
  f.error = code;
  f.exit_code = ExitCodeForError(code);
  std::string text = OneLine(cZBBoxBRError(code).Text(c.target.address));
  // Many texts start with the address, which the line names already.
  if (text.rfind(c.target.address + " ", 0) == 0)
    text.erase(0, c.target.address.size() + 1);
  f.what = std::string(doing) + " on the device at " + c.target.address +
           ": " + text;
  return f;
}

}  // namespace keeper::cli
