/*
 * Keeps one small key=value file per running job in a state folder, so that a later unlock can
 * find what a killed run left held on a device. JobRecordText and ParseJobRecord turn a JobRecord
 * into text and back. JobRecords names each file by address, port and session, and writes it
 * through a temporary file that is then renamed. RecordingBackend wraps another JobBackend: it
 * writes the record before the panel lock and removes it only after both the release and the
 * account deletion have succeeded. JobStillRunning tells a live job's record from a left-over one.
 */
#include "keeper/cli/job_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "keeper/cli/error_kind.h"

namespace keeper::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kStateVariable[] = "BOXKEEPER_STATE_DIR";
constexpr char kSystemStateDir[] = "/var/lib/boxkeeper";
constexpr char kJobsFolder[] = "jobs";
constexpr char kSuffix[] = ".job";
// For reads one byte more than this limit, so an oversized file reaches ParseJobRecord too long
// and is refused rather than cut to a prefix that might parse.
constexpr size_t kMaxRecordBytes = 4096;
constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kOwnerFolder = 0700;

template <typename T>
bool Number(std::string_view s, T min, T max, T* out) {
  T v{};
  // Accepts only a whole decimal number in [min, max]: from_chars must consume every character, so
  // "8080 ", "+5" and "" fail, and "70000" for a port fails the range check; *out is left
  // untouched on failure.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < min ||
      v > max)
    return false;
  *out = v;
  return true;
}

// An address as part of a file name: letters, digits, '.', '-' and ':'
// (IPv6) stay; anything else becomes '_'.
std::string FileSafe(std::string_view s) {
  std::string out;
  // Every character but letters, digits, '.' and '-' is replaced, so the address "fe80::1" becomes
  // "fe80__1" in a file name.
  for (char c : s)
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
               ? c
               : '_';
  return out;
}

// Where the records stay, also when the program-data folder of a run goes
// with it (a scheduled run's): BOXKEEPER_STATE_DIR; else the system's
// folder when this user may write it (root, or a service's StateDirectory);
// else the user's own state folder.
fs::path StateFolder() {
  // A non-empty variable is taken as it stands, with no check that the folder exists or can be
  // written.
  if (const char* v = std::getenv(kStateVariable); v && *v) return v;
  const fs::path system = kSystemStateDir;
  std::error_code ec;
  // When the system folder does not exist yet, write access to its parent decides, since Write
  // will have to create the folder there.
  if (fs::exists(system, ec) ? ::access(system.c_str(), W_OK) == 0
                             : ::access(system.parent_path().c_str(), W_OK) == 0)
    return system;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // Without XDG_STATE_HOME, HOME=/home/u gives /home/u/.local/state/boxkeeper; with no HOME
  // either, the base is "/.local/state".
  fs::path base = xdg && *xdg ? fs::path(xdg)
                              : fs::path(home && *home ? home : "/") / ".local/state";
  return base / "boxkeeper";
}

}  // namespace

// Writes every key once, in a fixed order, even an empty ftp_user as "ftp_user=", so
// ParseJobRecord reads the text back as the same record.
std::string JobRecordText(const JobRecord& r) {
  std::ostringstream out;
  out << "address=" << r.address << "\n"
      << "port=" << r.port << "\n"
      << "session=" << r.session << "\n"
      << "mode=" << r.mode << "\n"
      << "ftp_user=" << r.ftp_user << "\n"
      << "pid=" << r.pid << "\n"
      << "started=" << r.started << "\n";
  return out.str();
}

