/*
 * Exercises ParseOptions, ClosestMatch, ParseBoxList, BoxListText and ParseNumber through tables
 * of cases run in loops. Each failing check streams the offending input. The option checks all run
 * against the fixed kOptions list.
 */
#include "keeper/cli/cli_args.h"

#include <gtest/gtest.h>

namespace keeper::cli {
namespace {

// port, incremental and password-file have no short letter. force and incremental are switches,
// because their value name is empty.
const std::vector<OptionSpec> kOptions = {
    {"address", 'a', "ADDR", ""}, {"port", 0, "N", ""},
    {"boxes", 'b', "LIST", ""},   {"force", 'f', "", ""},
    {"incremental", 0, "", ""},   {"password-file", 0, "FILE", ""},
};

// The helper passes no unknown pointer and copies the error out only when asked.
std::optional<ParsedArgs> Parse(std::vector<std::string> args,
                                std::string* error = nullptr) {
  std::string e;
  auto o = ParseOptions(args, kOptions, &e);
  if (error) *error = e;
  return o;
}

// All three spellings must yield the same result, including "-f" written after the positional
// argument.
TEST(CliArgsTest, ValuesInEveryForm) {
  // --name value, --name=value, -x value; switches; "--" ends options.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--address", "127.1.2.3", "--boxes", "1,3-4", "-f", "out.zip"},
           {"--address=127.1.2.3", "--boxes=1,3-4", "--force", "out.zip"},
           {"-a", "127.1.2.3", "-b", "1,3-4", "out.zip", "-f"},
       }) {
    std::string error;
    auto p = Parse(args, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->Value("address"), "127.1.2.3");
    EXPECT_EQ(p->Value("boxes"), "1,3-4");
    EXPECT_TRUE(p->Has("force"));
    EXPECT_FALSE(p->Has("incremental"));
    EXPECT_EQ(p->positional(), std::vector<std::string>{"out.zip"});
  }
  // After "--", "-f" is kept as a positional argument rather than read as the switch.
  auto p = Parse({"--port=8443", "--port", "8080", "--", "-f", "-"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Value("port"), "8080") << "the later value wins";
  EXPECT_FALSE(p->Has("force"));
  EXPECT_EQ(p->positional(), (std::vector<std::string>{"-f", "-"}));
  // A value may hold '=' and may be empty when written with '='.
  p = Parse({"--password-file=/x/a=b", "--address="});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Value("password-file"), "/x/a=b");
  EXPECT_EQ(p->Value("address"), "");
}

// unknown holds the dashless name only for unknown long options. Short-form and value errors leave
// it empty.
TEST(CliArgsTest, RefusedInputNamesTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
    std::string unknown;  // the option left in *unknown
  } cases[] = {
      {{"--adress", "h"}, "unknown option '--adress'; did you mean '--address'?", "adress"},
      {{"--incremantal"}, "did you mean '--incremental'?", "incremantal"},
      {{"--forse"}, "did you mean '--force'?", "forse"},
      {{"--addr=h"}, "unknown option '--addr'; did you mean '--address'?", "addr"},
      {{"--wipe"}, "unknown option '--wipe'", "wipe"},
      {{"-x"}, "unknown option '-x'", ""},
      {{"-af"}, "unknown option '-af'", ""},
      {{"--address"}, "--address needs a value (ADDR)", ""},
      {{"-a"}, "--address needs a value (ADDR)", ""},
      {{"--force=yes"}, "--force takes no value", ""},
  };
  for (const Case& c : cases) {
    std::string error, unknown;
    EXPECT_FALSE(ParseOptions(c.args, kOptions, &error, &unknown)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos)
        << "'" << error << "' should say " << c.says;
    EXPECT_EQ(unknown, c.unknown) << c.args[0];
  }
  std::string error;
  // "wipe" is more than one edit from every name and is no prefix of any, so no suggestion is
  // made.
  Parse({"--wipe"}, &error);
  EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
}

// "backups" is one deletion from "backup". "conv" is a prefix of "convert" alone. "b" is too short
// for the prefix rule.
TEST(CliArgsTest, ClosestMatch) {
  const std::vector<std::string_view> commands = {"boxes", "backup", "show",
                                                  "restore", "convert", "discover"};
  struct Case {
    const char* word;
    const char* match;
  } cases[] = {
      {"bakup", "backup"},   {"backpu", "backup"},    {"restroe", "restore"},
      {"shwo", "show"},      {"discovr", "discover"}, {"box", "boxes"},
      {"conv", "convert"},   {"list", ""},            {"b", ""},
      {"", ""},              {"backups", "backup"},   {"xyzzy", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClosestMatch(c.word, commands), c.match) << c.word;
  // Two candidates equally near: no guess.
  EXPECT_EQ(ClosestMatch("ab", {"aa", "bb"}), "");
}

// Given "5,1,5,2-3", the first order is kept and the second 5 is dropped. "0-200" expands to 201
// boxes, over the limit.
TEST(CliArgsTest, BoxListsKeepOrderAndDropRepeats) {
  EXPECT_EQ(*ParseBoxList("5,1,5,2-3"), (std::vector<uint32_t>{5, 1, 2, 3}));
  EXPECT_EQ(*ParseBoxList("0"), (std::vector<uint32_t>{0}));
  for (const char* bad : {"", "1,,2", "1,x", "5-2", "1000", "-1", "1-", "0-200"})
    EXPECT_FALSE(ParseBoxList(bad)) << bad;
  EXPECT_EQ(BoxListText({2}), "2");
  EXPECT_EQ(BoxListText({2, 7}), "2 and 7");
  EXPECT_EQ(BoxListText({1, 2, 99}), "1, 2 and 99");
}

// " 1", "+1" and "-1" are refused because from_chars reads no space or sign. "0" is below min.
TEST(CliArgsTest, Numbers) {
  EXPECT_EQ(ParseNumber("8443", 1, 65535), 8443u);
  for (const char* bad : {"", "0", "65536", "12a", " 1", "-1", "+1"})
    EXPECT_FALSE(ParseNumber(bad, 1, 65535)) << bad;
}

}  // namespace
}  // namespace keeper::cli
