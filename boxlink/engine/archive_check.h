// The archive check: reads a backup archive through and through, as a
// restore would, without a device, and names the first thing that would
// make it fail.
//
// Every entry is read and its CRC checked; the members that are archives
// themselves (DATA.zip, the scrambled ".tnb" and encrypted ".tnbe"
// members, Database.tnb) are copied into a private folder, decrypted and
// unscrambled there and read the same way, one at a time. The index is
// read as the restore reads it; each box of the index must have its member
// where the restore looks for it, and each member a tree the restore can
// take (box_tree_check.h).
//
// Hostile archives are bounded: the outer archive is only read, never
// extracted; a member is copied only when its declared size fits the free
// space, and when it expands no more than archives of archives do (a zip
// bomb does); entries may not share their data; directories and property
// files are read into memory only up to fixed sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "boxlink.h"

namespace boxlink {

struct ArchiveCheckOptions {
  // The private folder for copies is made below it (and always removed).
  std::string work_folder;
  // Empty: the archive password (encrypt.h).
  std::string password;
  std::string cipher_library, hash_library;
  // Asked between entries and chunks; whatever it throws ends the check
  // (a BoxError with 995 reports it cancelled).
  std::function<void()> check_cancel;
  // The outer member being read and the bytes of the archive read so far.
  std::function<void(const std::string& member, uint64_t done, uint64_t total)> progress;
};

struct ArchiveCheckResult {
  uint32_t kind = ZB_VERIFY_GOOD;
  uint32_t code = 0;
  std::string member;   // nested names joined by kNestedSeparator
  std::string detail;
  uint32_t box = ZB_VERIFY_NO_BOX;
  uint32_t index_type = ZB_INDEX_NONE;
  uint32_t layout = ZB_LAYOUT_UNKNOWN;
  uint32_t boxes = 0;
  uint32_t documents = 0;
  uint32_t members = 0;
};

inline constexpr char kNestedSeparator[] = " > ";

// A nested member may declare this many times its stored size, and a
// little more: members are archives of compressed data, which deflate does
// not shrink much further.
inline constexpr uint64_t kMaxNestedExpansion = 64;
inline constexpr uint64_t kNestedExpansionSlack = 1u << 20;
// The largest central directory read into memory.
inline constexpr uint64_t kMaxDirectoryBytes = 64u << 20;

ArchiveCheckResult CheckArchive(const std::string& archive, const ArchiveCheckOptions& options);

}  // namespace boxlink
