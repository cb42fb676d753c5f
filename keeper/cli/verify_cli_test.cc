// boxkeeper verify as a program, on archives that boxkeeper backup made of
// the simulated device: sound ones pass in every layout, and each kind of
// damage is reported with its own words and the archive exit code, also
// where boxkeeper show sees nothing wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boxlink/testing/archive_surgery.h"
#include "devsim/testing/device_fixture.h"
#include "keeper/cli/testing/json_reader.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using boxlink::surgery::ArchiveTree;
using keeper::cli::testing::ReadJson;
using keeper::cli::testing::Str;

// exit_code stays -1 when popen fails or the program ends by a signal, so neither case can pass as
// exit 0 or 5. out holds stdout and err holds stderr, kept apart.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs boxkeeper with `env` (assignments) in front; stdout and stderr apart.
ProgramRun Boxkeeper(const std::string& args, const std::string& env = "") {
  // popen captures only stdout, so stderr is sent to a file in a fresh temporary folder and read
  // back after the program ends.
  platform::ScopedTempDir tmp("boxkeeper-run");
  const std::string err_file = tmp.Sub("err");
  // The line runs through the shell. A fixed device password is always set, and the assignments in
  // env apply to this one command only. BOXKEEPER_BIN must be a string literal, since it is joined
  // to the quoted spaces at compile time.
  std::string cmd = "BOXKEEPER_PASSWORD=admin00 " + env + " " BOXKEEPER_BIN " " + args +
                    " 2>'" + err_file + "'";
  ProgramRun r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  int status = ::pclose(p);
  // pclose returns a wait status. Only a normal exit yields its code; a death by signal leaves -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = platform::ReadTestFile(err_file);
  return r;
}

// Boxes 1 and 2, each with one folder, two documents and one 2000-byte page. kDocuments counts
// from these: 2 boxes × (2 at the top + 2 in the folder) = 8, so changing these options means
// changing that constant too.
devsim::PopulateOptions SmallBoxes() {
  devsim::PopulateOptions o;
  o.first_box = 1;
  o.boxes = 2;
  o.folders = 1;
  o.documents = 2;
  o.pages = 1;
  o.page_bytes = 2000;
  return o;
}

// Per box: two documents at the top and two in its folder.
constexpr int kDocuments = 2 * (2 + 2);

// Each test gets a new simulated device in the layout it is given, and SetUp backs it up into
// archive_ before the test body runs. Every test therefore starts from a sound archive it may copy
// and damage.
class VerifyCliTest : public ::testing::TestWithParam<devsim::Layout> {
 protected:
  VerifyCliTest() : dev_(GetParam(), {}, SmallBoxes()) {}

