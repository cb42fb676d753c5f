// The archive check over archives built in the test: small ones of the
// classic and storage layouts, damaged byte by byte, and archives that are
// none of ours or hostile.
#include "boxlink/engine/archive_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "boxlink.h"
#include "boxlink/engine/encrypt.h"
#include "boxlink/testing/archive_surgery.h"
#include "boxlink/testing/engine_test_env.h"
#include "boxlink/zip/zip_utls.h"
#include "platform/testing/temp_dir.h"

namespace boxlink {
namespace {

namespace fs = std::filesystem;
using enginetest::Member;
using enginetest::ReadFile;
using enginetest::WriteFile;
using enginetest::WriteZip;

// Builds the text of a Backup.XML index with the given engine version and box number: one box
// named Scans holding one document and no folders. The tests pass it plain for the classic layout
// and sealed for the storage layout.
std::string Index(const char* version, uint32_t box) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BackupInfo>\r\n"
         "<NetBiosName>mfp</NetBiosName>\r\n<BackupType>0</BackupType>\r\n"
         "<EngineVersion>" + std::string(version) + "</EngineVersion>\r\n"
         "<MACAddress>m</MACAddress>\r\n<SecureMode>1</SecureMode>\r\n"
         "<BackupDate>2024/03/01 10:00:00</BackupDate>\r\n"
         "<Timezone>GMT+01:00</Timezone>\r\n<Boxes NumOfBoxes=\"1\">\r\n"
         "<BoxProp><BoxName>Scans</BoxName><BoxNo>" + std::to_string(box) +
         "</BoxNo><Protected>no</Protected><NumOfFolders>0</NumOfFolders>"
         "<NumOfDocs>1</NumOfDocs><BoxUsedDisk>9</BoxUsedDisk>"
         "<LastBackupDate>0</LastBackupDate></BoxProp>\r\n</Boxes>\r\n</BackupInfo>";
}

// Item file bytes: the given name from byte 0, then zero bytes up to a fixed length of 180. A name
// longer than that makes the result exactly as long as the name.
std::string ItemFile(const std::string& own_name) {
  std::string bytes(180, '\0');
  bytes.replace(0, own_name.size(), own_name);
  return bytes;
}

class ArchiveCheckTest : public ::testing::Test {
 protected:
  // Pins the time zone so that results do not depend on the zone of the machine running the test.
  void SetUp() override { env_.env_.SetFixedTimeZone(0); }

  // Runs the check with the fixture's scratch folder always forced. Each library is filled in only
  // when left blank, so a case can name a library that does not exist.
  ArchiveCheckResult Check(const std::string& archive, ArchiveCheckOptions o = {}) {
    o.work_folder = scratch_;
    if (o.cipher_library.empty()) o.cipher_library = CIPHERLIB_SO;
    if (o.hash_library.empty()) o.hash_library = DIGESTLIB_SO;
    ArchiveCheckResult r = CheckArchive(archive, o);
    // After every check, whatever the result, the scratch folder is either absent or empty. The
    // fuzz target enforces the same rule.
    EXPECT_TRUE(!fs::exists(scratch_) || fs::is_empty(scratch_)) << archive;
    return r;
  }

  // A member in its scrambled form (and sealed, with `password`), as bytes.
  std::string Packed(const std::string& name, const std::vector<Member>& entries,
                     const char* password = nullptr) {
    // The inner zip is written first and ChangeZipCentralDirectory then produces parts/<name>.tnb
    // next to it. The .tnb is read only after that step.
    std::string zip = dir_.Sub("parts/" + name + ".zip");
    fs::create_directories(dir_.Sub("parts"));
    WriteZip(zip, entries);
    ChangeZipCentralDirectory(zip);
    // Without a password the scrambled .tnb is the member. With one, it is encrypted into a
    // sibling file with an extra "e" suffix, and that file is returned.
    std::string tnb = dir_.Sub("parts/" + name + ".tnb");
    if (!password) return ReadFile(tnb);
    CEncrypt e;
    e.SetEncryptDllName(CIPHERLIB_SO);
    e.SetHashDllName(DIGESTLIB_SO);
    EXPECT_EQ(e.fnEncryptFile(tnb.c_str(), (tnb + "e").c_str(), password), 0u);
    return ReadFile(tnb + "e");
  }
  // Writes the plain text and seals it with the cipher and digest libraries. A nonzero return from
  // fnEncryptFile fails the test, and the sealed file is still read.
  std::string Sealed(const std::string& name, const std::string& text,
                     const char* password = kArchivePassword) {
    std::string plain = dir_.Sub("parts/" + name);
    WriteFile(plain, text);
    CEncrypt e;
    e.SetEncryptDllName(CIPHERLIB_SO);
    e.SetHashDllName(DIGESTLIB_SO);
    EXPECT_EQ(e.fnEncryptFile(plain.c_str(), (plain + "e").c_str(), password), 0u);
    return ReadFile(plain + "e");
  }

