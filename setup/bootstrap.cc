/*
 * Drives setup from its command line to a run of the package tools. RunSetup asks the host for the
 * install state once and takes one of three paths: unattended when the command line says so,
 * maintenance when a state is known, otherwise a first installation through the language dialog.
 * Each path builds an installer command, and Execute maps it onto package-tool arguments, runs
 * them through the host and logs each step. The dialog's list comes from a strings file read by
 * LoadDialogStrings, sorted by folded keys, with the system language preselected by name prefix;
 * the chosen text is mapped back to a transform through the display family's name table.
 */
#include "setup/bootstrap.h"

#include <algorithm>
#include <cctype>

#include "setup/installer_command.h"
#include "setup/utf8_sequence.h"

namespace setup {
namespace {

// These are setup's own statuses: 2 when it refuses or cannot build a command, 1 when the tools
// cannot be mapped or started. A run that starts returns apt-get's status instead, which may take
// the same values.
constexpr int kExitRefused = 2;
constexpr int kExitNotStarted = 1;

// Decodes one UTF-8 character; a byte that starts no valid sequence is
// taken as itself.
char32_t NextChar(std::string_view s, size_t* i) {
  // The sequence length moves *i past the character; for a broken sequence it is one byte, so the
  // caller's loop still moves on.
  const Utf8Sequence seq = Utf8SequenceAt(s, *i);
  *i += seq.bytes;
  return seq.code_point;
}

// The letter a Latin letter with a mark sorts with, lower case.
char32_t SortKey(char32_t c) {
  struct Fold {
    char32_t from, to;
    char base;
  };
  static constexpr Fold kFolds[] = {
      {0xC0, 0xC5, 'a'}, {0xE0, 0xE5, 'a'}, {0xC7, 0xC7, 'c'},
      {0xE7, 0xE7, 'c'}, {0xC8, 0xCB, 'e'}, {0xE8, 0xEB, 'e'},
      {0xCC, 0xCF, 'i'}, {0xEC, 0xEF, 'i'}, {0xD1, 0xD1, 'n'},
      {0xF1, 0xF1, 'n'}, {0xD2, 0xD6, 'o'}, {0xF2, 0xF6, 'o'},
      {0xD8, 0xD8, 'o'}, {0xF8, 0xF8, 'o'}, {0xD9, 0xDC, 'u'},
      {0xF9, 0xFC, 'u'}, {0xDD, 0xDD, 'y'}, {0xFD, 0xFD, 'y'},
      {0x011E, 0x011F, 'g'}, {0x0130, 0x0131, 'i'}, {0x0141, 0x0142, 'l'},
      {0x015A, 0x015B, 's'}, {0x015E, 0x015F, 's'}, {0x0179, 0x017C, 'z'},
      {0x0143, 0x0144, 'n'}, {0x0106, 0x0107, 'c'}, {0x0118, 0x0119, 'e'},
      {0x0104, 0x0105, 'a'},
  };
  // ASCII is folded to lower case here; every range in the table starts at 0xC0 or above, so the
  // table is not searched for these.
  if (c < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
  // Ranges are scanned in order and the first one holding c gives its base letter; a code point in
  // no range keeps itself and so sorts after all ASCII.
  for (const Fold& f : kFolds)
    if (c >= f.from && c <= f.to) return static_cast<char32_t>(f.base);
  return c;
}

std::u32string SortKeyOf(std::string_view s) {
  std::u32string key;
  // Each decoded character adds one key unit, so two keys compare character by character in code
  // point order after folding.
  for (size_t i = 0; i < s.size();) key += SortKey(NextChar(s, &i));
  return key;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  // Compares byte by byte, so only ASCII letters match without regard to case; the bytes of
  // multibyte characters must match exactly.
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// The system family's own language as `display` writes it.
std::string_view PreselectionIn(Family system, Family display) {
  // Within one family the family's own prefix is already written in the display language.
  if (system == display) return PreselectionPrefix(system);
  // English seen from another language is looked up under that language's name for English.
  if (system == Family::kEnglish) return EnglishNameIn(display);
  // Otherwise the name the display table gives to the system family's transform is used; with no
  // such entry it falls back to the system family's own prefix.
  uint16_t own = FamilyLanguage(system);
  for (const NamedLanguage& n : NameTableOf(display))
    if (n.transform == own) return n.name;
  return PreselectionPrefix(system);
}

Places PlacesOf(const SetupFacts& facts) {
  // The package path is a plain concatenation, so it is only right when setup_folder ends with a
  // separator.
  return Places{facts.windows_dir, facts.setup_folder,
                facts.setup_folder + facts.package_file};
}

// Logs the installer command, maps it onto the package tools and runs
// them. *detail gets a sentence for the user when it did not succeed.
int Execute(const std::string& command, InstallState state, SetupHost& host,
            std::string* detail) {
  // Logged before mapping, so a command that cannot be mapped still leaves its text in the log.
  host.Log("installer command: " + command);
  HostFacts facts;
  facts.root = host.IsRoot();
  facts.state = state;
  std::string tools = host.ToolsDir();
  facts.apt_get = tools + "/apt-get";
  facts.pkexec = tools + "/pkexec";
  facts.env = tools + "/env";
  std::string error;
  auto mapped = MapInstallerCommand(command, facts, &error);
  // A command that cannot be mapped starts no tool; its error is both logged and handed back for a
  // failure message.
  if (!mapped) {
    host.Log(error);
    *detail = error;
    return kExitNotStarted;
  }
  if (!mapped->ignored_options.empty())
    host.Log("installer options the package tools have no use for (not "
             "passed on): " + mapped->ignored_options);
  if (!mapped->language.empty())
    host.Log("language recorded for the installed programs: " +
             mapped->language);
  host.Log("runs: " + ShellQuoted(mapped->argv));
  RunResult r = host.Run(mapped->argv);
  if (!r.started) {
    *detail = "Cannot start " + mapped->argv.front() + ": " + r.error + ".";
    // The hint about root and pkexec is added only when setup does not run as root.
    if (!facts.root)
      *detail += " Run setup as root (sudo), or install pkexec so that "
                 "setup can ask for administrator rights.";
    host.Log(*detail);
    return kExitNotStarted;
  }
  host.Log("exit status: " + std::to_string(r.exit_status));
  // A non-zero status from a started tool becomes setup's exit status; a zero status leaves detail
  // as the caller passed it, which is empty in every caller here.
  if (r.exit_status != 0)
    *detail = "apt-get ended with exit status " +
              std::to_string(r.exit_status) + ".";
  // This is reached only after a start, so here it points the user to the log after a non-zero
  // status.
  if (!detail->empty() && !host.LogPlace().empty())
    *detail += " The log is " + host.LogPlace() + ".";
  return r.exit_status;
}

int Unattended(std::string_view line, const SetupFacts& facts,
               InstallState state, SetupHost& host) {
  std::string error;
  // Parsing and command building share error; when the request cannot be read the command is never
  // built and the parse error is what gets logged.
  auto request = ReadUnattended(line, &error);
  std::optional<std::string> command;
  if (request) command = UnattendedCommand(PlacesOf(facts), *request, &error);
  if (!command) {
    host.Log("setup: " + error);
    // The unattended path shows no dialog: refusals are only logged, and the detail from Execute
    // is dropped.
    return kExitRefused;
  }
  std::string detail;
  return Execute(*command, state, host, &detail);
}

int Maintenance(const SetupFacts& facts, InstallState state, SetupHost& host,
                LanguageDialog* dialog) {
  std::string error;
  auto command = MaintenanceCommand(PlacesOf(facts), &error);
  if (!command) {
    host.Log("setup: " + error);
    return kExitRefused;
  }
  std::string detail;
  int status = Execute(*command, state, host, &detail);
  // A failure is shown only when a dialog exists; the strings are read just for this, and a
  // localized failure sentence, when present, goes before the detail with a blank line between.
  if (status != 0 && dialog) {
    DialogStrings s = LoadDialogStrings(facts, host);
    dialog->ShowFailure(s.strings.title,
                        s.strings.failed.empty() ? detail
                                                 : s.strings.failed + "\n\n" + detail);
  }
  return status;
}

int FirstInstallation(const SetupFacts& facts, InstallState state,
                      SetupHost& host, LanguageDialog& dialog) {
  // The list, title and buttons all come from this file; a failed read is logged and leaves them
  // empty instead of stopping setup.
  DialogStrings strings = LoadDialogStrings(facts, host);
  if (!strings.strings.file_read)
    host.Log("setup: cannot read " + strings.path + "; the dialog shows no texts");
  DialogModel model = BuildDialogModel(facts.system_language, strings);
  std::optional<std::string> chosen = dialog.Choose(model);
  // Cancelling is not a failure: the status is 0 and nothing runs.
  if (!chosen) {
    host.Log("cancelled; nothing installed");
    return 0;
  }
  std::string error;
  auto command = ChosenLanguageCommand(
      PlacesOf(facts), TransformOfChoice(*chosen, strings.display), &error);
  std::string detail;
  // Stays 2 when no command could be built, so the failure box below still shows the error.
  int status = kExitRefused;
  if (command) {
    status = Execute(*command, state, host, &detail);
  } else {
    host.Log("setup: " + error);
    detail = error;
  }
  if (status != 0)
    dialog.ShowFailure(model.title, strings.strings.failed.empty()
                                        ? detail
                                        : strings.strings.failed + "\n\n" + detail);
  return status;
}

}  // namespace

DialogStrings LoadDialogStrings(const SetupFacts& facts, SetupHost& host) {
  std::string_view folder = FolderText(LanguageCode(facts.system_language));
  Family family = FamilyOf(facts.system_language);
  // A system language of a family without a folder of its own in the
  // table (Swiss German, Belgian French) reads its family's strings, so
  // that the names in the list are those of its name table.
  if (FamilyOfFolder(folder) == Family::kEnglish && family != Family::kEnglish)
    folder = FolderTextOf(family);
  // Folders are tried in order: the language's own, then English as a fallback; an English folder
  // is listed once only.
  std::vector<std::string_view> folders = {folder};
  // Languages whose strings are not shipped read the English ones.
  if (FamilyOfFolder(folder) != Family::kEnglish)
    folders.push_back(FolderTextOf(Family::kEnglish));

  // When no file reads, out keeps default-built strings and the first folder's path, which the
  // caller logs.
  DialogStrings out;
  out.display = family;
  out.path = StringsFilePath(facts.setup_folder, folders.front());
  for (std::string_view f : folders) {
    std::string path = StringsFilePath(facts.setup_folder, f);
    if (auto bytes = host.ReadFile(path)) {
      out.strings = ReadSetupStrings(ProfileText::Parse(*bytes));
      // display follows the folder actually read, so a fallback to English also switches the name
      // table used for preselection and for mapping the choice back.
      out.display = FamilyOfFolder(f);
      out.path = path;
      return out;
    }
  }
  return out;
}

void SortListTexts(std::vector<std::string>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const std::string& a, const std::string& b) {
                     // Keys are rebuilt on every comparison; texts that fold to the same key are
                     // ordered by their raw bytes, so equal-looking names still get one fixed
                     // order.
                     std::u32string ka = SortKeyOf(a), kb = SortKeyOf(b);
                     return ka != kb ? ka < kb : a < b;
                   });
}

DialogModel BuildDialogModel(uint16_t system_language,
                             const DialogStrings& s) {
  DialogModel m;
  m.title = s.strings.title;
  m.prompt = s.strings.prompt;
  m.ok = s.strings.ok;
  m.cancel = s.strings.cancel;
  // Every family's slot is copied, including empty names for keys the file lacks; those sort first
  // and are never preselected.
  m.items.assign(s.strings.languages.begin(), s.strings.languages.end());
  SortListTexts(m.items);
  std::string_view prefix = PreselectionIn(FamilyOf(system_language), s.display);
  for (size_t i = 0; i < m.items.size(); ++i) {
    // The first item in sorted order that starts with the prefix wins; with no match, preselected
    // keeps its default value.
    if (!m.items[i].empty() && StartsWithIgnoringCase(m.items[i], prefix)) {
      m.preselected = static_cast<int>(i);
      break;
    }
  }
  return m;
}

std::optional<uint16_t> TransformOfChoice(std::string_view chosen,
                                          Family display) {
  // An exact byte comparison: the text must be a name spelled as in the display table, and the
  // first match gives the transform.
  for (const NamedLanguage& n : NameTableOf(display))
    if (n.name == chosen) return n.transform;
  return std::nullopt;
}

std::string CommandLineOf(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    // A /v argument that is not already quoted gets quotes around the rest: "/v" becomes /v"" and
    // "/v/qn" becomes /v"/qn"; one that starts with /v" is kept as it is.
    if (a.starts_with("/v") && (a.size() < 3 || a[2] != '"'))
      line += "/v\"" + a.substr(2) + "\"";
    else
      line += a;
  }
  return line;
}

int RunSetup(std::string_view command_line, const SetupFacts& facts,
             SetupHost& host, LanguageDialog* dialog) {
  // The state is asked for once and passed down, so every path sees the same answer.
  InstallState state = host.QueryState();
  // Order matters: an unattended command line wins even over an installed program, and only an
  // unknown state leads to the dialog.
  if (IsUnattended(command_line))
    return Unattended(command_line, facts, state, host);
  if (state != InstallState::kUnknown)
    return Maintenance(facts, state, host, dialog);
  // Nothing can be chosen without a dialog, so setup refuses and names the unattended form in the
  // log.
  if (!dialog) {
    host.Log("setup: the language dialog cannot be shown here; name the "
             "language instead: setup /w /L1033 (English) or /w /L1031 "
             "(German)");
    return kExitRefused;
  }
  return FirstInstallation(facts, state, host, *dialog);
}

}  // namespace setup
