// boxkeeper restore: an archive's boxes back onto a device.
#include <algorithm>
#include <filesystem>

#include "keeper/app/archive_info.h"
#include "keeper/app/device_link.h"
#include "keeper/cli/archive_check.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/error_kind.h"
#include "keeper/cli/job_record.h"
#include "keeper/cli/job_report.h"
#include "keeper/cli/job_runner.h"
#include "keeper/cli/output.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

// These restore modes go into the job request: kAppend only with --append, kOverwrite otherwise.
constexpr uint32_t kOverwrite = 1;
constexpr uint32_t kAppend = 2;
// Archive and device sizes are in KB. Each is widened to 64 bits before being multiplied, since
// 4194304 KB times 1024 already passes 32 bits.
constexpr uint32_t kKiB = 1024;

// Returns the first box with that number in archive order, or null.
const ArchiveBox* Find(const ArchiveInfo& info, uint32_t n) {
  for (const ArchiveBox& b : info.boxes)
    if (b.number == n) return &b;
  return nullptr;
}

std::vector<uint32_t> Numbers(const ArchiveInfo& info) {
  std::vector<uint32_t> out;
  for (const ArchiveBox& b : info.boxes) out.push_back(b.number);
  return out;
}

// After a failure: what is true now, for words better than the code's.
// `archive` as the user named it, for the words; `path` absolute, for the
// checks.
JobFacts FindOut(Invocation& inv, const DeviceContext& device, DeviceLink& link,
                 const std::string& archive, const std::string& path,
                 const std::vector<uint32_t>& boxes,
                 const JobOutcome& outcome) {
  // These facts hold however the job ended; archive_exists is true because the archive was read
  // before the job began.
  JobFacts facts;
  facts.kind = JobKind::kRestore;
  facts.address = device.target.address;
  facts.archive = archive;
  facts.boxes = boxes;
  facts.archive_exists = true;
  // A timeout, or any outcome other than a plain failure, gets only these basics; the checks below
  // run only after a failure.
  if (outcome.timed_out || outcome.result.outcome != kOutcomeFailed) return facts;
  uint32_t type = 0;
  if (link.StorageType(&type)) facts.storage_type = type;
  ArchiveInfo again;
  // The index is read again to see whether the archive is still readable after the job; 0 means
  // success.
  facts.archive_readable = ReadArchiveInfo(path, &again) == 0;
  // A code that may stand for the archive as well as for the device: the
  // whole archive is read to tell.
  const uint32_t code = outcome.result.error;
  if (!IsNetworkError(code) && code != ZB_ERR_BUSY && code != ZB_ERR_HANDLE_DISK_FULL &&
      code != ZB_ERR_BOX_LIMITS) {
    inv.console.Note("reading the whole archive " + archive +
                     " to see whether it is damaged");
    facts.archive_damage = FindArchiveDamage(path, archive);
  }
  std::vector<BoxEntry> now;
  // Listing the boxes tells whether the device still answers. The second lambda,
  // CallDeviceOrFail's failure path, marks the device as not answering and words the job's failure
  // with the facts gathered so far.
  const uint32_t listed = CallDeviceOrFail(
      inv, device, "listing the boxes after the failure",
      [&link, &now] { return link.ListBoxes(&now); }, [&outcome, &facts] {
        facts.device_answers = false;
        return ExplainJob(outcome, facts);
      });
  // A listing result of 0 means the device answered.
  facts.device_answers = listed == 0;
  return facts;
}