  // Box 1 of a classic-layout device: one document of one page.
  std::vector<Member> ClassicMembers() {
    // Three members: the index, the box member holding one document with one page, and the
    // Database member holding the box's descriptor B0000001.XML.
    return {{"BOX/Backup.XML", Index(enginetest::kSeriesVersion, 1)},
            {"BOX/B0000001.tnb",
             Packed("B0000001", {{"B0000001/P0000001/D0000001.XML", ItemFile("D0000001")},
                                 {"B0000001/P0000001/D0000001/PAGE001.IMG", "page one"}})},
            {"BOX/Database.tnb", Packed("Database", {{"Database/B0000001.XML", "box"}})}};
  }
  // The index is always sealed with kArchivePassword, while the box member is sealed with
  // `password`. A different value therefore leaves the index readable and only the box member
  // unreadable.
  std::vector<Member> StorageMembers(const char* password = kArchivePassword) {
    return {{"BOX/Backup.XMLe", Sealed("Backup.XML", Index(enginetest::kStorageVersion, 1))},
            {"BOX/001.tnbe",
             Packed("001",
                    {{"001/boxproperties.xml", "<BoxDocument/>"},
                     {"001/0001/documentproperties.xml",
                      "<BoxDocument><documentName>Scan</documentName>"
                      "<lastAccessDate>0</lastAccessDate></BoxDocument>"},
                     {"001/0001/Image/page_001.bin", "page one"}},
                    password)}};
  }

  enginetest::EngineTestEnv env_;
  platform::ScopedTempDir dir_;
  // Both paths are built from dir_, which is declared earlier and is therefore constructed before
  // these initializers run.
  std::string archive_ = dir_.Sub("a.zip");
  std::string scratch_ = dir_.Sub("scratch");
};

// The same archive path is written twice, once per layout. A pass reports counts for the boxes,
// documents and members it walked.
TEST_F(ArchiveCheckTest, SmallArchivesOfBothKindsPass) {
  WriteZip(archive_, ClassicMembers());
  ArchiveCheckResult r = Check(archive_);
  EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_GOOD}) << r.member << ": " << r.detail;
  EXPECT_EQ(r.layout, uint32_t{ZB_LAYOUT_CLASSIC});
  EXPECT_EQ(r.index_type, uint32_t{ZB_INDEX_BACKUP_XML});
  EXPECT_EQ(r.boxes, 1u);
  EXPECT_EQ(r.documents, 1u);
  // Three members and the three entries inside the two nested ones.
  EXPECT_EQ(r.members, 6u);

  // WriteZip replaces the classic archive at the same path, so the second check sees only storage
  // members.
  WriteZip(archive_, StorageMembers());
  r = Check(archive_);
  EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_GOOD}) << r.member << ": " << r.detail;
  EXPECT_EQ(r.layout, uint32_t{ZB_LAYOUT_STORAGE});
  EXPECT_EQ(r.index_type, uint32_t{ZB_INDEX_BACKUP_XMLE});
  EXPECT_EQ(r.documents, 1u);
}

