/*
 * Holds the single table of exit codes with their kind words and meanings, built once on first use
 * and shared by reference; ExitKind searches it by code.
 */
#include "keeper/cli/exit_codes.h"

namespace keeper::cli {

const std::vector<ExitCodeInfo>& ExitCodeTable() {
  // One entry per value of Exit, in ascending order.
  static const std::vector<ExitCodeInfo> kTable = {
      {kExitOk, "ok", "done"},
      {kExitFailed, "failed",
       "the device or the job failed in a way of no other kind below"},
      {kExitUsage, "usage",
       "the command line, or the configuration file it names, is wrong"},
      {kExitNetwork, "network",
       "the device cannot be reached, stopped answering (time-out) or the "
       "connection was lost"},
      {kExitCancelled, "cancelled", "cancelled by a signal (Ctrl-C, SIGTERM)"},
      {kExitArchive, "archive",
       "the archive is missing, unreadable, damaged or not suitable for the "
       "device"},
      {kExitCredentials, "credentials",
       "the device refused the password, or none was given where one is "
       "needed, or the password source cannot be used"},
      {kExitBusy, "busy",
       "the device is busy: another job holds its panel; or another run of "
       "the same scheduled backup is under way"},
      {kExitLocal, "local",
       "a local file or disk problem: a folder that cannot be written, a "
       "full disk"},
      {kExitPartial, "partial",
       "done only in part; what was left undone is named"},
  };
  return kTable;
}

std::string_view ExitKind(int code) {
  for (const ExitCodeInfo& e : ExitCodeTable())
    if (e.code == code) return e.kind;
  // Unknown codes get the same word as kExitFailed, so a caller always receives a kind.
  return "failed";
}

}  // namespace keeper::cli
