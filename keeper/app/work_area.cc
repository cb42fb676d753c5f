#include "keeper/app/work_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "keeper/app/error_codes.h"
#include "platform/env.h"

namespace fs = std::filesystem;

namespace keeper {

uint32_t SystemErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: case ENOTDIR: return ZB_ERR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ZB_ERR_ACCESS_DENIED;
    case ENOMEM: return ZB_ERR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ZB_ERR_ALREADY_EXISTS;
    case ENOSPC: case EDQUOT: return ZB_ERR_DISK_FULL;
    case ENAMETOOLONG: return ZB_ERR_FILENAME_EXCED_RANGE;
    default: return ZB_ERR_INTERNAL_ERROR;
  }
}

fs::path WorkFolderBase(const fs::path& archive, uint32_t* error) {
  *error = 0;
  std::error_code ec;
  fs::path folder = fs::absolute(archive, ec).parent_path();
  if (ec) {
    *error = SystemErrorFromErrno(ec.value());
    return {};
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    *error = SystemErrorFromErrno(errno);
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = ZB_ERR_PATH_NOT_FOUND;
    return {};
  }
  return folder;
}

uint32_t CreateWorkFolder(const fs::path& base, uint32_t tick, fs::path* out) {
  // The name can be foreseen and the base may be writable by others: the
  // folder is always made here, never taken over. When something stands
  // under the name already, a fresh name with a random tail is made.
  const std::string name = std::string(kWorkPrefix) + std::to_string(tick);
  fs::path folder = base / name;
  if (::mkdir(folder.c_str(), 0700) == 0) {
    *out = folder;
    return 0;
  }
  if (errno != EEXIST) return SystemErrorFromErrno(errno);
  std::string pattern = (base / (name + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return SystemErrorFromErrno(errno);
  *out = pattern;
  return 0;
}

void RemoveWorkFolder(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

fs::path ProgramDataFolder() {
  return platform::Env::Current()->ProgramDataDir();
}

bool IsOwnProgramDataFile(std::string_view name) {
  if (name == kModelFileCopy) return true;
  // The local copy keeps the archive's extension, whatever it was.
  if (!name.starts_with(kLocalCopyStem)) return false;
  std::string_view rest = name.substr(kLocalCopyStem.size());
  return rest.empty() ||
         (rest.front() == '.' && rest.find('/') == std::string_view::npos);
}

void ClearProgramDataFiles() {
  std::error_code ec;
  for (fs::directory_iterator it(ProgramDataFolder(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!IsOwnProgramDataFile(it->path().filename().string())) continue;
    // A folder of that name is not a file this system wrote; a link is
    // removed, never followed.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

uint32_t MakeLocalCopy(const fs::path& archive, fs::path* copy) {
  std::error_code ec;
  fs::path folder = ProgramDataFolder();
  fs::create_directories(folder, ec);
  if (ec) return ZB_ERR_INTERNAL_ERROR;
  std::string name = archive.filename().string();
  size_t dot = name.rfind('.');
  fs::path target =
      folder / (std::string(kLocalCopyStem) +
                (dot == std::string::npos ? std::string() : name.substr(dot)));
  fs::copy_file(archive, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return ZB_ERR_INTERNAL_ERROR;
  *copy = target;
  return 0;
}

LockFile::LockFile(const fs::path& archive, uint32_t tick) {
  std::error_code ec;
  fs::path folder = fs::absolute(archive, ec).parent_path();
  if (ec) return;
  path_ = folder / (std::string(kWorkPrefix) + std::to_string(tick) +
                    std::string(kLockSuffix));
  // Made here and now, never through a link someone put under the name.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) path_.clear();
}

LockFile::~LockFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

}  // namespace keeper
