#include "keeper/cli/archive_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/cli/device_session.h"

namespace keeper::cli {

int ReadArchive(Console& console, const std::string& archive,
                ArchiveInfo* info) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status st = fs::status(archive, ec);
  if (!fs::exists(st))
    return console.Fail({kExitArchive, "the archive " + archive + " does not exist",
                         "Check the path.", 0});
  if (fs::is_directory(st))
    return console.Fail({kExitArchive, archive + " is a folder, not an archive",
                         "Name the archive file inside it.", 0});
  if (!std::ifstream(archive, std::ios::binary))
    return console.Fail({kExitArchive,
                         "cannot read the archive " + archive + ": " +
                             std::strerror(errno),
                         "Check that you may read it.", 0});
  uint32_t code = ReadArchiveInfo(archive, info);
  if (code)
    return console.Fail({kExitArchive,
                         archive + " is not an archive this program can read: " +
                             OneLine(cZBBoxBRError(code).Text("")),
                         "Check that it is a backup archive made by this "
                         "program or the desktop program.",
                         code});
  return kExitOk;
}

}  // namespace keeper::cli