std::optional<JobRecord> ParseJobRecord(std::string_view text) {
  if (text.size() > kMaxRecordBytes) return std::nullopt;
  JobRecord r;
  // Only whether a key was seen matters: a second occurrence refuses the whole text, so two
  // conflicting values are never both read.
  std::map<std::string, bool, std::less<>> seen;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read, and blank lines are skipped; the split below is
    // at the first '=', so a value may itself contain '='.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    if (seen.count(key)) return std::nullopt;
    seen[std::string(key)] = true;
    bool ok = true;
    if (key == "address") {
      r.address = std::string(value);
      ok = !value.empty();
    } else if (key == "port") {
      ok = Number<uint32_t>(value, 1, 65535, &r.port);
    } else if (key == "session") {
      ok = Number<uint32_t>(value, 1, UINT32_MAX, &r.session);
    } else if (key == "mode") {
      ok = Number<uint32_t>(value, 0, 9, &r.mode);
    } else if (key == "ftp_user") {
      r.ftp_user = std::string(value);
    } else if (key == "pid") {
      ok = Number<int64_t>(value, 0, INT32_MAX, &r.pid);
    } else if (key == "started") {
      ok = Number<int64_t>(value, 0, INT64_MAX, &r.started);
    } else {
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  // Keys may come in any order and most may be missing, but without address, port and session a
  // record matches no device and no file name; e.g. "port=8080\nsession=5\n" is refused here.
  if (r.address.empty() || r.session == 0 || r.port == 0) return std::nullopt;
  return r;
}

JobRecords::JobRecords() : folder_(StateFolder() / kJobsFolder) {}

fs::path JobRecords::PathOf(const JobRecord& r) const {
  return folder_ / (FileSafe(r.address) + "_" + std::to_string(r.port) + "_" +
                    std::to_string(r.session) + kSuffix);
}

bool JobRecords::Write(const JobRecord& r) const {
  std::error_code ec;
  if (!fs::exists(folder_, ec)) {
    fs::create_directories(folder_, ec);
    ::chmod(folder_.c_str(), kOwnerFolder);
  }
  const fs::path path = PathOf(r);
  const fs::path temp = path.string() + ".new";
  ::unlink(temp.c_str());
  // O_EXCL and O_NOFOLLOW make the open fail rather than write into a file or link it did not just
  // create; the ".new" name keeps For, which reads only ".job" files, away from a half-written
  // record.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kOwnerOnly);
  if (fd < 0) return false;
  const std::string text = JobRecordText(r);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Syncing before the rename means the ".job" name holds the old record or the whole new one,
  // never a partial text.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void JobRecords::Remove(const JobRecord& r) const {
  std::error_code ec;
  fs::remove(PathOf(r), ec);
}

std::vector<JobRecord> JobRecords::For(std::string_view address, uint32_t port) const {
  std::vector<JobRecord> out;
  std::error_code ec;
  // A missing folder leaves the iterator empty, so the answer is no records rather than an error.
  for (const auto& e : fs::directory_iterator(folder_, ec)) {
    if (e.path().extension() != kSuffix || !e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text(kMaxRecordBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    std::optional<JobRecord> r = ParseJobRecord(text);
    if (r && r->address == address && r->port == port) out.push_back(*r);
  }
  return out;
}

bool JobStillRunning(const JobRecord& r) {
  // A pid of 0 or below is never running; this process's own pid always is, without the name check
  // below.
  if (r.pid <= 0 || r.pid == ::getpid()) return r.pid == ::getpid();
  // Signal 0 only probes: EPERM means the process exists under another user, so it still counts as
  // alive.
  if (::kill(static_cast<pid_t>(r.pid), 0) != 0 && errno != EPERM) return false;
  // A pid that was given to another program since is no job.
  std::ifstream comm("/proc/" + std::to_string(r.pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name == "boxkeeper";
}

RecordingBackend::RecordingBackend(JobBackend& inner, JobRecords records,
                                   JobRecord record)
    : inner_(inner), records_(std::move(records)), record_(std::move(record)) {}

std::unique_ptr<JobEvent> RecordingBackend::OpenEvent(std::string_view name) {
  return inner_.OpenEvent(name);
}

uint32_t RecordingBackend::LockUiJob(uint32_t mode) {
  // The record goes to disk before the inner lock call, so a lock whose answer is lost is still on
  // record.
  record_.mode = mode;
  records_.Write(record_);
  return inner_.LockUiJob(mode);
}

uint32_t RecordingBackend::RetryUnlockUiJob(uint32_t mode) {
  uint32_t code = inner_.RetryUnlockUiJob(mode);
  // A failed release leaves released_ false, which keeps the record for a later unlock; with no
  // account, a successful release removes it at once.
  released_ = code == 0;
  // Without an account the release is all there is to it; the frame asks
  // for no deletion then.
  if (released_ && !account_) records_.Remove(record_);
  return code;
}

uint32_t RecordingBackend::CreateFtpAccount(std::string* login) {
  uint32_t code = inner_.CreateFtpAccount(login);
  // A request whose answer was lost may have made the account all the same.
  account_ = code == 0 || IsNetworkError(code);
  // Only a known login is written; after a lost answer ftp_user stays empty, but account_ still
  // keeps the record from being removed.
  if (code == 0) {
    record_.ftp_user = *login;
    records_.Write(record_);
  }
  return code;
}

uint32_t RecordingBackend::DeleteFtpAccount() {
  uint32_t code = inner_.DeleteFtpAccount();
  if (code == 0) {
    account_ = false;
    // Release and deletion may come in either order: whichever of the two calls succeeds second
    // removes the record.
    if (released_) records_.Remove(record_);
  }
  return code;
}

uint32_t RecordingBackend::RunJob(const JobCall& call) { return inner_.RunJob(call); }
JobProgress RecordingBackend::ReadProgress() { return inner_.ReadProgress(); }
void RecordingBackend::ClearPercent() { inner_.ClearPercent(); }

}  // namespace keeper::cli
