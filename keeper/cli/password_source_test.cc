/*
 * Tests choosing a password source from the options and reading from each kind of source:
 * environment variables, files whose mode must keep others out, and command output.
 */
#include "keeper/cli/password_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

std::optional<PasswordSource> Source(std::vector<std::string> args,
                                     std::string* error) {
  // These are the four password options, parsed as a command would parse them before
  // ReadPasswordSource sees them.
  const std::vector<OptionSpec> options = {{"password-env", 0, "VAR", ""},
                                           {"password-file", 0, "FILE", ""},
                                           {"password-command", 0, "CMD", ""},
                                           {"ask-password", 0, "", ""}};
  auto parsed = ParseOptions(args, options, error);
  if (!parsed) return std::nullopt;
  return ReadPasswordSource(*parsed, error);
}

class PasswordSourceTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& text,
                        mode_t mode) {
    std::string path = dir_.Sub(name);
    // The unnamed stream closes at the end of the statement, so the text is written before chmod
    // sets the mode. chmod ignores the umask, so each case gets exactly its bits.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  platform::ScopedTempDir dir_;
};

TEST_F(PasswordSourceTest, OneSourceAtMost) {
  std::string error;
  // Giving no option at all keeps the default variable.
  auto s = Source({}, &error);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, PasswordSource::Kind::kEnvironment);
  EXPECT_EQ(s->name, "BOXKEEPER_PASSWORD");
  EXPECT_FALSE(Source({"--password-env=A", "--password-file=/f"}, &error));
  EXPECT_NE(error.find("one password source"), std::string::npos);
  // An empty file name is refused.
  EXPECT_FALSE(Source({"--password-file="}, &error));
}

TEST_F(PasswordSourceTest, EnvironmentVariable) {
  ::setenv("BOXKEEPER_TEST_PWD", "s3cret", 1);
  ::unsetenv("BOXKEEPER_TEST_UNSET");
  Password p;
  Failure f;
  ASSERT_TRUE(ReadPassword({PasswordSource::Kind::kEnvironment, "BOXKEEPER_TEST_PWD"}, &p, &f));
  EXPECT_EQ(p.text, "s3cret");
  EXPECT_TRUE(p.given);
  // The same Password and Failure are reused, which works because ReadPassword clears the password
  // first.
  ASSERT_TRUE(ReadPassword({PasswordSource::Kind::kEnvironment, "BOXKEEPER_TEST_UNSET"}, &p, &f));
  EXPECT_FALSE(p.given) << "an unset variable gives no password";
}

TEST_F(PasswordSourceTest, FileOnlyItsOwnerMayRead) {
  // Each case holds the file's text, its mode, whether it is accepted and the password expected.
  // 0400 passes as owner-only, while 0640, 0604 and 0620 each open the file to group or others.
  struct Case {
    const char* text;
    mode_t mode;
    bool ok;
    const char* password;  // when ok
  } cases[] = {
      {"admin00\n", 0600, true, "admin00"},
      {"admin00\r\nsecond line\n", 0400, true, "admin00"},
      {"with spaces & signs=\n", 0600, true, "with spaces & signs="},
      {"no line break", 0600, true, "no line break"},
      {"", 0600, true, ""},
      {"admin00\n", 0640, false, nullptr},
      {"admin00\n", 0604, false, nullptr},
      {"admin00\n", 0620, false, nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = WriteFile("p" + std::to_string(i++), c.text, c.mode);
    Password p;
    Failure f;
    bool ok = ReadPassword({PasswordSource::Kind::kFile, path}, &p, &f);
    EXPECT_EQ(ok, c.ok) << path << " " << std::oct << c.mode;
    if (ok) {
      EXPECT_EQ(p.text, c.password);
      EXPECT_TRUE(p.given);
    } else {
      EXPECT_EQ(f.exit_code, kExitCredentials);
      EXPECT_NE(f.what.find(path), std::string::npos) << f.what;
      EXPECT_EQ(f.todo, "Let only its owner read it: chmod 600 " + path);
      // The refusal comes before any read, so no text reaches the Password.
      EXPECT_TRUE(p.text.empty()) << "nothing read from a refused file";
    }
  }
  Password p;
  Failure f;
  EXPECT_FALSE(ReadPassword({PasswordSource::Kind::kFile, dir_.Sub("missing")}, &p, &f));
  EXPECT_NE(f.what.find("cannot read the password file"), std::string::npos);
  // A directory opens but is not a regular file.
  EXPECT_FALSE(ReadPassword({PasswordSource::Kind::kFile, dir_.path()}, &p, &f));
  EXPECT_NE(f.what.find("not a regular file"), std::string::npos);
}

TEST_F(PasswordSourceTest, CommandOutput) {
  Password p;
  Failure f;
  // Only the first line of the output counts.
  ASSERT_TRUE(ReadPassword({PasswordSource::Kind::kCommand, "printf 'abc\\ndef\\n'"}, &p, &f))
      << f.what;
  EXPECT_EQ(p.text, "abc");
  // A command that fails still fails even though it printed a line.
  EXPECT_FALSE(ReadPassword({PasswordSource::Kind::kCommand, "echo partial; exit 3"}, &p, &f));
  EXPECT_EQ(f.exit_code, kExitCredentials);
  EXPECT_NE(f.what.find("exit status 3"), std::string::npos) << f.what;
}

}  // namespace
}  // namespace keeper::cli
