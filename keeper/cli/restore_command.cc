// boxkeeper restore: an archive's boxes back onto a device.
#include <algorithm>
#include <filesystem>

#include "keeper/app/archive_info.h"
#include "keeper/app/device_link.h"
#include "keeper/cli/archive_check.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/output.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kOverwrite = 1;
constexpr uint32_t kAppend = 2;

int Run(Invocation& inv) {
  Console& console = inv.console;
  const std::string archive = inv.args.positional()[0];
  std::vector<uint32_t> chosen;
  if (auto v = inv.args.Value("boxes")) {
    auto list = ParseBoxList(*v);
    if (!list)
      return UsageError(inv, "--boxes takes numbers 0-999 like 1,2,5 or 1-3 (at most 100)");
    chosen = *list;
  }
  if (inv.args.Has("overwrite") && inv.args.Has("append"))
    return UsageError(inv, "give --overwrite or --append, not both: one replaces "
                         "documents of the same name, the other keeps them");
  auto progress = ParseProgressMode(inv.args.Value("progress").value_or("auto"));
  if (!progress)
    return UsageError(inv, "--progress takes auto, bar, lines or none");
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;

  ArchiveInfo info;
  if (int rc = ReadArchive(console, archive, &info)) return rc;
  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link, true)) return rc;
  if (!ArchiveSuitsDevice(info.engine_version, device.engine_version))
    return console.Fail({kExitArchive,
                         "the archive " + archive + " was written by \"" +
                             info.engine_version +
                             "\" and cannot be restored onto \"" +
                             device.engine_version + "\" at " + device.target.address,
                         {}, 0});
  JobRequest req;
  req.kind = JobKind::kRestore;
  std::error_code ec;
  req.archive_path = fs::absolute(archive, ec).string();
  req.restore_mode = inv.args.Has("append") ? kAppend : kOverwrite;
  req.restore_time =
      static_cast<int32_t>(platform::Env::Current()->clock().UnixTime());
  for (const ArchiveBox& b : info.boxes) {
    bool wanted = chosen.empty() ||
                  std::find(chosen.begin(), chosen.end(), b.number) != chosen.end();
    if (!wanted) continue;
    req.boxes.push_back(b.number);
    req.total_size_kb += b.size_kb;
    req.largest_size_kb = std::max(req.largest_size_kb, b.size_kb);
  }
  if (req.boxes.empty())
    return console.Fail({kExitArchive,
                         "none of the chosen boxes is in the archive " + archive,
                         {}, 0});
  BoxlinkJobBackend backend(link);
  auto printer = console.verbosity() == Verbosity::kQuiet
                     ? nullptr
                     : MakeProgressPrinter(*progress);
  JobResult r = RunJob(backend, printer.get(), req, kExitCancelled, kExitFailed);
  if (r.outcome == kOutcomeCancelled)
    return console.Fail({kExitCancelled, "the restore was cancelled", {}, 0});
  if (r.outcome != kOutcomeDone || r.error)
    return console.Fail(DeviceFailure(r.error, device, "the restore failed"));
  console.Print("restored " + std::to_string(req.boxes.size()) + " boxes of " +
                archive + " onto " + device.target.address + "\n");
  JsonValue result = JsonValue::Object();
  result.Set("device", device.target.address)
      .Set("archive", req.archive_path)
      .Set("mode", req.restore_mode == kAppend ? "append" : "overwrite");
  JsonValue list = JsonValue::List();
  for (uint32_t b : req.boxes) list.Append(b);
  result.Set("boxes", std::move(list));
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& RestoreCommand() {
  static const Command kCommand{
      "restore",
      "write an archive's boxes back onto a device",
      {"--address ADDR [options] ARCHIVE.zip"},
      Join({DeviceOptions(),
            PasswordOptions(),
            {
                {"boxes", 'b', "LIST", "box numbers, e.g. 1,2,5 or 1-3 (default: all\nin the archive)"},
                {"overwrite", 0, "", "replace documents of the same name (the default)"},
                {"append", 0, "", "keep them and add the restored ones as NAME-001, ..."},
            },
            OutputOptions(true)}),
      1,
      1,
      "name the archive to restore (ARCHIVE.zip)",
      "The archive's index is read first: an archive from a device series\n"
      "the target cannot take is refused before the device is touched.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
