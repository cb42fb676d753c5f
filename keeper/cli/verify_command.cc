/*
 * Implements the verify command, which checks a backup archive without a device. Run reads the
 * progress mode and an optional password source, then hands the archive to zbBoxVerifyArchive on a
 * worker thread. Meanwhile the main thread waits on a status event at most kPollMs at a time,
 * draws progress, and turns stop signals into the cancel event. When the worker is done, Run
 * prints either a one-line summary or a Failure that VerifyFailure builds from the result.
 * VerifyJson gives both outcomes the same JSON counts, and the word helpers turn library codes
 * into the fixed strings the tests expect. VerifyCommand ties Run to its options and help text.
 */
#include "keeper/cli/verify_command.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

#include "keeper/cli/commands.h"
#include "keeper/cli/output.h"
#include "keeper/cli/password_source.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

// How often the waiting thread looks at the progress and at signals.
constexpr uint32_t kPollMs = 200;

// Set by a signal; a handler can do nothing else safely.
std::atomic<bool> g_stop{false};

void OnStopSignal(int) { g_stop.store(true); }

// The signals that end a run from a terminal or a service manager cancel
// the check, which then removes its copies before the program ends.
class StopOnSignals {
 public:
  // g_stop is reset first so that a stop left over from an earlier run does not cancel this one.
  // The value-initialised sigaction has no flags, so SA_RESTART is off and blocking calls
  // interrupted by these signals return EINTR. Each previous action is saved at the same index as
  // its signal.
  StopOnSignals() {
    g_stop.store(false);
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &old_[i]);
  }
  // Restores the saved actions. Run keeps this object alive only until the worker has joined, so
  // signals that arrive after the check behave as they did before it.
  ~StopOnSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  // kSignals and old_ must keep the same length, because index i pairs a signal with its saved
  // action.
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 4> old_{};
};

