// Reading an archive's index for the commands that take an archive, with
// words for what stops it.
#pragma once

#include <string>

#include "keeper/app/archive_info.h"
#include "keeper/cli/console.h"

namespace keeper::cli {

// Reads what the archive holds; kExitOk, or the exit code after reporting
// why not (missing, a folder, unreadable, not an archive).
int ReadArchive(Console& console, const std::string& archive,
                ArchiveInfo* info);

}  // namespace keeper::cli
