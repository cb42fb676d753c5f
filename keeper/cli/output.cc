/*
 * Turns job progress, box lists and archive indexes into text for people and JsonValue trees for
 * machines. MakeProgressPrinter picks a redrawn bar or plain lines from the mode and from whether
 * stderr is a terminal or the journal. Each OnProgress then builds its line with BarLine or
 * PlainLine, and both add the final packing's words through PackingOf and PackingText. Finish ends
 * a drawn bar so that later output starts on its own line. Unknown and epoch times get their own
 * words in text and become null in JSON.
 */
#include "keeper/cli/output.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "keeper/app/progress_text.h"
#include "platform/calendar.h"

namespace keeper::cli {
namespace {

constexpr size_t kDefaultWidth = 80;
constexpr size_t kMinWidth = 20;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so "Büro" is 5 bytes but 4
// code points.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Stops at the lead byte of code point chars+1, so no multi-byte character is split. With chars 2,
// "aéb" is cut before "b" at byte 3, giving "aé". Shorter strings come back whole.
std::string Cut(const std::string& s, size_t chars) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == chars)
      return s.substr(0, i);
  return s;
}

std::string Percent(uint32_t p) {
  char buf[8];
  // The percent is clamped to 100 and padded to three digits, so 5 gives "  5%" and every percent
  // takes four columns.
  std::snprintf(buf, sizeof buf, "%3u%%", p > 100 ? 100u : p);
  return buf;
}

bool IsZero(const ZBSYSTEMTIME& t) {
  return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0;
}

// Devices report 0 seconds for a box that was never backed up.
bool IsNever(const ZBSYSTEMTIME& t) {
  return t.wYear == 1970 && t.wMonth == 1 && t.wDay == 1 && t.wHour == 0 &&
         t.wMinute == 0 && t.wSecond == 0;
}

}  // namespace

std::optional<ProgressMode> ParseProgressMode(std::string_view text) {
  if (text == "auto") return ProgressMode::kAuto;
  if (text == "bar") return ProgressMode::kBar;
  if (text == "lines") return ProgressMode::kLines;
  if (text == "none") return ProgressMode::kNone;
  return std::nullopt;
}

std::string SizeWords(uint64_t bytes) {
  char buf[32];
  // Below 1024 the exact count is shown; above it, the value is divided by 1024 once per unit,
  // stopping at TB.
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (v >= 1024 && unit + 1 < std::size(kUnits)) {
    v /= 1024;
    ++unit;
  }
  // One decimal below 10 and none above, so 1536 bytes gives "1.5 KB", 5 MiB gives "5.0 MB" and 12
  // MiB gives "12 MB".
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, kUnits[unit]);
  return buf;
}

