/*
 * Tells and moves the process's current folder: ScopedCurrentFolder records it with CurrentFolder
 * before entering the new one and puts it back on destruction.
 */
#include "platform/testing/current_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  if (!::getcwd(buf.data(), buf.size())) return {};
  return buf.data();
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : before_(CurrentFolder()) {
  if (::chdir(folder.c_str()) != 0) {
    std::perror(folder.c_str());
    std::abort();
  }
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  // An empty before_ means getcwd failed; that case and a failed chdir back both fall through to
  // entering the temporary folder.
  if (!before_.empty() && ::chdir(before_.c_str()) == 0) return;
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
}

}  // namespace platform