TEST_F(ArchiveCheckTest, FilesThatAreNoArchiveOfOurs) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    uint32_t kind, code;
  };
  // Each case pairs a way to create the path with the kind and code it must give. The "missing"
  // case creates nothing, so the path does not exist.
  const Case cases[] = {
      {"missing", [](const std::string&) {}, ZB_VERIFY_UNREADABLE, ZB_ERR_FILE_NOT_FOUND},
      {"a folder", [](const std::string& p) { fs::create_directories(p); },
       ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_DIRECTORY},
      {"empty", [](const std::string& p) { WriteFile(p, ""); }, ZB_VERIFY_NOT_ARCHIVE,
       ZB_ERR_FILE_CORRUPT},
      {"text", [](const std::string& p) { WriteFile(p, std::string(5000, 't')); },
       ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_FILE_CORRUPT},
      {"zip without an index",
       [](const std::string& p) { WriteZip(p, {{"BOX/notes.txt", "n"}}); },
       ZB_VERIFY_UNKNOWN_INDEX, ZB_ERR_FILE_CORRUPT},
      {"index of an unknown device",
       [](const std::string& p) {
         // A well-formed index whose engine version is not in the known list gives an
         // unknown-product result rather than a content error.
         WriteZip(p, {{"BOX/Backup.XML", Index(enginetest::kClassicUnlisted, 1)}});
       },
       ZB_VERIFY_UNKNOWN_INDEX, ZB_ERR_UNKNOWN_PRODUCT},
      {"index that is no XML",
       [](const std::string& p) { WriteZip(p, {{"BOX/Backup.XML", "<BackupInfo>"}}); },
       ZB_VERIFY_BAD_CONTENT, ZB_ERR_INVALID_DATA},
      {"index without its boxes",
       [](const std::string& p) {
         // Removes everything from the first <BoxProp> up to </Boxes>. The Boxes element still
         // claims one box but holds none.
         std::string index = Index(enginetest::kSeriesVersion, 1);
         index.erase(index.find("<BoxProp>"), index.find("</Boxes>") - index.find("<BoxProp>"));
         WriteZip(p, {{"BOX/Backup.XML", index}});
       },
       ZB_VERIFY_BAD_CONTENT, ZB_ERR_BAD_FORMAT},
  };
  // Each case gets its own path, named after the case, so no case sees a file left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_.Sub(std::string("case-") + c.what);
    c.make(path);
    ArchiveCheckResult r = Check(path);
    EXPECT_EQ(r.kind, c.kind) << r.detail;
    EXPECT_EQ(r.code, c.code);
  }
}

// Every prefix of the archive is checked, from 4 bytes up to one byte short of the whole. For a
// 1000-byte archive that is 996 cuts, and each must read as truncated at end of file.
TEST_F(ArchiveCheckTest, AnArchiveCutAnywhereIsTruncated) {
  WriteZip(archive_, ClassicMembers());
  const std::string whole = ReadFile(archive_);
  const std::string cut = dir_.Sub("cut.zip");
  for (size_t size = 4; size < whole.size(); ++size) {
    WriteFile(cut, whole.substr(0, size));
    ArchiveCheckResult r = Check(cut);
    // ASSERT stops at the first wrong cut, so a regression reports one cut length instead of
    // hundreds.
    ASSERT_EQ(r.kind, uint32_t{ZB_VERIFY_TRUNCATED}) << "cut at " << size << ": " << r.detail;
    ASSERT_EQ(r.code, uint32_t{ZB_ERR_HANDLE_EOF});
  }
}

// Where in an entry a byte is inverted, relative to its local header.
enum class Spot { kData, kLocalCrc, kLocalName, kCentralCrc };

