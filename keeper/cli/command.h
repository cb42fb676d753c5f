// One command of boxkeeper: its name, options, arguments, help and the
// function that runs it. Each command lives in a file of its own
// (backup_command.cc, ...) and is listed once in commands.cc.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "keeper/cli/cli_args.h"
#include "keeper/cli/console.h"

namespace keeper::cli {

struct Command;

struct Invocation {
  const Command& command;
  const ParsedArgs& args;
  Console& console;
};

struct Command {
  std::string_view name;
  std::string_view summary;              // one line for the overview
  std::vector<std::string_view> usage;   // synopsis lines after the name
  std::vector<OptionSpec> options;       // in the order --help lists them
  size_t min_args = 0;                   // positional arguments
  size_t max_args = 0;
  std::string_view missing_args;         // said when fewer are given
  std::string_view details;              // paragraphs after the options
  int (*run)(Invocation&) = nullptr;
};

// Option groups that several commands share, and their concatenation.
std::vector<OptionSpec> DeviceOptions();    // address, port, SNMP, timeout
std::vector<OptionSpec> PasswordOptions();  // the password sources
// -q, -v, --json; with `progress` also --progress.
std::vector<OptionSpec> OutputOptions(bool progress);
std::vector<OptionSpec> Join(std::initializer_list<std::vector<OptionSpec>> groups);

// The help of one command, as `boxkeeper COMMAND --help` prints it.
std::string CommandHelp(const Command& command);

// A mistake on the command line, reported with a pointer to the command's
// help; returns kExitUsage.
int UsageError(Invocation& inv, const std::string& text);

// Output settings every command takes: -q, -v, --json. False and *error
// when they contradict each other.
bool ApplyOutputOptions(const ParsedArgs& args, Console* console,
                        std::string* error);

}  // namespace keeper::cli
