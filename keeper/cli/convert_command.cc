/*
 * Implements boxkeeper convert, which rewrites a local archive so a device of another model
 * accepts it, using the box library's conversion calls. Run parses the options and asks the
 * library which documents the model pair drops; with --summary it reports only that. Otherwise it
 * checks the source and output and picks one of three conversions from the archive's kind and
 * whether a legacy index reads. It then checks the archive's version against --from and runs the
 * conversion on a worker thread through Conversion. Meanwhile a guard turns Ctrl-C and SIGTERM
 * into the cancel event, and a work folder beside the output is removed on every return.
 */
#include "keeper/cli/convert_command.h"

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/app/archive_info.h"
#include "keeper/app/job_frame.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/error_kind.h"
#include "keeper/cli/output.h"
#include "platform/env.h"

namespace keeper::cli {

namespace {

namespace fs = std::filesystem;

// Library result codes with no named constant. ConvertErrorText words them, and Run counts them as
// faults of the archive.
constexpr uint32_t kErrAllDropped = 259;
constexpr uint32_t kErrNarrowPaper = 1462;

// Set only by OnInterrupt and read by Conversion::Go's waiting loop; it is atomic because a signal
// handler writes it.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted.store(true); }

// The digest and cipher libraries handed to zbBoxConvert are looked up in the program's own
// folder.
std::string ProgramFile(const char* name) {
  return platform::Env::Current()->ProgramDir() + "/" + name;
}

// A folder of this run beside the output, for the unpacked legacy trees.
std::string MakeWorkFolder(const std::string& output) {
  // The folder is made inside the output's folder. mkdtemp replaces XXXXXX with a unique name and
  // creates the folder with mode 0700. An empty result means creation failed, which Run reports as
  // a local failure.
  fs::path dir = fs::absolute(output).parent_path();
  std::string path = (dir / ".boxkeeper-convert-XXXXXX").string();
  return ::mkdtemp(path.data()) ? path : std::string();
}

// The source's index version as the legacy reader sees it; empty when it
// is no legacy index. *legacy_ok tells whether it is a legacy version.
std::string LegacyVersion(const std::string& source, const std::string& work, bool* legacy_ok) {
  *legacy_ok = false;
  BackupIndexInfo info{};
  uint32_t count = 0;
  BackupIndexBox* boxes = nullptr;
  ZBBLOCK block = nullptr;
  // A zero result marks the source as legacy, and any block the call hands back is freed. The
  // version is read from info whether or not the call succeeded, which is why info is
  // value-initialised.
  uint32_t rc = zbzbBoxGetXMLInfo(source.c_str(), work.c_str(), &info, &count, &boxes, &block);
  if (block) zbBoxFreeBlock(block);
  *legacy_ok = rc == 0;
  return info.Version;
}

std::string StandardVersion(const std::string& source) {
  ArchiveInfo info;
  // Empty when the archive info cannot be read; an empty version passes the --from check in Run.
  return ReadArchiveInfo(source, &info) == 0 ? info.engine_version : std::string();
}

// Runs the conversion on a worker thread, showing its progress and
// turning Ctrl-C into its cancel event.
struct Conversion {
  // Both events are closed in the destructor. Go sets cancel on an interrupt, and the worker sets
  // status once the job returns.
  ZBEVENT cancel = zbBoxCreateEvent(1, 0, nullptr);
  ZBEVENT status = zbBoxCreateEvent(0, 0, nullptr);
  BoxJobProgress progress{};
  // Filled by zbBoxConvert for the format conversion, while progress is filled by the two legacy
  // conversions.
  uint32_t percent = 0, done = 0, total = 0;
  ~Conversion() {
    zbBoxCloseEvent(cancel);
    zbBoxCloseEvent(status);
  }

