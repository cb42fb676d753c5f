// Whether a box member holds a tree that a restore can take back: the tree
// is given entry by entry as it comes out of the member, with the content
// of its item and property files, and judged as a whole at the end.
//
// What a restore relies on, per layout:
//   shared, classic  B0000nnn/P*/ (the first "P" subfolder), in it the item
//                    files D0000ddd.XML and F0000fff.XML (146 bytes at
//                    least), each beside its folder; a document's folder
//                    holds its pages, a folder's folder its documents.
//   storage          nnn/boxproperties.xml and one subfolder per item: a
//                    document's holds documentproperties.xml (documentName
//                    and lastAccessDate) and its pages, a folder's holds
//                    folderproperties.xml (folderName) and its documents'
//                    subfolders. Names must be safe path components.
// Pages are a document's files other than its item, property and status
// files (names ending ".xml", containing ".sts", beginning with ".").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "boxlink/engine/layout.h"

namespace boxlink {

struct BoxTreeFinding {
  uint32_t kind = 0;    // ZB_VERIFY_MISSING_PAGES or ZB_VERIFY_BAD_CONTENT
  uint32_t code = 0;
  std::string path;     // the entry or folder concerned, as in the member
  std::string detail;   // what is wrong, in a few words
};

class BoxTreeCheck {
 public:
  // Item and property files larger than this are not read: a restore
  // counts them as unreadable.
  static constexpr uint64_t kMaxSmallFileBytes = 1u << 20;

  BoxTreeCheck(DeviceLayout layout, std::string box_folder);

  // Every entry of the member, "/"-separated; folders may end in "/".
  void AddEntry(std::string_view name);
  // Whether the entry's content has to be given to AddContent.
  bool WantsContent(std::string_view name) const;
  // The content of a wanted entry: at most kMaxSmallFileBytes of it, and
  // its whole size.
  void AddContent(std::string_view name, std::string_view bytes, uint64_t size);

  // The first thing a restore would stumble over, in the order it reads
  // the tree; nullopt when there is none.
  std::optional<BoxTreeFinding> Finish();
  // Documents found by Finish.
  uint32_t documents() const { return documents_; }

 private:
  struct Folder {
    std::set<std::string> files;
    std::set<std::string> folders;
  };
  // What was read of a wanted file.
  struct FileFacts {
    uint64_t size = 0;
    bool loaded = false;        // XML: loads; item file: long enough
    std::optional<std::string> name;          // documentName / folderName
    bool has_last_access = false;             // documentproperties.xml
  };

  void AddFolderChain(const std::string& path);
  std::optional<BoxTreeFinding> FinishNumbered();
  std::optional<BoxTreeFinding> FinishStorage();
  std::optional<BoxTreeFinding> CheckNumberedContainer(const std::string& container,
                                                       bool top);
  std::optional<BoxTreeFinding> CheckStorageDocument(const std::string& folder);
  std::optional<BoxTreeFinding> CheckStorageFolder(const std::string& folder);
  // Page files below `folder` (recursively).
  bool HasPages(const std::string& folder) const;
  const Folder* Find(const std::string& path) const;
  const FileFacts* Facts(const std::string& path) const;

  DeviceLayout layout_;
  std::string box_folder_;
  std::map<std::string, Folder> folders_;   // "" is the member's root
  std::map<std::string, FileFacts> facts_;  // by path
  std::optional<BoxTreeFinding> outside_;   // an entry outside the box folder
  uint32_t documents_ = 0;
};

}  // namespace boxlink
