// boxkeeper backup: boxes of a device into one ZIP archive.
#include <algorithm>
#include <filesystem>

#include "keeper/app/device_link.h"
#include "keeper/cli/archive_check.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/config_backup.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/job_record.h"
#include "keeper/cli/job_report.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/output.h"
#include "platform/calendar.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

// Runs the backup command. Run checks the command-line options and then takes one of two paths: it
// builds a BackupPlan from the arguments, or it hands off to RunConfigured, which builds the plan
// from a configuration file. Both paths end in BackupInto. BackupInto checks the archive target on
// this machine, opens the device, lists its boxes and checks the requested numbers against that
// list. It then picks a full or incremental job, runs it through a recording backend, and prints a
// summary and fills the JSON result. When a job fails, FindOut gathers facts about the archive,
// local free space and the device, so ExplainJob can word the failure concretely.
constexpr uint32_t kFullBackup = 0;
constexpr uint32_t kIncrementalBackup = 1;

// Only the file name's last four characters are compared, lowercased, so "Data.ZIP" passes. A bare
// ".zip" (size 4, under the minimum of 5) fails, and so does a folder path such as "out/", whose
// filename is empty. A ".zip" on a directory component does not count.
bool EndsInZip(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(c));
  return ext == ".zip";
}

// A device that reports no last-backup dates (all fields zero) keeps none,
// and takes only full backups; 1970-01-01 is a box never backed up.
bool KeepsBackupDates(const BoxEntry& box) { return box.last_backup.wYear != 0; }
// Only year, month and day are compared; the time fields of last_backup play no part.
bool NeverBackedUp(const BoxEntry& box) {
  return box.last_backup.wYear == 1970 && box.last_backup.wMonth == 1 &&
         box.last_backup.wDay == 1;
}

// Linear search by box number; the first match wins. The returned pointer points into boxes and is
// valid only while that vector is unchanged; nullptr means the number is absent.
const BoxEntry* Find(const std::vector<BoxEntry>& boxes, uint32_t n) {
  for (const BoxEntry& b : boxes)
    if (b.number == n) return &b;
  return nullptr;
}

// What one run writes.
struct BackupPlan {
  // The path as the user gave it. BackupInto makes an absolute copy for the job, while messages
  // keep this form.
  std::string archive;
  std::vector<uint32_t> boxes;  // empty: every box of the device
  bool incremental = false;
  bool force = false;           // an existing archive may be replaced
  // Chooses the progress printer unless the console is quiet.
  ProgressMode progress = ProgressMode::kAuto;
};

// Box numbers in the device's listing order; used both as the default set of boxes and in
// messages.
std::vector<uint32_t> Numbers(const std::vector<BoxEntry>& boxes) {
  std::vector<uint32_t> out;
  for (const BoxEntry& b : boxes) out.push_back(b.number);
  return out;
}

// After a failure: what is true now, for words better than the code's.
// `archive` as the user named it, for the words; `path` absolute, for the
// checks.
JobFacts FindOut(Invocation& inv, const DeviceContext& device, DeviceLink& link,
                 const std::string& archive, const std::string& path,
                 const std::vector<uint32_t>& boxes,
                 const JobOutcome& outcome) {
  JobFacts facts;
  facts.kind = JobKind::kBackup;
  facts.address = device.target.address;
  facts.archive = archive;
  facts.boxes = boxes;
  std::error_code ec;
  // The error_code overload turns a failing check into false instead of an exception.
  facts.archive_exists = fs::exists(path, ec);
  facts.local_free_bytes = FreeBytesBeside(path);
  // The device is asked again only for a failed outcome that did not time out. After a timeout, or
  // for any other outcome, the facts carry only the local checks.
  if (outcome.timed_out || outcome.result.outcome != kOutcomeFailed) return facts;
  // Does the device still answer, and does it still have the boxes?
  std::vector<BoxEntry> now;
  // The second lambda marks the device as not answering and builds ExplainJob's report from the
  // facts gathered so far. It is the fallback for a listing that cannot be made.
  const uint32_t listed = CallDeviceOrFail(
      inv, device, "listing the boxes after the failure",
      [&link, &now] { return link.ListBoxes(&now); }, [&outcome, &facts] {
        facts.device_answers = false;
        return ExplainJob(outcome, facts);
      });
  // A zero code means the listing worked, and only then are the boxes compared, so boxes_missing
  // stays empty when the device did not answer. Example: asked for 1,2,5 with a listing of 1,5,
  // boxes_missing is {2}.
  facts.device_answers = listed == 0;
  if (listed == 0)
    for (uint32_t b : boxes)
      if (!Find(now, b)) facts.boxes_missing.push_back(b);
  return facts;
}

