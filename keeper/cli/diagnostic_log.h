// Whether a run added entries to the client library's diagnostic log, so
// that an error message can point to it only when it has something to say.
#pragma once

#include <cstdint>
#include <string>

namespace keeper::cli {

class DiagnosticLogWatch {
 public:
  // Remembers how long the log at `path` is now.
  explicit DiagnosticLogWatch(std::string path);

  // The library's log: "Log_ZELT.txt" in the environment's temporary
  // folder.
  static std::string DefaultPath();

  // True when failure entries were appended since construction.
  bool HasNewEntries() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  uint64_t start_size_ = 0;
};

}  // namespace keeper::cli
