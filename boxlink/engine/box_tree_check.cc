/*
 * Builds a map of folders and files from a box member's entries, plus facts read from item or
 * property files, and at Finish walks that map the way a restore would, returning the first
 * problem found. AddEntry fills folders_ and notes the first entry outside the box folder.
 * WantsContent and AddContent fill facts_ for the files the layout reads. Finish must come after
 * all entries and contents have been given; it runs the numbered walk (shared and classic layouts)
 * or the storage walk, and documents_ counts the documents that pass.
 */
#include "boxlink/engine/box_tree_check.h"

#include <utility>

#include "boxlink.h"
#include "boxlink/base/tree_names.h"
#include "boxlink/client/reply.h"
#include "boxlink/engine/item_names.h"
#include "boxlink/engine/restore_rules.h"
#include "platform/text.h"

namespace boxlink {
namespace {

// Paths of the elements read from documentproperties.xml and folderproperties.xml, starting at
// their BoxDocument root element.
constexpr std::string_view kDocumentNameElement = "BoxDocument/documentName";
constexpr std::string_view kFolderNameElement = "BoxDocument/folderName";
constexpr std::string_view kLastAccessElement = "BoxDocument/lastAccessDate";

// Keeps paths at the member's root free of any prefix: Join("", "B0000007") is "B0000007", the key
// AddFolderChain and Find use for a top-level folder.
std::string Join(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : tree::Join(folder, name);
}

// Returns the text after the last '/', or the whole path when it has none: "a/b/c.xml" gives
// "c.xml".
std::string_view LastPart(std::string_view path) {
  size_t cut = path.rfind('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         platform::EqualsIgnoreCase(s.substr(s.size() - tail.size()), tail);
}

// Item, property and status files are no pages; everything else a
// document's folder holds is.
bool IsPageFile(std::string_view name) {
  // A name beginning with "." (".document" in the tests) is never a page; testing for empty first
  // keeps front() valid.
  if (name.empty() || name.front() == '.') return false;
  // Case is ignored, so PAGE001.XML and pageproperties_001.xml are both excluded while PAGE001.IMG
  // stays a page.
  if (EndsWithIgnoreCase(name, ".xml")) return false;
  // ".sts" may appear anywhere in the name and in any case: "ready.sts" and "READY.STS.bak" are
  // both excluded.
  return platform::ToLowerAscii(name).find(".sts") == std::string::npos;
}

BoxTreeFinding Finding(uint32_t kind, uint32_t code, std::string path, std::string detail) {
  return {kind, code, std::move(path), std::move(detail)};
}

// Most content problems carry ZB_ERR_INVALID_DATA; callers pass another code for missing files,
// bad format or unsafe names.
BoxTreeFinding BadContent(std::string path, std::string detail,
                          uint32_t code = ZB_ERR_INVALID_DATA) {
  return Finding(ZB_VERIFY_BAD_CONTENT, code, std::move(path), std::move(detail));
}

BoxTreeFinding MissingPages(std::string path, std::string detail) {
  return Finding(ZB_VERIFY_MISSING_PAGES, ZB_ERR_INVALID_DATA, std::move(path),
                 std::move(detail));
}

}  // namespace

BoxTreeCheck::BoxTreeCheck(DeviceLayout layout, std::string box_folder)
    : layout_(layout), box_folder_(std::move(box_folder)) {
  // Creates the root entry up front so Find("") succeeds and AddFolderChain can attach top-level
  // folders to it before any entry arrives.
  folders_[""];
}

// Registers every folder along path, each as a subfolder of the one before it, starting at the
// root. Empty parts from leading, doubled or trailing slashes are skipped, and an empty path
// registers nothing. Example: "007/0002" adds "007" to the root's folders, creates
// folders_["007"], adds "0002" to it and creates folders_["007/0002"].
void BoxTreeCheck::AddFolderChain(const std::string& path) {
  std::string parent;
  size_t start = 0;
  // The <= lets the part after the final '/' be taken too, with cut falling back to the path's
  // end.
  while (start <= path.size()) {
    size_t cut = path.find('/', start);
    if (cut == std::string::npos) cut = path.size();
    std::string part = path.substr(start, cut - start);
    if (!part.empty()) {
      folders_[parent].folders.insert(part);
      parent = Join(parent, part);
      folders_[parent];
    }
    start = cut + 1;
  }
}

// Strips trailing slashes to tell folder entries from files, then rejects any entry whose first
// part is not the box folder. Only the first outside entry is kept, and Finish reports it before
// every other finding.
void BoxTreeCheck::AddEntry(std::string_view name) {
  std::string path(name);
  bool folder = false;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
    folder = true;
  }
  // An entry made only of slashes names nothing and is ignored.
  if (path.empty()) return;
  std::string_view first = std::string_view(path).substr(0, path.find('/'));
  if (first != box_folder_) {
    if (!outside_)
      outside_ = BadContent(path, "lies outside the box's folder " + box_folder_);
    return;
  }
  if (folder) {
    AddFolderChain(path);
    return;
  }
  size_t cut = path.rfind('/');
  std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  // A file implies its parent folders even when the member lists no folder entries, as in the
  // tests' trees.
  AddFolderChain(parent);
  folders_[parent].files.insert(std::string(LastPart(path)));
}

// The storage layout reads only the three property files, wherever they lie; other layouts read
// every name ParseItemFile accepts as an item file.
bool BoxTreeCheck::WantsContent(std::string_view name) const {
  std::string_view bare = LastPart(name);
  if (layout_ == DeviceLayout::kStorage)
    return bare == tree::kBoxProperties || bare == tree::kDocumentProperties ||
           bare == tree::kFolderProperties;
  return tree::ParseItemFile(bare).has_value();
}

// Records the size even for files it will not read, so the walks can tell an oversize file from a
// short one. loaded stays false when the file exceeds kMaxSmallFileBytes or bytes is not its whole
// content; for item files it then only means at least kItemNameBytes long, for property files that
// the XML loaded.
void BoxTreeCheck::AddContent(std::string_view name, std::string_view bytes, uint64_t size) {
  FileFacts& f = facts_[std::string(name)];
  f.size = size;
  if (size > kMaxSmallFileBytes || bytes.size() != size) return;
  if (layout_ != DeviceLayout::kStorage) {
    f.loaded = size >= kItemNameBytes;
    return;
  }
  // A property file that fails to load as XML keeps loaded false, which the walks report as
  // unreadable.
  std::unique_ptr<ReplyDocument> doc = ReplyDocument::Load(bytes);
  if (!doc) return;
  f.loaded = true;
  std::string_view bare = LastPart(name);
  if (bare == tree::kDocumentProperties) {
    f.name = doc->Text(kDocumentNameElement);
    // Only the element's presence matters here, not its value.
    f.has_last_access = bool(doc->Select(kLastAccessElement));
  } else if (bare == tree::kFolderProperties) {
    f.name = doc->Text(kFolderNameElement);
  }
}

// Returns nullptr for a path no entry ever registered.
const BoxTreeCheck::Folder* BoxTreeCheck::Find(const std::string& path) const {
  auto it = folders_.find(path);
  return it == folders_.end() ? nullptr : &it->second;
}

const BoxTreeCheck::FileFacts* BoxTreeCheck::Facts(const std::string& path) const {
  auto it = facts_.find(path);
  return it == facts_.end() ? nullptr : &it->second;
}

// True when the folder or any folder below it holds a file IsPageFile accepts, so a storage page
// under Image/ counts for its document. An unregistered folder has no pages.
bool BoxTreeCheck::HasPages(const std::string& path) const {
  const Folder* folder = Find(path);
  if (!folder) return false;
  for (const std::string& f : folder->files)
    if (IsPageFile(f)) return true;
  for (const std::string& sub : folder->folders)
    if (HasPages(Join(path, sub))) return true;
  return false;
}

std::optional<BoxTreeFinding> BoxTreeCheck::Finish() {
  // Reset so repeated calls do not add up documents.
  documents_ = 0;
  if (outside_) return outside_;
  if (!Find(box_folder_))
    return BadContent("", "holds no folder " + box_folder_, ZB_ERR_FILE_NOT_FOUND);
  return layout_ == DeviceLayout::kStorage ? FinishStorage() : FinishNumbered();
}

// --- shared and classic layouts ---------------------------------------------

std::optional<BoxTreeFinding> BoxTreeCheck::FinishNumbered() {
  // The restore works in the first subfolder whose name begins with "P".
  for (const std::string& sub : Find(box_folder_)->folders)
    if (sub.starts_with("P")) return CheckNumberedContainer(Join(box_folder_, sub), true);
  // Reached when no subfolder name starts with "P". folders is a sorted set, so the first match
  // above is the smallest name, P0000001 before P0000002.
  return BadContent(box_folder_ + "/", "has no subfolder P* with the box's items",
                    ZB_ERR_FILE_NOT_FOUND);
}

// Checks one container: the P folder when top is true, or a folder item's folder below it. First
// the item files it holds, in sorted order, then subfolders lacking their item file; the first
// problem is returned. At the top document and folder items both count; below it folder items are
// skipped, so nested folders are not walked.
std::optional<BoxTreeFinding> BoxTreeCheck::CheckNumberedContainer(const std::string& container,
                                                                   bool top) {
  // Each caller has checked that the container exists, so the dereference holds.
  const Folder& here = *Find(container);
  // Folders hold documents only; item files of folders count at the top.
  auto counts = [&](tree::ItemKind kind) { return kind == tree::ItemKind::kDocument || top; };
  for (const std::string& file : here.files) {
    std::optional<tree::ItemFileName> item = tree::ParseItemFile(file);
    if (!item || !counts(item->kind)) continue;
    const std::string path = Join(container, file);
    const FileFacts* facts = Facts(path);
    // A missing FileFacts entry means the content was never given; it is reported like a short
    // file.
    if (!facts || !facts->loaded)
      return BadContent(path, facts && facts->size > kMaxSmallFileBytes
                                  ? "item file larger than a device writes"
                                  : "item file shorter than its names need");
    const std::string folder = path.substr(0, path.size() - tree::kItemFileSuffix.size());
    if (item->kind == tree::ItemKind::kDocument) {
      // A document whose folder is missing and one whose folder has no pages are both
      // missing-pages findings.
      if (!Find(folder)) return MissingPages(folder + "/", "the document's folder is missing");
      if (!HasPages(folder)) return MissingPages(folder + "/", "the document has no page files");
      ++documents_;
    } else {
      if (!Find(folder)) return BadContent(folder + "/", "the folder's own folder is missing");
      // Recursing with top false checks only the documents inside the folder item.
      if (auto f = CheckNumberedContainer(folder, false)) return f;
    }
  }
  // An item's folder without its item file is an item the restore never
  // sees.
  for (const std::string& sub : here.folders) {
    // Derives the item file a subfolder would need; subfolders whose names do not parse as items
    // are passed over.
    const std::string item_file = tree::ItemFile(sub);
    std::optional<tree::ItemFileName> item = tree::ParseItemFile(item_file);
    if (!item || !counts(item->kind) || here.files.count(item_file)) continue;
    return BadContent(Join(container, sub) + "/", "its item file " + item_file + " is missing",
                      ZB_ERR_FILE_NOT_FOUND);
  }
  return std::nullopt;
}

// --- storage layout ---------------------------------------------------------

std::optional<BoxTreeFinding> BoxTreeCheck::FinishStorage() {
  // Finish has checked that the box folder exists.
  const Folder& box = *Find(box_folder_);
  const std::string properties = Join(box_folder_, tree::kBoxProperties);
  // The box properties file must exist and load as XML; its content is not checked further, and an
  // oversize one is also reported as unreadable XML.
  if (!box.files.count(std::string(tree::kBoxProperties)))
    return BadContent(properties, "is missing", ZB_ERR_FILE_NOT_FOUND);
  const FileFacts* facts = Facts(properties);
  if (!facts || !facts->loaded) return BadContent(properties, "is not readable XML");
  // A subfolder is a document if it holds documentproperties.xml (tested first, so it wins when
  // both files are present), else a folder item if it holds folderproperties.xml; an empty
  // subfolder is passed over.
  for (const std::string& sub : box.folders) {
    const std::string path = Join(box_folder_, sub);
    // AddFolderChain registered every listed subfolder, so the dereference holds.
    const Folder& item = *Find(path);
    if (item.files.count(std::string(tree::kDocumentProperties))) {
      if (auto f = CheckStorageDocument(path)) return f;
    } else if (item.files.count(std::string(tree::kFolderProperties))) {
      if (auto f = CheckStorageFolder(path)) return f;
    } else if (!item.files.empty() || !item.folders.empty()) {
      return BadContent(path + "/", "holds neither documentproperties.xml nor folderproperties.xml",
                        ZB_ERR_FILE_NOT_FOUND);
    }
  }
  return std::nullopt;
}

namespace {

// The name a property file gives its item, as the restore will use it.
std::optional<BoxTreeFinding> CheckItemName(const std::string& path,
                                            const std::optional<std::string>& name,
                                            std::string_view element) {
  // A missing or empty name is a format error; the unsafe-name check follows, with the name made
  // printable for the message.
  if (!name || name->empty())
    return BadContent(path, "has no " + std::string(element), ZB_ERR_BAD_FORMAT);
  if (!IsSafeItemName(std::string_view(*name)))
    return BadContent(path, "names its item \"" + PrintableName(*name) +
                                "\", which cannot be a folder name",
                      ZB_ERR_INVALID_NAME);
  return std::nullopt;
}

}  // namespace

// Checks in order: readable properties, documentName, lastAccessDate, then pages; only a document
// passing all of them is counted.
std::optional<BoxTreeFinding> BoxTreeCheck::CheckStorageDocument(const std::string& folder) {
  const std::string properties = Join(folder, tree::kDocumentProperties);
  const FileFacts* facts = Facts(properties);
  if (!facts || !facts->loaded)
    return BadContent(properties, facts && facts->size > kMaxSmallFileBytes
                                      ? "is larger than a device writes"
                                      : "is not readable XML");
  if (auto f = CheckItemName(properties, facts->name, "documentName")) return f;
  if (!facts->has_last_access) return BadContent(properties, "has no lastAccessDate", ZB_ERR_BAD_FORMAT);
  // Pages may lie in any folder below, as Image/page_001.bin in the tests.
  if (!HasPages(folder)) return MissingPages(folder + "/", "the document has no page files");
  ++documents_;
  return std::nullopt;
}

// Checks a folder item's properties, then each subfolder as a document. A subfolder holding
// folderproperties.xml but no documentproperties.xml is reported, so folder items do not nest in
// this layout; no lastAccessDate is required of a folder.
std::optional<BoxTreeFinding> BoxTreeCheck::CheckStorageFolder(const std::string& folder) {
  const std::string properties = Join(folder, tree::kFolderProperties);
  const FileFacts* facts = Facts(properties);
  if (!facts || !facts->loaded)
    return BadContent(properties, facts && facts->size > kMaxSmallFileBytes
                                      ? "is larger than a device writes"
                                      : "is not readable XML");
  if (auto f = CheckItemName(properties, facts->name, "folderName")) return f;
  // FinishStorage found this folder, so Find is non-null.
  for (const std::string& sub : Find(folder)->folders) {
    const std::string path = Join(folder, sub);
    const Folder& item = *Find(path);
    if (item.files.count(std::string(tree::kDocumentProperties))) {
      if (auto f = CheckStorageDocument(path)) return f;
    } else if (!item.files.empty() || !item.folders.empty()) {
      return BadContent(path + "/", "holds no documentproperties.xml", ZB_ERR_FILE_NOT_FOUND);
    }
  }
  return std::nullopt;
}

}  // namespace boxlink
