// boxkeeper backup: boxes of a device into one ZIP archive.
#include <filesystem>

#include "keeper/app/device_link.h"
#include "keeper/app/result_text.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/config_backup.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/error_kind.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/output.h"
#include "platform/calendar.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFullBackup = 0;
constexpr uint32_t kIncrementalBackup = 1;

bool EndsInZip(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(c));
  return ext == ".zip";
}

// What one run writes.
struct BackupPlan {
  std::string archive;
  std::vector<uint32_t> boxes;  // empty: every box of the device
  bool incremental = false;
  ProgressMode progress = ProgressMode::kAuto;
};

// Opens the device and backs up into plan.archive. kExitOk and the result
// for --json, or the exit code after reporting why not.
int BackupInto(Invocation& inv, DeviceContext& device, const BackupPlan& plan,
               JsonValue* result) {
  Console& console = inv.console;
  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link, true)) return rc;
  std::error_code ec;
  JobRequest req;
  req.kind = JobKind::kBackup;
  req.archive_path = fs::absolute(plan.archive, ec).string();
  req.backup_type = plan.incremental ? kIncrementalBackup : kFullBackup;
  req.boxes = plan.boxes;
  if (req.boxes.empty()) {
    std::vector<BoxEntry> all;
    if (uint32_t code = link.ListBoxes(&all))
      return console.Fail(DeviceFailure(code, device, "cannot list the boxes"));
    for (const BoxEntry& b : all) req.boxes.push_back(b.number);
  }
  if (req.boxes.empty())
    return console.Fail({kExitFailed,
                         "the device at " + device.target.address +
                             " has no boxes to back up",
                         {}, 0});
  BoxlinkJobBackend backend(link);
  auto printer = console.verbosity() == Verbosity::kQuiet
                     ? nullptr
                     : MakeProgressPrinter(plan.progress);
  JobResult r = RunJob(backend, printer.get(), req, kExitCancelled, kExitFailed);
  if (r.outcome == kOutcomeCancelled)
    return console.Fail({kExitCancelled,
                         "the backup was cancelled; no archive was written", {}, 0});
  if (r.outcome != kOutcomeDone || r.error)
    return console.Fail(DeviceFailure(r.error, device, "the backup failed"));
  console.Print("backed up " + std::to_string(req.boxes.size()) + " boxes of " +
                device.target.address + " into " + plan.archive + "\n");
  *result = JsonValue::Object();
  result->Set("device", device.target.address)
      .Set("archive", req.archive_path)
      .Set("type", req.backup_type ? "incremental" : "full");
  JsonValue list = JsonValue::List();
  for (uint32_t b : req.boxes) list.Append(b);
  result->Set("boxes", std::move(list));
  return kExitOk;
}

// backup --config FILE: the next archive of the configuration's series,
// then the series cut to its newest archives.
int RunConfigured(Invocation& inv, ProgressMode progress) {
  Console& console = inv.console;
  // The configuration names all of these; a second source would only
  // leave the reader guessing which one counts.
  for (std::string_view name :
       {"address", "port", "community", "snmpv3-id", "timeout", "password-env",
        "password-file", "password-command", "ask-password", "boxes",
        "incremental", "full", "force"}) {
    if (inv.args.Has(name))
      return UsageError(inv, "--" + std::string(name) +
                                 " cannot be given with --config: the "
                                 "configuration file names the device, the "
                                 "boxes and the archives");
  }
  if (!inv.args.positional().empty())
    return UsageError(inv, "with --config the configuration names the archive, "
                           "not '" + inv.args.positional().front() + "'");
  std::optional<uint32_t> keep;
  if (auto v = inv.args.Value("keep")) {
    keep = ParseNumber(*v, 0, kMostKeptArchives);
    if (!keep)
      return UsageError(inv, "--keep takes 0 (keep every archive) to " +
                                 std::to_string(kMostKeptArchives));
  }

  const std::string path = *inv.args.Value("config");
  const platform::SystemTime now = platform::LocalNow();
  Failure failure;
  std::optional<ConfigRun> run =
      PrepareConfigRun(path, {now.year, now.month, now.day}, &failure);
  if (!run) return console.Fail(failure);
  const JobConfig& c = run->config;
  console.Detail("configuration " + c.name + ": archive " + run->archive);

  DeviceContext device = ConfigDevice(c);
  BackupPlan plan{run->archive, c.boxes, c.incremental, progress};
  JsonValue result;
  if (int rc = BackupInto(inv, device, plan, &result)) {
    console.Warn(c.name + ": the backup did not succeed; no older archive "
                 "was removed");
    return rc;
  }
  std::vector<std::string> removed;
  const uint32_t kept = keep.value_or(c.keep);
  if (!PruneConfigRun(*run, kept, &removed, &failure)) {
    for (const std::string& f : removed)
      console.Print(c.name + ": removed the older archive " + f + "\n");
    return console.Fail(failure);
  }
  for (const std::string& f : removed)
    console.Print(c.name + ": removed the older archive " + f + " (keeping " +
                  std::to_string(kept) + ")\n");
  JsonValue gone = JsonValue::List();
  for (const std::string& f : removed) gone.Append(f);
  result.Set("configuration", c.name)
      .Set("keep", kept)
      .Set("removed", std::move(gone));
  console.Json(std::move(result));
  return kExitOk;
}