  // The worker runs job and sets status when it finishes so a pending wait can end. On each pass
  // the loop waits on status, sets cancel the first time the interrupt flag is seen, and prints
  // progress while the job runs. rc is read only after join. On success the printer gets a last
  // view forced to 100 percent before Finish; after a failure or cancel it stops at what it last
  // showed.
  uint32_t Go(ConvertKind kind, const std::function<uint32_t()>& job, ProgressPrinter* printer) {
    std::atomic<bool> finished{false};
    uint32_t rc = 0;
    std::thread worker([&] {
      rc = job();
      finished = true;
      zbBoxSetEvent(status);
    });
    bool cancelled = false;
    while (!finished) {
      zbBoxWaitEvent(status, 200);
      // cancelled keeps repeated interrupts from setting the event again.
      if (g_interrupted && !cancelled) {
        cancelled = true;
        zbBoxSetEvent(cancel);
      }
      if (printer && !finished) printer->OnProgress(View(kind));
    }
    worker.join();
    if (printer) {
      if (rc == 0) {
        ProgressView v = View(kind);
        v.percent = 100;
        printer->OnProgress(v);
      }
      printer->Finish();
    }
    return rc;
  }

  // The format conversion reports only a percent and item counts; with done 3 and total 10 the
  // counts read "Items: 3 / 10". The legacy conversions report a state instead, shown as Packing
  // when State is 1 and Filtering otherwise. They also report the box, folder and document in
  // hand, and whether that document is being dropped.
  ProgressView View(ConvertKind kind) const {
    ProgressView v;
    if (kind == ConvertKind::kFormat) {
      v.percent = percent;
      v.phase_string = 1;
      v.phase = "Converting";
      v.counts = "Items: " + std::to_string(done) + " / " + std::to_string(total);
      return v;
    }
    v.percent = progress.Percent;
    const bool packing = progress.State == 1;
    v.phase_string = packing ? 2 : 1;
    v.phase = packing ? "Packing" : "Filtering";
    if (progress.Dropped) {
      // Any drop reason other than colour or wide paper is shown as a compound copy.
      v.phase += progress.DropReason == ZB_DROP_COLOUR ? " (dropping a colour document)"
                 : progress.DropReason == ZB_DROP_WIDE_PAPER
                     ? " (dropping a document on wide paper)"
                     : " (dropping a compound copy)";
    }
    v.record.percent = progress.Percent;
    v.record.box_name = progress.BoxName;
    v.record.folder_name = progress.FolderName;
    v.record.doc_name = progress.DocName;
    return v;
  }
};

// Ctrl-C and SIGTERM only raise a flag while a conversion is prepared or
// runs; the run turns it into the conversion's cancel event.
class InterruptGuard {
 public:
  // Clears a flag left by an earlier run before the handlers go in. The previous handlers are
  // saved so the destructor can put them back.
  InterruptGuard() {
    g_interrupted = false;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }

 private:
  struct sigaction old_int_ {}, old_term_ {};
};

// The options of a parsed command line; nullopt and *error when they are
// incomplete or contradict each other.
std::optional<ConvertOptions> ConvertOptionsFrom(const ParsedArgs& args,
                                                 std::string* error) {
  // Checks run in a fixed order: an empty --from or --to value, the progress mode, both models
  // named, the models differing, then the positional arguments. --summary with no arguments
  // returns early; with two it still reads them as source and output.
  ConvertOptions o;
  for (const char* name : {"from", "to"}) {
    auto v = args.Value(name);
    if (v && v->empty()) {
      *error = std::string("--") + name + " needs a value (MODEL)";
      return std::nullopt;
    }
  }
  o.from = args.Value("from").value_or("");
  o.to = args.Value("to").value_or("");
  o.summary = args.Has("summary");
  o.force = args.Has("force");
  auto progress = ParseProgressMode(args.Value("progress").value_or("auto"));
  if (!progress) {
    *error = "--progress takes auto, bar, lines or none";
    return std::nullopt;
  }
  o.progress = *progress;
  const std::vector<std::string>& positional = args.positional();
  if (o.from.empty() || o.to.empty()) {
    *error = "name the source model with --from and the target model with --to";
    return std::nullopt;
  }
  if (o.from == o.to) {
    *error = "--from and --to name the same model; there is nothing to convert";
    return std::nullopt;
  }
  if (o.summary && positional.empty()) return o;
  // With three or more arguments, the first extra one is named in the error.
  if (positional.size() != 2) {
    *error = positional.size() < 2 ? "name the source archive and the output archive"
                                   : "unexpected argument '" + positional[2] + "'";
    return std::nullopt;
  }
  o.source = positional[0];
  o.output = positional[1];
  return o;
}

}  // namespace

std::optional<ConvertOptions> ParseConvertArgs(const std::vector<std::string>& args,
                                               std::string* error) {
  // --help comes back as nullopt with an empty error, so the caller can tell it from a real error.
  auto parsed = ParseOptions(args, ConvertCommand().options, error);
  if (!parsed) return std::nullopt;
  if (parsed->Has("help")) {
    error->clear();
    return std::nullopt;
  }
  return ConvertOptionsFrom(*parsed, error);
}

// bits holds the ZB_DROP_ flags from zbBoxGetConvertSummary. The kinds are joined with commas and
// a final "and". With all three set, the text reads "drops colour documents, documents on wide
// paper and compound copies: TO cannot hold them."
std::string SummaryText(uint32_t bits, const ConvertOptions& o) {
  std::vector<std::string> kinds;
  if (bits & ZB_DROP_COLOUR) kinds.push_back("colour documents");
  if (bits & ZB_DROP_WIDE_PAPER) kinds.push_back("documents on wide paper");
  if (bits & ZB_DROP_COPY_COMPOUND) kinds.push_back("compound copies");
  std::string head = "Converting from " + o.from + " to " + o.to;
  if (kinds.empty()) return head + " drops no documents.";
  std::string list = kinds[0];
  for (size_t i = 1; i < kinds.size(); ++i)
    list += (i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
  return head + " drops " + list + ": " + o.to + " cannot hold them.";
}

// The same code means different things for the format conversion and the legacy ones, hence kind.
// Codes not listed fall back to the library's own text.
std::string ConvertErrorText(uint32_t code, ConvertKind kind, const ConvertOptions& o) {
  switch (code) {
    case ZB_ERR_NOT_SUPPORTED:
      if (kind == ConvertKind::kFormat)
        return "archives of this model cannot be converted for " + o.to +
               " (the conversion tables pair them with other models), or the archive lacks "
               "its box index";
      return "there are no conversion rules for " + o.from + " (" + o.from +
             ".ini, with '/' as '_', in the program's folder, the current folder or the PATH), "
             "or the archive comes from a retired engine";
    case ZB_ERR_INVALID_PARAMETER:
      if (kind == ConvertKind::kFormat)
        return "the archive holds documents on wide paper, which " + o.to + " cannot hold";
      return "source and output are the same file, or --from and --to the same model";
    case kErrNarrowPaper:
      return "the archive holds SRA3 or 320x460mm documents, which " + o.to + " cannot hold";
    case kErrAllDropped:
      return "every document of the archive would be dropped; no output was written";
    case ZB_ERR_INVALID_DATA:
      return "the archive is not of the kind this conversion takes, or cannot be unpacked";
    case ZB_ERR_FILE_CORRUPT:
      return "the archive has no box index this system knows";
    case ZB_ERR_UNKNOWN_PRODUCT:
      return "the archive comes from an engine version this system does not know";
    case 126:
    case 127:
      return "the byte-order library boxendian (libboxendian.so) is missing or incomplete";
    default:
      return cZBBoxBRError(code).Text("");
  }
}

namespace {

int Run(Invocation& inv) {
  Console& console = inv.console;
  std::string error;
  std::optional<ConvertOptions> parsed = ConvertOptionsFrom(inv.args, &error);
  if (!parsed)
    return UsageError(inv, error);
  const ConvertOptions& o = *parsed;

  uint32_t bits = 0;
  // This is asked before the mode is known because the result is used twice: for the summary, and
  // to refuse a legacy backup whose model has no rules.
  uint32_t summary_rc = zbBoxGetConvertSummary(o.from.c_str(), o.to.c_str(), &bits);
  if (o.summary) {
    std::string text;
    // Missing rules are not a failure here. The text explains what that means, the exit code stays
    // 0, and "rules" is false in the JSON.
    if (summary_rc == ZB_ERR_NOT_SUPPORTED) {
      text = "There are no conversion rules for " + o.from +
             ": a legacy archive of it is not filtered; other archives follow "
             "the model tables and drop no documents.";
    } else if (summary_rc) {
      return console.Fail({kExitFailed, OneLine(cZBBoxBRError(summary_rc).Text("")),
                           {}, summary_rc});
    } else {
      text = SummaryText(bits, o);
    }
    console.Print(text + "\n");
    JsonValue result = JsonValue::Object();
    result.Set("from", o.from).Set("to", o.to).Set("summary", text);
    JsonValue dropped = JsonValue::List();
    if (bits & ZB_DROP_COLOUR) dropped.Append("colour");
    if (bits & ZB_DROP_WIDE_PAPER) dropped.Append("wide paper");
    if (bits & ZB_DROP_COPY_COMPOUND) dropped.Append("compound copy");
    result.Set("rules", summary_rc == 0).Set("drops", std::move(dropped));
    console.Json(std::move(result));
    return kExitOk;
  }

  std::error_code ec;
  // Both checks run before the interrupt guard and the work folder, so these refusals leave
  // nothing behind. With an error code passed, a path that cannot be checked counts as absent.
  if (!fs::is_regular_file(o.source, ec))
    return console.Fail({kExitArchive, o.source + ": no such archive", "Check the path.", 0});
  if (fs::exists(o.output, ec) && !o.force)
    return console.Fail({kExitUsage, o.output + " exists; add --force to replace it",
                         "Or name another output.", 0});
  // The library and the JSON result get absolute paths, while the messages keep the paths as
  // typed.
  const std::string source = fs::absolute(o.source).string();
  const std::string output = fs::absolute(o.output).string();
  // The guard is installed before the work folder is made. From the moment the folder exists, an
  // interrupt only raises the flag, so the cleanup below still runs.
  InterruptGuard interrupts;
  const std::string work = MakeWorkFolder(output);
  if (work.empty())
    return console.Fail({kExitLocal, "cannot make a work folder beside " + output,
                         "Check that you may write to that folder.", 0});
  // Removes the work folder on every return from here on. Declared after interrupts, it runs
  // before the old signal handlers are put back.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(path, e);
    }
  } cleanup{work};

  // Which conversion the archive takes, and whether it comes from --from.
  ConvertKind kind = ConvertKind::kFormat;
  bool legacy = false;
  std::string version;
  // A document archive takes the archive-data conversion. For other archives, a readable legacy
  // index chooses the backup-data conversion; anything else takes the format conversion, whose
  // version comes from the archive info instead.
  if (GetZipFileType(source.c_str()) == ZB_INDEX_ARCHIVE_XML) {
    kind = ConvertKind::kArchiveData;
    version = LegacyVersion(source, work, &legacy);
  } else {
    version = LegacyVersion(source, work, &legacy);
    // A legacy backup needs its model's rule file, so it is refused here when the summary found no
    // rules.
    if (legacy && summary_rc == ZB_ERR_NOT_SUPPORTED)
      return console.Fail({kExitArchive,
                           "cannot convert " + o.source + ": " +
                               ConvertErrorText(summary_rc, ConvertKind::kBackupData, o),
                           {}, 0});
    if (legacy) kind = ConvertKind::kBackupData;
    else version = StandardVersion(source);
  }
  // This is a substring check. The version "Varda7120/7140 V1.3" passes for --from Varda7120/7140
  // but not for Varda620/660, and an empty version always passes.
  if (!version.empty() && version.find(o.from) == std::string::npos)
    return console.Fail({kExitArchive,
                         o.source + " was written by \"" + version + "\", not by " + o.from,
                         {}, 0});
  // Only the filtering conversions drop documents, so only they announce what will be dropped.
  if (kind != ConvertKind::kFormat) console.Note(SummaryText(bits, o));

  Conversion run;
  // With -q no printer is made, and Go shows no progress.
  auto printer = console.verbosity() == Verbosity::kQuiet ? nullptr
                                                           : MakeProgressPrinter(o.progress);
  const std::string digest = ProgramFile("libdigestlib.so");
  const std::string cipher = ProgramFile("libcipherlib.so");
  // The lambda runs on the worker thread and captures run by reference, so the library writes into
  // the fields that View reads.
  uint32_t rc = run.Go(kind, [&]() -> uint32_t {
    switch (kind) {
      case ConvertKind::kArchiveData:
        return zbBoxConvertArchiveData(source.c_str(), output.c_str(), work.c_str(),
                                       o.from.c_str(), o.to.c_str(), run.cancel,
                                       run.status, &run.progress);
      case ConvertKind::kBackupData:
        return zbBoxConvertBackupData(source.c_str(), output.c_str(), work.c_str(),
                                      o.from.c_str(), o.to.c_str(), run.cancel,
                                      run.status, &run.progress);
      case ConvertKind::kFormat:
        return zbBoxConvert(source.c_str(), output.c_str(), digest.c_str(), run.cancel,
                            run.status, &run.percent, &run.done, &run.total,
                            cipher.c_str(), o.to.c_str());
    }
    // Reached only when kind holds none of the listed values.
    return ZB_ERR_INTERNAL_ERROR;
  }, printer.get());

  if (rc == ZB_ERR_CANCELLED)
    return console.Fail({kExitCancelled,
                         "the conversion was cancelled; " + o.output + " was not written",
                         {}, 0});
  if (rc) {
    // These codes blame the archive and give kExitArchive. INVALID_PARAMETER does so only for the
    // format conversion, because for the others ConvertErrorText reads it as the same file or the
    // same model. Every other code goes through ExitCodeForError.
    const bool archive_fault =
        rc == ZB_ERR_NOT_SUPPORTED || rc == ZB_ERR_INVALID_DATA ||
        rc == ZB_ERR_FILE_CORRUPT || rc == ZB_ERR_UNKNOWN_PRODUCT ||
        rc == kErrNarrowPaper || rc == kErrAllDropped ||
        (rc == ZB_ERR_INVALID_PARAMETER && kind == ConvertKind::kFormat);
    return console.Fail({archive_fault ? kExitArchive : ExitCodeForError(rc),
                         "cannot convert " + o.source + ": " + ConvertErrorText(rc, kind, o),
                         {}, rc});
  }
  console.Print(o.source + " converted for " + o.to + " into " + o.output + "\n");
  JsonValue result = JsonValue::Object();
  result.Set("source", source).Set("output", output).Set("from", o.from).Set("to", o.to);
  std::error_code size_ec;
  // The size is left out of the JSON result when it cannot be read.
  uintmax_t size = fs::file_size(output, size_ec);
  if (!size_ec) result.Set("bytes", static_cast<uint64_t>(size));
  console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& ConvertCommand() {
  // Built on the first call and returned by reference afterwards.
  static const Command kCommand{
      "convert",
      "convert an archive for another device model (local files only)",
      {"--from MODEL --to MODEL [options] SOURCE.zip OUTPUT.zip",
       "--from MODEL --to MODEL --summary"},
      Join({{
                {"from", 0, "MODEL", "the model that wrote the archive (e.g. Varda720/740)"},
                {"to", 0, "MODEL",
                 "the model to convert for (e.g. \"Varda 5730C\n"
                 "Series V3.0\" or Varda 8000)"},
                {"summary", 0, "", "only tell which documents the conversion would drop"},
                {"force", 'f', "", "replace an existing OUTPUT.zip"},
            },
            OutputOptions(true)}),
      0,
      2,
      "",
      "Converts an archive written by an older or another device model so\n"
      "that a device of the target model accepts it. Only local files are\n"
      "read and written; no device is contacted.\n"
      "\n"
      "Legacy document archives, and legacy backups for whose model a rule\n"
      "file exists, are filtered: documents the target cannot hold are\n"
      "dropped. Other backup archives are converted as the model tables say\n"
      "(classic layouts into the storage layout, storage archives\n"
      "relabelled). Ctrl-C cancels; the output is written only when the\n"
      "conversion succeeds.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
