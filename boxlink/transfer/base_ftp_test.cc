// The folder-transfer mechanics shared by both families, over an in-memory
// remote tree.
#include "boxlink/transfer/base_ftp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "boxlink/base/box_error.h"
#include "boxlink/transfer/folder_ops.h"
#include "boxlink/transfer/list_parse.h"
#include "platform/registry.h"
#include "platform/testing/current_folder.h"
#include "platform/testing/fake_env.h"
#include "platform/testing/temp_dir.h"

namespace boxlink {
namespace {
namespace fs = std::filesystem;

// Remote folders and files; the listing order is the map's.
class FakeFtp final : public CBaseFtp {
 public:
  // The remote tree: each folder path maps to the names of its subfolders and of its files, listed
  // in the order given. A path never set lists as empty.
  std::map<std::string, std::vector<std::string>> folders, files;
  // Every remote path listed, fetched or put, in call order, for the tests to compare.
  std::vector<std::string> listed, fetched, put;
  // When nonzero, FtpCreateFolder raises this code instead of returning true.
  uint32_t create_folder_raises = 0;  // as the secure second family does

  void FtpOpenConnection(ZBSESSION*, std::string_view, std::string_view) override {}
  void FtpCloseConnection() override {}
  bool FtpCreateFolder(std::string_view) override {
    if (create_folder_raises) Raise(create_folder_raises);
    return true;
  }
  bool FtpChangeDirectory(std::string_view) override { return true; }
  // Either list may be null, as FindBoxFolder passes no file list. The listing always reports
  // success.
  bool FtpListDirectory(std::string_view remote, FindDataList* fo,
                        FindDataList* fi) override {
    listed.emplace_back(remote);
    if (fo) {
      fo->clear();
      for (auto& n : folders[std::string(remote)])
        fo->push_back(transfer::NamedEntry(n, true));
    }
    if (fi) {
      fi->clear();
      for (auto& n : files[std::string(remote)])
        fi->push_back(transfer::NamedEntry(n, false));
    }
    return true;
  }
  bool FtpDeleteElement(std::string_view, std::string_view, uint32_t) override {
    return true;
  }
  bool FtpDeleteFile(std::string_view, bool) override { return true; }
  bool FtpGetFile(std::string_view remote, std::string_view local) override {
    fetched.emplace_back(remote);
    // Writes the remote path as the file's content, so a test can read back which remote file
    // reached which local path.
    platform::WriteTestFile(std::string(local), std::string(remote));
    return true;
  }
  // Records the remote path only; the local file is not read.
  bool FtpPutFile(std::string_view remote, std::string_view) override {
    put.emplace_back(remote);
    return true;
  }
  uint32_t DownloadFolder(std::string_view l, std::string_view r) override {
    return DownloadFolderWith(kPolicy, l, r);
  }
  uint32_t UploadFolder(std::string_view l, std::string_view r) override {
    return UploadFolderWith(kPolicy, l, r);
  }
  uint32_t FtpCreateFile(std::string_view) override { return 0; }
  uint32_t FtpReplaceStatusFile(std::string_view) override { return 0; }

