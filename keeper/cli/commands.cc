/*
 * Dispatches the whole command line. RunCommandLine answers the overview, version and help
 * requests itself, resolves the first word to a Command, and hands the remaining arguments to
 * RunOne. RunOne checks them in a fixed order: refused password flags, option parsing, --help,
 * output options, then the positional count. Only then does it watch the diagnostic log and call
 * the command's run function. Each mistake becomes a usage error that names the relevant --help,
 * adding a spelling suggestion or the command that does take an unknown option.
 */
#include "keeper/cli/commands.h"

#include <algorithm>

#include "keeper/cli/diagnostic_log.h"
#include "keeper/cli/exit_codes.h"

namespace keeper::cli {
namespace {

constexpr std::string_view kProgram = "boxkeeper";
// The head "  CODE  kind" is padded to this column, and the meaning wraps under it up to
// kHelpWidth.
constexpr size_t kCodeColumn = 18;
constexpr size_t kHelpWidth = 79;

// `text` in lines that fit `width`, every line after the first indented
// to `column` (the first is written from there by the caller).
std::string Wrap(std::string_view text, size_t column, size_t width) {
  std::string out;
  size_t used = column;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    if (used > column && used + 1 + word.size() > width) {
      out += "\n" + std::string(column, ' ');
      used = column;
    } else if (used > column) {
      out += ' ';
      ++used;
    }
    out += word;
    used += word.size();
    // This steps over the space. Two spaces in a row produce an empty word, which is still
    // preceded by a separating space.
    at = end + 1;
  }
  return out;
}

std::string SeeHelp(std::string_view command) {
  // With no command this gives "see boxkeeper --help"; otherwise "see boxkeeper NAME --help".
  return "see boxkeeper " +
         (command.empty() ? std::string() : std::string(command) + " ") +
         "--help";
}

int Usage(Console& console, std::string_view command, const std::string& text) {
  return console.Fail({kExitUsage, text + " (" + SeeHelp(command) + ")", {}, 0});
}

// The command that has an option of this name, if another one does.
const Command* OwnerOf(std::string_view name, const Command& except) {
  // Commands are searched in Commands() order, so when several others take the option, the first
  // listed one is named.
  for (const Command* c : Commands()) {
    if (c == &except) continue;
    for (const OptionSpec& o : c->options)
      if (o.name == name) return c;
  }
  return nullptr;
}

int RunOne(const Command& command, const std::vector<std::string>& args,
           Console& console) {
  console.set_command(command.name);
  // A password on the command line would be visible to every user of the
  // machine; say so rather than "unknown option".
  for (const std::string& a : args) {
    // Scanning stops at "--", so a value after it that looks like --password is left to the
    // parser.
    if (a == "--") break;
    // This catches both "--password VALUE" and "--password=VALUE" before ParseOptions would report
    // an unknown option.
    if (a == "--password" || a.rfind("--password=", 0) == 0)
      return Usage(console, command.name,
                   "passwords are not read from the command line; use "
                   "--password-env VAR, --password-file FILE, "
                   "--password-command CMD or --ask-password");
  }
  std::string error, unknown;
  std::optional<ParsedArgs> parsed =
      ParseOptions(args, command.options, &error, &unknown);
  if (!parsed) {
    const Command* owner = unknown.empty() ? nullptr : OwnerOf(unknown, command);
    // The owning command is named only when the parser did not already suggest a close spelling.
    // For example, --incremental on boxes becomes "... boxes; backup takes it".
    if (owner && error.find("did you mean") == std::string::npos)
      error = "--" + unknown + " is not an option of boxkeeper " +
              std::string(command.name) + "; " + std::string(owner->name) +
              " takes it";
    return Usage(console, command.name, error);
  }
  // --help is answered before the output options and argument counts are checked, so it prints
  // even when the positional arguments are missing.
  if (parsed->Has("help")) {
    std::fputs(CommandHelp(command).c_str(), console.out());
    return kExitOk;
  }
  // Output options are applied before the count checks, so with --json a missing or surplus
  // argument is already reported in JSON mode.
  if (!ApplyOutputOptions(*parsed, &console, &error))
    return Usage(console, command.name, error);
  const size_t n = parsed->positional().size();
  if (n < command.min_args)
    return Usage(console, command.name, std::string(command.missing_args));
  if (n > command.max_args)
    return Usage(console, command.name,
                 "unexpected argument '" + parsed->positional()[command.max_args] +
                     "'");
  // This is reached only once the command line has passed every check, just before the command
  // runs.
  console.WatchDiagnosticLog(DiagnosticLogWatch::DefaultPath());
  Invocation inv{command, *parsed, console};
  return command.run(inv);
}

}  // namespace