int Run(Invocation& inv) {
  Console& console = inv.console;
  auto progress = ParseProgressMode(inv.args.Value("progress").value_or("auto"));
  if (!progress)
    return UsageError(inv, "--progress takes auto, bar, lines or none");
  if (inv.args.Has("config")) return RunConfigured(inv, *progress);
  if (inv.args.Has("keep"))
    return UsageError(inv, "--keep needs --config: it keeps the newest "
                           "archives of a configuration's numbered series");
  if (inv.args.positional().empty())
    return UsageError(inv, std::string(inv.command.missing_args));
  const std::string archive = inv.args.positional()[0];
  if (!EndsInZip(archive))
    return UsageError(inv, "the archive must be a file name ending in .zip: " + archive);
  if (inv.args.Has("incremental") && inv.args.Has("full"))
    return UsageError(inv, "give --incremental or --full, not both");
  BackupPlan plan;
  plan.archive = archive;
  plan.incremental = inv.args.Has("incremental");
  plan.progress = *progress;
  if (auto v = inv.args.Value("boxes")) {
    auto list = ParseBoxList(*v);
    if (!list)
      return UsageError(inv, "--boxes takes numbers 0-999 like 1,2,5 or 1-3 (at most 100)");
    plan.boxes = *list;
  }
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;

  std::error_code ec;
  if (fs::exists(archive, ec) && !inv.args.Has("force"))
    return console.Fail({kExitUsage, archive + " exists; add --force to replace it",
                         "Or name another archive.", 0});
  JsonValue result;
  if (int rc = BackupInto(inv, device, plan, &result)) return rc;
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& BackupCommand() {
  static const Command kCommand{
      "backup",
      "back up boxes of a device into one ZIP archive",
      {"--address ADDR [options] ARCHIVE.zip",
       "--config /etc/boxkeeper/NAME.conf [--keep N] [options]"},
      Join({DeviceOptions(),
            PasswordOptions(),
            {
                {"boxes", 'b', "LIST", "box numbers, e.g. 1,2,5 or 1-3 (default: all)"},
                {"incremental", 0, "", "only what changed since each box's last backup"},
                {"full", 0, "", "everything (the default)"},
                {"force", 'f', "", "replace an existing archive"},
                {"config", 0, "FILE",
                 "a scheduled backup's configuration: it names the\n"
                 "device, password file, boxes and archive folder;\n"
                 "the archive is the next NAME-YYYY-MM-DD-NNN.zip there"},
                {"keep", 0, "N",
                 "with --config: after a backup that succeeded, keep\n"
                 "the newest N archives of NAME (0: all; default:\n"
                 "the configuration's keep)"},
            },
            OutputOptions(true)}),
      0,
      1,
      "name the archive to write (ARCHIVE.zip)",
      "The run locks the device's panel, makes a temporary FTP account,\n"
      "downloads the boxes into a hidden work folder beside the archive and\n"
      "packs them; whatever happens, the device is released and the work\n"
      "folder removed before the program ends.\n"
      "\n"
      "With --config the run is one of a scheduled backup (its systemd\n"
      "service boxkeeper-backup@NAME runs exactly this): the options that\n"
      "name the device, the password, the boxes and the archive come from\n"
      "the file and may not be given. A backup that fails removes no\n"
      "archive. See /usr/share/doc/tarnkeeper/unattended.md.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
