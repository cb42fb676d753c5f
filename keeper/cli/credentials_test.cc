// Passwords against the simulated device: where they come from, the form
// they travel in, and what a refusal says.
#include <sys/stat.h>

#include <fstream>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/testing/device_run.h"
#include "standins/cryptocore/crypto_core.h"

namespace keeper::cli {
namespace {

using testing::ProgramRun;

class CredentialsTest : public testing::DeviceRunTest,
                        public ::testing::WithParamInterface<devsim::Layout> {
 protected:
  CredentialsTest() : DeviceRunTest(GetParam()) {}

  std::string PasswordFile(const std::string& text, mode_t mode) {
    std::string path = dir_.Sub("password");
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), mode);
    return path;
  }
};

// What a refusal says, whichever layout: the storage device refuses at
// sign-in, the others at the first call that takes the password; both
// before the device is locked.
TEST_P(CredentialsTest, RefusedAndMissingPasswordsAreCredentialErrors) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      {"wrong", {{"BOXKEEPER_PASSWORD", "wrong"}}, {},
       "refused the password from the environment variable BOXKEEPER_PASSWORD"},
      {"unset", {{"BOXKEEPER_PASSWORD", ""}}, {}, "needs a password, and none was given"},
      {"other variable unset", {}, {"--password-env", "BOXKEEPER_TEST_NOT_SET"},
       "needs a password, and none was given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"backup", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir_.Sub("out.zip"));
    ProgramRun r = Run(args, c.env);
    EXPECT_EQ(r.exit_code, kExitCredentials) << r.all();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dev_->address()), std::string::npos) << r.err;
    QJsonObject o = JsonOf(r);
    EXPECT_EQ(testing::Str(o["kind"]), "credentials");
    EXPECT_FALSE(std::filesystem::exists(dir_.Sub("out.zip")));
    EXPECT_EQ(state().exclusive_session(), 0u) << "the panel was never locked";
  }
}

TEST_P(CredentialsTest, PasswordFileAndCommand) {
  // The password as a file only its owner may read, then the same file
  // readable by others: refused before the device is asked.
  std::string file = PasswordFile("admin00", 0600);
  ProgramRun r = Run({"boxes", "--password-file", file}, {{"BOXKEEPER_PASSWORD", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  web().ClearRequests();
  ::chmod(file.c_str(), 0644);
  r = Run({"boxes", "--password-file=" + file}, {{"BOXKEEPER_PASSWORD", ""}});
  EXPECT_EQ(r.exit_code, kExitCredentials) << r.all();
  EXPECT_NE(r.err.find("chmod 600 " + file), std::string::npos) << r.err;
  EXPECT_TRUE(web().Requests().empty()) << "the device was asked";

  r = Run({"boxes", "--password-command", "echo admin00"}, {{"BOXKEEPER_PASSWORD", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.all();
  r = Run({"boxes", "--password-command", "exit 1"});
  EXPECT_EQ(r.exit_code, kExitCredentials) << r.all();
}

INSTANTIATE_TEST_SUITE_P(Layouts, CredentialsTest,
                         ::testing::Values(devsim::Layout::kShared,
                                           devsim::Layout::kStorage),
                         [](const auto& info) {
                           return std::string(devsim::LayoutName(info.param));
                         });

// The storage device's restricted session: the password goes to the
// sign-in in its mode-1 form (ENC=1), never as typed, and the calls after
// it carry the mode-2 form.
class PasswordFormTest : public testing::DeviceRunTest {
 protected:
  PasswordFormTest() : DeviceRunTest(devsim::Layout::kStorage) {}

  // A query with its %XX escapes undone.
  static std::string Decoded(const std::string& q) {
    std::string out;
    for (size_t i = 0; i < q.size(); ++i) {
      if (q[i] == '%' && i + 2 < q.size()) {
        out += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += q[i];
      }
    }
    return out;
  }
};

TEST_F(PasswordFormTest, SignInSendsTheEncodedFormAndJobsTheDigest) {
  const std::string admin = dev_->profile().admin_password;
  ProgramRun r = Run({"backup", "--progress", "none", "--boxes", "1", dir_.Sub("a.zip")});
  ASSERT_EQ(r.exit_code, 0) << r.all();
  auto auth = web().RequestsTo("boxnwAuthenticate");
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_NE(auth[0].query.find("ENC=1"), std::string::npos) << auth[0].query;
  EXPECT_EQ(Decoded(auth[0].query).find("PWD=" + admin + "&"), std::string::npos)
      << "the password went out as typed: " << auth[0].query;
  // The box requests of the job carry the password's digest form.
  const std::string mode2 = "PWD=" + zelt::crypto::EncodeCredentialMode2(admin);
  bool digest_seen = false;
  for (const auto& req : web().Requests()) {
    const std::string query = Decoded(req.query) + "&";
    if (query.find("PWD=") == std::string::npos ||
        req.target.find("boxnwAuthenticate") != std::string::npos)
      continue;
    EXPECT_EQ(query.find("PWD=" + admin + "&"), std::string::npos) << req.target;
    digest_seen |= query.find(mode2 + "&") != std::string::npos;
  }
  EXPECT_TRUE(digest_seen);
  ExpectDeviceReleased();
}

}  // namespace
}  // namespace keeper::cli
