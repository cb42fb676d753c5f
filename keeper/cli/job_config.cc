/*
 * Turns the text of a NAME.conf file into a JobConfig and refuses anything but a complete, valid
 * configuration. ReadJobConfig checks the file name, then opens the file and checks its type,
 * permissions, owner and size on the open descriptor. It reads the file and passes the name
 * without ".conf", together with the text, to ParseJobConfig. ParseJobConfig checks the name,
 * splits the text into lines, maps each key through kKeys and checks each value with a helper for
 * that key. Only after the last line does it check the rules that span keys; every refusal writes
 * *error and returns nullopt.
 */
#include "keeper/cli/job_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "keeper/cli/cli_args.h"

namespace keeper::cli {
namespace {

// Far more than any real configuration; a larger file is not one.
constexpr size_t kMostBytes = 64 * 1024;
// Byte limits for a configuration name, an address value and a path value.
constexpr size_t kLongestName = 64;
constexpr size_t kLongestAddress = 255;
constexpr size_t kLongestPath = 1024;

enum class Key {
  kAddress, kArchiveFolder, kSchedule, kBoxes, kType, kKeep, kPasswordFile,
  kPort, kCommunity, kV3IdFile, kTimeout,
};

struct KeyName {
  std::string_view text;
  Key key;
};
// Lookups scan this table in order: text to Key for each line, and Key back to text for the
// missing-key message. Its order is also the order of the "known keys" list in UnknownKey.
constexpr std::array<KeyName, 11> kKeys = {{
    {"address", Key::kAddress},
    {"archive-folder", Key::kArchiveFolder},
    {"schedule", Key::kSchedule},
    {"boxes", Key::kBoxes},
    {"type", Key::kType},
    {"keep", Key::kKeep},
    {"password-file", Key::kPasswordFile},
    {"port", Key::kPort},
    {"community", Key::kCommunity},
    {"snmpv3-id-file", Key::kV3IdFile},
    {"timeout", Key::kTimeout},
}};

// Strips only spaces and tabs. Other whitespace is refused earlier by IsControl, since
// ParseJobConfig checks control characters before trimming.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsControl(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Tab passes so lines may be indented with tabs. The unsigned cast makes bytes of 0x80 and above
  // compare as large values, so they pass.
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

// With a ClosestMatch suggestion, "adress" gives "unknown key 'adress' (did you mean 'address'?)".
// Without one, as for "frequency", every known key is listed.
std::string UnknownKey(std::string_view key) {
  std::string text = "unknown key '" + std::string(key) + "'";
  std::vector<std::string_view> names;
  for (const KeyName& k : kKeys) names.push_back(k.text);
  std::string guess = ClosestMatch(key, names);
  if (!guess.empty()) return text + " (did you mean '" + guess + "'?)";
  std::string known;
  for (std::string_view n : names)
    known += (known.empty() ? "" : ", ") + std::string(n);
  return text + "; known keys: " + known;
}

// An absolute path without "." or ".." parts, its trailing slashes taken
// off. Empty when it is not one.
std::string AbsolutePath(std::string_view s) {
  // Empty, relative and overlong text is refused before anything is copied.
  if (s.empty() || s.front() != '/' || s.size() > kLongestPath) return {};
  std::string out(s);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // Walks the parts between slashes, starting after the leading one. For "/srv/../etc" the parts
  // are "srv", then "..", which is refused.
  for (size_t start = 1; start < out.size();) {
    size_t slash = out.find('/', start);
    size_t end = slash == std::string::npos ? out.size() : slash;
    std::string_view part(out.data() + start, end - start);
    if (part == "." || part == "..") return {};
    start = end + 1;
  }
  return out;
}

// Allows letters, digits, '.', ':', '-', '_' and '%', enough for dotted IPv4, IPv6 with a zone and
// host names. Spaces and characters such as ';' fail. The text's form as an address is not
// checked.
bool IsAddress(std::string_view s) {
  if (s.empty() || s.size() > kLongestAddress) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' ||
           c == ':' || c == '-' || c == '_' || c == '%';
  });
}