// Checks what can be checked here, opens the device and backs up into
// plan.archive. kExitOk and the result for --json, or the exit code after
// reporting why not.
int BackupInto(Invocation& inv, DeviceContext& device, const BackupPlan& plan,
               JsonValue* result) {
  Console& console = inv.console;
  const std::string& addr = device.target.address;

  // Everything this machine can tell is checked before the device is
  // touched, so that a long download never ends in "cannot write".
  if (int rc = CheckArchiveTarget(console, plan.archive, plan.force)) return rc;

  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link, true)) return rc;
  // The device's full listing. Every later Find(all, b) dereference relies on the missing-box
  // check below having passed.
  std::vector<BoxEntry> all;
  if (uint32_t code = CallDevice(inv, device, "listing the boxes",
                                 [&link, &all] { return link.ListBoxes(&all); }))
    return console.Fail(DeviceFailure(code, device, "cannot list the boxes"));

  JobRequest req;
  req.kind = JobKind::kBackup;
  std::error_code ec;
  // With ec, a failure yields an empty path instead of throwing.
  req.archive_path = fs::absolute(plan.archive, ec).string();
  // No --boxes means every listed box: a device listing 0, 3, 7 gives req.boxes {0, 3, 7}.
  req.boxes = plan.boxes.empty() ? Numbers(all) : plan.boxes;
  std::vector<uint32_t> missing;
  for (uint32_t b : req.boxes)
    if (!Find(all, b)) missing.push_back(b);
  // Any requested box that is not listed stops the run with a usage exit before anything is
  // downloaded, and the hint names what the device has. Example: asking for 2,9 from a device with
  // 1,2 names box 9 alone, in the singular.
  if (!missing.empty())
    return console.Fail(
        {kExitUsage,
         (missing.size() == 1 ? "box " : "boxes ") + BoxListText(missing) +
             (missing.size() == 1 ? " is" : " are") + " not on the device at " + addr +
             "; nothing was backed up",
         all.empty() ? "The device has no boxes."
                     : "The device has boxes " + BoxListText(Numbers(all)) + ".",
         0});
  // Reached only when no --boxes was given and the device listed none; a non-empty request with no
  // device boxes has already failed above.
  if (req.boxes.empty())
    return console.Fail({kExitFailed, "the device at " + addr + " has no boxes to back up",
                         {}, 0});

  // Full is the default. Incremental needs both the request and at least one requested box whose
  // last_backup year is not zero.
  req.backup_type = kFullBackup;
  if (plan.incremental) {
    // One box with dates is enough to make the whole job incremental. Find cannot return null
    // here, because every requested box passed the missing check.
    const bool dates = std::any_of(req.boxes.begin(), req.boxes.end(), [&](uint32_t b) {
      return KeepsBackupDates(*Find(all, b));
    });
    if (!dates) {
      console.Warn("the device at " + addr + " (" + device.engine_version +
                   ") keeps no last-backup dates and takes only full backups: "
                   "this backup is a full one");
    } else {
      req.backup_type = kIncrementalBackup;
      // Boxes dated 1970-01-01 stay in the same incremental request; the only effect here is the
      // note to the user.
      std::vector<uint32_t> first;
      for (uint32_t b : req.boxes)
        if (NeverBackedUp(*Find(all, b))) first.push_back(b);
      if (!first.empty())
        console.Note(std::string(first.size() == 1 ? "box " : "boxes ") +
                     BoxListText(first) + (first.size() == 1 ? " has" : " have") +
                     " never been backed up and " +
                     (first.size() == 1 ? "is" : "are") + " backed up in full");
    }
  }

  console.Detail("backing up " + std::string(req.boxes.size() == 1 ? "box " : "boxes ") +
                 BoxListText(req.boxes) + " of " + addr + " into " + req.archive_path);
  // RunJob talks to the device through the recording layer, which is given JobRecords() and a
  // record of this device and link.
  BoxlinkJobBackend device_backend(link);
  RecordingBackend backend(device_backend, JobRecords(), RecordOf(device, link));
  // Quiet verbosity gives RunJob a null printer; otherwise plan.progress picks the printer.
  auto printer = console.verbosity() == Verbosity::kQuiet ? nullptr
                                                           : MakeProgressPrinter(plan.progress);
  JobOutcome outcome = RunJob(console, device.target, backend, printer.get(), req);
  // The failure report names the archive as the user wrote it, while FindOut checks the absolute
  // path.
  if (!JobSucceeded(outcome))
    return console.Fail(
        ExplainJob(outcome, FindOut(inv, device, link, plan.archive, req.archive_path,
                                    req.boxes, outcome)));

  // The size is read only after a successful job, from the absolute path.
  const uint64_t bytes = fs::file_size(req.archive_path, ec);
  const uint32_t documents = outcome.last.total_docs;
  // Names what was run. The JSON requested_type keeps what was asked, so an incremental request on
  // a device without dates shows type "full" and requested_type "incremental".
  const char* type = req.backup_type == kIncrementalBackup ? "incremental" : "full";
  console.Print("backed up " + std::string(req.boxes.size() == 1 ? "box " : "boxes ") +
                BoxListText(req.boxes) + " of " + addr + " into " + plan.archive + "\n" +
                "  " + type + ", " + std::to_string(documents) +
                (documents == 1 ? " document, " : " documents, ") + SizeWords(bytes) +
                ", in " + DurationWords(outcome.elapsed_ms) + "\n");
  // Find cannot fail here, because every number in req.boxes came from or was checked against all.
  JsonValue boxes = JsonValue::List();
  for (uint32_t n : req.boxes) {
    JsonValue box = JsonValue::Object();
    box.Set("number", n).Set("name", Find(all, n)->name);
    boxes.Append(std::move(box));
  }
  *result = JsonValue::Object();
  result->Set("device", addr)
      .Set("archive", req.archive_path)
      .Set("type", type)
      .Set("requested_type", plan.incremental ? "incremental" : "full")
      .Set("boxes", std::move(boxes))
      .Set("documents", documents)
      .Set("bytes", bytes)
      .Set("seconds", static_cast<double>(outcome.elapsed_ms) / 1000);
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
    // The first of these options found stops the run with a usage error that names it.
    if (inv.args.Has(name))
      return UsageError(inv, "--" + std::string(name) +
                                 " cannot be given with --config: the "
                                 "configuration file names the device, the "
                                 "boxes and the archives");
  }
  // A positional archive name is refused as well, because the configuration chooses the archive.
  if (!inv.args.positional().empty())
    return UsageError(inv, "with --config the configuration names the archive, "
                           "not '" + inv.args.positional().front() + "'");
  std::optional<uint32_t> keep;
  // --keep overrides the configuration's own keep. 0 keeps every archive, and ParseNumber bounds
  // the value to kMostKeptArchives.
  if (auto v = inv.args.Value("keep")) {
    keep = ParseNumber(*v, 0, kMostKeptArchives);
    if (!keep)
      return UsageError(inv, "--keep takes 0 (keep every archive) to " +
                                 std::to_string(kMostKeptArchives));
  }

  const std::string path = *inv.args.Value("config");
  // Today's local date lets PrepareConfigRun choose the series' archive name for that day.
  const platform::SystemTime now = platform::LocalNow();
  Failure failure;
  std::optional<ConfigRun> run =
      PrepareConfigRun(path, {now.year, now.month, now.day}, &failure);
  if (!run) return console.Fail(failure);
  const JobConfig& c = run->config;
  console.Detail("configuration " + c.name + ": archive " + run->archive);

  DeviceContext device = ConfigDevice(c);
  // force is false, so a configured run never replaces an existing archive.
  BackupPlan plan{run->archive, c.boxes, c.incremental, false, progress};
  JsonValue result;
  // Returning here skips pruning, so a backup that did not succeed leaves every older archive in
  // place.
  if (int rc = BackupInto(inv, device, plan, &result)) {
    console.Warn(c.name + ": the backup did not succeed; no older archive "
                 "was removed");
    return rc;
  }
  std::vector<std::string> removed;
  const uint32_t kept = keep.value_or(c.keep);
  // If pruning fails partway, the files it already removed are still listed before the failure is
  // reported.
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
  // The backup's own JSON result gains the configuration's name, the kept count and the removed
  // files before it is written.
  result.Set("configuration", c.name)
      .Set("keep", kept)
      .Set("removed", std::move(gone));
  console.Json(std::move(result));
  return kExitOk;
}

