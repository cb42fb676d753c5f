/*
 * Opens a device session for a command and turns whatever stops it into a Failure with a
 * user-facing text. OpenDevice reads the password, starts an SNMP probe on its own thread beside
 * the connection, and runs Connect through CallDevice, so a slow device is announced and a
 * time-out ends the program. With the password check it then sends a disk space query and reads
 * the engine version into the DeviceContext. ConnectFailure and DeviceFailure map library error
 * codes to exit codes, and the step at which the link failed picks the wording. ReadDeviceContext
 * must fill the context before OpenDevice uses it.
 */
#include "keeper/cli/device_session.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/cli/device_wait.h"
#include "keeper/cli/error_kind.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/text.h"

namespace keeper::cli {
namespace {

using Step = DeviceLink::Step;

std::string NoPasswordHint() {
  return "Give the device password through the environment variable " +
         std::string(kDefaultPasswordVariable) +
         ", --password-file FILE, --password-command CMD or --ask-password.";
}

// An empty password text means nothing usable was read: password.given picks between naming the
// source as empty and "none was given", and only then does the hint list the ways to give one; a
// non-empty password reaching here was refused by the device.
Failure PasswordFailure(const DeviceContext& c, uint32_t code) {
  Failure f{kExitCredentials, {}, {}, code};
  const std::string& addr = c.target.address;
  if (c.password.text.empty()) {
    f.what = "the device at " + addr + " needs a password, and " +
             (c.password.given ? c.password_source.Describe() + " is empty"
                               : std::string("none was given"));
    f.todo = NoPasswordHint();
  } else {
    f.what = "the device at " + addr + " refused the password from " +
             c.password_source.Describe();
    f.todo = "Check the password.";
  }
  return f;
}

// The exit code starts from ExitCodeForError; a failed ID file, a refused sign-in and a policy
// block at the service status step return early with their own wording, and the remaining codes
// fall through to credential, network, unsupported-product or general texts in that order.
Failure ConnectFailure(uint32_t code, const DeviceContext& c,
                       const DeviceLink& link) {
  const std::string& addr = c.target.address;
  const std::string text = OneLine(cZBBoxBRError(code).Text(addr));
  Failure f{ExitCodeForError(code), {}, {}, code};
  switch (link.failed_step()) {
    case Step::kIdFile:
      f.exit_code = kExitCredentials;
      f.what = "cannot use the SNMPv3 ID file " + c.target.v3_id_file;
      f.todo = "Check the path, and that the file was written by the SNMP "
               "settings of the desktop program or the device's tools.";
      f.error = 0;
      return f;
    case Step::kAuthenticate:
      // The library refuses to send an empty password to a device that
      // wants one and says only "internal error".
      if (code == ZB_ERR_NOT_AUTHENTICATED ||
          (code == ZB_ERR_INTERNAL_ERROR && c.password.text.empty() &&
           link.needs_password()))
        return PasswordFailure(c, code);
      break;
    case Step::kServiceStatus:
      if (code == ZB_ERR_ACCESS_DISABLED_BY_POLICY) {
        f.what = "the box service of the device at " + addr +
                 " is switched off for this program";
        f.todo = "Switch it on in the device's settings.";
        return f;
      }
      break;
    default:
      break;
  }
  // Codes that ExitCodeForError already counts as credential errors get the password wording even
  // when the failed step had no case of its own.
  if (f.exit_code == kExitCredentials) return PasswordFailure(c, code);
  if (f.exit_code == kExitNetwork) {
    f.what = "cannot connect to the device at " + addr + " (web port " +
             std::to_string(c.target.port) + "): " + text;
    f.todo = "Check the address and --port, and that the device is on and "
             "reachable from this machine.";
    return f;
  }
  if (code == ZB_ERR_UNKNOWN_PRODUCT || code == ZB_ERR_NOT_SUPPORTED) {
    f.what = "the device at " + addr + " is not one this program can work "
             "with: " + text;
    return f;
  }
  f.what = "cannot connect to the device at " + addr + ": " + text;
  return f;
}

// Asks the device's SNMP agent for one value with the settings of the
// command line, beside the connection: when it does not answer, the
// connection's own port queries wait for nothing either, and the user
// should know why opening takes seconds.
class SnmpCheck {
 public:
  // An ID file that cannot be read leaves result_ without a shared state, so answered() counts the
  // agent as answering and no SNMP warning is given.
  explicit SnmpCheck(const DeviceTarget& t) {
    if (!t.v3_id_file.empty()) {
      if (!ReadIdFile(t.v3_id_file, &settings_)) return;
    } else {
      platform::CopyBounded(settings_.Community, sizeof settings_.Community,
                            t.community.empty() ? "public" : t.community);
    }
    address_ = t.address;
    // The lambda captures this, which is why copying is deleted; a future from std::async with
    // launch::async blocks in its destructor until the probe ends.
    result_ = std::async(std::launch::async, [this] {
      uint32_t type = 0;
      return zbBoxGetStorageType(address_.c_str(), &settings_, &type) == 0;
    });
  }
  SnmpCheck(const SnmpCheck&) = delete;
  SnmpCheck& operator=(const SnmpCheck&) = delete;