bool IsCommunity(std::string_view s) {
  if (s.empty() || s.size() > 255) return false;
  // Only bytes from '!' to '~' pass, whether char is signed or not.
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

// Length is checked first. The first byte goes through isalnum, so '_' and '-' pass only after it;
// the rest must be ASCII letters, digits, '_' or '-'.
bool IsJobName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  if (!std::isalnum(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<JobConfig> ParseJobConfig(std::string_view name,
                                        std::string_view text,
                                        std::string* error) {
  // The name is checked before the text, so a bad name is refused whatever the text holds.
  if (!IsJobName(name)) {
    *error = "'" + std::string(name) +
             "' is not a configuration name: use 1 to 64 letters, digits, "
             "'_' and '-', starting with a letter or digit";
    return std::nullopt;
  }
  // The limit holds for every caller, including text that did not come through ReadJobConfig.
  if (text.size() > kMostBytes) {
    *error = "larger than " + std::to_string(kMostBytes / 1024) +
             " KiB: not a configuration file";
    return std::nullopt;
  }
  JobConfig c;
  c.name = std::string(name);
  // Holds the line of each key's first occurrence; it drives the duplicate, exclusion and
  // required-key checks.
  std::map<Key, size_t> seen;  // key -> line
  size_t line_no = 0;
  auto refuse = [&](const std::string& why) {
    *error = "line " + std::to_string(line_no) + ": " + why;
    return std::nullopt;
  };

  size_t start = 0;
  // A last line without '\n' is still parsed, and a trailing '\n' adds no empty line. For "a\nb"
  // the lines are "a" and "b"; then start equals size and the loop ends.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(
        start, (nl == std::string_view::npos ? text.size() : nl) - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line_no;
    // One '\r' is taken off before the control check so CRLF files pass; a '\r' anywhere else is
    // refused.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::any_of(line.begin(), line.end(), IsControl))
      return refuse("control characters are not allowed");
    line = Trim(line);
    // Only whole lines are comments: a '#' after '=' stays part of the value.
    if (line.empty() || line.front() == '#') continue;

    // The split is at the first '=', so a value may itself contain '='.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return refuse("expected KEY = VALUE, found '" + std::string(line) + "'");
    std::string_view key_text = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    auto known = std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyName& k) {
      return k.text == key_text;
    });
    if (known == kKeys.end()) return refuse(UnknownKey(key_text));
    const Key key = known->key;
    const std::string key_name(known->text);
    // A repeat is refused even when both values agree, and the error names the first line.
    if (auto before = seen.find(key); before != seen.end())
      return refuse("'" + key_name + "' is given twice (first on line " +
                    std::to_string(before->second) + ")");
    seen[key] = line_no;
    // Every key refuses an empty value, so a default is had only by leaving the key out.
    if (value.empty()) return refuse("'" + key_name + "' has no value");
    const std::string v(value);

    switch (key) {
      case Key::kAddress:
        if (!IsAddress(value))
          return refuse("address '" + v +
                        "' is not an IPv4 or IPv6 address or a host name");
        c.address = v;
        break;
      case Key::kArchiveFolder:
        // "/" survives AbsolutePath unchanged and is refused here.
        c.archive_folder = AbsolutePath(value);
        if (c.archive_folder.empty() || c.archive_folder == "/")
          return refuse("archive-folder must be an absolute folder other "
                        "than /, without . or .. parts");
        break;
      case Key::kSchedule: {
        std::string why;
        // why follows the key name in the error, as in "schedule 'daily' takes a time of day".
        auto s = ParseBackupSchedule(value, &why);
        if (!s) return refuse("schedule " + why);
        c.schedule = *s;
        break;
      }
      case Key::kBoxes:
        // "all" leaves boxes empty, the same as leaving the key out.
        if (value == "all") {
          c.boxes.clear();
        } else if (auto list = ParseBoxList(v)) {
          c.boxes = *list;
        } else {
          return refuse("boxes takes 'all' or numbers 0-999 like 1,2,5 or "
                        "1-3 (at most 100)");
        }
        break;
      case Key::kType:
        // Only these exact lowercase words pass.
        if (value != "full" && value != "incremental")
          return refuse("type takes full or incremental");
        c.incremental = value == "incremental";
        break;
      case Key::kKeep: {
        // 0 passes and means every archive is kept.
        auto n = ParseNumber(value, 0, kMostKeptArchives);
        if (!n)
          return refuse("keep takes 0 (keep every archive) to " +
                        std::to_string(kMostKeptArchives));
        c.keep = *n;
        break;
      }
      case Key::kPasswordFile:
        c.password_file = AbsolutePath(value);
        if (c.password_file.empty() || c.password_file == "/")
          return refuse("password-file must be an absolute file path");
        break;
      case Key::kPort: {
        auto n = ParseNumber(value, 1, 65535);
        if (!n) return refuse("port takes 1 to 65535");
        c.port = *n;
        break;
      }
      case Key::kCommunity:
        if (!IsCommunity(value))
          return refuse("community takes 1 to 255 printable characters "
                        "without spaces");
        c.community = v;
        break;
      case Key::kV3IdFile:
        c.v3_id_file = AbsolutePath(value);
        if (c.v3_id_file.empty() || c.v3_id_file == "/")
          return refuse("snmpv3-id-file must be an absolute file path");
        break;
      case Key::kTimeout: {
        auto n = ParseNumber(value, kMinTimeoutSeconds, kMaxTimeoutSeconds);
        if (!n)
          return refuse("timeout takes " + std::to_string(kMinTimeoutSeconds) +
                        " to " + std::to_string(kMaxTimeoutSeconds) + " seconds");
        c.timeout_seconds = *n;
        break;
      }
    }
  }

  if (seen.count(Key::kCommunity) && seen.count(Key::kV3IdFile)) {
    line_no = std::max(seen[Key::kCommunity], seen[Key::kV3IdFile]);
    return refuse("community and snmpv3-id-file exclude each other (lines " +
                  std::to_string(seen[Key::kCommunity]) + " and " +
                  std::to_string(seen[Key::kV3IdFile]) + ")");
  }
  // Runs after the exclusion rule and in this order, so an empty text names only address. No line
  // prefix is added, since no line is at fault.
  for (Key required : {Key::kAddress, Key::kArchiveFolder, Key::kSchedule}) {
    if (!seen.count(required)) {
      // Each required Key has an entry in kKeys, so k is found.
      auto k = std::find_if(kKeys.begin(), kKeys.end(),
                            [&](const KeyName& n) { return n.key == required; });
      *error = "no '" + std::string(k->text) + " = ...' line";
      return std::nullopt;
    }
  }
  return c;
}

