// The archive check on archives of the real backup against the simulated
// device, for every layout: sound archives pass, and each kind of damage
// done to a copy is found and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "boxlink/engine/archive_check.h"
#include "boxlink/testing/archive_surgery.h"
#include "boxlink/testing/backup_device_fixture.h"

namespace boxlink::backuptest {
namespace {

using surgery::ArchiveTree;

// Each helper takes the fixture's layout into account: storage() and shared() pick the member
// names and labels, Check runs the check, and Damaged or DamagedBytes build a changed copy beside
// the original archive_.
class ArchiveCheckDeviceTest : public BackupDeviceTest {
 protected:
  // An empty password means the check uses the archive password. The scratch folder sits below
  // dir_, so the emptiness test after the call covers every outcome, failing ones included.
  ArchiveCheckResult Check(const std::string& archive, const std::string& password = "") {
    ArchiveCheckOptions o;
    o.work_folder = dir_.Sub("scratch");
    o.password = password;
    o.cipher_library = CIPHERLIB_SO;
    o.hash_library = DIGESTLIB_SO;
    ArchiveCheckResult r = CheckArchive(archive, o);
    // Whatever the outcome, the check's copies are gone.
    EXPECT_TRUE(fs::is_empty(o.work_folder)) << archive;
    return r;
  }

  // Storage layouts name a box by the Fmt3 form alone, and the others prefix it with "B0000".
  // Member names, labels and the page-folder prefixes in the expected findings are all built from
  // this.
  std::string Fmt(uint32_t box) const {
    return storage() ? enginetest::Fmt3(box) : "B0000" + enginetest::Fmt3(box);
  }
  // The box member's bare name as the backup wrote it.
  std::string MemberName(uint32_t box) const { return Fmt(box) + (storage() ? ".tnbe" : ".tnb"); }
  // The end of a page file's name, as the simulated device names pages.
  std::string PageSuffix() const { return storage() ? "page_001.bin" : "PAGE001.IMG"; }
  // Its name in the check's findings.
  std::string MemberLabel(uint32_t box) const {
    // In the shared layout box members travel inside DATA.zip, so the finding names the nested
    // member with the " > " separator.
    return shared() ? "BOX/DATA.zip > DATA/" + MemberName(box) : "BOX/" + MemberName(box);
  }