const std::vector<const Command*>& Commands() {
  // Built on the first call and shared afterwards. This order is the order of the overview's usage
  // and summary lines.
  static const std::vector<const Command*> kAll = {
      &BoxesCommand(),   &BackupCommand(),  &ShowCommand(),
      &VerifyCommand(),  &RestoreCommand(), &UnlockCommand(),
      &ConvertCommand(), &DiscoverCommand(),
  };
  return kAll;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : Commands())
    if (c->name == name) return c;
  return nullptr;
}

std::string VersionText() {
  return std::string(kProgram) + " " + BOXKEEPER_VERSION + "\n";
}

std::string OverviewHelp() {
  size_t width = 0;
  // Every name is padded to the longest one, so synopses and summaries line up in a column.
  for (const Command* c : Commands()) width = std::max(width, c->name.size());
  std::string out =
      "boxkeeper - back up and restore the document boxes of a device\n"
      "\nusage:\n";
  for (const Command* c : Commands())
    out += "  boxkeeper " + std::string(c->name) +
           std::string(width - c->name.size() + 1, ' ') +
           std::string(c->usage.front()) + "\n";
  out +=
      "  boxkeeper help [COMMAND]\n"
      "  boxkeeper --version\n"
      "\ncommand summary:\n";
  for (const Command* c : Commands())
    out += "  " + std::string(c->name) +
           std::string(width - c->name.size() + 2, ' ') +
           std::string(c->summary) + "\n";
  out +=
      "\n"
      "boxkeeper COMMAND --help (or boxkeeper help COMMAND) tells the\n"
      "options of a command. Every command takes -q (only the result and\n"
      "errors), -v (each step, and what is waited for) and --json (the\n"
      "result as one JSON document on stdout). Options take their value as\n"
      "--option VALUE or --option=VALUE.\n"
      "\n"
      "Passwords are never read from the command line: they come from the\n"
      "environment variable BOXKEEPER_PASSWORD (or --password-env VAR), a\n"
      "file only its owner may read (--password-file FILE), the first line\n"
      "a command prints (--password-command CMD) or a prompt\n"
      "(--ask-password).\n"
      "\n"
      "Ctrl-C or SIGTERM cancels a running job; the device is released\n"
      "before the program ends.\n"
      "\nexit codes:\n";
  for (const ExitCodeInfo& e : ExitCodeTable()) {
    std::string head = "  " + std::to_string(e.code) + "  " + std::string(e.kind);
    out += head + std::string(kCodeColumn - head.size(), ' ') +
           Wrap(e.meaning, kCodeColumn, kHelpWidth) + "\n";
  }
  return out;
}

int RunCommandLine(const std::vector<std::string>& args, Console& console) {
  // "help" alone means the overview; "help COMMAND" is handled below.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" ||
      (args[0] == "help" && args.size() == 1)) {
    std::fputs(OverviewHelp().c_str(), console.out());
    return kExitOk;
  }
  if (args[0] == "--version" || args[0] == "version") {
    std::fputs(VersionText().c_str(), console.out());
    return kExitOk;
  }
  std::vector<std::string_view> names;
  for (const Command* c : Commands()) names.push_back(c->name);
  if (args[0] == "help") {
    // "help" alone returned above, so args has at least two elements here and args[1] exists.
    if (const Command* c = FindCommand(args[1])) {
      std::fputs(CommandHelp(*c).c_str(), console.out());
      return kExitOk;
    }
  }
  const std::string& word = args[0] == "help" ? args[1] : args[0];
  // A found command is run only when the first word is not "help". For "help restroe", word is
  // "restroe", and it falls through to the unknown-command error with a suggestion.
  if (const Command* c = FindCommand(word); c && args[0] != "help")
    return RunOne(*c, std::vector<std::string>(args.begin() + 1, args.end()),
                  console);
  // A first word starting with '-' is an option given before any command, as in "--address h
  // boxes". No spelling suggestion is tried for it.
  std::string error = word.rfind('-', 0) == 0
                          ? "name a command before the options: boxkeeper "
                            "COMMAND [options]"
                          : "unknown command '" + word + "'";
  if (word.rfind('-', 0) != 0) {
    std::string guess = ClosestMatch(word, names);
    if (!guess.empty()) error += "; did you mean '" + guess + "'?";
  }
  return Usage(console, "", error);
}

}  // namespace keeper::cli
