// What the systemd generator boxkeeper-backup-generator makes of the
// configurations in /etc/boxkeeper, each time systemd loads its units
// (at boot and on `systemctl daemon-reload`):
//
//   boxkeeper-backup@NAME.service.d/50-archive-folder.conf
//       ReadWritePaths= the archive folder: the service sees the rest of
//       the file system read-only
//   boxkeeper-backup@NAME.timer.d/50-schedule.conf
//       OnCalendar= the schedule
//   timers.target.wants/boxkeeper-backup@NAME.timer
//       the timer starts with the system
//
// The configuration file stays the one place an administrator edits: the
// schedule and the writable folder can never disagree with it, and a
// configuration removed is a timer gone after the next daemon-reload. A
// "manual" schedule gets no timer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "keeper/cli/job_config.h"

namespace keeper::cli {

inline constexpr char kServiceTemplate[] = "boxkeeper-backup@.service";
inline constexpr char kTimerTemplate[] = "boxkeeper-backup@.timer";

struct GeneratedFile {
  std::string path;     // relative to the generator's output folder
  std::string content;  // the file's text; empty for a link
  std::string link_to;  // set for a symbolic link
};

// "boxkeeper-backup@NAME.service", "boxkeeper-backup@NAME.timer".
std::string ServiceUnit(const std::string& name);
std::string TimerUnit(const std::string& name);

// A path as one word of a unit file setting: quoted, with '\' and '"'
// escaped and '%' doubled (unit files expand %-specifiers).
std::string UnitFileWord(const std::string& word);

// The files for one configuration. `timer_template` is the installed
// timer template the wants link points at.
std::vector<GeneratedFile> GeneratedUnits(const JobConfig& config,
                                          const std::string& timer_template);

// The generator: reads every NAME.conf of config_dir and writes its files
// into out_dir. A configuration that cannot be read is named on `log`
// with the reason and gets no units; the others still do. Returns the
// number of configurations refused, or -1 when out_dir cannot be written.
int RunGenerator(const std::string& config_dir, const std::string& out_dir,
                 const std::string& timer_template, std::FILE* log);

}  // namespace keeper::cli
