// Local folders as the transfers see them: which paths can be used, and
// that looking at one never moves the process into it.
#include "boxlink/transfer/folder_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "boxlink/transfer/list_parse.h"
#include "platform/testing/current_folder.h"
#include "platform/testing/temp_dir.h"

namespace boxlink::transfer {
namespace {
namespace fs = std::filesystem;

TEST(FolderOpsTest, UsableLocalFoldersAndTheCodesOfTheOthers) {
  platform::ScopedTempDir dir;
  platform::WriteTestFile(dir.Sub("folder/inner.bin"), "x");
  platform::WriteTestFile(dir.Sub("file"), "x");
  fs::create_directory_symlink(dir.Sub("folder"), dir.Sub("to_folder"));
  fs::create_symlink(dir.Sub("missing"), dir.Sub("dangling"));
  fs::create_directory(dir.Sub("locked"));
  ASSERT_EQ(::chmod(dir.Sub("locked").c_str(), 0600), 0);

  struct Case {
    const char* what;
    const char* path;  // under the test's folder; nullptr: the empty path
    uint32_t code;
    bool as_root_too;  // root may search any folder
  };
  const Case cases[] = {
      {"a folder", "folder", 0, true},
      {"a link to a folder", "to_folder", 0, true},
      {"nothing there", "missing", ZB_ERR_PATH_NOT_FOUND, true},
      {"a link to nothing", "dangling", ZB_ERR_PATH_NOT_FOUND, true},
      {"the empty path", nullptr, ZB_ERR_PATH_NOT_FOUND, true},
      {"a file", "file", ZB_ERR_DIRECTORY, true},
      {"below a file", "file/sub", ZB_ERR_DIRECTORY, true},
      {"a folder that cannot be searched", "locked", ZB_ERR_ACCESS_DENIED, false},
  };
  const std::string before = platform::CurrentFolder();
  ASSERT_FALSE(before.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.as_root_too && ::geteuid() == 0) continue;
    const std::string path = c.path ? dir.Sub(c.path) : std::string();
    EXPECT_EQ(CheckLocalFolder(path), c.code);

    // A listing that cannot be had leaves both lists empty.
    FindDataList folders{NamedEntry("stale", true)}, files{NamedEntry("stale", false)};
    EXPECT_EQ(ListLocalFolder(path, &folders, &files),
              c.code ? uint32_t{ZB_ERR_BAD_PATHNAME} : 0u);
    if (c.code) {
      EXPECT_TRUE(folders.empty());
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_STREQ(files[0].name, "inner.bin");
      EXPECT_EQ(files[0].size(), 1u);
      EXPECT_TRUE(folders.empty());
    }
    EXPECT_EQ(platform::CurrentFolder(), before);
  }
}

}  // namespace
}  // namespace boxlink::transfer