  // One policy serves both directions. It raises on a local folder that cannot be entered and on a
  // failed local listing.
  static constexpr FolderPolicy kPolicy = {"D", "D", "U", "U", "C", true, "L", true};
};

class BaseFtpTest : public testing::Test {
 protected:
  platform::FakeEnv env_;
  platform::ScopedEnv use_{&env_};
  platform::ScopedTempDir dir_;
};

// Pairs are queued in b, a, b order and taken in a, b order, with b carrying its later remote.
// This shows both the byte ordering and the overwrite. ClearQueue then empties a non-empty queue.
TEST_F(BaseFtpTest, QueueIsOrderedByLocalPathAndKeepsOneEntryPerPath) {
  FakeFtp f;
  f.QueuePair("/w/b", "/r/1");
  f.QueuePair("/w/a", "/r/2");
  f.QueuePair("/w/b", "/r/3");  // overwrites
  std::string l, r;
  f.TakeNextPair(&l, &r);
  EXPECT_EQ(l, "/w/a");
  EXPECT_EQ(r, "/r/2");
  f.TakeNextPair(&l, &r);
  EXPECT_EQ(l, "/w/b");
  EXPECT_EQ(r, "/r/3");
  EXPECT_TRUE(f.IsQueueEmpty());
  f.QueuePair("x", "y");
  f.ClearQueue();
  EXPECT_TRUE(f.IsQueueEmpty());
}

// UNLOCK.STS is listed but never fetched. X and Y come back queued under the local folder, and the
// current folder is compared to show that the download never moves the process.
TEST_F(BaseFtpTest, DownloadFolderSkipsUnlockAndQueuesSubfolders) {
  FakeFtp f;
  f.files["/r"] = {"A.XML", "UNLOCK.STS"};
  f.folders["/r"] = {"X", "Y"};
  const std::string before = platform::CurrentFolder();
  EXPECT_EQ(f.DownloadFolder(dir_.Sub("l"), "/r"), 0u);
  EXPECT_EQ(f.fetched, std::vector<std::string>{"/r/A.XML"});
  EXPECT_FALSE(fs::exists(dir_.Sub("l/UNLOCK.STS")));
  std::string l, r;
  f.TakeNextPair(&l, &r);
  EXPECT_EQ(l, dir_.Sub("l") + "/X");
  EXPECT_EQ(r, "/r/X");
  f.TakeNextPair(&l, &r);
  EXPECT_EQ(r, "/r/Y");
  // The process stays where it was: its current folder is not ours.
  EXPECT_EQ(platform::CurrentFolder(), before);
}

// A relative local path resolves against the test's temporary folder, both for the download of rel
// and rel/sub and for the upload of that same tree. The puts come in sorted order, one file at
// each level.
TEST_F(BaseFtpTest, RelativeLocalFoldersAreTakenFromWhereTheCallerStands) {
  platform::ScopedCurrentFolder in(dir_.path());
  const std::string here = platform::CurrentFolder();
  FakeFtp down;
  down.files["/r"] = {"A.XML"};
  down.folders["/r"] = {"sub"};
  down.files["/r/sub"] = {"B.XML"};
  down.DownloadTree("rel", "/r");
  EXPECT_EQ(platform::ReadTestFile(dir_.Sub("rel/A.XML")), "/r/A.XML");
  EXPECT_EQ(platform::ReadTestFile(dir_.Sub("rel/sub/B.XML")), "/r/sub/B.XML");
  EXPECT_EQ(platform::CurrentFolder(), here);

  FakeFtp up;
  EXPECT_EQ(up.UploadTree("rel", "/u"), 0u);
  EXPECT_EQ(up.put, (std::vector<std::string>{"/u/A.XML", "/u/sub/B.XML"}));
  EXPECT_EQ(platform::CurrentFolder(), here);
}

// With layout 1, plain subfolders become 0001 and 0002. A documentproperties.xml in the folder
// sets the counter to -1, which keeps the listed names.
TEST_F(BaseFtpTest, StorageLayoutNumbersFoldersUnlessDocument) {
  for (bool document : {false, true}) {
    SCOPED_TRACE(document ? "document folder" : "folder");
    FakeFtp f;
    f.SetStorageLayout(1);
    if (document) f.files["/r"] = {"documentproperties.xml"};
    f.folders["/r"] = {"docA", "docB"};
    f.DownloadFolder(dir_.Sub(document ? "d" : "f"), "/r");
    std::string l, r;
    f.TakeNextPair(&l, &r);
    EXPECT_TRUE(l.ends_with(document ? "/docA" : "/0001")) << l;
    EXPECT_EQ(r, "/r/docA");
    f.TakeNextPair(&l, &r);
    EXPECT_TRUE(l.ends_with(document ? "/docB" : "/0002")) << l;
  }
}

// Although listed as b then a, the tree is walked /r, /r/a, /r/a/c, /r/b. The order follows the
// queue's byte order of local paths, not the listing order, and each folder is visited once.
TEST_F(BaseFtpTest, DownloadTreeTakesFoldersInByteOrderOnce) {
  FakeFtp f;
  f.folders["/r"] = {"b", "a"};
  f.folders["/r/a"] = {"c"};
  f.files["/r/b"] = {"1.XML"};
  f.DownloadTree(dir_.Sub("t"), "/r");
  EXPECT_EQ(f.listed, (std::vector<std::string>{"/r", "/r/a", "/r/a/c", "/r/b"}));
  EXPECT_TRUE(fs::exists(dir_.Sub("t/b/1.XML")));
}

TEST_F(BaseFtpTest, CancelRaisesAfterListingBeforeFirstDownload) {
  FakeFtp f;
  f.files["/r"] = {"A.XML"};
  // The event is created already signalled, so the check after the listing raises 995 after one
  // listing and no fetch.
  auto cancel = platform::Event::Create(true, true);
  f.SetCancelEvent(cancel.get());
  try {
    f.DownloadFolder(dir_.Sub("c"), "/r");
    FAIL() << "no cancel";
  } catch (const BoxError& e) {
    EXPECT_EQ(e.code(), 995u);
  }
  EXPECT_EQ(f.listed.size(), 1u);
  EXPECT_TRUE(f.fetched.empty());
}

// ".", ".." and "a/b" are dropped as folders and "../evil" as a file. Only ok.XML is fetched, only
// fine is queued, and nothing lands outside the target folder.
TEST_F(BaseFtpTest, NamesThatWouldLeaveTheWorkFolderAreSkipped) {
  FakeFtp f;
  f.files["/r"] = {"../evil", "ok.XML"};
  f.folders["/r"] = {"..", ".", "a/b", "fine"};
  f.DownloadFolder(dir_.Sub("s"), "/r");
  EXPECT_EQ(f.fetched, std::vector<std::string>{"/r/ok.XML"});
  std::string l, r;
  f.TakeNextPair(&l, &r);
  EXPECT_EQ(r, "/r/fine");
  EXPECT_TRUE(f.IsQueueEmpty());
  EXPECT_FALSE(fs::exists(dir_.Sub("evil")));
}

// The missing folder makes the local listing fail, and the shared policy raises that listing's
// code.
TEST_F(BaseFtpTest, UploadOfAFolderThatCannotBeListedRaises) {
  FakeFtp f;
  try {
    f.UploadFolder(dir_.Sub("missing"), "/r");
    FAIL() << "no error";
  } catch (const BoxError& e) {
    EXPECT_EQ(e.code(), 161u);
  }
}

// The 1359 raised when creating a folder is swallowed and both files go up. A 995 propagates out
// of UploadTree before any put.
TEST_F(BaseFtpTest, UploadTreeGoesOnWhenTheFolderExistsButNotWhenCancelled) {
  platform::WriteTestFile(dir_.Sub("u/a.bin"), "a");
  platform::WriteTestFile(dir_.Sub("u/sub/b.bin"), "b");
  FakeFtp f;
  f.create_folder_raises = 1359;  // "already there", the way MKD fails
  EXPECT_EQ(f.UploadTree(dir_.Sub("u"), "/r"), 0u);
  EXPECT_EQ(f.put, (std::vector<std::string>{"/r/a.bin", "/r/sub/b.bin"}));

  FakeFtp c;
  c.create_folder_raises = 995;
  try {
    c.UploadTree(dir_.Sub("u"), "/r");
    FAIL() << "no cancel";
  } catch (const BoxError& e) {
    EXPECT_EQ(e.code(), 995u);
  }
  EXPECT_TRUE(c.put.empty());
}

// An absent key gives 0. Values set in the fake registry are read by the next object constructed,
// and a value never set stays 0.
TEST_F(BaseFtpTest, TuningValuesComeFromTheRegistry) {
  {
    FakeFtp f;
    EXPECT_EQ(f.tuning().delay, 0u) << "absent key leaves 0";
  }
  auto key = platform::RegKey::Create(env_.registry(),
                                      platform::RegRoot::kCurrentUser, kBoxLinkKey);
  ASSERT_TRUE(key);
  key->SetDword("Delay", 250);
  key->SetDword("FtpLog", 2);
  FakeFtp f;
  EXPECT_EQ(f.tuning().delay, 250u);
  EXPECT_EQ(f.tuning().ftp_log, 2u);
  EXPECT_EQ(f.tuning().performance, 0u);
}

}  // namespace
}  // namespace boxlink