// For each layout and each entry, one byte is inverted at four different spots. The CRC error must
// name exactly the entry that was hit.
TEST_F(ArchiveCheckTest, AFlippedByteIsFoundInTheEntryItHits) {
  for (bool storage : {false, true}) {
    WriteZip(archive_, storage ? StorageMembers() : ClassicMembers());
    const std::string whole = ReadFile(archive_);
    std::vector<CZipHeaderInfo> entries;
    uint64_t directory = 0;
    {
      CZipClass zip;
      zip.Open(archive_, CZipClass::kOpenReadOnly);
      entries = zip.directory().entries;
      directory = zip.directory().directory_offset;
    }
    // Walks the central directory alongside the entries, which assumes both lists are in the same
    // order. Each step moves past the fixed part of a header plus its name, extra and comment
    // fields.
    uint64_t central = directory;
    for (const CZipHeaderInfo& h : entries) {
      for (Spot spot : {Spot::kData, Spot::kLocalCrc, Spot::kLocalName, Spot::kCentralCrc}) {
        uint64_t at = h.local_header_offset;
        switch (spot) {
          // Lands in the middle of the stored data: local header size plus name length plus half
          // the compressed size. For a 10-byte stream after a 30-byte header and a 20-byte name,
          // that is offset +55.
          case Spot::kData: at += kLocalHeaderSize + h.name_length + h.compressed_size / 2; break;
          // In the zip format, the local header's CRC-32 starts at byte 14.
          case Spot::kLocalCrc: at += 14; break;
          // The last byte of the entry's name inside the local header.
          case Spot::kLocalName: at += kLocalHeaderSize + h.name_length - 1; break;
          // In the zip format, the central header's CRC-32 starts at byte 16.
          case Spot::kCentralCrc: at = central + 16; break;
        }
        std::string bytes = whole;
        // Inverts all eight bits, so the byte always changes, whatever its value.
        bytes[at] = char(~bytes[at]);
        const std::string copy = dir_.Sub("flipped.zip");
        WriteFile(copy, bytes);
        SCOPED_TRACE(h.name + " at " + std::to_string(at));
        ArchiveCheckResult r = Check(copy);
        EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_DAMAGED}) << r.member << ": " << r.detail;
        EXPECT_EQ(r.code, uint32_t{ZB_ERR_CRC});
        EXPECT_EQ(r.member, h.name) << r.detail;
      }
      central += kCentralHeaderSize + h.name_length + h.extra_length + h.comment_length;
    }
  }
}

// Every case fails on the first sealed member, the index BOX/Backup.XMLe. The missing-library
// cases are reported as not checked rather than as damage.
TEST_F(ArchiveCheckTest, EncryptedMembersNeedTheirPasswordAndLibraries) {
  WriteZip(archive_, StorageMembers());
  struct Case {
    const char* what;
    ArchiveCheckOptions options;
    uint32_t kind, code;
  };
  // Blank fields are filled in later by Check, so each case overrides only what it is testing.
  auto with = [](std::string password, std::string cipher, std::string hash) {
    ArchiveCheckOptions o;
    o.password = std::move(password);
    o.cipher_library = std::move(cipher);
    o.hash_library = std::move(hash);
    return o;
  };
  const Case cases[] = {
      {"another password", with("guess", "", ""), ZB_VERIFY_WRONG_PASSWORD,
       ZB_ERR_INVALID_PASSWORD},
      {"no cipher library", with("", "/nonexistent/libcipher.so", ""), ZB_VERIFY_NOT_CHECKED,
       ZB_ERR_MOD_NOT_FOUND},
      {"no digest library", with("", "", "/nonexistent/libdigest.so"), ZB_VERIFY_NOT_CHECKED,
       ZB_ERR_MOD_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveCheckResult r = Check(archive_, c.options);
    EXPECT_EQ(r.kind, c.kind) << r.detail;
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.member, "BOX/Backup.XMLe");
  }

  // The index opens; the box's member was sealed with another password.
  WriteZip(archive_, StorageMembers("another password"));
  ArchiveCheckResult r = Check(archive_);
  EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_WRONG_PASSWORD}) << r.detail;
  EXPECT_EQ(r.member, "BOX/001.tnbe");
  EXPECT_EQ(r.box, 1u);
}

// Two directory entries for one stored stream, as zip bombs are built.
std::string WithSharedData(const std::string& zip) {
  CZipMainDir dir;
  {
    CZipClass z;
    z.Open(zip, CZipClass::kOpenReadOnly);
    dir = z.directory();
  }
  std::string bytes = ReadFile(zip);
  const uint64_t start = dir.directory_offset;
  std::string central = bytes.substr(start, dir.directory_size);
  // The last header again: same name, same local header.
  const CZipHeaderInfo& last = dir.entries.back();
  // Only the fixed part and the name are copied, so the copy points at the same local header and
  // therefore the same stored stream.
  const size_t last_size = kCentralHeaderSize + last.name_length;
  central += central.substr(central.size() - last_size);
  // The end record is copied from right after the old directory. Any bytes beyond kEndRecordSize
  // are dropped.
  std::string end = bytes.substr(start + dir.directory_size, kEndRecordSize);
  auto put16 = [&](size_t at, uint32_t v) {
    end[at] = char(v);
    end[at + 1] = char(v >> 8);
  };
  // Zip end-record fields: byte 8 holds the entries on this disk and byte 10 the total entries,
  // both raised by one. Bytes 12 and 14 hold the 32-bit directory size as low and high halves.
  put16(8, dir.total_entries + 1);
  put16(10, dir.total_entries + 1);
  put16(12, uint32_t(central.size()));
  put16(14, uint32_t(central.size()) >> 16);
  // The directory still starts at `start`, so the end record's offset field at byte 16 stays valid
  // unchanged.
  return bytes.substr(0, start) + central + end;
}

