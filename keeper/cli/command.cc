/*
 * Supplies the option groups that several commands share, renders one command's --help from its
 * Command record, and handles the usage errors and output options every command meets. CommandHelp
 * writes each OptionSpec as a label padded to a fixed column, followed by its help text.
 * Continuation lines of multi-line help are indented to that same column. UsageError and
 * ApplyOutputOptions both act on the Console: the first reports through Fail with kExitUsage, and
 * the second sets verbosity and JSON mode from the parsed flags.
 */
#include "keeper/cli/command.h"

namespace keeper::cli {
namespace {

// Help text starts at this column and needs at least two spaces before it, so a label of 25 or
// more characters puts its help on the next line.
constexpr size_t kOptionColumn = 26;

// "  -a, --address ADDR" or "      --port N".
std::string OptionLabel(const OptionSpec& o) {
  std::string label = "  ";
  // An option without a short letter gets four spaces in place of "-x, ", so every "--" lines up:
  // "  -a, --address" and "      --port".
  label += o.short_name ? std::string("-") + o.short_name + ", " : "    ";
  label += "--";
  label += o.name;
  if (!o.value_name.empty()) {
    label += ' ';
    label += o.value_name;
  }
  return label;
}

}  // namespace

std::vector<OptionSpec> DeviceOptions() {
  return {
      {"address", 'a', "ADDR", "the device: IPv4 or IPv6 address, or host name"},
      {"port", 0, "N", "web port of the device (default 8080)"},
      {"community", 0, "NAME", "SNMPv1/v2c community (default public)"},
      {"snmpv3-id", 0, "FILE", "SNMPv3 credentials from an ID file instead"},
      {"timeout", 0, "SECONDS",
       "give up on a device that does not answer for\n"
       "this long (default 60; see below)"},
  };
}

std::vector<OptionSpec> PasswordOptions() {
  return {
      {"password-env", 0, "VAR",
       "read the device password from the environment\n"
       "variable VAR (default BOXKEEPER_PASSWORD)"},
      {"password-file", 0, "FILE",
       "read it from the first line of FILE, which only its\n"
       "owner may read (chmod 600)"},
      {"password-command", 0, "CMD",
       "run CMD (with /bin/sh) and take the first line\n"
       "it prints"},
      {"ask-password", 0, "", "prompt for it on the terminal"},
  };
}

std::vector<OptionSpec> OutputOptions(bool progress) {
  std::vector<OptionSpec> out = {
      {"quiet", 'q', "", "print only the result and errors"},
      {"verbose", 'v', "", "say more about each step and what is waited for"},
      {"json", 0, "", "print the result as one JSON document on stdout"},
  };
  if (progress)
    out.push_back({"progress", 0, "MODE",
                   "auto (a bar on a terminal, lines otherwise), bar,\n"
                   "lines (time-stamped) or none"});
  out.push_back({"help", 'h', "", "this text"});
  return out;
}

std::vector<OptionSpec> Join(std::initializer_list<std::vector<OptionSpec>> groups) {
  std::vector<OptionSpec> out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

std::string CommandHelp(const Command& c) {
  std::string out = "usage:\n";
  for (std::string_view u : c.usage)
    out += "  boxkeeper " + std::string(c.name) + " " + std::string(u) + "\n";
  out += "\n" + std::string(c.summary) + "\n\noptions:\n";
  for (const OptionSpec& o : c.options) {
    std::string label = OptionLabel(o);
    std::string help(o.help);
    const std::string indent(kOptionColumn, ' ');
    // "  -a, --address ADDR" is 20 characters, so it gets 6 spaces of padding. A 25-character
    // label would leave fewer than two, so its help starts on a fresh line that is already
    // indented.
    if (label.size() + 2 > kOptionColumn) {
      out += label + "\n" + indent;
    } else {
      out += label + std::string(kOptionColumn - label.size(), ' ');
    }
    // The indent is inserted after each newline of the help. The search then resumes past the
    // newline and the inserted spaces (indent size + 1), so the added spaces are not scanned
    // again.
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos;
         at += indent.size() + 1)
      help.insert(at + 1, indent);
    out += help + "\n";
  }
  if (!c.details.empty()) out += "\n" + std::string(c.details);
  // The details text may lack a final newline; this keeps the help ending with one.
  if (out.back() != '\n') out += '\n';
  return out;
}

int UsageError(Invocation& inv, const std::string& text) {
  // No advice text is given; the message itself points at the command's own --help.
  return inv.console.Fail({kExitUsage,
                           text + " (see boxkeeper " + std::string(inv.command.name) +
                               " --help)",
                           {}, 0});
}

bool ApplyOutputOptions(const ParsedArgs& args, Console* console,
                        std::string* error) {
  // This is checked before either flag is applied, so a contradictory pair leaves the console's
  // verbosity as it was.
  if (args.Has("quiet") && args.Has("verbose")) {
    *error = "--quiet and --verbose contradict each other; give one";
    return false;
  }
  if (args.Has("quiet")) console->set_verbosity(Verbosity::kQuiet);
  if (args.Has("verbose")) console->set_verbosity(Verbosity::kVerbose);
  if (args.Has("json")) console->set_json(true);
  return true;
}

}  // namespace keeper::cli
