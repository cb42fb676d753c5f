/*
 * Checks an archive path before a command uses it, and gives a message and hint for each refusal.
 * CheckArchiveTarget checks where a backup will write. ReadArchive checks an archive that is to be
 * read and loads its index. FindArchiveDamage runs the library's full verify over an archive, and
 * FreeBytesBeside reports the free space under an archive's folder. Each refusal goes through
 * console.Fail, whose result is the exit code returned to the caller; kExitOk means go on.
 */
#include "keeper/cli/archive_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "boxlink.h"
#include "keeper/app/br_error.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/verify_command.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

// Makes and removes a file in `folder`: the only sure test that this user
// may write there (permissions, ACLs, read-only mounts alike). 0 or errno.
int ProbeWrite(const fs::path& folder) {
  // mkstemp replaces the six X's with a unique tail and creates the file exclusively, so the probe
  // never opens or removes a file that was already there.
  std::string name = (folder / ".boxkeeper-probe-XXXXXX").string();
  int fd = ::mkstemp(name.data());
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(name.c_str());
  return 0;
}

}  // namespace

int CheckArchiveTarget(Console& console, const std::string& archive, bool force) {
  std::error_code ec;
  // The folder comes from the absolute path, so a bare name such as "boxes.zip" is checked against
  // the current folder rather than an empty parent.
  const fs::path path = fs::absolute(archive, ec);
  const fs::path folder = path.parent_path();
  fs::file_status st = fs::status(path, ec);
  // A folder under the archive's name is refused before force is looked at, so --force only ever
  // permits replacing a file.
  if (fs::is_directory(st))
    return console.Fail({kExitLocal, archive + " is a folder, not an archive file",
                         "Name a file in it, such as " +
                             (fs::path(archive) / "boxes.zip").string() + ".",
                         0});
  // kExitUsage rather than kExitLocal, because the remedy is a flag on the command line.
  if (fs::exists(st) && !force)
    return console.Fail({kExitUsage, archive + " exists; add --force to replace it",
                         "Or name another archive.", 0});
  fs::file_status fst = fs::status(folder, ec);
  if (!fs::exists(fst))
    return console.Fail({kExitLocal,
                         "the folder " + folder.string() + " of the archive does not exist",
                         "Create it first, or name an archive in another folder.", 0});
  if (!fs::is_directory(fst))
    return console.Fail({kExitLocal, folder.string() + " is not a folder",
                         "Name an archive in a folder.", 0});
  // ProbeWrite returns the errno of mkstemp, e.g. EACCES or EROFS, and strerror turns it into the
  // reason shown.
  if (int err = ProbeWrite(folder))
    return console.Fail({kExitLocal,
                         "cannot write in the folder " + folder.string() + ": " +
                             std::strerror(err),
                         "Choose a folder you may write to, or run boxkeeper as a "
                         "user who may write there.",
                         0});
  return kExitOk;
}

std::optional<Failure> FindArchiveDamage(const std::string& archive,
                                         const std::string& shown) {
  platform::Env* env = platform::Env::Current();
  const std::string cipher = env->ProgramDir() + "/libcipherlib.so";
  const std::string digest = env->ProgramDir() + "/libdigestlib.so";
  // Both events exist only for the one verify call and are closed right after it. The call's own
  // return value is not read, and only result.Kind decides the outcome.
  ZBEVENT cancel = zbBoxCreateEvent(1, 0, nullptr);
  ZBEVENT status = zbBoxCreateEvent(0, 0, nullptr);
  BoxJobProgress progress{};
  ZBVERIFYRESULT result{};
  std::error_code ec;
  // The library gets the absolute path, while any failure names the archive as `shown`.
  const std::string path = fs::absolute(archive, ec).string();
  zbBoxVerifyArchive(path.c_str(), env->TempDir().c_str(), nullptr, cipher.c_str(),
                     digest.c_str(), cancel, status, &progress, &result);
  zbBoxCloseEvent(cancel);
  zbBoxCloseEvent(status);
  if (result.Kind == ZB_VERIFY_GOOD) return std::nullopt;
  return VerifyFailure(shown, result, false);
}

std::optional<uint64_t> FreeBytesBeside(const std::string& path) {
  std::error_code ec;
  // Space is asked of the parent folder, which exists before the archive does. Any error, such as
  // a missing folder, gives nullopt.
  fs::space_info s = fs::space(fs::absolute(path, ec).parent_path(), ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(s.available);
}

int ReadArchive(Console& console, const std::string& archive,
                ArchiveInfo* info) {
  std::error_code ec;
  // Existence, kind and readability are checked in turn, so each refusal names the first thing
  // wrong. Only then is the index parsed.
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
  // A nonzero library code goes into the failure's last field, and its text, flattened to one line
  // by OneLine, ends the message. The other refusals put 0 there.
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