std::optional<JobConfig> ReadJobConfig(const std::string& path,
                                       std::string* error) {
  namespace fs = std::filesystem;
  auto refuse = [&](const std::string& why) {
    *error = path + ": " + why;
    return std::nullopt;
  };
  // Only the last path component is checked; a path ending in '/' has an empty one and is refused.
  std::string file = fs::path(path).filename().string();
  const size_t suffix = std::strlen(kJobConfigSuffix);
  // "<=" refuses a bare ".conf", which would leave an empty name. "office.conf.bak" fails the
  // compare.
  if (file.size() <= suffix ||
      file.compare(file.size() - suffix, suffix, kJobConfigSuffix) != 0)
    return refuse("a configuration file's name ends in .conf");

  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat refuses it.
  // O_CLOEXEC keeps the descriptor out of programs this process runs.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse(std::strerror(errno));
  // Closes the descriptor on every return below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The checks use the open descriptor, so they describe the very file that is then read.
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return refuse("others may change it; it decides where archives are "
                  "written and deleted (chmod go-w)");
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return refuse("owned by another user; it must belong to root or to the "
                  "user who runs the backup");
  // An early refusal based on the reported size; the loop below also stops in case the file grows
  // while it is read.
  if (static_cast<uint64_t>(st.st_size) > kMostBytes)
    return refuse("larger than " + std::to_string(kMostBytes / 1024) +
                  " KiB: not a configuration file");

  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Stops once past the limit, holding at most 4096 bytes beyond it, so ParseJobConfig's size
    // check refuses the text.
    if (text.size() > kMostBytes) break;
  }
  std::string why;
  // "floor-2.conf" gives the name "floor-2". ParseJobConfig judges that name, and refuse puts the
  // path before its error.
  auto c = ParseJobConfig(file.substr(0, file.size() - suffix), text, &why);
  if (!c) return refuse(why);
  return c;
}

}  // namespace keeper::cli
