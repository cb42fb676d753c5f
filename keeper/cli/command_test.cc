/*
 * Drives the whole command line through RunCommandLine on a captured console and checks the exit
 * code, stdout and stderr of each run. It checks the overview, the version, and every command's
 * help, reached in each of its three ways and kept within 79 columns. A table of mistaken command
 * lines must each give a usage error that says a given fragment and points at --help; in JSON mode
 * that error must be a JSON document. A fixture reads docs/cli.md and requires its option tables
 * and exit code table to match the program's own lists exactly.
 */
#include "keeper/cli/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "keeper/cli/testing/captured_console.h"
#include "keeper/cli/testing/json_reader.h"

namespace keeper::cli {
namespace {

using testing::CapturedConsole;

struct Outcome {
  int code;
  std::string out, err;
};

// A new CapturedConsole per call, so no output or console setting carries over from one case to
// the next.
Outcome Invoke(std::vector<std::string> args) {
  CapturedConsole c;
  int code = RunCommandLine(args, c.console());
  return {code, c.out(), c.err()};
}

// Help is also read as a manual page and in 80-column terminals.
void ExpectLinesFit(const std::string& text) {
  std::istringstream in(text);
  // Each line, without its newline, must be at most 79 characters; a failure prints the offending
  // line.
  for (std::string line; std::getline(in, line);)
    EXPECT_LE(line.size(), 79u) << line;
}

TEST(CommandLineTest, HelpAndVersion) {
  Outcome o = Invoke({"--help"});
  EXPECT_EQ(o.code, kExitOk);
  EXPECT_NE(o.out.find("boxkeeper --version"), std::string::npos) << o.out;
  for (const Command* c : Commands()) {
    // The trailing space requires a synopsis to follow the name on the overview's usage line.
    EXPECT_NE(o.out.find("  boxkeeper " + std::string(c->name) + " "), std::string::npos)
        << c->name;
    // Each command's own help, in the three ways of asking for it.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {std::string(c->name), "--help"},
             {std::string(c->name), "-h"},
             {"help", std::string(c->name)}}) {
      Outcome h = Invoke(args);
      EXPECT_EQ(h.code, kExitOk) << args[0];
      // All three forms must print exactly the same text, on stdout, with kExitOk.
      EXPECT_EQ(h.out, CommandHelp(*c)) << args[0];
    }
    // A command whose help path fell back to the overview would pass the line above only if the
    // overview equalled CommandHelp, so this tells them apart.
    EXPECT_NE(CommandHelp(*c), o.out);
    ExpectLinesFit(CommandHelp(*c));
  }
  ExpectLinesFit(o.out);
  // No arguments at all prints the overview, just as --help does.
  EXPECT_EQ(Invoke({}).out, o.out);
  o = Invoke({"--version"});
  EXPECT_EQ(o.code, kExitOk);
  // rfind from position 0 is a prefix test: the version line must start with "boxkeeper ".
  EXPECT_EQ(o.out.rfind("boxkeeper ", 0), 0u) << o.out;
}

