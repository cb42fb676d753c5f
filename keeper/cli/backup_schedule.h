// When a scheduled backup runs: the "schedule" of its configuration file,
// and the systemd calendar expressions its timer gets.
//
//   manual                 no timer; the backup runs when it is started
//   hourly                 at the full hour
//   daily [HH:MM]          every day (at midnight without a time)
//   weekly [DAY HH:MM]     every week (Monday midnight without a day)
//   monthly [D HH:MM]      every month (the 1st at midnight without a day)
//
// DAY is mon, tue, wed, thu, fri, sat or sun. A monthly day that a month
// lacks (29 to 31) means that month's last day, as the desktop program's
// monthly schedule does: day 31 runs on 30 April and on 28 or 29 February.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keeper::cli {

struct BackupSchedule {
  enum class Kind { kManual, kHourly, kDaily, kWeekly, kMonthly };
  Kind kind = Kind::kManual;
  int weekday = 1;  // 1 Monday .. 7 Sunday (weekly)
  int day = 1;      // 1..31 (monthly)
  int hour = 0;
  int minute = 0;
};

// nullopt and *error (what is wrong and what would be right) on bad text.
std::optional<BackupSchedule> ParseBackupSchedule(std::string_view text,
                                                  std::string* error);

// The OnCalendar= values of the timer; empty for a manual schedule. More
// than one when a monthly day needs the month's last day in some months.
std::vector<std::string> CalendarExpressions(const BackupSchedule& schedule);

}  // namespace keeper::cli