// Each case must be refused as unsafe, with the failing member named, and without leaving anything
// in the scratch folder.
TEST_F(ArchiveCheckTest, HostileArchivesAreRefusedBeforeTheyAreUnpacked) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    uint32_t kind, code;
    std::string member;
  };
  const Case cases[] = {
      {"a name that climbs out",
       [this](const std::string& p) {
         std::vector<Member> m = ClassicMembers();
         // A name whose ".." segments lead above the archive root.
         m.push_back({"BOX/../../etc/escape", "x"});
         WriteZip(p, m);
       },
       ZB_VERIFY_UNSAFE, ZB_ERR_BAD_PATHNAME, "BOX/../../etc/escape"},
      {"two entries sharing one stream",
       [this](const std::string& p) {
         std::vector<Member> m = ClassicMembers();
         // 100000 zero bytes compress to very little. Once listed twice, the expected refusal
         // names BOX/zeros with ZB_ERR_FILE_TOO_LARGE.
         m.push_back({"BOX/zeros", std::string(100000, '\0')});
         WriteZip(p, m);
         WriteFile(p, WithSharedData(p));
       },
       ZB_VERIFY_UNSAFE, ZB_ERR_FILE_TOO_LARGE, "BOX/zeros"},
      {"a nested member that expands like a bomb",
       [](const std::string& p) {
         // 8u << 20 is 8388608 zero bytes, stored under a nested member name next to an index of
         // the kSharedVersion device.
         WriteZip(p, {{"BOX/Backup.XML", Index(enginetest::kSharedVersion, 1)},
                      {"BOX/DATA.zip", std::string(8u << 20, '\0')}});
       },
       ZB_VERIFY_UNSAFE, ZB_ERR_FILE_TOO_LARGE, "BOX/DATA.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_.Sub("hostile.zip");
    // All cases share one path, so the previous case's file is removed first.
    fs::remove(path);
    c.make(path);
    ArchiveCheckResult r = Check(path);
    EXPECT_EQ(r.kind, c.kind) << r.member << ": " << r.detail;
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.member, c.member);
  }
}

TEST_F(ArchiveCheckTest, MissingMembersAndDescriptorsAreNamed) {
  std::vector<Member> no_box = ClassicMembers();
  // Removes the box member, element 1, and leaves the index that still lists box 1.
  no_box.erase(no_box.begin() + 1);
  WriteZip(archive_, no_box);
  ArchiveCheckResult r = Check(archive_);
  EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_MISSING_MEMBER});
  EXPECT_EQ(r.member, "BOX/B0000001.tnb");
  EXPECT_EQ(r.box, 1u);

  std::vector<Member> no_descriptor = ClassicMembers();
  // The Database member now holds only box 2's descriptor. The missing one is named by its nested
  // path, joined to its member with " > ".
  no_descriptor[2] = {"BOX/Database.tnb", Packed("Database", {{"Database/B0000002.XML", "b"}})};
  WriteZip(archive_, no_descriptor);
  r = Check(archive_);
  EXPECT_EQ(r.kind, uint32_t{ZB_VERIFY_MISSING_MEMBER});
  EXPECT_EQ(r.member, "BOX/Database.tnb > Database/B0000001.XML");
}

