/*
 * Prepares and concludes one run of a configured backup. PrepareConfigRun checks everything local
 * first: the configuration, the archive folder, the password file and the series lock. It then
 * returns a ConfigRun holding the lock and the archive path for the run. ConfigDevice maps the
 * configuration onto a device target and password source. After the backup, PruneConfigRun
 * confirms the new archive exists before trimming older ones from the series.
 */
#include "keeper/cli/config_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "keeper/cli/password_source.h"

namespace keeper::cli {

std::optional<ConfigRun> PrepareConfigRun(const std::string& config_path,
                                          const SeriesDate& today,
                                          Failure* failure) {
  // Each refusal fills *failure with its exit code, message and advice, and yields nullopt.
  auto refuse = [&](int code, std::string what, std::string todo) {
    *failure = {code, std::move(what), std::move(todo), 0};
    return std::nullopt;
  };
  std::string why;
  auto config = ReadJobConfig(config_path, &why);
  if (!config)
    return refuse(kExitUsage, why,
                  "Mend the file (docs/unattended.md describes it).");

  const std::string& folder = config->archive_folder;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as that folder.
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return refuse(kExitLocal,
                    "the archive folder " + folder + " does not exist",
                    "Create it: install -d -m 700 " + folder);
    return refuse(kExitLocal,
                  "the archive folder " + folder + ": " + std::strerror(errno),
                  {});
  }
  if (!S_ISDIR(st.st_mode))
    return refuse(kExitLocal, "the archive folder " + folder + " is not a folder",
                  "Name a folder in archive-folder of " + config_path + ".");
  // Write permission is needed to create the archive and search permission to reach it. access
  // checks these with the process's real user and group IDs.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return refuse(kExitLocal,
                  "the archive folder " + folder + " cannot be written: " +
                      std::strerror(errno),
                  {});

  // A password file that cannot be used stops the run here, not after
  // the device has been asked.
  DeviceContext device = ConfigDevice(*config);
  // ReadPassword fills *failure itself when it returns false.
  if (!ReadPassword(device.password_source, &device.password, failure))
    return std::nullopt;

  ArchiveSeries series(folder, config->name);
  // The lock is taken before the archive is named; a lock that cannot be taken ends the run with
  // kExitBusy.
  auto lock = SeriesLock::Take(series, &why);
  if (!lock)
    return refuse(kExitBusy, why,
                  "Wait for it to end; systemctl status boxkeeper-backup@" +
                      config->name + " shows a run of the service.");
  auto archive = series.NextPath(today, &why);
  if (!archive) return refuse(kExitLocal, why, {});
  return ConfigRun{*std::move(config), series, *archive, std::move(lock)};
}

DeviceContext ConfigDevice(const JobConfig& c) {
  DeviceContext d;
  d.target.address = c.address;
  d.target.port = c.port;
  d.target.community = c.community;
  d.target.v3_id_file = c.v3_id_file;
  d.target.timeout_seconds = c.timeout_seconds;
  d.password_source =
      c.password_file.empty()
          ? PasswordSource{PasswordSource::Kind::kNone, ""}
          : PasswordSource{PasswordSource::Kind::kFile, c.password_file};
  return d;
}

bool PruneConfigRun(const ConfigRun& run, uint32_t keep,
                    std::vector<std::string>* removed, Failure* failure) {
  removed->clear();
  struct stat st {};
  // lstat does not follow links. A symbolic link, a missing file or an empty file all count as no
  // archive, and then nothing is pruned.
  if (::lstat(run.archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size == 0) {
    *failure = {kExitFailed,
                "the backup reported success, but " + run.archive +
                    " is not there; no older archive was removed",
                {}, 0};
    return false;
  }
  // keep 0 skips pruning, but only after the archive check above has passed.
  if (keep == 0) return true;
  std::string error;
  // Only the new archive's file name, without its folder, is passed to Prune as the newest one.
  const std::string newest = std::filesystem::path(run.archive).filename().string();
  if (!run.series.Prune(keep, newest, removed, &error)) {
    *failure = {kExitLocal, error, {}, 0};
    return false;
  }
  return true;
}

}  // namespace keeper::cli
