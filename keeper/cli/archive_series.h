// The numbered archives of one scheduled backup in its archive folder:
//
//   NAME-YYYY-MM-DD-NNN.zip     e.g. office-2026-12-13-001.zip
//
// The date is the local day of the run; NNN counts the backups that
// succeeded, as the desktop program numbers the archives of its automatic
// backup: one more than the highest number of the series in the folder,
// whatever its date, so a failed run leaves no gap and a clock that goes
// back never reuses a number. Three digits, more past 999.
//
// A file belongs to the series only when its whole name has this form for
// exactly this NAME: "office-a-2026-12-13-001.zip" is not an archive of
// "office", and neither is "office-2026-12-13-001.zip.part" or "Office-...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keeper::cli {

struct SeriesDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct SeriesArchive {
  std::string file_name;
  SeriesDate date;
  uint32_t number = 0;
  bool regular = false;  // a regular file (not a folder, link or device)
};

// "NAME-YYYY-MM-DD-NNN.zip".
std::string SeriesFileName(std::string_view name, const SeriesDate& date,
                           uint32_t number);
// The date and number when file_name is an archive of series `name`.
std::optional<SeriesArchive> ParseSeriesFileName(std::string_view name,
                                                 std::string_view file_name);

class ArchiveSeries {
 public:
  ArchiveSeries(std::string folder, std::string name)
      : folder_(std::move(folder)), name_(std::move(name)) {}

  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }

  // Everything in the folder that carries a name of the series, lowest
  // number first. false and *error when the folder cannot be read.
  bool List(std::vector<SeriesArchive>* out, std::string* error) const;

  // The path of the next archive for a run on `date`: its number is one
  // more than the highest in the folder, and nothing has that name yet.
  std::optional<std::string> NextPath(const SeriesDate& date,
                                      std::string* error) const;

  // Removes the regular files of the series beyond the newest `keep`
  // (by number); keep 0 removes nothing. `newest` is the file name of the
  // archive this run wrote: unless it is there and the highest of the
  // series, nothing is removed (an error), so a run whose archive did not
  // land never shortens the series. Folders, links and every other file
  // stay. *removed gets the names removed; false and *error when one
  // could not be removed (the others still are).
  bool Prune(uint32_t keep, std::string_view newest,
             std::vector<std::string>* removed, std::string* error) const;

 private:
  std::string folder_;
  std::string name_;
};

// Holds the series' lock file (".NAME.lock" in the archive folder) for its
// lifetime, so that a second run of the same configuration, started by
// hand while the timer's runs, cannot take the same number.
class SeriesLock {
 public:
  // nullopt and *error when the lock is held by another run or cannot be
  // made.
  static std::optional<SeriesLock> Take(const ArchiveSeries& series,
                                        std::string* error);
  SeriesLock(SeriesLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SeriesLock& operator=(SeriesLock&&) = delete;
  SeriesLock(const SeriesLock&) = delete;
  ~SeriesLock();

 private:
  explicit SeriesLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace keeper::cli
