// libFuzzer target for the archive check: the whole archive as it comes,
// through its directory and headers, the index, the nested members (copied,
// decrypted and unscrambled in a scratch folder) and their trees. Anything
// but a result is a finding; so is a scratch folder left behind. Every
// build replays the seeds and mutations of them (archive_check_replay_test).
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boxlink/engine/archive_check.h"
#include "platform/env.h"

namespace {

int ArchiveFd() {
  static int fd = memfd_create("archive-check-fuzz", 0);
  return fd;
}

std::string ScratchParent() {
  static const std::string path = [] {
    std::string p = platform::Env::Current()->TempDir() + "/archive-check-fuzz";
    std::filesystem::create_directories(p);
    return p;
  }();
  return path;
}

#ifdef CIPHERLIB_SO
// The check loads the cipher and digest libraries for each encrypted
// member and unloads them again. libFuzzer keeps the coverage counters of
// every instrumented library it saw, so these two stay loaded for the
// process: unloaded, they would leave its counters pointing nowhere.
void KeepCryptoLibrariesLoaded() {
  static const bool kept = [] {
    for (const char* path : {CIPHERLIB_SO, DIGESTLIB_SO})
      if (!dlopen(path, RTLD_NOW | RTLD_NODELETE)) std::abort();
    return true;
  }();
  (void)kept;
}
#endif

}  // namespace

namespace boxlink::fuzz {

int ArchiveCheckInput(const uint8_t* data, size_t size) {
  int fd = ArchiveFd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  boxlink::ArchiveCheckOptions options;
  options.work_folder = ScratchParent();
#ifdef CIPHERLIB_SO
  KeepCryptoLibrariesLoaded();
  options.cipher_library = CIPHERLIB_SO;
  options.hash_library = DIGESTLIB_SO;
#endif
  boxlink::ArchiveCheckResult r =
      boxlink::CheckArchive("/proc/self/fd/" + std::to_string(fd), options);
  if (r.kind > ZB_VERIFY_NOT_CHECKED || (r.kind == ZB_VERIFY_GOOD) != (r.code == 0)) std::abort();
  if (!std::filesystem::is_empty(options.work_folder)) std::abort();
  return 0;
}

}  // namespace boxlink::fuzz

#ifndef ZELT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return boxlink::fuzz::ArchiveCheckInput(data, size);
}
#endif
