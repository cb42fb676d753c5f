// The process's current folder in tests. It is shared by every thread of
// the process, so a test that moves it puts it back when it ends.
#pragma once

#include <string>

namespace platform {

// The current folder, or "" when it cannot be told (it was removed).
std::string CurrentFolder();

// Makes `folder` the current folder; on destruction returns to where the
// process stood before, or to the system's temporary folder when that is
// gone. Aborts the test program when `folder` cannot be entered.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string before_;
};

}  // namespace platform