  void SetUp() override {
    ASSERT_TRUE(dev_.ok()) << dev_.error();
    // A failed backup stops the test with both outputs shown, since nothing after it would mean
    // anything.
    ProgramRun r = Boxkeeper("backup -q --progress none --address " + dev_->address() + " " +
                             archive_);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  bool storage() const { return GetParam() == devsim::Layout::kStorage; }
  // Box 2 gives "002.tnbe" in the storage layout and "B0000002.tnb" in the others. Both fit the
  // 16-byte buffer for box numbers below 1000.
  std::string MemberName(uint32_t box) const {
    char name[16];
    std::snprintf(name, sizeof name, storage() ? "%03u.tnbe" : "B0000%03u.tnb", box);
    return name;
  }

  devsim::ScopedDevice dev_;
  platform::ScopedTempDir dir_;
  // archive_ is initialised from dir_, so dir_ must stay declared before it. Members are built in
  // declaration order.
  std::string archive_ = dir_.Sub("backup.zip");
};

TEST_P(VerifyCliTest, ASoundArchivePassesWithItsCounts) {
  ProgramRun r = Boxkeeper("verify --progress none " + archive_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(archive_ + " is sound: 2 boxes, " + std::to_string(kDocuments) +
                       " documents"),
            std::string::npos)
      << r.out;

  // The second run asks for JSON and no progress, so stdout holds only the document.
  r = Boxkeeper("verify --json " + archive_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string error;
  QJsonObject doc = ReadJson(r.out, &error).toObject();
  ASSERT_TRUE(error.empty()) << error << "\n" << r.out;
  EXPECT_TRUE(doc["ok"].toBool());
  EXPECT_EQ(Str(doc["command"]), "verify");
  EXPECT_EQ(Str(doc["archive"]), archive_);
  EXPECT_EQ(Str(doc["layout"]), GetParam() == devsim::Layout::kShared    ? "shared"
                                : GetParam() == devsim::Layout::kClassic ? "classic"
                                                                         : "storage");
  EXPECT_EQ(doc["boxes"].toInt(), 2);
  EXPECT_EQ(doc["documents"].toInt(), kDocuments);
  // A sound result has no "finding" key, because VerifyJson stops before the finding fields when
  // the kind is good.
  EXPECT_FALSE(doc.contains("finding"));
}

// The name generator gives each test a readable suffix, such as Shared. The default branch covers
// kStorage.
INSTANTIATE_TEST_SUITE_P(Layouts, VerifyCliTest,
                         ::testing::Values(devsim::Layout::kShared, devsim::Layout::kClassic,
                                           devsim::Layout::kStorage),
                         [](const auto& info) {
                           switch (info.param) {
                             case devsim::Layout::kShared: return std::string("Shared");
                             case devsim::Layout::kClassic: return std::string("Classic");
                             default: return std::string("Storage");
                           }
                         });

// The damages, on a storage archive: it has every kind of member,
// encrypted ones included.
class VerifyDamageTest : public VerifyCliTest {};

TEST_P(VerifyDamageTest, EachDamageHasItsOwnMessageAndTheArchiveCode) {
  // Each damaged copy is unpacked from archive_ into its own folder, changed, and packed as
  // NAME.zip. archive_ itself is never changed, so the wrong-password case can use it as it
  // stands.
  auto damaged = [&](const std::string& name, const std::function<void(ArchiveTree&)>& change) {
    std::string copy = dir_.Sub(name + ".zip");
    ArchiveTree tree(archive_, dir_.Sub(name), CIPHERLIB_SO, DIGESTLIB_SO);
    change(tree);
    tree.Pack(copy);
    return copy;
  };
  struct Case {
    std::string what;
    std::string archive;
    std::string env;       // for the password source
    std::string options;
    std::string finding;   // the JSON document's "finding"
    std::string says;      // the message holds this
  };
  // This damage is at the outer zip level: one byte of box 2's entry is flipped, so its check
  // fails while the directory still lists it.
  std::string flipped = dir_.Sub("flipped.zip");
  fs::copy_file(archive_, flipped);
  boxlink::surgery::FlipEntryByte(flipped, MemberName(2));
  // Keeping the first two thirds, e.g. 20000 of 30000 bytes, drops the zip's central directory,
  // which sits at the end of the file.
  std::string truncated = dir_.Sub("truncated.zip");
  {
    std::string bytes = platform::ReadTestFile(archive_);
    platform::WriteTestFile(truncated, bytes.substr(0, bytes.size() * 2 / 3));
  }
  const std::vector<Case> cases = {
      {"flipped byte", flipped, "", "", "damaged",
       "is damaged: the member BOX/" + MemberName(2) + " of box 2 does not read back"},
      {"truncated", truncated, "", "", "truncated", "is incomplete: it ends before its directory"},
      {"missing box member",
       damaged("no-member",
               [&](ArchiveTree& t) { ASSERT_TRUE(fs::remove(t.Members() + "/" + MemberName(2))); }),
       "", "", "missing_member", "box 2 has no member BOX/" + MemberName(2)},
      {"missing pages",
       damaged("no-pages",
               [&](ArchiveTree& t) {
                 // The pages are removed from the box member's unpacked tree. A failed ASSERT
                 // inside this lambda records the failure and leaves only the lambda.
                 t.EditMember(t.Members() + "/" + MemberName(1), [](const std::string& tree) {
                   ASSERT_GT(boxlink::surgery::RemovePages(
                                 boxlink::surgery::FirstDocumentFolder(tree)),
                             0);
                 });
               }),
       "", "", "missing_pages", "has no pages"},
      {"wrong password", archive_, "ARCHIVE_PASSWORD=guess", "--password-env ARCHIVE_PASSWORD",
       "wrong_password", "does not open with the password given"},
  };
  // Only the first stderr line of each case is kept. If two damages shared that line, the set
  // would end up smaller than the case list and the check after the loop would fail.
  std::set<std::string> messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the wrong-password case, env sets ARCHIVE_PASSWORD to a wrong value and options point
    // --password-env at it. That takes Run down the own_password path.
    ProgramRun r = Boxkeeper("verify --progress none " + c.options + " " + c.archive, c.env);
    // 5 is the archive exit code that VerifyFailure gives every finding.
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    messages.insert(r.err.substr(0, r.err.find('\n')));

    r = Boxkeeper("verify --json " + c.options + " " + c.archive, c.env);
    EXPECT_EQ(r.exit_code, 5);
    std::string error;
    QJsonObject doc = ReadJson(r.out, &error).toObject();
    ASSERT_TRUE(error.empty()) << error << "\n" << r.out;
    EXPECT_FALSE(doc["ok"].toBool());
    EXPECT_EQ(doc["exit_code"].toInt(), 5);
    EXPECT_EQ(Str(doc["kind"]), "archive");
    EXPECT_EQ(Str(doc["finding"]), c.finding);
    EXPECT_EQ(Str(doc["archive"]), c.archive);
    EXPECT_NE(Str(doc["message"]).find(c.says), std::string::npos) << Str(doc["message"]);
    // VerifyJson sets "member" for every finding, even when it is empty, as it can be for a
    // truncated archive.
    EXPECT_TRUE(doc.contains("member"));
    EXPECT_GT(doc["error"].toInt(), 0);
  }
  EXPECT_EQ(messages.size(), cases.size()) << "each damage in its own words";
}

// The damage here is one level down: box 1's member is itself a zip, and one byte of its entry
// page_001.bin is flipped. The outer archive's directory and index are untouched.
TEST_P(VerifyDamageTest, CatchesWhatShowDoesNotSee) {
  // A page inside box 1's member changed; the archive's own directory and
  // index are intact, so show lists the archive as if nothing were wrong.
  std::string copy = dir_.Sub("page.zip");
  ArchiveTree tree(archive_, dir_.Sub("page"), CIPHERLIB_SO, DIGESTLIB_SO);
  tree.EditPackedMember(tree.Members() + "/" + MemberName(1), [](const std::string& zip) {
    boxlink::surgery::FlipEntryByte(zip, "page_001.bin");
  });
  tree.Pack(copy);

  ProgramRun show = Boxkeeper("show " + copy);
  EXPECT_EQ(show.exit_code, 0) << show.err;
  ProgramRun verify = Boxkeeper("verify --progress none " + copy);
  EXPECT_EQ(verify.exit_code, 5);
  // The message shows the nested path with " > " between the outer member and the inner entry. The
  // part in between is not fixed here, so the two ends are looked for separately.
  EXPECT_NE(verify.err.find("the member BOX/" + MemberName(1) + " > 001/"), std::string::npos)
      << verify.err;
  EXPECT_NE(verify.err.find("page_001.bin of box 1"), std::string::npos) << verify.err;
}

// Only the storage layout is damaged, because by the comment above it holds every kind of member,
// encrypted ones included.
INSTANTIATE_TEST_SUITE_P(Storage, VerifyDamageTest, ::testing::Values(devsim::Layout::kStorage),
                         [](const auto&) { return std::string("Storage"); });

}  // namespace
