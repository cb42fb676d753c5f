/*
 * Builds the property lists that the storage layout writes for boxes, documents, folders and
 * pages. Only the box's own fields, sizes, page counts and dates vary from call to call; every
 * other entry is a constant, so each list always holds the same keys in the same order.
 */
#include "devsim/core/storage_properties.h"

#include <string>

#include "devsim/core/box_store_files.h"

namespace devsim {

using store::Dec;

// Name, number, owner, password, preservation settings and the four dates come from the BoxInfo,
// while the total size comes from the caller. isPasswordProtected is "true" exactly when the
// password is non-empty. preserve_days goes through std::to_string rather than Dec.
PropertyList BoxProperties(const BoxInfo& b, uint64_t total_size) {
  return {
      {"documentType", "TarnBox"}, {"boxName", b.name}, {"boxNo", Dec(b.number)},
      {"startupType", "0"}, {"enabled", "true"}, {"ProcessGroup", ""},
      {"userName", b.owner}, {"comment", ""},
      {"isPasswordProtected", b.password.empty() ? "false" : "true"},
      {"password", b.password},
      {"preservationPeriodFlag", b.preservation ? "true" : "false"},
      {"documentPreserveDays", std::to_string(b.preserve_days)},
      {"notifyBeforeDeletionOfDocument", "false"}, {"notifyOnError", "false"},
      {"notifyOnJobCompletion", "false"}, {"notificationEmailAddress", ""},
      {"creationDate", Dec(b.create_date)}, {"lastModifiedDate", Dec(b.last_update_date)},
      {"lastAccessDate", Dec(b.last_access_date)}, {"lastBackupDate", Dec(b.last_backup_date)},
      {"documentPrint", "false"}, {"relayEndReport", "false"}, {"writeMode", "0"},
      {"transferInformation", ""}, {"lastPurgeTime", "0"}, {"relayReportDestination", ""},
      {"relayReportDestinationType", "0"}, {"relayReportContactId", "0"},
      {"totalBoxSize", Dec(total_size)}, {"ownerID", "0"}, {"authState", "IDLE"},
      {"authFailureCount", "0"}, {"authTimer", "0"}, {"authFailureCount_SSDK", "0"},
      {"phoneNumber", "0"},
  };
}

// Both totalSize and totalDocSize carry the size. Every per-page map pairs one fixed value with
// the page count as "<value>,<count>;", using the same count text as totalPages and
// InputPageCount.
PropertyList DocumentProperties(std::string_view name, uint32_t pages, uint64_t size,
                                uint32_t created, uint32_t updated, uint32_t accessed) {
  return {
      {"documentName", std::string(name)}, {"jobType", "2"}, {"mixpaperSize", "4"},
      {"mixresolution", "600x600"}, {"mixcolorMono", "1"}, {"totalSize", Dec(size)},
      {"totalPages", Dec(pages)}, {"creationDate", Dec(created)},
      {"lastModifiedDate", Dec(updated)}, {"lastAccessDate", Dec(accessed)},
      {"lastArchiveDate", "0"}, {"from", ""}, {"receptionTime", "0"},
      {"receptionNumber", "0"}, {"cutDocument", "false"},
      {"paperSizeMap", "4," + Dec(pages) + ";"}, {"jobTypeColorMap", "Mono," + Dec(pages) + ";"},
      {"jobTypeMap", "Scan," + Dec(pages) + ";"}, {"totalDocSize", Dec(size)},
      {"docWEPSize", "0"}, {"sessionID", "0"}, {"srcBoxBasePath", ""},
      {"srcBoxNumber", "0"}, {"srcFolderName", ""}, {"srcDocumentName", ""},
      {"IsImagedataPresent", "FALSE"}, {"IsSubsamplingdataPresent", "FALSE"},
      {"IsThumbnaildataPresent", "FALSE"}, {"horizontalResolutionMap", "600," + Dec(pages) + ";"},
      {"verticalResolutionMap", "600," + Dec(pages) + ";"}, {"colorModeMap", "1," + Dec(pages) + ";"},
      {"count", "0"}, {"InputPageCount", Dec(pages)}, {"StatusOfReceivedData", "0"},
      {"StatusOfHardCopy", "0"}, {"StatusOfRelayReport", "0"}, {"duplex", "0"},
      {"paperType", "0"}, {"paperSource", "0"}, {"staple", "0"}, {"holePunch", "0"},
      {"faxDuplex", "0"}, {"WorkspaceDocName", ""}, {"statusOfPollingTransmission", "0"},
  };
}

// The argument order differs from DocumentProperties: size comes between updated and accessed, so
// callers must pass them in this order.
PropertyList FolderProperties(std::string_view name, uint32_t created, uint32_t updated,
                              uint64_t size, uint32_t accessed) {
  return {{"folderName", std::string(name)}, {"creationDate", Dec(created)},
          {"lastModifiedDate", Dec(updated)}, {"totalFolderSize", Dec(size)},
          {"documentType", "Folder"}, {"lastAccessDate", Dec(accessed)}};
}

// Only fileSize varies; the resolution, image dimensions, paper size and colour mode are the same
// on every page.
PropertyList PageProperties(uint64_t size) {
  return {{"jobType", "2"}, {"horizontalResolution", "600"}, {"verticalResolution", "600"},
          {"imageWidth", "4960"}, {"imageHeight", "7016"}, {"paperSize", "4"},
          {"fileSize", Dec(size)}, {"colorMode", "1"}, {"cutPage", "false"},
          {"adjustedImageWidth", "4960"}, {"adjustedImageHeight", "7016"},
          {"orientation", "0"}, {"angle", "0"}};
}

}  // namespace devsim
