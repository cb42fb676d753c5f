/*
 * Checks VerifyFailure alone, with no archive or program run: every finding kind must give the
 * archive exit code and its JSON finding word, and a check that could not finish must give the
 * exit code of its own kind of trouble.
 */
#include "keeper/cli/verify_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keeper/cli/testing/json_reader.h"

namespace keeper::cli {
namespace {

// Value-initialising r and copying at most size − 1 bytes keeps Member and Detail NUL-terminated
// even for long names, which VerifyFailure needs. Detail is the same fixed text in every case.
ZBVERIFYRESULT Finding(uint32_t kind, uint32_t code, const char* member, uint32_t box) {
  ZBVERIFYRESULT r{};
  r.Kind = kind;
  r.Code = code;
  r.BoxNo = box;
  std::strncpy(r.Member, member, sizeof r.Member - 1);
  std::strncpy(r.Detail, "what is wrong", sizeof r.Detail - 1);
  return r;
}

// Every finding about the archive is the archive exit code; a check that
// could not finish says why with the code of that kind of trouble.
TEST(VerifyFailureTest, ExitCodesFollowTheFinding) {
  struct Case {
    uint32_t kind, code;
    int exit_code;
    const char* finding;
  };
  // The first ten rows are findings and must all give kExitArchive. The last three share
  // ZB_VERIFY_NOT_CHECKED and differ only in code, covering the cancelled, disk-full and
  // library-missing branches.
  const Case cases[] = {
      {ZB_VERIFY_UNREADABLE, ZB_ERR_ACCESS_DENIED, kExitArchive, "unreadable"},
      {ZB_VERIFY_NOT_ARCHIVE, ZB_ERR_FILE_CORRUPT, kExitArchive, "not_an_archive"},
      {ZB_VERIFY_TRUNCATED, ZB_ERR_HANDLE_EOF, kExitArchive, "truncated"},
      {ZB_VERIFY_UNKNOWN_INDEX, ZB_ERR_UNKNOWN_PRODUCT, kExitArchive, "unknown_index"},
      {ZB_VERIFY_DAMAGED, ZB_ERR_CRC, kExitArchive, "damaged"},
      {ZB_VERIFY_WRONG_PASSWORD, ZB_ERR_INVALID_PASSWORD, kExitArchive, "wrong_password"},
      {ZB_VERIFY_MISSING_MEMBER, ZB_ERR_FILE_NOT_FOUND, kExitArchive, "missing_member"},
      {ZB_VERIFY_MISSING_PAGES, ZB_ERR_INVALID_DATA, kExitArchive, "missing_pages"},
      {ZB_VERIFY_BAD_CONTENT, ZB_ERR_BAD_FORMAT, kExitArchive, "bad_content"},
      {ZB_VERIFY_UNSAFE, ZB_ERR_BAD_PATHNAME, kExitArchive, "unsafe"},
      {ZB_VERIFY_NOT_CHECKED, ZB_ERR_CANCELLED, kExitCancelled, "not_checked"},
      {ZB_VERIFY_NOT_CHECKED, ZB_ERR_DISK_FULL, kExitLocal, "not_checked"},
      {ZB_VERIFY_NOT_CHECKED, ZB_ERR_MOD_NOT_FOUND, kExitFailed, "not_checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding + std::string(" ") + std::to_string(c.code));
    // Every case uses member BOX/007.tnbe and box 7. Box 7 is not ZB_VERIFY_NO_BOX, so the JSON
    // "box" must come out as the number 7 for every kind.
    ZBVERIFYRESULT r = Finding(c.kind, c.code, "BOX/007.tnbe", 7);
    Failure f = VerifyFailure("/backups/a.zip", r, false);
    EXPECT_EQ(f.exit_code, c.exit_code);
    EXPECT_EQ(f.error, c.code);
    EXPECT_NE(f.what.find("a.zip"), std::string::npos) << f.what;
    std::string error;
    QJsonObject doc = testing::ReadJson(f.details.Text(), &error).toObject();
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(testing::Str(doc["finding"]), c.finding);
    EXPECT_EQ(testing::Str(doc["member"]), "BOX/007.tnbe");
    EXPECT_EQ(doc["box"].toInt(), 7);
  }
}

}  // namespace
}  // namespace keeper::cli