TEST(CommandLineTest, MistakesAreUsageErrorsThatHelp) {
  // Each case pairs a command line with a fragment its error must contain. Fragments are
  // substrings, so short ones such as ".zip" or "--boxes" only check that the message concerns
  // that thing.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"bakup"}, "unknown command 'bakup'; did you mean 'backup'?"},
      {{"help", "restroe"}, "did you mean 'restore'?"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--address", "h", "boxes"}, "name a command before the options"},
      {{"boxes", "--adress", "h"}, "did you mean '--address'?"},
      {{"boxes", "-a", "h", "--incremental"},
       "--incremental is not an option of boxkeeper boxes; backup takes it"},
      {{"show", "--address=h", "a.zip"}, "--address is not an option of boxkeeper show"},
      {{"boxes", "-a", "h", "extra"}, "unexpected argument 'extra'"},
      {{"boxes", "--address"}, "--address needs a value"},
      {{"boxes"}, "--address is required"},
      {{"backup", "-a", "h"}, "name the archive"},
      {{"show"}, "name the archive"},
      {{"backup", "-a", "h", "out.tar"}, ".zip"},
      {{"backup", "-a", "h", "dir/.zip"}, ".zip"},
      {{"backup", "-a", "h", "-b", "1,x", "o.zip"}, "--boxes"},
      {{"backup", "-a", "h", "--port", "70000", "o.zip"}, "--port takes 1 to 65535"},
      {{"backup", "-a", "h", "--timeout", "0", "o.zip"}, "--timeout takes"},
      {{"backup", "-a", "h", "--progress", "fancy", "o.zip"}, "--progress"},
      {{"backup", "-a", "h", "--incremental", "--full", "o.zip"}, "not both"},
      {{"restore", "-a", "h", "--overwrite", "--append", "a.zip"},
       "give --overwrite or --append, not both"},
      {{"backup", "-a", "h", "--password", "secret", "o.zip"}, "not read from the command line"},
      {{"backup", "-a", "h", "--password=secret", "o.zip"}, "not read from the command line"},
      {{"boxes", "-a", "h", "-q", "-v"}, "contradict"},
      {{"boxes", "-a", "h", "--community", "x", "--snmpv3-id", "f"}, "not both"},
      {{"boxes", "-a", "h", "--password-env", "A", "--ask-password"}, "one password source"},
      // A configuration names the device, the password, the boxes and the
      // archive; --keep belongs to it.
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "-a", "h"},
       "--address cannot be given with --config"},
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "--incremental"},
       "--incremental cannot be given with --config"},
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "--password-env", "P"},
       "--password-env cannot be given with --config"},
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "o.zip"},
       "with --config the configuration names the archive, not 'o.zip'"},
      {{"backup", "--config"}, "--config needs a value"},
      {{"backup", "-a", "h", "--keep", "3", "o.zip"}, "--keep needs --config"},
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "--keep", "-1"},
       "--keep takes 0"},
      {{"backup", "--config", "/etc/boxkeeper/o.conf", "--keep", "10000"},
       "--keep takes 0"},
      {{"restore", "--config", "/etc/boxkeeper/o.conf", "a.zip"},
       "--config is not an option of boxkeeper restore; backup takes it"},
  };
  for (const Case& c : cases) {
    Outcome o = Invoke(c.args);
    // Every mistake must exit with kExitUsage, say its fragment on stderr, mention --help, and
    // leave stdout empty.
    EXPECT_EQ(o.code, kExitUsage) << c.args[0] << " " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos)
        << "'" << o.err << "' should say " << c.says;
    EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST(CommandLineTest, UsageErrorsInJsonModeAreJson) {
  // With --json, even a usage error is written to stdout as a JSON document. Its kind is "usage"
  // and its exit_code repeats the process exit code.
  Outcome o = Invoke({"backup", "--json", "-a", "h", "out.tar"});
  EXPECT_EQ(o.code, kExitUsage);
  std::string error;
  QJsonObject doc = testing::ReadJson(o.out, &error).toObject();
  ASSERT_TRUE(error.empty()) << error << o.out;
  EXPECT_EQ(testing::Str(doc["kind"]), "usage");
  EXPECT_EQ(doc["exit_code"].toInt(), kExitUsage);
}

