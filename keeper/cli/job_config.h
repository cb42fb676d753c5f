// The configuration of a scheduled backup: /etc/boxkeeper/NAME.conf.
//
//   # Comment lines start with '#'; blank lines are ignored.
//   address        = 192.0.2.10          the device (required)
//   archive-folder = /srv/boxkeeper/office  where the archives go (required)
//   schedule       = daily 02:30         see backup_schedule.h (required)
//   boxes          = all | 1,2,5 | 1-3,7 (default all)
//   type           = full | incremental  (default full)
//   keep           = 14                  newest archives kept; 0 keeps all
//   password-file  = /etc/boxkeeper/office.password   (default: none)
//   port           = 8080
//   community      = public              SNMPv1/v2 community, or
//   snmpv3-id-file = /etc/boxkeeper/office.id   SNMPv3 credentials
//   timeout        = 60                  seconds to wait for an answer (5 to 86400)
//
// The reader is strict, as the file runs unattended: an unknown key, a key
// given twice, a value out of range or a missing required key is an error
// that names the line, never a silent default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keeper/cli/backup_schedule.h"
#include "keeper/cli/device_target.h"

namespace keeper::cli {

// Where the configurations live; the systemd units name files here.
inline constexpr char kJobConfigDir[] = "/etc/boxkeeper";
inline constexpr char kJobConfigSuffix[] = ".conf";
// The most archives a series keeps (keep, --keep).
inline constexpr uint32_t kMostKeptArchives = 9999;

struct JobConfig {
  std::string name;              // NAME of NAME.conf
  std::string address;
  uint32_t port = kDefaultWebPort;
  std::vector<uint32_t> boxes;   // empty: every box
  bool incremental = false;
  std::string archive_folder;    // absolute, without a trailing slash
  uint32_t keep = 0;             // 0: keep every archive
  std::string password_file;     // empty: no password
  std::string community;         // empty: the default
  std::string v3_id_file;
  uint32_t timeout_seconds = kDefaultTimeoutSeconds;
  BackupSchedule schedule;
};

// A configuration name: 1 to 64 letters, digits, '_' and '-', starting
// with a letter or digit. It names the archives and the systemd units, so
// nothing that a unit name or a file name would read differently.
bool IsJobName(std::string_view name);

// Parses the text of configuration `name`. nullopt and *error ("line N:
// ...") on anything but a complete, valid configuration.
std::optional<JobConfig> ParseJobConfig(std::string_view name,
                                        std::string_view text,
                                        std::string* error);

// Reads the file at `path`, whose name must be NAME.conf. The file must be
// a regular file that only its owner may change: it decides where the
// service writes and which archives it deletes. *error begins with the
// path.
std::optional<JobConfig> ReadJobConfig(const std::string& path,
                                       std::string* error);

}  // namespace keeper::cli
