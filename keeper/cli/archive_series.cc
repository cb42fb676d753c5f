/*
 * Names, finds and thins the numbered archives of one backup series in a folder, and keeps two
 * runs of the same series apart. SeriesFileName writes the one accepted spelling.
 * ParseSeriesFileName accepts a name only when writing its parsed parts back gives the same
 * string. List reads the folder through that parser, and NextPath and Prune both work from its
 * sorted result. SeriesLock holds an exclusive flock on a per-series file while the object lives.
 */
#include "keeper/cli/archive_series.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace keeper::cli {
namespace {

constexpr char kSuffix[] = ".zip";
// Nine digits, the most Digits accepts. 999,999,999 fits in uint32_t, so v * 10 + d in Digits
// cannot overflow.
constexpr uint32_t kHighestNumber = 999999999;
// "YYYY-MM-DD-NNN": the fixed part after "NAME-" and before ".zip".
constexpr size_t kDateLength = 10;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Accepts one to nine ASCII digits, so a sign, a space or an empty field gives nullopt. Leading
// zeros pass here and are refused later by the round trip.
std::optional<uint32_t> Digits(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

std::string Join(const std::string& folder, std::string_view file) {
  return folder + "/" + std::string(file);
}

}  // namespace

std::string SeriesFileName(std::string_view name, const SeriesDate& date,
                           uint32_t number) {
  char tail[48];
  // %03u pads to three digits but never cuts: 1 gives "-001", 1000 gives "-1000".
  std::snprintf(tail, sizeof tail, "-%04d-%02d-%02d-%03u%s", date.year,
                date.month, date.day, number, kSuffix);
  return std::string(name) + tail;
}

std::optional<SeriesArchive> ParseSeriesFileName(std::string_view name,
                                                 std::string_view file_name) {
  // The shortest layout is NAME, '-', ten date characters, '-', a one-digit number and ".zip"; for
  // "office" that is 6+1+10+1+1+4 = 23. It also keeps rest[kDateLength] in range. The last four
  // characters are cut without being compared, so the round trip below rejects ".ZIP".
  const size_t suffix = sizeof kSuffix - 1;
  // NAME "-" YYYY-MM-DD "-" N... ".zip"
  if (file_name.size() < name.size() + 1 + kDateLength + 2 + suffix)
    return std::nullopt;
  if (file_name.substr(0, name.size()) != name || file_name[name.size()] != '-')
    return std::nullopt;
  std::string_view rest = file_name.substr(name.size() + 1);
  // For "office-2026-12-13-042.zip", rest is "2026-12-13-042", with dashes at 4, 7 and 10 and the
  // number from 11 on.
  rest.remove_suffix(suffix);
  if (rest[4] != '-' || rest[7] != '-' || rest[kDateLength] != '-')
    return std::nullopt;
  auto year = Digits(rest.substr(0, 4));
  auto month = Digits(rest.substr(5, 2));
  auto day = Digits(rest.substr(8, 2));
  auto number = Digits(rest.substr(kDateLength + 1));
  if (!year || !month || !day || !number) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *number == 0)
    return std::nullopt;
  SeriesArchive a;
  a.file_name = std::string(file_name);
  a.date = {static_cast<int>(*year), static_cast<int>(*month),
            static_cast<int>(*day)};
  a.number = *number;
  // Only the one spelling the series writes: no "0001", no ".ZIP".
  if (SeriesFileName(name, a.date, a.number) != file_name) return std::nullopt;
  return a;
}

bool ArchiveSeries::List(std::vector<SeriesArchive>* out,
                         std::string* error) const {
  out->clear();
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_.c_str()));
  if (!dir) {
    *error = "cannot read the archive folder " + folder_ + ": " +
             std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on failure, and it reports a failure only through
  // errno, so errno is cleared first.
  errno = 0;
  while (dirent* e = ::readdir(dir.get())) {
    // Every entry with a series name is listed, folders and links too. NextPath therefore never
    // reuses their numbers, while Prune acts only on entries marked regular.
    auto a = ParseSeriesFileName(name_, e->d_name);
    if (!a) continue;
    struct stat st {};
    a->regular = ::fstatat(::dirfd(dir.get()), e->d_name, &st,
                           AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(st.st_mode);
    out->push_back(*a);
  }
  if (errno != 0) {
    *error = "cannot read the archive folder " + folder_ + ": " +
             std::strerror(errno);
    return false;
  }
  // Equal numbers on different dates fall back to the file name, so which file Prune sees as
  // newest does not depend on readdir's order.
  std::sort(out->begin(), out->end(),
            [](const SeriesArchive& a, const SeriesArchive& b) {
              return a.number != b.number ? a.number < b.number
                                          : a.file_name < b.file_name;
            });
  return true;
}

std::optional<std::string> ArchiveSeries::NextPath(const SeriesDate& date,
                                                   std::string* error) const {
  std::vector<SeriesArchive> all;
  if (!List(&all, error)) return std::nullopt;
  // Starts one past the highest number of any date, so a clock set back cannot reuse a number. For
  // example, 001 of 12-01 and 003 of 11-30 give 004.
  uint32_t number = all.empty() ? 1 : all.back().number + 1;
  for (; number <= kHighestNumber; ++number) {
    std::string path = Join(folder_, SeriesFileName(name_, date, number));
    struct stat st {};
    // lstat also sees dangling links. Only ENOENT means the name is free; any other failure moves
    // on to the next number.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
  *error = "the archives of " + name_ + " in " + folder_ +
           " have used up their numbers";
  return std::nullopt;
}

bool ArchiveSeries::Prune(uint32_t keep, std::string_view newest,
                          std::vector<std::string>* removed,
                          std::string* error) const {
  removed->clear();
  if (keep == 0) return true;
  std::vector<SeriesArchive> all;
  if (!List(&all, error)) return false;
  std::vector<SeriesArchive> files;
  for (const SeriesArchive& a : all)
    if (a.regular) files.push_back(a);
  // files is sorted lowest first, so back() is the highest regular file. An empty `newest`, or a
  // run archive that is missing or not regular, stops here.
  if (files.empty() || files.back().file_name != newest) {
    *error = "the new archive " + std::string(newest) +
             " is not the newest of the series in " + folder_ +
             "; no older archive was removed";
    return false;
  }
  bool ok = true;
  if (files.size() <= keep) return true;
  // The lowest numbers go: 4 files with keep 2 give a surplus of 2, removing files[0] and
  // files[1].
  const size_t surplus = files.size() - keep;
  for (size_t i = 0; i < surplus; ++i) {
    std::string path = Join(folder_, files[i].file_name);
    if (::unlink(path.c_str()) == 0) {
      removed->push_back(files[i].file_name);
    } else if (errno != ENOENT) {
      if (ok) *error = "cannot remove " + path + ": " + std::strerror(errno);
      ok = false;
    }
  }
  return ok;
}

std::optional<SeriesLock> SeriesLock::Take(const ArchiveSeries& series,
                                           std::string* error) {
  std::string path = Join(series.folder(), "." + series.name() + ".lock");
  // There is no O_EXCL, so a later run opens the same file again; the flock, not the file, marks a
  // running run. O_NOFOLLOW makes open fail on a link under that name.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other run.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    *error = e == EWOULDBLOCK
                 ? "another backup of " + series.name() +
                       " is running (it holds " + path + ")"
                 : "cannot lock " + path + ": " + std::strerror(e);
    return std::nullopt;
  }
  return SeriesLock(fd);
}

SeriesLock::~SeriesLock() {
  // Closing the descriptor releases the flock, and the lock file stays for the next run. A
  // moved-from lock holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace keeper::cli