// An event of the library, closed when done with.
struct Event {
  // The bool maps to 1 or 0 for the library; Run makes the cancel event with true and the status
  // event with false. Copying is deleted so each handle is closed exactly once.
  explicit Event(bool manual) : handle(zbBoxCreateEvent(manual ? 1 : 0, 0, nullptr)) {}
  ~Event() { zbBoxCloseEvent(handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ZBEVENT handle;
};

std::string LayoutWord(uint32_t layout) {
  switch (layout) {
    case ZB_LAYOUT_SHARED: return "shared";
    case ZB_LAYOUT_CLASSIC: return "classic";
    case ZB_LAYOUT_STORAGE: return "storage";
    default: return "unknown";
  }
}

std::string IndexWord(uint32_t type) {
  switch (type) {
    case ZB_INDEX_BACKUP_XML: return "Backup.XML";
    case ZB_INDEX_ARCHIVE_XML: return "ARCHIVE.XML";
    case ZB_INDEX_BACKUP_XMLE: return "Backup.XMLe";
    default: return "none";
  }
}

// Any kind outside the listed values, ZB_VERIFY_NOT_CHECKED included, becomes "not_checked". The
// unit test expects that word for checks that could not finish.
std::string FindingWord(uint32_t kind) {
  switch (kind) {
    case ZB_VERIFY_GOOD: return "none";
    case ZB_VERIFY_UNREADABLE: return "unreadable";
    case ZB_VERIFY_NOT_ARCHIVE: return "not_an_archive";
    case ZB_VERIFY_TRUNCATED: return "truncated";
    case ZB_VERIFY_UNKNOWN_INDEX: return "unknown_index";
    case ZB_VERIFY_DAMAGED: return "damaged";
    case ZB_VERIFY_WRONG_PASSWORD: return "wrong_password";
    case ZB_VERIFY_MISSING_MEMBER: return "missing_member";
    case ZB_VERIFY_MISSING_PAGES: return "missing_pages";
    case ZB_VERIFY_BAD_CONTENT: return "bad_content";
    case ZB_VERIFY_UNSAFE: return "unsafe";
    default: return "not_checked";
  }
}

// The leading space lets callers append the result straight after a member name, e.g. box 7 gives
// " of box 7". A result with ZB_VERIFY_NO_BOX adds nothing.
std::string OfBox(const ZBVERIFYRESULT& r) {
  return r.BoxNo == ZB_VERIFY_NO_BOX ? std::string() : " of box " + std::to_string(r.BoxNo);
}

// Count(1, "box", "boxes") gives "1 box", and 0 or 2 gives "0 boxes" or "2 boxes".
std::string Count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

constexpr char kOtherCopy[] =
    "Restore from another copy of the archive, and make a new backup soon.";

}  // namespace

// Every finding kind keeps kExitArchive; only the default branch, where the check itself stopped,
// picks another exit code from r.Code. f.error always carries r.Code, and f.details carries the
// same JSON that a sound run prints. Member and Detail are copied as C strings, so the result must
// hold them NUL-terminated.
Failure VerifyFailure(const std::string& archive, const ZBVERIFYRESULT& r, bool own_password) {
  const std::string member = r.Member;
  const std::string detail = r.Detail;
  Failure f;
  f.exit_code = kExitArchive;
  f.error = r.Code;
  f.details = VerifyJson(archive, r);
  switch (r.Kind) {
    case ZB_VERIFY_UNREADABLE:
      // Only ZB_ERR_FILE_NOT_FOUND gets the "does not exist" wording; any other read error shows
      // the library's detail text.
      f.what = r.Code == ZB_ERR_FILE_NOT_FOUND
                   ? "the archive " + archive + " does not exist"
                   : "cannot read the archive " + archive + ": " + detail;
      f.todo = "Check the path, and that you may read the file.";
      break;
    case ZB_VERIFY_NOT_ARCHIVE:
      f.what = archive + " is not an archive: it " + detail;
      f.todo = "Name a backup archive made by this program or the desktop program.";
      break;
    case ZB_VERIFY_TRUNCATED:
      f.what = "the archive " + archive + " is incomplete: it " + detail;
      f.todo = "The file was cut off, by an interrupted copy or a disk that ran full while "
               "it was written. " + std::string(kOtherCopy);
      break;
    case ZB_VERIFY_UNKNOWN_INDEX:
      f.what = r.Code == ZB_ERR_UNKNOWN_PRODUCT
                   ? "the archive " + archive + " comes from a device this program does not "
                         "know: its index " + member + " " + detail
                   : archive + " is a zip file but not a backup archive: it " + detail;
      f.todo = "Name a backup archive made by this program or the desktop program.";
      break;
    case ZB_VERIFY_DAMAGED:
      // An empty member means the zip's own directory failed. For example, member BOX/002.tnbe in
      // box 2 reads "the member BOX/002.tnbe of box 2 does not read back as it was written (...)",
      // which the CLI test looks for.
      f.what = "the archive " + archive + " is damaged: " +
               (member.empty() ? "its directory" : "the member " + member + OfBox(r)) +
               " does not read back as it was written (" + detail + ")";
      f.todo = "Its bytes changed after the backup wrote them (a disk or a copy at fault). " +
               std::string(kOtherCopy);
      break;
    case ZB_VERIFY_WRONG_PASSWORD:
      f.what = "the encrypted member " + member + OfBox(r) + " of " + archive +
               " does not open with " +
               (own_password ? std::string("the password given")
                             : std::string("this program's archive password"));
      f.todo = own_password
                   ? "Give the password the archive was sealed with."
                   : "The archive was sealed with another password: give it with "
                     "--password-env VAR, --password-file FILE, --password-command CMD or "
                     "--ask-password.";
      break;
    case ZB_VERIFY_MISSING_MEMBER:
      // Without a box number the missing member is one the archive as a whole needs, so the detail
      // is added. With a box it names the box whose member is gone.
      f.what = r.BoxNo == ZB_VERIFY_NO_BOX
                   ? "the archive " + archive + " is incomplete: " + member + " is missing (" +
                         detail + ")"
                   : "the archive " + archive + " is incomplete: box " +
                         std::to_string(r.BoxNo) + " has no member " + member;
      f.todo = r.BoxNo == ZB_VERIFY_NO_BOX
                   ? "A restore of boxes the device lacks would fail. " + std::string(kOtherCopy)
                   : "That box cannot be restored from this archive. " + std::string(kOtherCopy);
      break;
    case ZB_VERIFY_MISSING_PAGES:
      f.what = "the archive " + archive + " is incomplete: the document " + member + OfBox(r) +
               " has no pages";
      f.todo = "The document would come back empty. " + std::string(kOtherCopy);
      break;
    case ZB_VERIFY_BAD_CONTENT:
      f.what = "the archive " + archive + " holds a file a restore cannot read: " + member +
               OfBox(r) + " " + detail;
      f.todo = std::string(kOtherCopy);
      break;
    case ZB_VERIFY_UNSAFE:
      f.what = "the archive " + archive + " is not safe to unpack: " + member + " " + detail;
      f.todo = "Do not restore it: this program does not write archives like it.";
      break;
    default:
      // The check itself could not finish.
      switch (r.Code) {
        case ZB_ERR_CANCELLED:
          f.exit_code = kExitCancelled;
          f.what = "the check of " + archive + " was cancelled";
          break;
        case ZB_ERR_DISK_FULL:
          f.exit_code = kExitLocal;
          f.what = "no room to check " + archive + ": " + member + " " + detail;
          f.todo = "Free space there, or point ZELT_TEMP_DIR (or TMPDIR) to a folder with room.";
          break;
        default:
          f.exit_code = kExitFailed;
          f.what = "cannot check " + archive + (member.empty() ? "" : ": " + member) + ": " +
                   detail;
          f.todo = r.Code == ZB_ERR_MOD_NOT_FOUND || r.Code == ZB_ERR_PROC_NOT_FOUND ||
                           r.Code == ZB_ERR_INVALID_PARAMETER
                       ? "The cipher and digest libraries belong beside the program; "
                         "install the package again."
                       : "";
      }
  }
  return f;
}

// The six count fields are always present. The finding fields follow only when Kind is not
// ZB_VERIFY_GOOD, so a sound archive's document has no "finding" key, as the CLI test checks.
JsonValue VerifyJson(const std::string& archive, const ZBVERIFYRESULT& r) {
  JsonValue v = JsonValue::Object();
  v.Set("archive", archive)
      .Set("layout", LayoutWord(r.Layout))
      .Set("index", IndexWord(r.IndexType))
      .Set("boxes", r.Boxes)
      .Set("documents", r.Documents)
      .Set("members", r.Members);
  if (r.Kind == ZB_VERIFY_GOOD) return v;
  v.Set("finding", FindingWord(r.Kind)).Set("member", std::string(r.Member));
  // When there is no box the value is JSON null, not a number.
  v.Set("box", r.BoxNo == ZB_VERIFY_NO_BOX ? JsonValue() : JsonValue(r.BoxNo));
  v.Set("detail", std::string(r.Detail));
  return v;
}

namespace {

int Run(Invocation& inv) {
  Console& console = inv.console;
  const std::string archive = inv.args.positional()[0];
  // Progress defaults to "auto". A bad value stops the run as a usage error before any password is
  // read or any thread starts.
  auto mode = ParseProgressMode(inv.args.Value("progress").value_or("auto"));
  if (!mode) return UsageError(inv, "--progress takes auto, bar, lines or none");

  // Archives are sealed with this program's own archive password; another
  // is only asked for when a source names it.
  const bool own_password = inv.args.Has("password-env") || inv.args.Has("password-file") ||
                            inv.args.Has("password-command") || inv.args.Has("ask-password");
  Password password;
  if (own_password) {
    std::string error;
    std::optional<PasswordSource> source = ReadPasswordSource(inv.args, &error);
    if (!source) return UsageError(inv, error);
    Failure failure;
    if (!ReadPassword(*source, &password, &failure, "archive password: "))
      return console.Fail(failure);
    // A source that yields nothing, or an empty text, ends the run with kExitCredentials and no
    // library error (0). The library is never asked to try an empty password.
    if (!password.given || password.text.empty())
      return console.Fail({kExitCredentials,
                           source->Describe() + " holds no password for the archive " + archive,
                           "Set it, or leave the password options out to try this "
                           "program's archive password.",
                           0});
  }

  // The two libraries are expected beside the program's own file. Their paths go to the library,
  // which reports load failures through the codes handled in VerifyFailure.
  platform::Env* env = platform::Env::Current();
  const std::string cipher = env->ProgramDir() + "/libcipherlib.so";
  const std::string digest = env->ProgramDir() + "/libdigestlib.so";
  // Copies of nested members go into a private folder below it.
  const std::string scratch = env->TempDir();

  // Quiet output means no printer at all, so the loop below only waits and watches for signals.
  auto printer = console.verbosity() == Verbosity::kQuiet ? nullptr : MakeProgressPrinter(*mode);
  console.Detail("checking " + archive + " (copies of its members in " + scratch + ")");
  Event cancel(true), status(false);
  BoxJobProgress progress{};
  ZBVERIFYRESULT result{};
  std::atomic<bool> done{false};
  {
    // The block scope makes the handlers go back only after worker.join(), so a signal during the
    // check always reaches g_stop.
    StopOnSignals signals;
    // The lambda captures by reference. Everything it touches is declared before this block and
    // outlives the join. done is stored before status is set, so the waiting loop wakes at once
    // and sees done instead of sleeping out a full kPollMs.
    std::thread worker([&] {
      zbBoxVerifyArchive(archive.c_str(), scratch.c_str(),
                         own_password ? password.text.c_str() : nullptr, cipher.c_str(),
                         digest.c_str(), cancel.handle, status.handle, &progress, &result);
      done.store(true);
      zbBoxSetEvent(status.handle);
    });
    bool cancelling = false;
    while (!done.load()) {
      zbBoxWaitEvent(status.handle, kPollMs);
      // cancelling makes sure the cancel event is set, and the note printed, only once, however
      // many signals arrive.
      if (g_stop.load() && !cancelling) {
        cancelling = true;
        zbBoxSetEvent(cancel.handle);
        console.Note("cancelling the check of " + archive + "...");
      }
      if (printer && !done.load()) {
        ProgressView view;
        view.percent = progress.Percent;
        view.phase_string = 1;
        view.phase = "checking";
        // A box name from the library is shown when it is non-empty; before the first box the
        // archive path stands in.
        view.counts = progress.BoxName[0] ? std::string(progress.BoxName) : archive;
        printer->OnProgress(view);
      }
    }
    worker.join();
  }
  if (printer) printer->Finish();
  // The password text is overwritten with NULs as soon as the library no longer needs it, whether
  // or not one was given.
  std::fill(password.text.begin(), password.text.end(), '\0');

  // Any nonzero code fails the run, including a cancel, which VerifyFailure maps to
  // kExitCancelled.
  if (result.Code != 0) return console.Fail(VerifyFailure(archive, result, own_password));
  // With the CLI test's archive this reads "…/backup.zip is sound: 2 boxes, 8 documents, …". Count
  // picks the singular only for exactly 1.
  console.Print(archive + " is sound: " + Count(result.Boxes, "box", "boxes") + ", " +
                Count(result.Documents, "document", "documents") + ", " +
                Count(result.Members, "member", "members") + " read back whole (" +
                LayoutWord(result.Layout) + " layout)\n");
  console.Json(VerifyJson(archive, result));
  return kExitOk;
}

// These four options are what make own_password true in Run. Any one of them switches verify from
// the program's archive password to the named source.
std::vector<OptionSpec> ArchivePasswordOptions() {
  return {
      {"password-env", 0, "VAR",
       "the archive password from the environment variable\n"
       "VAR (default: this program's archive password)"},
      {"password-file", 0, "FILE",
       "from the first line of FILE, which only its owner\n"
       "may read"},
      {"password-command", 0, "CMD", "from the first line CMD prints"},
      {"ask-password", 0, "", "prompt for it on the terminal"},
  };
}

}  // namespace

// The function-local static is built once, on the first call, with thread-safe initialisation. The
// returned reference stays valid for the rest of the program.
const Command& VerifyCommand() {
  static const Command kCommand{
      "verify",
      "check that an archive reads back whole, as a restore needs it",
      {"[options] ARCHIVE.zip"},
      Join({ArchivePasswordOptions(), OutputOptions(true)}),
      1,
      1,
      "name the archive to check",
      "Reads every member of the archive and every member inside them (box\n"
      "members are unscrambled and decrypted one at a time in a private\n"
      "folder of ZELT_TEMP_DIR, TMPDIR or /tmp, removed again), checks every\n"
      "CRC, reads the index and every item and property file, and checks\n"
      "that each box of the index has its member and each document its\n"
      "pages. The first damaged member is named and the exit code is 5. No\n"
      "device is needed, and the archive is only read. The password options\n"
      "are for archives sealed with another password than this program's.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
