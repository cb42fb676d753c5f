// What boxkeeper prints: the progress display, the tables and their JSON
// forms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keeper/app/archive_info.h"
#include "keeper/app/device_link.h"
#include "keeper/app/job_frame.h"
#include "keeper/cli/json.h"

namespace keeper::cli {

enum class ProgressMode { kAuto, kBar, kLines, kNone };

// "auto", "bar", "lines" or "none"; nullopt otherwise.
std::optional<ProgressMode> ParseProgressMode(std::string_view text);

// "12 MB", "1.5 KB", "512 bytes"; "1 min 23 s", "1 h 2 min".
std::string SizeWords(uint64_t bytes);
std::string DurationWords(uint64_t millis);

// The final packing of a backup, as the frame measures it on disk: what
// has been written of the archive, what there is to write, for how long.
struct PackingProgress {
  uint64_t packed_bytes = 0;
  uint64_t total_bytes = 0;
  uint64_t elapsed_ms = 0;
};

// The packing's measures in a progress view, when it shows the final
// packing.
std::optional<PackingProgress> PackingOf(const ProgressView& view);

// "packed 120 MB of 480 MB, 12.0 MB/s, about 30 s left": the rate once
// a second has passed, the time left once the rate is known.
std::string PackingText(const PackingProgress& packing);

// One redrawn line for a terminal: bar, percent, phase, counts, names,
// cut to `width` characters.
std::string BarLine(const ProgressView& view, size_t width);
// One line for a log or a pipe.
std::string PlainLine(const ProgressView& view);

// "2026-01-05 14:03:09", or "-- -- --" for a zero time.
std::string TimeText(const ZBSYSTEMTIME& t);
// The local time of the environment's clock, "2026-01-05 14:03:09".
std::string NowStamp();

std::string BoxTable(const std::vector<BoxEntry>& boxes);
std::string ArchiveText(const ArchiveInfo& info);
JsonValue BoxesJson(const std::vector<BoxEntry>& boxes);
JsonValue ArchiveJson(const ArchiveInfo& info);
// "2026-01-05T14:03:09" for JSON, null for a zero time.
JsonValue TimeJson(const ZBSYSTEMTIME& t);

// Progress on a stream: a redrawn bar, or a plain line whenever the phase
// changes or the percent passes a tenth, each line after `stamp()` when one
// is given.
class ProgressPrinter final : public ProgressSink {
 public:
  ProgressPrinter(std::FILE* out, bool bar, size_t width,
                  std::function<std::string()> stamp = nullptr)
      : out_(out), bar_(bar), width_(width), stamp_(std::move(stamp)) {}
  void OnProgress(const ProgressView& view) override;
  // Ends a bar line so that the next output starts on a fresh line.
  void Finish();

 private:
  std::FILE* out_;
  bool bar_;
  size_t width_;
  std::function<std::string()> stamp_;
  bool drawn_ = false;
  uint32_t last_phase_ = 0;
  int last_tenth_ = -1;
  // Lines mode during the final packing: a line per tenth of the bytes.
  int last_packed_tenth_ = -1;
};

// Whether stderr is the systemd journal's stream (JOURNAL_STREAM names it).
bool StderrIsJournal();

// The display for `mode` on stderr (a bar when it is a terminal and the
// mode is auto), or null for none. Lines are time-stamped, except in the
// journal, which stamps them itself.
std::unique_ptr<ProgressPrinter> MakeProgressPrinter(ProgressMode mode);

}  // namespace keeper::cli
