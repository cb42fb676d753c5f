/*
 * Parses a configuration's schedule line and turns it into systemd OnCalendar expressions.
 * ParseBackupSchedule splits the text on spaces and tabs and matches the first word against five
 * kinds, ignoring case. It fills a BackupSchedule, keeping the defaults when only the kind is
 * given. Bad text yields nullopt and an error that says what would be right. CalendarExpressions
 * reads only the fields its kind uses, and gives two expressions for monthly days 29 and 30.
 */
#include "keeper/cli/backup_schedule.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace keeper::cli {
namespace {

using Kind = BackupSchedule::Kind;

// Both tables share one order: index + 1 is the weekday number, 1 Monday to 7 Sunday, and
// CalendarExpressions reads kCalendarWeekdays at weekday - 1.
constexpr std::array<std::string_view, 7> kWeekdays = {
    "mon", "tue", "wed", "thu", "fri", "sat", "sun"};
// systemd's spelling of the same days.
constexpr std::array<std::string_view, 7> kCalendarWeekdays = {
    "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// The shortest month has this many days; a later monthly day falls on the
// last day of the months that lack it.
constexpr int kDaysInEveryMonth = 28;
// The upper bound of a monthly day, and the one day that maps to the month's last day in every
// month.
constexpr int kLongestMonth = 31;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits on spaces and tabs only; runs of them, leading or trailing, produce no empty words.
// Example: "  Daily\t7:05 " gives "Daily" and "7:05". The views point into text.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A decimal of one or two digits in [lo, hi].
std::optional<int> SmallNumber(std::string_view s, int lo, int hi) {
  // More than two digits fails, so "007" is refused even though its value fits.
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// The hour may have one or two digits, but the minute must have exactly two: "7:05" passes, while
// "2:5" and "0230" fail. out is written only after both parts parse.
bool ParseTime(std::string_view s, BackupSchedule* out) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  auto h = SmallNumber(s.substr(0, colon), 0, 23);
  std::string_view m = s.substr(colon + 1);
  auto mm = m.size() == 2 ? SmallNumber(m, 0, 59) : std::nullopt;
  if (!h || !mm) return false;
  out->hour = *h;
  out->minute = *mm;
  return true;
}

// Seconds are always 00; hour 7, minute 5 gives "07:05:00".
std::string Clock(const BackupSchedule& s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:00", s.hour, s.minute);
  return buf;
}

}  // namespace

std::optional<BackupSchedule> ParseBackupSchedule(std::string_view text,
                                                  std::string* error) {
  std::vector<std::string_view> w = Words(text);
  BackupSchedule s;
  // Stores the message and returns nullopt, which converts to the function's optional return type.
  auto refuse = [&](const std::string& why) {
    *error = why;
    return std::nullopt;
  };
  if (w.empty())
    return refuse("is empty; write manual, hourly, daily HH:MM, "
                  "weekly DAY HH:MM or monthly D HH:MM");
  // Only the kind is lowercased here. The weekday word is lowercased separately, so "SAT" is
  // accepted.
  const std::string kind = Lower(w[0]);
  if (kind == "manual" || kind == "hourly") {
    if (w.size() != 1) return refuse("'" + kind + "' takes nothing after it");
    s.kind = kind == "manual" ? Kind::kManual : Kind::kHourly;
    return s;
  }
  if (kind == "daily") {
    s.kind = Kind::kDaily;
    if (w.size() == 1) return s;
    if (w.size() == 2 && ParseTime(w[1], &s)) return s;
    return refuse("'daily' takes a time of day, e.g. 'daily 02:30'");
  }
  if (kind == "weekly") {
    s.kind = Kind::kWeekly;
    if (w.size() == 1) return s;
    if (w.size() == 3 && ParseTime(w[2], &s)) {
      const std::string day = Lower(w[1]);
      for (size_t i = 0; i < kWeekdays.size(); ++i) {
        if (day == kWeekdays[i]) {
          // The table index becomes the 1-based weekday, e.g. "sat" at index 5 gives 6.
          s.weekday = static_cast<int>(i) + 1;
          return s;
        }
      }
    }
    return refuse("'weekly' takes a day (mon to sun) and a time of day, "
                  "e.g. 'weekly sat 02:30'");
  }
  if (kind == "monthly") {
    s.kind = Kind::kMonthly;
    if (w.size() == 1) return s;
    if (w.size() == 3 && ParseTime(w[2], &s)) {
      // Only 1 to 31 is accepted; which months lack a day is handled when the expressions are
      // built.
      if (auto d = SmallNumber(w[1], 1, kLongestMonth)) {
        s.day = *d;
        return s;
      }
    }
    return refuse("'monthly' takes a day of the month (1 to 31) and a time "
                  "of day, e.g. 'monthly 1 02:30'");
  }
  return refuse("'" + std::string(w[0]) +
                "' is not a schedule; write manual, hourly, daily HH:MM, "
                "weekly DAY HH:MM or monthly D HH:MM");
}

std::vector<std::string> CalendarExpressions(const BackupSchedule& s) {
  switch (s.kind) {
    case Kind::kManual:
      return {};
    case Kind::kHourly:
      return {"*-*-* *:00:00"};
    case Kind::kDaily:
      return {"*-*-* " + Clock(s)};
    case Kind::kWeekly:
      return {std::string(kCalendarWeekdays[s.weekday - 1]) + " *-*-* " +
              Clock(s)};
    case Kind::kMonthly:
      break;
  }
  // Two-digit zero padding: day 5 becomes "05".
  char day[8];
  std::snprintf(day, sizeof day, "%02d", s.day);
  // Days 1 to 28 exist in every month, so day 5 at 01:15 gives "*-*-05 01:15:00".
  if (s.day <= kDaysInEveryMonth) return {"*-*-" + std::string(day) + " " + Clock(s)};
  // "~01" is the last day of the month.
  if (s.day == kLongestMonth) return {"*-*~01 " + Clock(s)};
  // 29 and 30: every month but February has them.
  return {"*-01,03..12-" + std::string(day) + " " + Clock(s),
          "*-02~01 " + Clock(s)};
}

}  // namespace keeper::cli
