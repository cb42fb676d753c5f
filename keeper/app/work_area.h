// The files a job run makes on this machine besides the archive: the hidden
// work folder in the archive's folder, the lock file beside a backup's
// archive, and the program-data folder that holds a restore's local copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace keeper {

inline constexpr std::string_view kWorkPrefix = ".$__B_R_Temp__$";

// The folder in which the work folder for `archive` is made: the archive's
// own folder. It is on the archive's file system, so that the finished
// archive is moved into place without a copy, and whoever may write the
// archive may write there; the walk never climbs to a folder above it (as
// root, every ancestor up to "/" would be writable). Empty and *error set
// (a system error code) when the folder is missing or not a folder.
std::filesystem::path WorkFolderBase(const std::filesystem::path& archive,
                                     uint32_t* error);

// Creates base / (kWorkPrefix + tick), readable by its owner only. What
// stands under that name already (a folder, a link) is never used: the
// folder is then made under that name with a random tail. 0 or a system
// error code.
uint32_t CreateWorkFolder(const std::filesystem::path& base, uint32_t tick,
                          std::filesystem::path* out);
void RemoveWorkFolder(const std::filesystem::path& folder);

// The machine-wide data folder of the program (the environment's
// program-data folder).
std::filesystem::path ProgramDataFolder();

// What this system puts into the program-data folder: the restore's local
// copy ("RestoreFile" plus the archive's extension) and the copy of the
// model file that the box service library keeps there.
inline constexpr std::string_view kLocalCopyStem = "RestoreFile";
inline constexpr std::string_view kModelFileCopy = "ZELT_ModelInfo.bin";
// True for the name of a file that this system puts there.
bool IsOwnProgramDataFile(std::string_view name);
// Deletes this system's files (IsOwnProgramDataFile) directly in the
// program-data folder; folders and the files of others stay.
void ClearProgramDataFiles();

// Copies the archive to the program-data folder as kLocalCopyStem plus the
// archive's extension. 0 and the copy's path, or 1359.
uint32_t MakeLocalCopy(const std::filesystem::path& archive,
                       std::filesystem::path* copy);

// A hidden file in the archive's folder that exists while a backup runs and
// is removed when the object goes away. Its name is the work folder's plus
// kLockSuffix: both live in the archive's folder.
inline constexpr std::string_view kLockSuffix = ".lock";
class LockFile {
 public:
  LockFile(const std::filesystem::path& archive, uint32_t tick);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// The system error code for an errno value.
uint32_t SystemErrorFromErrno(int err);

}  // namespace keeper