// docs/cli.md: a section per command that names every option of its
// --help, and the exit code table word for word.
class CliDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document is found under ZELT_SOURCE_DIR. The ASSERT stops every test of this fixture
    // when the file cannot be opened.
    std::ifstream in(std::string(ZELT_SOURCE_DIR) + "/docs/cli.md");
    ASSERT_TRUE(in) << "docs/cli.md";
    std::stringstream ss;
    ss << in.rdbuf();
    doc_ = ss.str();
  }
  // The text from the heading "## TITLE" to the next "## ".
  std::string Section(const std::string& title) {
    // The heading is matched between newlines, so a title only matches a whole heading line. A
    // heading on the document's very first line has no newline before it and is not found.
    std::string head = "\n## " + title + "\n";
    size_t at = doc_.find(head);
    if (at == std::string::npos) return {};
    size_t end = doc_.find("\n## ", at + head.size());
    // The section runs to the next "\n## " or to the end of the document, and the returned text
    // begins with the newline before its heading.
    return doc_.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  // The options of the table rows "| `-a, --name VALUE` | ... |".
  static std::set<std::string> TableOptions(const std::string& text) {
    std::set<std::string> names;
    // Only the long name is captured: for "| `-a, --address ADDR` | ... |" the group holds
    // "address". The row must begin a line, and the backticked cell must be followed by " |".
    std::regex row(R"(\n\| `(?:-[a-z], )?--([a-z0-9-]+)[^`]*` \|)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row);
         it != std::sregex_iterator(); ++it)
      names.insert((*it)[1]);
    return names;
  }
  std::string doc_;
};

// A command's section has a table of its own options and names the
// shared groups it also takes ("Also takes the device options, ...").
TEST_F(CliDocumentTest, EveryCommandAndOptionIsDocumented) {
  for (const Command* c : Commands()) {
    std::string section = Section("boxkeeper " + std::string(c->name));
    ASSERT_FALSE(section.empty()) << "no section \"## boxkeeper " << c->name << "\"";
    std::set<std::string> documented = TableOptions(section);
    size_t also = section.find("\nAlso takes ");
    std::string groups =
        also == std::string::npos ? "" : section.substr(also, section.find("\n\n", also + 1) - also);
    std::replace(groups.begin(), groups.end(), '\n', ' ');
    for (const char* group : {"device options", "password options", "output options"}) {
      if (groups.find(group) == std::string::npos) continue;
      std::string title(group);
      // The group's section title is its name with the first letter capitalized, e.g. "device
      // options" is looked up as "## Device options".
      title[0] = static_cast<char>(std::toupper(title[0]));
      std::set<std::string> shared = TableOptions(Section(title));
      // A group that is named but whose section yields no option rows fails here, rather than
      // silently adding nothing.
      ASSERT_FALSE(shared.empty()) << title;
      documented.insert(shared.begin(), shared.end());
    }
    std::set<std::string> offered;
    for (const OptionSpec& o : c->options) offered.insert(std::string(o.name));
    // The sets must be equal both ways: an option missing from the document and a documented
    // option the command lacks both fail.
    EXPECT_EQ(documented, offered) << "options of boxkeeper " << c->name;
  }
}

TEST_F(CliDocumentTest, ExitCodesAreDocumentedAsTheProgramUsesThem) {
  std::map<int, std::pair<std::string, std::string>> documented;
  // This matches rows of the form "| N | `kind` | meaning |". The meaning is captured up to the
  // space before the next pipe.
  std::regex row(R"(\n\| (\d+) \| `([a-z]+)` \| ([^|\n]+) \|)");
  for (auto it = std::sregex_iterator(doc_.begin(), doc_.end(), row);
       it != std::sregex_iterator(); ++it)
    documented[std::stoi((*it)[1])] = {(*it)[2], (*it)[3]};
  std::map<int, std::pair<std::string, std::string>> used;
  for (const ExitCodeInfo& e : ExitCodeTable())
    used[e.code] = {std::string(e.kind), std::string(e.meaning)};
  EXPECT_EQ(documented, used);
  std::string help = OverviewHelp();
  for (const ExitCodeInfo& e : ExitCodeTable())
    EXPECT_NE(help.find(std::to_string(e.code) + "  " + std::string(e.kind)),
              std::string::npos)
        << e.kind;
}

}  // namespace
}  // namespace keeper::cli