TEST_F(ArchiveCheckTest, TheExportReportsProgressCancelsAndNeverWritesTheArchive) {
  WriteZip(archive_, ClassicMembers());
  const std::string before = ReadFile(archive_);
  // Both the bytes and the modification time are checked at the end to show the archive was only
  // read.
  const auto mtime = fs::last_write_time(archive_);
  // Created in advance because fs::is_empty below requires the folder to exist.
  fs::create_directories(scratch_);

  ZBVERIFYRESULT result{};
  // A null archive path and a null result pointer are each rejected with ZB_ERR_INVALID_PARAMETER.
  EXPECT_EQ(zbBoxVerifyArchive(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &result),
            uint32_t{ZB_ERR_INVALID_PARAMETER});
  EXPECT_EQ(zbBoxVerifyArchive(archive_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            uint32_t{ZB_ERR_INVALID_PARAMETER});

  ZBEVENT status = zbBoxCreateEvent(1, 0, nullptr);
  BoxJobProgress progress{};
  EXPECT_EQ(zbBoxVerifyArchive(archive_.c_str(), scratch_.c_str(), nullptr, CIPHERLIB_SO,
                               DIGESTLIB_SO, nullptr, status, &progress, &result),
            0u);
  EXPECT_EQ(result.Kind, uint32_t{ZB_VERIFY_GOOD});
  EXPECT_EQ(result.Documents, 1u);
  // A passing check reports ZB_VERIFY_NO_BOX, because no box is at fault.
  EXPECT_EQ(result.BoxNo, ZB_VERIFY_NO_BOX);
  EXPECT_EQ(progress.Percent, 100u);
  // A zero-timeout wait that returns object 0 shows the status event was signalled during the run.
  EXPECT_EQ(zbBoxWaitEvent(status, 0), ZB_WAIT_OBJECT_0);
  EXPECT_TRUE(fs::is_empty(scratch_));

  // With this event the export returns ZB_ERR_CANCELLED and a not-checked kind, and still leaves
  // the scratch folder empty.
  ZBEVENT cancel = zbBoxCreateEvent(1, 1, nullptr);
  EXPECT_EQ(zbBoxVerifyArchive(archive_.c_str(), scratch_.c_str(), nullptr, CIPHERLIB_SO,
                               DIGESTLIB_SO, cancel, nullptr, nullptr, &result),
            uint32_t{ZB_ERR_CANCELLED});
  EXPECT_EQ(result.Kind, uint32_t{ZB_VERIFY_NOT_CHECKED});
  EXPECT_TRUE(fs::is_empty(scratch_));
  zbBoxCloseEvent(cancel);
  zbBoxCloseEvent(status);

  // A damaged page inside a box's member is named in the record.
  std::vector<Member> m = ClassicMembers();
  // The box's inner zip is rebuilt with the same entries, so that the page can be damaged before
  // it is scrambled.
  const std::string inner = dir_.Sub("parts/damaged.zip");
  WriteZip(inner, {{"B0000001/P0000001/D0000001.XML", ItemFile("D0000001")},
                   {"B0000001/P0000001/D0000001/PAGE001.IMG", "page one"}});
  surgery::FlipEntryByte(inner, "PAGE001.IMG");
  ChangeZipCentralDirectory(inner);
  // ChangeZipCentralDirectory wrote parts/damaged.tnb next to the inner zip, and its bytes replace
  // box 1's member.
  m[1].bytes = ReadFile(dir_.Sub("parts/damaged.tnb"));
  const std::string damaged = dir_.Sub("damaged.zip");
  WriteZip(damaged, m);
  EXPECT_EQ(zbBoxVerifyArchive(damaged.c_str(), scratch_.c_str(), nullptr, CIPHERLIB_SO,
                               DIGESTLIB_SO, nullptr, nullptr, nullptr, &result),
            uint32_t{ZB_ERR_CRC});
  EXPECT_EQ(result.Kind, uint32_t{ZB_VERIFY_DAMAGED});
  EXPECT_STREQ(result.Member, "BOX/B0000001.tnb > B0000001/P0000001/D0000001/PAGE001.IMG");
  EXPECT_EQ(result.BoxNo, 1u);
  // A damaged result also carries a non-empty detail text.
  EXPECT_NE(result.Detail[0], 0);
  EXPECT_TRUE(fs::is_empty(scratch_));

  // After every call above, the archive is unchanged in both bytes and modification time.
  EXPECT_EQ(ReadFile(archive_), before);
  EXPECT_EQ(fs::last_write_time(archive_), mtime);
}

}  // namespace
}  // namespace boxlink