int Run(Invocation& inv) {
  Console& console = inv.console;
  const std::string archive = inv.args.positional()[0];
  std::vector<uint32_t> asked;
  // Without --boxes, asked stays empty and every box in the archive is restored.
  if (auto v = inv.args.Value("boxes")) {
    auto list = ParseBoxList(*v);
    if (!list)
      return UsageError(inv, "--boxes takes numbers 0-999 like 1,2,5 or 1-3 (at most 100)");
    asked = *list;
  }
  // The two modes exclude each other, and this is checked before the archive is read or the device
  // opened.
  if (inv.args.Has("overwrite") && inv.args.Has("append"))
    return UsageError(inv, "give --overwrite or --append, not both: one replaces "
                           "documents of the same name, the other keeps them");
  auto progress = ParseProgressMode(inv.args.Value("progress").value_or("auto"));
  if (!progress) return UsageError(inv, "--progress takes auto, bar, lines or none");
  DeviceContext device;
  if (int rc = ReadDeviceContext(inv, &device)) return rc;
  const std::string& addr = device.target.address;

  ArchiveInfo info;
  // The index is read before the device is opened, so a bad archive or box list stops the command
  // with the device unchanged.
  if (int rc = ReadArchive(console, archive, &info)) return rc;
  std::vector<uint32_t> missing;
  // Every asked box must be in the archive. Asking for 1,4 from an archive holding 1, 2 and 3
  // fails with "box 4 is not in the archive" and names the boxes it does hold.
  for (uint32_t b : asked)
    if (!Find(info, b)) missing.push_back(b);
  if (!missing.empty())
    return console.Fail(
        {kExitUsage,
         (missing.size() == 1 ? "box " : "boxes ") + BoxListText(missing) +
             (missing.size() == 1 ? " is" : " are") + " not in the archive " + archive +
             "; nothing was restored",
         info.boxes.empty() ? "The archive holds no boxes."
                            : "It holds boxes " + BoxListText(Numbers(info)) + ".",
         0});

  JobRequest req;
  req.kind = JobKind::kRestore;
  std::error_code ec;
  // The job gets an absolute path, while `archive` keeps the user's spelling for messages.
  req.archive_path = fs::absolute(archive, ec).string();
  req.restore_mode = inv.args.Has("append") ? kAppend : kOverwrite;
  uint32_t documents = 0;
  // Boxes go into the request in archive order, whatever order --boxes gave, and a number listed
  // twice is taken once. Sizes and documents are summed over the chosen boxes only.
  for (const ArchiveBox& b : info.boxes) {
    if (!asked.empty() && std::find(asked.begin(), asked.end(), b.number) == asked.end())
      continue;
    req.boxes.push_back(b.number);
    req.total_size_kb += b.size_kb;
    req.largest_size_kb = std::max(req.largest_size_kb, b.size_kb);
    documents += b.documents;
  }
  // After the check above, the list can be empty only when the archive holds no boxes.
  if (req.boxes.empty())
    return console.Fail({kExitArchive, "the archive " + archive + " holds no boxes", {}, 0});

  DeviceLink link;
  if (int rc = OpenDevice(inv, &device, &link, true)) return rc;
  // Archives from another device series are refused before the job starts.
  if (!ArchiveSuitsDevice(info.engine_version, device.engine_version))
    return console.Fail({kExitArchive,
                         "the archive " + archive + " was written by \"" +
                             info.engine_version + "\" and cannot be restored onto \"" +
                             device.engine_version + "\" at " + addr,
                         "Restore it onto a device of the same series.", 0});
  // Adding beside what is there needs the room for all of it, which the
  // job would find only after locking the device.
  if (req.restore_mode == kAppend && device.available_kb <= req.total_size_kb)
    return console.Fail(
        {kExitFailed,
         "the device at " + addr + " has " +
             SizeWords(uint64_t{device.available_kb} * kKiB) + " free; " +
             (req.boxes.size() == 1 ? "box " : "boxes ") + BoxListText(req.boxes) +
             " need " + SizeWords(uint64_t{req.total_size_kb} * kKiB) +
             "; nothing was restored",
         "Make room on the device, restore fewer boxes, or use --overwrite.", 0});
  // Unix time in seconds, narrowed to 32 bits for the request.
  req.restore_time =
      static_cast<int32_t>(platform::Env::Current()->clock().UnixTime());

  console.Detail("restoring " + std::string(req.boxes.size() == 1 ? "box " : "boxes ") +
                 BoxListText(req.boxes) + " of " + archive + " onto " + addr);
  BoxlinkJobBackend device_backend(link);
  // The job runs through a RecordingBackend wrapped around the device's backend.
  RecordingBackend backend(device_backend, JobRecords(), RecordOf(device, link));
  // Quiet mode passes no printer, and so does --progress none.
  auto printer = console.verbosity() == Verbosity::kQuiet ? nullptr
                                                           : MakeProgressPrinter(*progress);
  JobOutcome outcome = RunJob(console, device.target, backend, printer.get(), req);
  // After a failure, the facts FindOut gathers go to ExplainJob, and its result is the failure
  // shown.
  if (!JobSucceeded(outcome))
    return console.Fail(
        ExplainJob(outcome, FindOut(inv, device, link, archive, req.archive_path,
                                    req.boxes, outcome)));

  // The summary's document count and size cover only the restored boxes, as summed above.
  const char* mode = req.restore_mode == kAppend ? "append" : "overwrite";
  console.Print("restored " + std::string(req.boxes.size() == 1 ? "box " : "boxes ") +
                BoxListText(req.boxes) + " of " + archive + " onto " + addr + "\n" +
                "  " + mode + ", " + std::to_string(documents) +
                (documents == 1 ? " document, " : " documents, ") +
                SizeWords(uint64_t{req.total_size_kb} * kKiB) + ", in " +
                DurationWords(outcome.elapsed_ms) + "\n");
  JsonValue boxes = JsonValue::List();
  for (uint32_t n : req.boxes) {
    // Never null here, because every number in req.boxes came from info.boxes.
    const ArchiveBox* b = Find(info, n);
    JsonValue box = JsonValue::Object();
    box.Set("number", n)
        .Set("name", b->name)
        .Set("documents", b->documents)
        .Set("folders", b->folders);
    boxes.Append(std::move(box));
  }
  JsonValue result = JsonValue::Object();
  // Bytes are derived from KB, and seconds keep their fraction, so 1500 ms gives 1.5.
  result.Set("device", addr)
      .Set("archive", req.archive_path)
      .Set("mode", mode)
      .Set("boxes", std::move(boxes))
      .Set("documents", documents)
      .Set("bytes", uint64_t{req.total_size_kb} * kKiB)
      .Set("seconds", static_cast<double>(outcome.elapsed_ms) / 1000);
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& RestoreCommand() {
  // Built once on the first call, after which the same object is returned.
  static const Command kCommand{
      "restore",
      "write an archive's boxes back onto a device",
      {"--address ADDR [options] ARCHIVE.zip"},
      Join({DeviceOptions(),
            PasswordOptions(),
            {
                {"boxes", 'b', "LIST",
                 "box numbers, e.g. 1,2,5 or 1-3 (default: all\nin the archive)"},
                {"overwrite", 0, "", "replace documents of the same name (the default)"},
                {"append", 0, "", "keep them and add the restored ones as\nNAME-001, ..."},
            },
            OutputOptions(true)}),
      1,
      1,
      "name the archive to restore (ARCHIVE.zip)",
      "Before the device is changed: the archive's index is read, every box\n"
      "of --boxes must be in it (else nothing is done), the archive must come\n"
      "from a device series the target can take, and with --append the\n"
      "device must have room for all of it.\n"
      "\n"
      "--timeout bounds each wait for the device outside the job, and the\n"
      "time the job may go without progress while it waits for the device.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
