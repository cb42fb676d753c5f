// The commands of boxkeeper, and the command line as a whole: which
// command, its options, its help, and the overview.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keeper/cli/command.h"
#include "keeper/cli/console.h"

namespace keeper::cli {

// One per command file.
const Command& BoxesCommand();
const Command& BackupCommand();
const Command& ShowCommand();
const Command& VerifyCommand();
const Command& RestoreCommand();
const Command& ConvertCommand();
const Command& DiscoverCommand();
const Command& UnlockCommand();

// Every command, in the order the overview lists them.
const std::vector<const Command*>& Commands();
const Command* FindCommand(std::string_view name);

// `boxkeeper --help`.
std::string OverviewHelp();
// `boxkeeper --version`.
std::string VersionText();

// Runs argv[1..]; the exit code.
int RunCommandLine(const std::vector<std::string>& args, Console& console);

}  // namespace keeper::cli
