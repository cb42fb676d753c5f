// boxkeeper: the command-line front end of the job frame, for administrators
// who script their backups. The commands are in commands.cc.
#include <cstdio>
#include <string>
#include <vector>

#include "keeper/cli/cancel_signals.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/console.h"

int main(int argc, char** argv) {
  // A signal takes a job onto its cancel path, so that the device is
  // released; outside a job it ends the program at once.
  keeper::cli::CancelSignals signals;
  keeper::cli::Console console(stdout, stderr);
  return keeper::cli::RunCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), console);
}
