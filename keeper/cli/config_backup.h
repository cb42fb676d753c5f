// boxkeeper backup --config FILE: one run of a scheduled backup, as its
// systemd service starts it. The configuration (job_config.h) names the
// device, the boxes and the archive folder; the archive is the next of the
// configuration's numbered series (archive_series.h), and after a backup
// that succeeded the series is cut to its newest `keep` archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keeper/cli/archive_series.h"
#include "keeper/cli/console.h"
#include "keeper/cli/device_session.h"
#include "keeper/cli/job_config.h"

namespace keeper::cli {

struct ConfigRun {
  JobConfig config;
  ArchiveSeries series;
  std::string archive;  // this run's archive, not there yet
  std::optional<SeriesLock> lock;
};

// Everything that can be checked before the device is asked: reads the
// configuration, checks that the archive folder is a folder this user may
// write and that the password file can be used, takes the series' lock and
// names the archive for a run on `today`. nullopt and *failure otherwise.
std::optional<ConfigRun> PrepareConfigRun(const std::string& config_path,
                                          const SeriesDate& today,
                                          Failure* failure);

// The device and the password source that the configuration names; with
// no password file, no password.
DeviceContext ConfigDevice(const JobConfig& config);

// After a backup that succeeded: when its archive is there, removes the
// series' archives beyond `keep` (0 keeps them all) and names them in
// *removed. false and *failure when the archive is missing or an old one
// could not be removed.
bool PruneConfigRun(const ConfigRun& run, uint32_t keep,
                    std::vector<std::string>* removed, Failure* failure);

}  // namespace keeper::cli