  // A copy of the archive changed in its unpacked tree.
  std::string Damaged(const std::string& name, const std::function<void(ArchiveTree&)>& change) {
    // The archive is unpacked into its own folder under dir_, changed there and repacked as
    // name.zip, so archive_ itself stays sound for the next case.
    std::string copy = dir_.Sub(name + ".zip");
    ArchiveTree tree(archive_, dir_.Sub(name), CIPHERLIB_SO, DIGESTLIB_SO);
    change(tree);
    tree.Pack(copy);
    return copy;
  }
  // Damage to the raw bytes of the whole archive, as truncation needs, which no unpacked tree can
  // express.
  std::string DamagedBytes(const std::string& name, const std::function<void(std::string&)>& change) {
    std::string copy = dir_.Sub(name + ".zip");
    std::string bytes = ReadFile(archive_);
    change(bytes);
    WriteFile(copy, bytes);
    return copy;
  }
};

// Documents of the fixture's device: per box two at the top and two in
// each of its two folders.
constexpr uint32_t kDocumentsPerBox = 2 + 2 * 2;

// Two boxes of six documents each give 12 documents. The member count must exceed that, since it
// also counts the archive, its index and the box members.
TEST_P(ArchiveCheckDeviceTest, SoundArchivesOfEveryKindPass) {
  ASSERT_EQ(Backup(0), 0u);
  ArchiveCheckResult full = Check(archive_);
  EXPECT_EQ(full.kind, uint32_t{ZB_VERIFY_GOOD}) << full.member << ": " << full.detail;
  EXPECT_EQ(full.code, 0u);
  EXPECT_EQ(full.boxes, 2u);
  EXPECT_EQ(full.documents, 2 * kDocumentsPerBox);
  EXPECT_EQ(full.layout, shared()    ? uint32_t{ZB_LAYOUT_SHARED}
                         : storage() ? uint32_t{ZB_LAYOUT_STORAGE}
                                     : uint32_t{ZB_LAYOUT_CLASSIC});
  EXPECT_EQ(full.index_type,
            storage() ? uint32_t{ZB_INDEX_BACKUP_XMLE} : uint32_t{ZB_INDEX_BACKUP_XML});
  // The archive, its index, members and their entries.
  EXPECT_GT(full.members, 2 * kDocumentsPerBox);

  // A second backup goes to its own file so the first archive is not overwritten, and it must pass
  // as well.
  archive_ = dir_.Sub("incremental.zip");
  ASSERT_EQ(Backup(1), 0u);
  ArchiveCheckResult incremental = Check(archive_);
  EXPECT_EQ(incremental.kind, uint32_t{ZB_VERIFY_GOOD})
      << incremental.member << ": " << incremental.detail;

  // Storage archives of a machine that writes plain members.
  if (!storage()) return;
  // With encryption off, a storage archive carries a plain index, so the expected index type
  // switches to ZB_INDEX_BACKUP_XML.
  env_.SetNoEncryption(true);
  archive_ = dir_.Sub("plain.zip");
  ASSERT_EQ(Backup(0), 0u);
  ArchiveCheckResult plain = Check(archive_);
  EXPECT_EQ(plain.kind, uint32_t{ZB_VERIFY_GOOD}) << plain.member << ": " << plain.detail;
  EXPECT_EQ(plain.index_type, uint32_t{ZB_INDEX_BACKUP_XML});
  EXPECT_EQ(plain.documents, 2 * kDocumentsPerBox);
}

TEST_P(ArchiveCheckDeviceTest, EachDamageIsFoundAndNamed) {
  ASSERT_EQ(Backup(0), 0u);
  const uint32_t first = kFirstBox, second = kFirstBox + 1;

  struct Case {
    std::string name;
    std::function<std::string()> make;  // the damaged copy
    uint32_t kind;
    std::string member;                 // the finding's member begins so
    uint32_t box;
    std::string password;
  };
  // Each case builds its copy only when the loop reaches it. Its member field is a prefix the
  // finding's member must start with, not the whole name.
  std::vector<Case> cases = {
      {"flipped byte in a member's stored data",
       [&] {
         std::string copy = dir_.Sub("flip.zip");
         fs::copy_file(archive_, copy);
         // For the shared layout the box members travel inside DATA.zip.
         surgery::FlipEntryByte(copy, shared() ? "DATA.zip" : MemberName(second));
         return copy;
       },
       ZB_VERIFY_DAMAGED, shared() ? "BOX/DATA.zip" : "BOX/" + MemberName(second),
       shared() ? ZB_VERIFY_NO_BOX : second, ""},
      {"flipped byte in a page inside a box member",
       [&] {
         // The page's byte is flipped inside the box member's own zip, so the check must descend
         // one more level and name the box's folder.
         return Damaged("page-flip", [&](ArchiveTree& t) {
           t.EditPackedMember(t.Members() + "/" + MemberName(first), [&](const std::string& zip) {
             surgery::FlipEntryByte(zip, PageSuffix());
           });
         });
       },
       ZB_VERIFY_DAMAGED, MemberLabel(first) + " > " + Fmt(first) + "/", first, ""},
      {"archive cut in half",
       [&] { return DamagedBytes("half", [](std::string& b) { b.resize(b.size() / 2); }); },
       ZB_VERIFY_TRUNCATED, "", ZB_VERIFY_NO_BOX, ""},
      {"archive without its last ten bytes",
       [&] { return DamagedBytes("short", [](std::string& b) { b.resize(b.size() - 10); }); },
       ZB_VERIFY_TRUNCATED, "", ZB_VERIFY_NO_BOX, ""},
      {"box member removed",
       [&] {
         return Damaged("no-member", [&](ArchiveTree& t) {
           ASSERT_TRUE(fs::remove(t.Members() + "/" + MemberName(second)));
         });
       },
       ZB_VERIFY_MISSING_MEMBER, MemberLabel(second), second, ""},
      {"a document's pages removed",
       [&] {
         return Damaged("no-pages", [&](ArchiveTree& t) {
           t.EditMember(t.Members() + "/" + MemberName(first), [](const std::string& tree) {
             ASSERT_GT(surgery::RemovePages(surgery::FirstDocumentFolder(tree)), 0);
           });
         });
       },
       ZB_VERIFY_MISSING_PAGES, MemberLabel(first) + " > " + Fmt(first) + "/", first, ""},
  };
  if (storage()) {
    // The archive is unchanged and only the password differs, so the index Backup.XMLe is the
    // first thing that fails and no box is named.
    cases.push_back({"checked with another password", [&] { return archive_; },
                     ZB_VERIFY_WRONG_PASSWORD, "BOX/Backup.XMLe", ZB_VERIFY_NO_BOX,
                     "not the archive password"});
    cases.push_back({"a box member sealed with another password",
                     [&] {
                       // Only this member is resealed from kArchivePassword to another password.
                       // The index still opens, so the finding names the second box.
                       return Damaged("resealed", [&](ArchiveTree& t) {
                         t.EditPackedMember(t.Members() + "/" + MemberName(second),
                                            [](const std::string&) {}, kArchivePassword,
                                            "another password");
                       });
                     },
                     ZB_VERIFY_WRONG_PASSWORD, MemberLabel(second), second, ""});
  } else {
    // Only non-storage layouts carry Database.tnb, so its loss is checked there.
    cases.push_back({"box descriptors removed",
                     [&] {
                       return Damaged("no-database", [&](ArchiveTree& t) {
                         ASSERT_TRUE(fs::remove(t.Box() + "/Database.tnb"));
                       });
                     },
                     ZB_VERIFY_MISSING_MEMBER, "BOX/Database.tnb", ZB_VERIFY_NO_BOX, ""});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copy = c.make();
    // An ASSERT inside a make lambda only leaves that lambda, so the loop stops here instead of
    // checking a half-built copy.
    if (HasFatalFailure()) return;
    ArchiveCheckResult r = Check(copy, c.password);
    EXPECT_EQ(r.kind, c.kind) << r.member << ": " << r.detail;
    // A nonzero code must come with every failing kind, and a zero code only with ZB_VERIFY_GOOD.
    EXPECT_EQ(r.code == 0, c.kind == ZB_VERIFY_GOOD) << r.code;
    // rfind at position 0 tests for a prefix. An empty expected member, as in the truncation
    // cases, matches any finding.
    EXPECT_EQ(r.member.rfind(c.member, 0), 0u) << r.member;
    EXPECT_EQ(r.box, c.box);
    // Every failure must carry a detail text.
    EXPECT_FALSE(r.detail.empty() && c.kind != ZB_VERIFY_GOOD);
  }
}

// Every test runs once per layout in BACKUP_DEVICE_LAYOUTS.
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveCheckDeviceTest, BACKUP_DEVICE_LAYOUTS);

}  // namespace
}  // namespace boxlink::backuptest
