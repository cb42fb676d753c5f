// Reading an archive's index for the commands that take an archive, with
// words for what stops it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keeper/app/archive_info.h"
#include "keeper/cli/console.h"

namespace keeper::cli {

// Whether a backup can write `archive`, checked before the device is
// touched: its folder exists and may be written, the name is no folder,
// and an existing archive is only replaced with `force`. kExitOk, or the
// exit code after reporting why not.
int CheckArchiveTarget(Console& console, const std::string& archive, bool force);

// Free bytes on the file system that holds `path`'s folder, when known.
std::optional<uint64_t> FreeBytesBeside(const std::string& path);

// After a restore that failed in a way that may be the archive's: reads
// the whole archive at `path` as `boxkeeper verify` does and returns the
// failure that names the first damaged member (and the archive as
// `shown`), or nullopt when every member reads back whole.
std::optional<Failure> FindArchiveDamage(const std::string& path,
                                         const std::string& shown);

// Reads what the archive holds; kExitOk, or the exit code after reporting
// why not (missing, a folder, unreadable, not an archive).
int ReadArchive(Console& console, const std::string& archive,
                ArchiveInfo* info);

}  // namespace keeper::cli
