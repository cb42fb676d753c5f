/*
 * Tests BoxTreeCheck by feeding it whole trees built in memory: a sound classic or shared tree, a
 * sound storage tree, then variants each broken in one way. CheckTree plays the caller's part,
 * giving every entry, then the content of each wanted entry with its full size, and returns
 * Finish's result. The parameterised suite applies each case's change to a fresh copy of the sound
 * tree and checks the finding's kind and path.
 */
#include "boxlink/engine/box_tree_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boxlink.h"

namespace boxlink {
namespace {

// An entry of a member: a folder (name ending in "/") or a file and its
// content.
struct Entry {
  std::string name;
  std::string content;
};

// Builds a zero-filled item file of size bytes starting with own_name; the default of 180 passes
// the length check while the 100 of the "cut short" case fails it.
std::string ItemFile(const std::string& own_name, size_t size = 180) {
  std::string bytes(size, '\0');
  // The name is cut to size, so the result is always exactly size bytes long.
  bytes.replace(0, std::min(own_name.size(), size), own_name.substr(0, size));
  return bytes;
}

// Wraps elements in the BoxDocument root, matching the element paths the check reads.
std::string Properties(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BoxDocument>" + elements + "</BoxDocument>";
}
// Supplies both elements a storage document needs, so only the name varies.
std::string DocumentProperties(const std::string& name) {
  return Properties("<documentName>" + name + "</documentName><lastAccessDate>0</lastAccessDate>");
}

// Content always goes with its true size, so the check never sees a partial read and the oversize
// case rests on size alone. documents, when given, receives the count after Finish.
std::optional<BoxTreeFinding> CheckTree(DeviceLayout layout, const std::string& box_folder,
                                  const std::vector<Entry>& entries, uint32_t* documents = nullptr) {
  BoxTreeCheck check(layout, box_folder);
  for (const Entry& e : entries) {
    check.AddEntry(e.name);
    // Content is given only when asked for, as a real caller would.
    if (check.WantsContent(e.name)) check.AddContent(e.name, e.content, e.content.size());
  }
  std::optional<BoxTreeFinding> f = check.Finish();
  if (documents) *documents = check.documents();
  return f;
}

// A classic box with a document at the top and one in a folder.
std::vector<Entry> ClassicBox() {
  // No folder entries are listed: the check derives folders from file paths. PAGE001.XML is not a
  // page, so D0000001 rests on PAGE001.IMG alone.
  return {
      {"B0000007/P0000001/D0000001.XML", ItemFile("D0000001")},
      {"B0000007/P0000001/D0000001/PAGE001.IMG", "page"},
      {"B0000007/P0000001/D0000001/PAGE001.XML", "descriptor"},
      {"B0000007/P0000001/F0000001.XML", ItemFile("F0000001")},
      {"B0000007/P0000001/F0000001/D0000002.XML", ItemFile("D0000002")},
      {"B0000007/P0000001/F0000001/D0000002/PAGE001.IMG", "page"},
  };
}

// Document 0001 holds a status file, a dot file and a page properties file besides its one page;
// 0002 is a folder item holding document 0001.
std::vector<Entry> StorageBox() {
  return {
      {"007/boxproperties.xml", Properties("<boxName>Scans</boxName>")},
      {"007/0001/documentproperties.xml", DocumentProperties("Invoice 1")},
      {"007/0001/ready.sts", ""},
      {"007/0001/.document", ""},
      {"007/0001/Image/page_001.bin", "page"},
      {"007/0001/Image/pageproperties_001.xml", Properties("")},
      {"007/0002/folderproperties.xml", Properties("<folderName>Letters</folderName>")},
      {"007/0002/0001/documentproperties.xml", DocumentProperties("Letter")},
      {"007/0002/0001/Image/page_001.bin", "page"},
  };
}

// The shared layout accepts the same tree as classic, and each sound tree counts two documents.
TEST(BoxTreeCheckTest, SoundTreesOfEachLayoutPass) {
  uint32_t documents = 0;
  EXPECT_FALSE(CheckTree(DeviceLayout::kClassic, "B0000007", ClassicBox(), &documents));
  EXPECT_EQ(documents, 2u);
  EXPECT_FALSE(CheckTree(DeviceLayout::kShared, "B0000007", ClassicBox(), &documents));
  EXPECT_EQ(documents, 2u);
  EXPECT_FALSE(CheckTree(DeviceLayout::kStorage, "007", StorageBox(), &documents));
  EXPECT_EQ(documents, 2u);
  // An empty box: its items' folder alone.
  EXPECT_FALSE(CheckTree(DeviceLayout::kClassic, "B0000007", {{"B0000007/P0000001/", ""}}, &documents));
  EXPECT_EQ(documents, 0u);
}

// Each case changes the sound tree and names what the check must report.
struct TreeCase {
  const char* what;
  DeviceLayout layout;
  std::function<void(std::vector<Entry>&)> change;
  uint32_t kind;
  std::string path;
};

// Removes every entry starting with prefix, so a folder prefix drops its whole subtree.
void Drop(std::vector<Entry>& entries, std::string_view prefix) {
  std::erase_if(entries, [&](const Entry& e) { return e.name.starts_with(prefix); });
}
// Replaces the content of the entry with exactly this name; other entries are untouched.
void Set(std::vector<Entry>& entries, std::string_view name, std::string content) {
  for (Entry& e : entries)
    if (e.name == name) e.content = std::move(content);
}

class BoxTreeFindingTest : public ::testing::TestWithParam<TreeCase> {};

// The detail must be non-empty, but its wording is not checked.
TEST_P(BoxTreeFindingTest, NamesTheFirstProblem) {
  const TreeCase& c = GetParam();
  const bool storage = c.layout == DeviceLayout::kStorage;
  std::vector<Entry> entries = storage ? StorageBox() : ClassicBox();
  c.change(entries);
  std::optional<BoxTreeFinding> f = CheckTree(c.layout, storage ? "007" : "B0000007", entries);
  ASSERT_TRUE(f) << c.what;
  EXPECT_EQ(f->kind, c.kind) << c.what << ": " << f->path << " " << f->detail;
  EXPECT_EQ(f->path, c.path) << c.what;
  EXPECT_FALSE(f->detail.empty());
}

// A document whose folder is dropped is a missing-pages finding, like one with no page files,
// while a folder item without its folder, a document folder without its item file and an entry
// outside the box are bad content. The outside entry is reported by its own path though the rest
// of the tree is sound.
const TreeCase kTreeCases[] = {
    {"document without pages", DeviceLayout::kClassic,
     [](auto& e) { Drop(e, "B0000007/P0000001/D0000001/PAGE001.IMG"); }, ZB_VERIFY_MISSING_PAGES,
     "B0000007/P0000001/D0000001/"},
    {"document without its folder", DeviceLayout::kClassic,
     [](auto& e) { Drop(e, "B0000007/P0000001/D0000001/"); }, ZB_VERIFY_MISSING_PAGES,
     "B0000007/P0000001/D0000001/"},
    {"document in a folder without pages", DeviceLayout::kShared,
     [](auto& e) { Drop(e, "B0000007/P0000001/F0000001/D0000002/"); }, ZB_VERIFY_MISSING_PAGES,
     "B0000007/P0000001/F0000001/D0000002/"},
    {"item file cut short", DeviceLayout::kClassic,
     [](auto& e) { Set(e, "B0000007/P0000001/D0000001.XML", ItemFile("D0000001", 100)); },
     ZB_VERIFY_BAD_CONTENT, "B0000007/P0000001/D0000001.XML"},
    {"document folder without its item file", DeviceLayout::kClassic,
     [](auto& e) { Drop(e, "B0000007/P0000001/F0000001/D0000002.XML"); }, ZB_VERIFY_BAD_CONTENT,
     "B0000007/P0000001/F0000001/D0000002/"},
    {"folder item without its folder", DeviceLayout::kClassic,
     [](auto& e) { Drop(e, "B0000007/P0000001/F0000001/"); }, ZB_VERIFY_BAD_CONTENT,
     "B0000007/P0000001/F0000001/"},
    {"no P subfolder", DeviceLayout::kClassic,
     [](auto& e) { e = {{"B0000007/", ""}}; }, ZB_VERIFY_BAD_CONTENT, "B0000007/"},
    {"entry of another box", DeviceLayout::kClassic,
     [](auto& e) { e.push_back({"B0000008/P0000001/D0000001.XML", ItemFile("D0000001")}); },
     ZB_VERIFY_BAD_CONTENT, "B0000008/P0000001/D0000001.XML"},
    {"storage document with status and property files only", DeviceLayout::kStorage,
     [](auto& e) { Drop(e, "007/0001/Image/page_001.bin"); }, ZB_VERIFY_MISSING_PAGES,
     "007/0001/"},
    {"storage document in a folder without pages", DeviceLayout::kStorage,
     [](auto& e) { Drop(e, "007/0002/0001/Image/"); }, ZB_VERIFY_MISSING_PAGES, "007/0002/0001/"},
    {"document properties that are no XML", DeviceLayout::kStorage,
     [](auto& e) { Set(e, "007/0001/documentproperties.xml", "<BoxDocument><documentName>"); },
     ZB_VERIFY_BAD_CONTENT, "007/0001/documentproperties.xml"},
    {"document without a name", DeviceLayout::kStorage,
     [](auto& e) {
       // The name check runs before the lastAccessDate check, so this fails on the missing
       // documentName.
       Set(e, "007/0001/documentproperties.xml",
           Properties("<lastAccessDate>0</lastAccessDate>"));
     },
     ZB_VERIFY_BAD_CONTENT, "007/0001/documentproperties.xml"},
    {"document named to climb out of its box", DeviceLayout::kStorage,
     [](auto& e) { Set(e, "007/0001/documentproperties.xml", DocumentProperties("..")); },
     ZB_VERIFY_BAD_CONTENT, "007/0001/documentproperties.xml"},
    {"document without lastAccessDate", DeviceLayout::kStorage,
     [](auto& e) {
       // With a name present, the missing lastAccessDate is what fails.
       Set(e, "007/0001/documentproperties.xml", Properties("<documentName>x</documentName>"));
     },
     ZB_VERIFY_BAD_CONTENT, "007/0001/documentproperties.xml"},
    {"folder properties without folderName", DeviceLayout::kStorage,
     [](auto& e) { Set(e, "007/0002/folderproperties.xml", Properties("")); },
     ZB_VERIFY_BAD_CONTENT, "007/0002/folderproperties.xml"},
    {"box properties missing", DeviceLayout::kStorage,
     [](auto& e) { Drop(e, "007/boxproperties.xml"); }, ZB_VERIFY_BAD_CONTENT,
     "007/boxproperties.xml"},
    {"document whose property file is missing", DeviceLayout::kStorage,
     [](auto& e) { Drop(e, "007/0001/documentproperties.xml"); }, ZB_VERIFY_BAD_CONTENT,
     "007/0001/"},
    {"property file larger than a device writes", DeviceLayout::kStorage,
     [](auto& e) {
       // The padded name pushes the file past kMaxSmallFileBytes, so its content is not read and
       // it is reported as too large.
       Set(e, "007/0001/documentproperties.xml",
           DocumentProperties(std::string(BoxTreeCheck::kMaxSmallFileBytes, 'x')));
     },
     ZB_VERIFY_BAD_CONTENT, "007/0001/documentproperties.xml"},
};

// Each case runs as its own test.
INSTANTIATE_TEST_SUITE_P(Cases, BoxTreeFindingTest, ::testing::ValuesIn(kTreeCases));

}  // namespace
}  // namespace boxlink
