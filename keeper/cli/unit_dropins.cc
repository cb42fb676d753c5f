/*
 * Turns each job configuration into systemd drop-in files and a wants link. GeneratedUnits builds,
 * for one JobConfig, a list of relative paths, each with either text or a link target.
 * RunGenerator finds the NAME.conf files in the configuration folder in sorted order, reads each
 * with ReadJobConfig, and writes its list under the output folder through WriteFile or MakeLink. A
 * configuration that cannot be read is logged and counted, while the first file that cannot be
 * written ends the run with -1 and leaves earlier files in place.
 */
#include "keeper/cli/unit_dropins.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kUnitPrefix[] = "boxkeeper-backup@";
constexpr char kGeneratedBy[] =
    "# Made by boxkeeper-backup-generator from /etc/boxkeeper/";

// Creates missing parent folders first, and truncates any earlier file so that a rerun replaces
// its text.
bool WriteFile(const fs::path& path, const std::string& content,
               std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    *error = path.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Checked after close, so a failed open or a failed final flush both count as a failure.
  if (!out) {
    *error = path.string() + ": cannot be written";
    return false;
  }
  return true;
}

bool MakeLink(const fs::path& path, const std::string& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!ec) {
    // Removes whatever was there first, because create_symlink fails on an existing path; a path
    // that is missing is not an error here, so a first run and a rerun both succeed.
    fs::remove(path, ec);
    fs::create_symlink(to, path, ec);
  }
  if (ec) {
    *error = path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::string ServiceUnit(const std::string& name) {
  return kUnitPrefix + name + ".service";
}

std::string TimerUnit(const std::string& name) {
  return kUnitPrefix + name + ".timer";
}

// Each '\' or '"' gets a backslash before it and each '%' is doubled; for example, /srv/100%/%i
// becomes "/srv/100%%/%%i" with the quotes.
std::string UnitFileWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::vector<GeneratedFile> GeneratedUnits(const JobConfig& config,
                                          const std::string& timer_template) {
  // The comment header always names /etc/boxkeeper/, whatever config_dir was scanned.
  const std::string origin =
      std::string(kGeneratedBy) + config.name + kJobConfigSuffix + "\n";
  std::vector<GeneratedFile> files;
  // "-": a folder that is missing does not stop the service from starting,
  // so that boxkeeper itself can say what is wrong.
  files.push_back({ServiceUnit(config.name) + ".d/50-archive-folder.conf",
                   origin + "[Service]\nReadWritePaths=" +
                       UnitFileWord("-" + config.archive_folder) + "\n",
                   ""});
  std::vector<std::string> calendar = CalendarExpressions(config.schedule);
  // No calendar expressions, as for a manual schedule, means only the service drop-in and no timer
  // or link.
  if (calendar.empty()) return files;
  std::string timer = origin + "[Timer]\n";
  for (const std::string& c : calendar) timer += "OnCalendar=" + c + "\n";
  files.push_back({TimerUnit(config.name) + ".d/50-schedule.conf", timer, ""});
  // Empty content with link_to set; RunGenerator makes a symbolic link for any entry whose link_to
  // is not empty.
  files.push_back(
      {"timers.target.wants/" + TimerUnit(config.name), "", timer_template});
  return files;
}

int RunGenerator(const std::string& config_dir, const std::string& out_dir,
                 const std::string& timer_template, std::FILE* log) {
  std::vector<std::string> confs;
  std::error_code ec;
  // A folder that cannot be opened sets ec at once, so the loop never runs and the result is 0.
  for (fs::directory_iterator it(config_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string file = it->path().filename().string();
    const size_t suffix = std::strlen(kJobConfigSuffix);
    // The name must be longer than the suffix and end with it, so office.conf.dpkg-old and
    // office.password are skipped.
    if (file.size() > suffix &&
        file.compare(file.size() - suffix, suffix, kJobConfigSuffix) == 0)
      confs.push_back(it->path().string());
  }
  // No folder, no configurations: nothing to schedule.
  std::sort(confs.begin(), confs.end());
  int refused = 0;
  for (const std::string& path : confs) {
    std::string error;
    auto config = ReadJobConfig(path, &error);
    if (!config) {
      std::fprintf(log, "boxkeeper-backup-generator: %s; no timer for it\n",
                   error.c_str());
      ++refused;
      continue;
    }
    for (const GeneratedFile& f : GeneratedUnits(*config, timer_template)) {
      fs::path target = fs::path(out_dir) / f.path;
      bool ok = f.link_to.empty() ? WriteFile(target, f.content, &error)
                                  : MakeLink(target, f.link_to, &error);
      if (!ok) {
        std::fprintf(log, "boxkeeper-backup-generator: %s\n", error.c_str());
        // Stops at once; later configurations get no files.
        return -1;
      }
    }
  }
  return refused;
}

}  // namespace keeper::cli