std::string DurationWords(uint64_t millis) {
  // The time is rounded to the nearest second first, so 59500 ms reads "1 min 0 s". From an hour
  // on, seconds are dropped: 3725000 ms gives "1 h 2 min".
  uint64_t s = (millis + 500) / 1000;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

std::optional<PackingProgress> PackingOf(const ProgressView& view) {
  if (!view.final_packing) return std::nullopt;
  return PackingProgress{view.packed_bytes, view.pack_total_bytes,
                         view.pack_elapsed_ms};
}

std::string PackingText(const PackingProgress& p) {
  constexpr uint64_t kMinMillisForRate = 1000;
  std::string text = "packed " + SizeWords(p.packed_bytes);
  if (p.total_bytes) text += " of " + SizeWords(p.total_bytes);
  // There is no rate in the first second or before any byte is packed; this also keeps the rate
  // above zero, and so the division by it below.
  if (p.elapsed_ms < kMinMillisForRate || p.packed_bytes == 0) return text;
  const double rate = static_cast<double>(p.packed_bytes) * 1000 /
                      static_cast<double>(p.elapsed_ms);
  // 120 MiB over 10000 ms is 12 MiB per second, shown as "12 MB/s".
  text += ", " + SizeWords(static_cast<uint64_t>(rate)) + "/s";
  // No estimate is given once everything is packed, or when the total is unknown (zero). Otherwise
  // 360 MiB left at 12 MiB/s gives 30000 ms, "about 30 s left".
  if (p.total_bytes > p.packed_bytes) {
    const uint64_t left_ms = static_cast<uint64_t>(
        static_cast<double>(p.total_bytes - p.packed_bytes) * 1000 / rate);
    text += ", about " + DurationWords(left_ms) + " left";
  }
  return text;
}

std::string BarLine(const ProgressView& view, size_t width) {
  constexpr size_t kBar = 20;
  // One cell stands for five percent, so 50 fills 10 of the 20 cells. The clamp keeps kBar -
  // filled from wrapping below zero.
  size_t filled = std::min<uint32_t>(view.percent, 100) * kBar / 100;
  std::string line = "[" + std::string(filled, '#') +
                     std::string(kBar - filled, '-') + "] " +
                     Percent(view.percent) + "  " + view.phase + "  " +
                     view.counts;
  if (auto packing = PackingOf(view)) line += "  " + PackingText(*packing);
  size_t used = CodePoints(line);
  const JobProgress& r = view.record;
  // Names are added only when more than two columns remain and a box is named; this check also
  // keeps width - used - 2 from wrapping.
  if (used + 2 < width && !r.box_name.empty())
    line += "  " + NameLine(r.box_name, r.folder_name, r.doc_name,
                            width - used - 2);
  // The cut counts code points, so at width 10 only the opening of the bar remains.
  return Cut(line, width);
}

std::string PlainLine(const ProgressView& view) {
  std::string line = Percent(view.percent) + " " + view.phase + ", " +
                     view.counts;
  if (!view.record.box_name.empty()) line += ", " + view.record.box_name;
  if (auto packing = PackingOf(view)) line += ", " + PackingText(*packing);
  return line;
}

std::string TimeText(const ZBSYSTEMTIME& t) {
  if (IsZero(t)) return "-- -- --";
  if (IsNever(t)) return "never";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear,
                t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

JsonValue TimeJson(const ZBSYSTEMTIME& t) {
  if (IsZero(t) || IsNever(t)) return JsonValue();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear,
                t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return JsonValue(std::string(buf));
}

std::string NowStamp() {
  const platform::SystemTime t = platform::LocalNow();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string BoxTable(const std::vector<BoxEntry>& boxes) {
  // The time column is 19 wide, the length of a full timestamp. The name is appended after the
  // buffer, so the buffer does not limit its length.
  std::string out = "box  protected  last backup          name\n";
  char buf[96];
  for (const BoxEntry& b : boxes) {
    std::snprintf(buf, sizeof buf, "%03u  %-9s  %-19s  ", b.number,
                  b.is_protected ? "yes" : "no",
                  TimeText(b.last_backup).c_str());
    out += buf + b.name + "\n";
  }
  return out;
}

JsonValue BoxesJson(const std::vector<BoxEntry>& boxes) {
  JsonValue list = JsonValue::List();
  for (const BoxEntry& b : boxes) {
    JsonValue box = JsonValue::Object();
    box.Set("number", b.number)
        .Set("name", b.name)
        .Set("protected", b.is_protected)
        .Set("last_backup", TimeJson(b.last_backup));
    list.Append(std::move(box));
  }
  return list;
}

std::string ArchiveText(const ArchiveInfo& info) {
  std::string out;
  out += "type:    " + std::string(info.backup_type ? "incremental" : "full") +
         "\n";
  out += "time:    " + TimeText(info.date) + "\n";
  out += "device:  " + info.engine_version;
  if (!info.network_name.empty()) out += " (" + info.network_name + ")";
  out += "\nbox  folders  documents  size      name\n";
  char buf[96];
  for (const ArchiveBox& b : info.boxes) {
    std::snprintf(buf, sizeof buf, "%03u  %7u  %9u  %-8s  ", b.number,
                  b.folders, b.documents, SizeText(b.size_kb).c_str());
    out += buf + b.name + "\n";
  }
  return out;
}

JsonValue ArchiveJson(const ArchiveInfo& info) {
  JsonValue boxes = JsonValue::List();
  for (const ArchiveBox& b : info.boxes) {
    JsonValue box = JsonValue::Object();
    box.Set("number", b.number)
        .Set("name", b.name)
        .Set("protected", b.is_protected)
        .Set("folders", b.folders)
        .Set("documents", b.documents)
        .Set("size_kb", b.size_kb);
    boxes.Append(std::move(box));
  }
  JsonValue out = JsonValue::Object();
  out.Set("type", info.backup_type ? "incremental" : "full")
      .Set("time", TimeJson(info.date))
      .Set("engine", info.engine_version)
      .Set("network_name", info.network_name)
      .Set("boxes", std::move(boxes));
  return out;
}

void ProgressPrinter::OnProgress(const ProgressView& view) {
  if (bar_) {
    // \r returns to the start of the line, and ESC [K clears whatever a longer earlier bar left
    // behind.
    std::fprintf(out_, "\r%s\x1b[K", BarLine(view, width_).c_str());
    drawn_ = true;
  } else {
    // A line is printed only when the phase, the tenth of the percent or the tenth of the packed
    // bytes changes. For example, 5 and 7 percent share tenth 0, and 12 starts tenth 1.
    int tenth = static_cast<int>(std::min<uint32_t>(view.percent, 100) / 10);
    // The final packing stays at one percent for minutes: its bytes count.
    int packed_tenth = -1;
    // This needs a known total: 120 of 480 MiB gives tenth 2. Otherwise the value stays -1,
    // matching the initial one.
    if (auto packing = PackingOf(view); packing && packing->total_bytes)
      packed_tenth = static_cast<int>(
          std::min<uint64_t>(packing->packed_bytes * 10 / packing->total_bytes, 10));
    if (view.phase_string == last_phase_ && tenth == last_tenth_ &&
        packed_tenth == last_packed_tenth_)
      return;
    last_packed_tenth_ = packed_tenth;
    last_phase_ = view.phase_string;
    last_tenth_ = tenth;
    std::string line = PlainLine(view);
    if (stamp_) line = stamp_() + "  " + line;
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

void ProgressPrinter::Finish() {
  // Only a drawn bar lacks its line end, since lines mode ends each line itself. Resetting drawn_
  // means a second Finish adds nothing.
  if (bar_ && drawn_) std::fputc('\n', out_);
  drawn_ = false;
  std::fflush(out_);
}

bool StderrIsJournal() {
  // systemd names the stream it connected as "DEVICE:INODE"; a child
  // that inherited stderr from elsewhere has another one.
  const char* stream = std::getenv("JOURNAL_STREAM");
  unsigned long long dev = 0, ino = 0;
  char end = 0;
  // The trailing %c makes sscanf return 3 when anything follows the inode, so only the bare
  // DEVICE:INODE form is accepted.
  if (!stream || std::sscanf(stream, "%llu:%llu%c", &dev, &ino, &end) != 2)
    return false;
  struct stat st {};
  return ::fstat(fileno(stderr), &st) == 0 &&
         static_cast<unsigned long long>(st.st_dev) == dev &&
         static_cast<unsigned long long>(st.st_ino) == ino;
}

std::unique_ptr<ProgressPrinter> MakeProgressPrinter(ProgressMode mode) {
  const bool tty = isatty(fileno(stderr));
  bool bar;
  switch (mode) {
    case ProgressMode::kNone: return nullptr;
    case ProgressMode::kBar: bar = true; break;
    case ProgressMode::kLines: bar = false; break;
    default: bar = tty; break;
  }
  size_t width = kDefaultWidth;
  winsize ws{};
  // The width is the terminal's width minus one column when the terminal is wider than kMinWidth;
  // otherwise it is 80.
  if (tty && ioctl(fileno(stderr), TIOCGWINSZ, &ws) == 0 && ws.ws_col > kMinWidth)
    width = ws.ws_col - 1;
  if (bar) return std::make_unique<ProgressPrinter>(stderr, true, width);
  // The journal stamps every line itself.
  if (StderrIsJournal())
    return std::make_unique<ProgressPrinter>(stderr, false, width);
  // Outside the journal, each line starts with the local time from NowStamp.
  return std::make_unique<ProgressPrinter>(stderr, false, width, NowStamp);
}

}  // namespace keeper::cli
