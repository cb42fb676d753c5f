// The exit codes of boxkeeper: one per kind of failure that a script tells
// apart. --help lists them and docs/cli.md documents them, both from
// ExitCodeTable(); a test keeps the two in step.
#pragma once

#include <string_view>
#include <vector>

namespace keeper::cli {

enum Exit : int {
  kExitOk = 0,
  kExitFailed = 1,       // the device or the job failed, of no kind below
  kExitUsage = 2,        // the command line is wrong
  kExitNetwork = 3,      // device unreachable, not answering, connection lost
  kExitCancelled = 4,    // cancelled by a signal
  kExitArchive = 5,      // archive missing, unreadable, damaged, unsuitable
  kExitCredentials = 6,  // password refused, missing, or not readable
  kExitBusy = 7,         // the device is busy with another job
  kExitLocal = 8,        // a local file or disk problem (folder, disk full)
  kExitPartial = 9,      // done in part; what was left undone is named
};

struct ExitCodeInfo {
  int code;
  std::string_view kind;     // one word, as the JSON output names it
  std::string_view meaning;  // for --help and the documentation
};

const std::vector<ExitCodeInfo>& ExitCodeTable();

// The kind word of an exit code ("network"); "failed" for unknown codes.
std::string_view ExitKind(int code);

}  // namespace keeper::cli
