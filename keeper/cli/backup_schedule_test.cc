/*
 * Table-driven tests of schedule parsing. One table parses each text and compares its calendar
 * expressions; the other checks that bad text is refused with an error containing a given phrase.
 */
#include "keeper/cli/backup_schedule.h"

#include <gtest/gtest.h>

namespace keeper::cli {
namespace {

using Calendar = std::vector<std::string>;

// The table covers each kind with and without a time, tabs and mixed case, and all three monthly
// day ranges.
TEST(BackupScheduleTest, SchedulesBecomeCalendarExpressions) {
  struct Case {
    const char* text;
    Calendar calendar;
  } cases[] = {
      {"manual", {}},
      {"hourly", {"*-*-* *:00:00"}},
      {"daily", {"*-*-* 00:00:00"}},
      {"daily 02:30", {"*-*-* 02:30:00"}},
      {"  Daily\t7:05 ", {"*-*-* 07:05:00"}},
      {"weekly", {"Mon *-*-* 00:00:00"}},
      {"weekly sun 23:59", {"Sun *-*-* 23:59:00"}},
      {"weekly SAT 00:00", {"Sat *-*-* 00:00:00"}},
      {"monthly", {"*-*-01 00:00:00"}},
      {"monthly 28 01:15", {"*-*-28 01:15:00"}},
      // Days some months lack fall on those months' last day.
      {"monthly 29 01:15", {"*-01,03..12-29 01:15:00", "*-02~01 01:15:00"}},
      {"monthly 30 01:15", {"*-01,03..12-30 01:15:00", "*-02~01 01:15:00"}},
      {"monthly 31 01:15", {"*-*~01 01:15:00"}},
  };
  // ASSERT_TRUE stops the test at the first text that does not parse, printing the parser's error.
  for (const Case& c : cases) {
    std::string error;
    auto s = ParseBackupSchedule(c.text, &error);
    ASSERT_TRUE(s) << c.text << ": " << error;
    EXPECT_EQ(CalendarExpressions(*s), c.calendar) << c.text;
  }
}

// Each row pairs bad text with a phrase its error must contain. For example, "daily 2:5" fails
// because the minute has one digit, and "*-*-* 02:30:00" fails because its first word is not a
// kind.
TEST(BackupScheduleTest, RefusalsSayWhatWouldBeRight) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "is empty"},
      {"manual daily", "'manual' takes nothing"},
      {"hourly 02:00", "'hourly' takes nothing"},
      {"daily 24:00", "'daily' takes a time of day"},
      {"daily 02:60", "'daily' takes a time of day"},
      {"daily 2:5", "'daily' takes a time of day"},
      {"daily 0230", "'daily' takes a time of day"},
      {"daily 02:30 03:30", "'daily' takes a time of day"},
      {"daily -1:30", "'daily' takes a time of day"},
      {"weekly 02:30", "'weekly' takes a day (mon to sun)"},
      {"weekly monday 02:30", "'weekly' takes a day"},
      {"weekly mon", "'weekly' takes a day"},
      {"monthly 0 02:30", "'monthly' takes a day of the month (1 to 31)"},
      {"monthly 32 02:30", "'monthly' takes a day of the month"},
      {"monthly 15", "'monthly' takes a day of the month"},
      {"fortnightly", "'fortnightly' is not a schedule"},
      {"*-*-* 02:30:00", "is not a schedule"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Only a substring is matched, so the wording around the phrase may change without failing the
    // test.
    EXPECT_FALSE(ParseBackupSchedule(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos)
        << c.text << ": " << error << "\nwanted: " << c.says;
  }
}

}  // namespace
}  // namespace keeper::cli
