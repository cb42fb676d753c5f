// Texts that several of keeper's windows show alike: the error caption,
// the caption of backup messages, the refusal of a target without a name,
// the names of the two backup types and the archive filter of the file
// dialogs (one of the few literal texts).
#pragma once

#include <cstdint>

#include "keeper/app/error_codes.h"

namespace keeper {

inline constexpr uint32_t kTextErrorCaption = 88;
inline constexpr uint32_t kTextBackupCaption = 43;
inline constexpr uint32_t kTextBadTargetName = 64;
inline constexpr uint32_t kTextFullBackup = 182;
inline constexpr uint32_t kTextIncrementalBackup = 183;
inline constexpr char kZipFilter[] = "Zip Files (*.zip)";

// The name of a backup type (ZB_BACKUP_*); anything but an incremental
// backup is named a full one.
constexpr uint32_t BackupTypeText(uint32_t backup_type) {
  return backup_type == ZB_BACKUP_INCREMENTAL ? kTextIncrementalBackup
                                              : kTextFullBackup;
}

}  // namespace keeper
