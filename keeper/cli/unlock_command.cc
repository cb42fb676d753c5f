// boxkeeper unlock: releases what a killed boxkeeper run left on a device,
// its panel lock and its temporary FTP account.
//
// The device releases both only for the web session that made them, and
// it lists neither; the records this machine's runs keep while they hold a
// device (job_record.h) name those sessions. A lock that no record names
// belongs to someone else and is left alone.
#include <unistd.h>

#include <ctime>

#include "boxlink.h"
#include "keeper/app/device_link.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/job_record.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

// The probe's job mode: that of a backup.
constexpr uint32_t kProbeMode = 0;

std::string When(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Sends the two releases for the session of a record over our connection.
struct Release {
  uint32_t unlock = 0;
  uint32_t account = 0;
};
Release ReleaseFor(Invocation& inv, const DeviceContext& device, DeviceLink& link,
                   const JobRecord& record) {
  ZBSESSION& s = link.session();
  const uint32_t own = s.SessionId;
  Release r;
  s.SessionId = record.session;
  r.unlock = CallDevice(inv, device, "releasing the panel", [&] {
    return zbBoxUnlockUiJob(&s, link.password().c_str(), record.mode);
  });
  r.account = CallDevice(inv, device, "deleting the FTP account", [&] {
    return zbBoxDeleteFTPAccount(&s, link.password().c_str());
  });
  s.SessionId = own;
  return r;
}

// Whether the panel is free now: a lock of our own is taken and given back
// at once. Recorded like a job's, in case this run dies in between.
uint32_t ProbePanel(Invocation& inv, const DeviceContext& device, DeviceLink& link,
                    bool* locked) {
  JobRecord own;
  own.address = device.target.address;
  own.port = device.target.port;
  own.session = link.session().SessionId;
  own.mode = kProbeMode;
  own.pid = ::getpid();
  own.started = platform::Env::Current()->clock().UnixTime();
  JobRecords records;
  records.Write(own);
  uint32_t device_time = 0;
  uint32_t code = CallDevice(inv, device, "looking at the panel", [&] {
    return zbBoxLockUiJob(&link.session(), link.password().c_str(), kProbeMode,
                          &device_time);
  });
  *locked = code == ZB_ERR_BUSY;
  if (code == 0 || !*locked) {
    uint32_t back = CallDevice(inv, device, "releasing the panel", [&] {
      return zbBoxUnlockUiJob(&link.session(), link.password().c_str(), kProbeMode);
    });
    if (back == 0) records.Remove(own);
  } else {
    records.Remove(own);
  }
  return *locked ? 0 : code;
}

int Run(Invocation& inv) {
  Console& console = inv.console;
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;
  const std::string& addr = device.target.address;
  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link, true)) return rc;

  JobRecords records;
  JsonValue released = JsonValue::List();
  JsonValue running = JsonValue::List();
  std::string still_running;
  for (const JobRecord& r : records.For(addr, device.target.port)) {
    if (JobStillRunning(r)) {
      console.Note("a boxkeeper job (process " + std::to_string(r.pid) + ", started " +
                   When(r.started) + ") still runs on " + addr + "; it is left alone");
      running.Append(static_cast<int64_t>(r.pid));
      still_running = std::to_string(r.pid);
      continue;
    }
    Release rel = ReleaseFor(inv, device, link, r);
    JsonValue entry = JsonValue::Object();
    entry.Set("session", r.session)
        .Set("ftp_user", r.ftp_user)
        .Set("pid", static_cast<int64_t>(r.pid))
        .Set("started", When(r.started));
    if (rel.unlock == 0 && rel.account == 0) {
      console.Note("released what the boxkeeper run of " + When(r.started) +
                   " (process " + std::to_string(r.pid) + ") left on " + addr +
                   (r.ftp_user.empty() ? std::string()
                                       : ": the panel lock and the FTP account " +
                                             r.ftp_user));
      records.Remove(r);
      released.Append(std::move(entry));
    } else {
      // The device no longer knows the session (it ended, or the device
      // restarted): whatever it held went with it, or stays with nobody;
      // the panel probe below tells.
      console.Detail("the device no longer takes the session " +
                     std::to_string(r.session) + " of " + When(r.started) +
                     " (error " + std::to_string(rel.unlock ? rel.unlock : rel.account) +
                     ")");
      records.Remove(r);
    }
  }

  bool locked = false;
  if (uint32_t code = ProbePanel(inv, device, link, &locked))
    return console.Fail(DeviceFailure(code, device, "cannot look at the panel"));
  JsonValue result = JsonValue::Object();
  result.Set("device", addr)
      .Set("released", std::move(released))
      .Set("running", std::move(running))
      .Set("panel", locked ? "locked" : "free");
  if (locked)
    return console.Fail(
        {kExitBusy,
         "the panel of the device at " + addr + " is still locked, by " +
             (still_running.empty()
                  ? std::string("a session this machine has no record of (another "
                                "program, machine or user)")
                  : "the boxkeeper job that still runs (process " + still_running + ")"),
         "Release it at the device's panel, or wait until that job ends.", 0});
  console.Print("the panel of the device at " + addr + " is free\n");
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& UnlockCommand() {
  static const Command kCommand{
      "unlock",
      "release what a killed run left on a device",
      {"--address ADDR [options]"},
      Join({DeviceOptions(), PasswordOptions(), OutputOptions(false)}),
      0,
      0,
      "",
      "A backup or restore locks the device's panel and makes a temporary\n"
      "FTP account, both bound to its web session, and releases them when it\n"
      "ends. A run that was killed (SIGKILL, a crash, a power cut) leaves\n"
      "them. While a job holds a device, boxkeeper keeps a record of its\n"
      "session (in /var/lib/boxkeeper/jobs, ~/.local/state/boxkeeper/jobs\n"
      "for other users, or $BOXKEEPER_STATE_DIR/jobs); unlock releases the\n"
      "lock and deletes the account of every recorded run that no longer\n"
      "runs, then tells whether the panel is free. A lock of another\n"
      "program, machine or user is left alone (exit code 7).\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