  // False once the agent is known not to answer.
  bool answered(bool wait) {
    // With wait false the result is taken only once it is ready, so a tick never blocks; with wait
    // true get() blocks until the probe ends.
    if (!result_.valid()) return true;
    if (!known_ && (wait || result_.wait_for(std::chrono::seconds(0)) ==
                                std::future_status::ready)) {
      answered_ = result_.get();
      known_ = true;
    }
    // Until the result is known the agent counts as answering, so no warning comes early.
    return !known_ || answered_;
  }

 private:
  ZBSNMPSETTINGS settings_{};
  std::string address_;
  std::future<bool> result_;
  bool known_ = false;
  bool answered_ = true;
};

// Names what the probe used: the ID file, or the community with "public" when none was given.
void WarnNoSnmp(Console& console, const DeviceTarget& t) {
  console.Warn("the device at " + t.address + " does not answer SNMP with " +
               (t.v3_id_file.empty()
                    ? "the community '" + (t.community.empty() ? std::string("public")
                                                               : t.community) + "'"
                    : "the SNMPv3 ID file " + t.v3_id_file) +
               "; its web and FTP ports are not read from it, which costs "
               "seconds at every connection (check --community or --snmpv3-id)");
}

}  // namespace

// A time-out does not return here: ExitAfterTimeout ends the program, so callers only ever see
// codes the call really returned.
uint32_t CallDevice(Invocation& inv, const DeviceContext& c,
                    std::string_view what, std::function<uint32_t()> call,
                    const std::function<void()>& tick) {
  DeviceWait wait(inv.console, c.target.address, c.target.timeout_seconds);
  WaitResult r = wait.Run(what, std::move(call), tick);
  if (r.timed_out) ExitAfterTimeout(inv.console, wait.TimeoutFailure(what));
  return r.code;
}

uint32_t CallDeviceOrFail(Invocation& inv, const DeviceContext& c,
                          std::string_view what, std::function<uint32_t()> call,
                          const std::function<Failure()>& timeout_failure) {
  DeviceWait wait(inv.console, c.target.address, c.target.timeout_seconds);
  WaitResult r = wait.Run(what, std::move(call));
  if (r.timed_out) ExitAfterTimeout(inv.console, timeout_failure());
  return r.code;
}

// Trailing newlines and spaces go first so they do not become trailing spaces; each inner newline
// becomes one space, e.g. "No answer.\nRetry.\n" gives "No answer. Retry.".
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;)
    text.replace(at, 1, " ");
  return text;
}

// The device options are checked before the password source, so their error is reported first; c
// is written only when both parse.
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

int OpenDevice(Invocation& inv, DeviceContext* c, DeviceLink* link,
               bool check_password) {
  Failure f;
  // A password that cannot be read fails before anything is sent to the device.
  if (!ReadPassword(c->password_source, &c->password, &f))
    return inv.console.Fail(f);
  ConnectOptions options;
  options.address = c->target.address;
  options.port = c->target.port;
  options.community = c->target.community;
  options.v3_id_file = c->target.v3_id_file;
  options.password = c->password.text;
  inv.console.Detail("connecting to " + c->target.address);
  // The probe starts before Connect so both run at once; the tick warns as soon as the probe is
  // known to have failed while Connect is still out.
  SnmpCheck snmp(c->target);
  bool warned = false;
  auto warn_once = [&](bool wait) {
    if (!warned && !snmp.answered(wait)) {
      warned = true;
      WarnNoSnmp(inv.console, c->target);
    }
  };
  uint32_t code = CallDevice(inv, *c, "opening the session",
                             [link, options] { return link->Connect(options); },
                             [&] { warn_once(false); });
  // Waits for the probe, so the warning is not lost when Connect returned before the probe did.
  warn_once(true);
  if (code) return inv.console.Fail(ConnectFailure(code, *c, *link));
  // Without the check, engine_version, capacity_kb and available_kb keep the values they had.
  if (!check_password) return kExitOk;
  // A full session takes any password until the first call that needs it.
  // The disk space query is such a call and changes nothing, so a wrong
  // password is found before the device is locked or a file written.
  code = CallDevice(inv, *c, "checking the password",
                    [link, c] { return link->DiskSpace(&c->capacity_kb, &c->available_kb); });
  // The session takes a wrong password at Connect, so a wrong one shows up here as this code and
  // gets the refused-password wording.
  if (code == ZB_ERR_INVALID_PASSWORD_FORMAT)
    return inv.console.Fail(PasswordFailure(*c, code));
  if (code)
    return inv.console.Fail(DeviceFailure(code, *c, "cannot read the device's disk space"));
  ZBENGINEINFO engine{};
  code = CallDevice(inv, *c, "reading the engine version",
                    [link, &engine] { return link->EngineInfo(&engine); });
  if (code)
    return inv.console.Fail(DeviceFailure(code, *c, "cannot read the device's engine version"));
  // strnlen bounds the copy to the array, so a version that fills EngineVersion without a
  // terminating zero is still read correctly.
  c->engine_version.assign(engine.EngineVersion,
                           strnlen(engine.EngineVersion, sizeof engine.EngineVersion));
  return kExitOk;
}

// Needs an open session: the session id comes from the link, the start time from the platform
// clock.
JobRecord RecordOf(const DeviceContext& c, DeviceLink& link) {
  JobRecord r;
  r.address = c.target.address;
  r.port = c.target.port;
  r.session = link.session().SessionId;
  r.pid = ::getpid();
  r.started = platform::Env::Current()->clock().UnixTime();
  return r;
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
