// boxkeeper show: what an archive holds.
#include "keeper/app/archive_info.h"
#include "keeper/cli/archive_check.h"
#include "keeper/cli/commands.h"
#include "keeper/cli/output.h"

namespace keeper::cli {
namespace {

// Reads the archive once and returns ReadArchive's non-zero code before either form is printed;
// otherwise it prints the text form, then the JSON form with the archive path added under
// "archive".
int Run(Invocation& inv) {
  const std::string archive = inv.args.positional()[0];
  ArchiveInfo info;
  if (int rc = ReadArchive(inv.console, archive, &info)) return rc;
  inv.console.Print(ArchiveText(info));
  JsonValue result = ArchiveJson(info);
  result.Set("archive", archive);
  inv.console.Json(std::move(result));
  return kExitOk;
}

}  // namespace

const Command& ShowCommand() {
  // Built once on the first call; every later call returns the same object.
  static const Command kCommand{
      "show",
      "show what an archive holds",
      {"[options] ARCHIVE.zip"},
      OutputOptions(false),
      1,
      1,
      "name the archive to show",
      "Prints the archive's type (full or incremental), time, the device\n"
      "that wrote it, and its boxes with their folders, documents and size.\n"
      "It reads the archive's index only.\n",
      Run,
  };
  return kCommand;
}

}  // namespace keeper::cli
