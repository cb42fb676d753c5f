// Fuzz target: the scheduled backups' configuration files, and the names
// in an archive folder that the series reads.
//
// The input is a configuration's text. What is accepted must be usable as
// it stands: an address, absolute folders, a schedule whose calendar
// expressions and the generated unit files are single lines. The input's
// first line is also read as a file name of series "office", and a name
// that belongs to it must spell back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keeper/cli/archive_series.h"
#include "keeper/cli/job_config.h"
#include "keeper/cli/unit_dropins.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace keeper::cli;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto config = ParseJobConfig("office", text, &error);
  if (!config) {
    Check(!error.empty());
  } else {
    Check(!config->address.empty());
    Check(config->archive_folder.size() > 1 && config->archive_folder[0] == '/');
    Check(config->archive_folder.back() != '/');
    Check(config->port >= 1 && config->port <= 65535);
    Check(config->boxes.size() <= 100);
    for (const GeneratedFile& f : GeneratedUnits(*config, "/t")) {
      // One setting per line: nothing of the input may start a new one.
      size_t lines = 0;
      for (char c : f.content) lines += c == '\n';
      Check(f.link_to.empty() ? lines >= 3 && lines <= 5 : f.content.empty());
    }
    for (const std::string& c : CalendarExpressions(config->schedule))
      Check(c.find('\n') == std::string::npos && !c.empty());
  }

  std::string_view first = text.substr(0, text.find('\n'));
  if (auto a = ParseSeriesFileName("office", first))
    Check(SeriesFileName("office", a->date, a->number) == first);
  return 0;
}
