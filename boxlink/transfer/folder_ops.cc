/*
 * Local-side helpers for the transfers: errno mapped to the library's error codes, slash joining
 * of paths and command lines, the check on names that come from a device listing, and creating,
 * checking and listing local folders by path. None of these helpers changes the process's current
 * folder. ListLocalFolder builds on CheckLocalFolder and reports failure with its own codes, while
 * CreateLocalFolder raises instead of returning.
 */
#include "boxlink/transfer/folder_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "boxlink/base/tree_names.h"
#include "boxlink/transfer/list_parse.h"
#include "platform/last_error.h"

namespace boxlink::transfer {

uint32_t SystemErrorFromErrno(int e) {
  // Any errno not listed maps to ZB_ERR_INTERNAL_ERROR, so the specific cause is lost.
  switch (e) {
    case ENOENT: return ZB_ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ZB_ERR_ACCESS_DENIED;
    case EEXIST: return ZB_ERR_ALREADY_EXISTS;
    case ENOSPC: return ZB_ERR_DISK_FULL;
    case ENAMETOOLONG: return ZB_ERR_FILENAME_EXCED_RANGE;
    case ENOTDIR: return ZB_ERR_DIRECTORY;
    case EROFS: return ZB_ERR_WRITE_PROTECT;
    default: return ZB_ERR_INTERNAL_ERROR;
  }
}

// There is no separator check: a folder ending in / gives a double slash, and an empty folder
// gives a leading one, e.g. ("", "A") gives "/A".
std::string JoinLocal(std::string_view folder, std::string_view name) {
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

std::string JoinRemote(std::string_view folder, std::string_view name) {
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

std::string CommandLine(std::string_view word, std::string_view argument) {
  std::string out(word);
  out += ' ';
  out += argument;
  return out;
}

std::string DocumentXmlName(uint32_t document) {
  return tree::ItemFile(tree::DocumentFolder(document));
}

std::string DocumentFolderName(uint32_t document) {
  return tree::DocumentFolder(document);
}

bool IsSafeEntryName(std::string_view name) {
  // NUL is rejected too, since it would cut the path at the system-call boundary. E.g. "a/b", ".."
  // and "x\\y" fail, while "..." passes.
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// EEXIST is accepted only when the existing path is a directory, following links. An existing file
// of that name raises ZB_ERR_ALREADY_EXISTS.
void CreateLocalFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return;
  int e = errno;
  struct stat st{};
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return;
  Raise(SystemErrorFromErrno(e));
}

uint32_t CheckLocalFolder(const std::string& path) {
  struct stat st{};
  // stat follows links, so a link to a folder passes and a dangling link gives path-not-found. A
  // path below a file fails with ENOTDIR.
  if (::stat(path.c_str(), &st) != 0) return SystemErrorFromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return SystemErrorFromErrno(ENOTDIR);
  // With the effective ids, as entering the folder would be checked.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0)
    return SystemErrorFromErrno(errno);
  return 0;
}

uint32_t ListLocalFolder(const std::string& path, FindDataList* folders,
                         FindDataList* files) {
  ClearLists(folders, files);
  // Any reason the folder cannot be entered collapses to ZB_ERR_BAD_PATHNAME. The lists are
  // already cleared, so callers see them empty.
  if (CheckLocalFolder(path) != 0) return ZB_ERR_BAD_PATHNAME;
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return ZB_ERR_INTERNAL_ERROR;
  std::vector<std::pair<std::string, bool>> entries;
  // Entries are gathered first and added only after the whole read, so a read error returns with
  // both lists still empty.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return ZB_ERR_INTERNAL_ERROR;
    std::error_code type_ec;
    // An error reading the type leaves is_directory false, so that entry is treated as a file.
    entries.emplace_back(it->path().filename().string(),
                         it->is_directory(type_ec));
  }
  // Pairs sort by the bytes of the name; is_folder only breaks ties.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, is_folder] : entries) {
    FtpFindData d;
    d.attributes = is_folder ? inet::kFileAttributeDirectory
                             : inet::kFileAttributeNormal;
    // A name longer than the record's name field is cut to the field's size less one byte.
    size_t n = std::min(name.size(), sizeof d.name - 1);
    std::memcpy(d.name, name.data(), n);
    if (!is_folder) {
      std::error_code sec;
      auto size = std::filesystem::file_size(JoinLocal(path, name), sec);
      // A size that cannot be read is not an error; the size fields are then not written.
      if (!sec) {
        // The 64-bit size splits into 32-bit halves, e.g. 5368709120 bytes gives high 1 and low
        // 1073741824.
        d.size_high = static_cast<uint32_t>(size >> 32);
        d.size_low = static_cast<uint32_t>(size);
      }
    }
    AddEntry(d, folders, files);
  }
  return 0;
}

uint32_t LastErrorOr1359() {
  uint32_t e = platform::GetLastError();
  // Falls back to 1359 when no error was recorded, so callers never raise 0.
  return e ? e : 1359;
}

}  // namespace boxlink::transfer
