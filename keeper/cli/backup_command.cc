// boxkeeper backup: boxes of a device into one ZIP archive.
#include <filesystem>

#include "keeper/app/device_link.h"
#include "keeper/app/result_text.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/error_kind.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/output.h"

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

int Run(Invocation& inv) {
  Console& console = inv.console;
  const std::string archive = inv.args.positional()[0];
  if (!EndsInZip(archive))
    return UsageError(inv, "the archive must be a file name ending in .zip: " + archive);
  if (inv.args.Has("incremental") && inv.args.Has("full"))
    return UsageError(inv, "give --incremental or --full, not both");
  std::vector<uint32_t> boxes;
  if (auto v = inv.args.Value("boxes")) {
    auto list = ParseBoxList(*v);
    if (!list)
      return UsageError(inv, "--boxes takes numbers 0-999 like 1,2,5 or 1-3 (at most 100)");
    boxes = *list;
  }
  auto progress = ParseProgressMode(inv.args.Value("progress").value_or("auto"));
  if (!progress)
    return UsageError(inv, "--progress takes auto, bar, lines or none");
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;

  std::error_code ec;
  if (fs::exists(archive, ec) && !inv.args.Has("force"))
    return console.Fail({kExitUsage, archive + " exists; add --force to replace it",
                         "Or name another archive.", 0});

  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link)) return rc;
  JobRequest req;
  req.kind = JobKind::kBackup;
  req.archive_path = fs::absolute(archive, ec).string();
  req.backup_type = inv.args.Has("incremental") ? kIncrementalBackup : kFullBackup;
  req.boxes = boxes;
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
                     : MakeProgressPrinter(*progress);
  JobResult r = RunJob(backend, printer.get(), req, kExitCancelled, kExitFailed);
  if (r.outcome == kOutcomeCancelled)
    return console.Fail({kExitCancelled,
                         "the backup was cancelled; no archive was written", {}, 0});
  if (r.outcome != kOutcomeDone || r.error)
    return console.Fail(DeviceFailure(r.error, device, "the backup failed"));
  console.Print("backed up " + std::to_string(req.boxes.size()) + " boxes of " +
                device.target.address + " into " + archive + "\n");
  JsonValue result = JsonValue::Object();
  result.Set("device", device.target.address)
      .Set("archive", req.archive_path)
      .Set("type", req.backup_type ? "incremental" : "full");
  JsonValue list = JsonValue::List();
  for (uint32_t b : req.boxes) list.Append(b);
  result.Set("boxes", std::move(list));
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& BackupCommand() {
  static const Command kCommand{
      "backup",
      "back up boxes of a device into one ZIP archive",
      {"--address ADDR [options] ARCHIVE.zip"},
      Join({DeviceOptions(),
            PasswordOptions(),
            {
                {"boxes", 'b', "LIST", "box numbers, e.g. 1,2,5 or 1-3 (default: all)"},
                {"incremental", 0, "", "only what changed since each box's last backup"},
                {"full", 0, "", "everything (the default)"},
                {"force", 'f', "", "replace an existing archive"},
            },
            OutputOptions(true)}),
      1,
      1,
      "name the archive to write (ARCHIVE.zip)",
      "The run locks the device's panel, makes a temporary FTP account,\n"
      "downloads the boxes into a hidden work folder beside the archive and\n"
      "packs them; whatever happens, the device is released and the work\n"
      "folder removed before the program ends.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