int Run(Invocation& inv) {
  Console& console = inv.console;
  // --progress is checked first, so a bad mode is refused on both the configured and the direct
  // path.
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
  // The name is checked before any device option is read, so a bad name never reaches the device.
  if (!EndsInZip(archive))
    return UsageError(inv, "the archive must be a file name ending in .zip: " + archive);
  if (inv.args.Has("incremental") && inv.args.Has("full"))
    return UsageError(inv, "give --incremental or --full, not both");
  BackupPlan plan;
  plan.archive = archive;
  plan.incremental = inv.args.Has("incremental");
  plan.force = inv.args.Has("force");
  plan.progress = *progress;
  // An absent --boxes leaves plan.boxes empty, which BackupInto reads as every box.
  if (auto v = inv.args.Value("boxes")) {
    auto list = ParseBoxList(*v);
    if (!list)
      return UsageError(inv, "--boxes takes numbers 0-999 like 1,2,5 or 1-3 (at most 100)");
    plan.boxes = *list;
  }
  DeviceContext device;
  // The device options are read last, after every other local check has passed.
  if (int rc = ReadDeviceContext(inv, &device)) return rc;
  JsonValue result;
  if (int rc = BackupInto(inv, device, plan, &result)) return rc;
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& BackupCommand() {
  // Built on the first call and returned as the same object on every later call.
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
      "Before the device is touched: the archive's folder must exist and be\n"
      "writable, and every box of --boxes must be on the device (else\n"
      "nothing is done). A device that keeps no last-backup dates takes only\n"
      "full backups: --incremental then makes a full one and says so.\n"
      "\n"
      "The run locks the device's panel, makes a temporary FTP account,\n"
      "downloads the boxes into a hidden work folder beside the archive and\n"
      "packs them; whatever happens, the device is released and the work\n"
      "folder removed before the program ends. The closing summary names\n"
      "the archive, its size, the boxes and documents and the time taken.\n"
      "\n"
      "--timeout bounds each wait for the device outside the job, and the\n"
      "time the job may go without progress while it waits for the device.\n"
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
