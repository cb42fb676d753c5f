/*
 * Tests Console through CapturedConsole, which hands back what was written to stdout and stderr.
 * The tests cover the wording of a failure, the single JSON document per run, which messages each
 * verbosity lets through, and when a failure points to the diagnostic log.
 */
#include "keeper/cli/console.h"

#include <gtest/gtest.h>

#include <fstream>

#include "keeper/cli/testing/captured_console.h"
#include "keeper/cli/testing/json_reader.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli {
namespace {

using testing::CapturedConsole;
using testing::ReadJson;
using testing::Str;

TEST(ConsoleTest, FailureSaysWhatAndWhatToDo) {
  CapturedConsole c;
  int rc = c.console().Fail({kExitNetwork, "the device at 10.0.0.5 stopped answering",
                             "Check that it is on.", 12002});
  EXPECT_EQ(rc, kExitNetwork);
  // The error code follows the message in parentheses, and the hint sits on its own line indented
  // by two spaces.
  EXPECT_EQ(c.err(),
            "boxkeeper: the device at 10.0.0.5 stopped answering (error 12002)\n"
            "  Check that it is on.\n");
  EXPECT_EQ(c.out(), "") << "errors never go to stdout without --json";
}

TEST(ConsoleTest, JsonModeWritesOneDocumentForFailureAndSuccess) {
  CapturedConsole failed;
  failed.console().set_json(true);
  failed.console().set_command("backup");
  // Print is dropped in JSON mode, so ReadJson must see only the failure document.
  failed.console().Print("a table that must not mix into the JSON\n");
  failed.console().Fail({kExitCredentials, "refused \"the\" password", "", 1244});
  std::string error;
  QJsonObject o = ReadJson(failed.out(), &error).toObject();
  ASSERT_TRUE(error.empty()) << error << failed.out();
  EXPECT_FALSE(o["ok"].toBool(true));
  EXPECT_EQ(Str(o["command"]), "backup");
  EXPECT_EQ(o["exit_code"].toInt(), kExitCredentials);
  EXPECT_EQ(Str(o["kind"]), "credentials");
  EXPECT_EQ(Str(o["message"]), "refused \"the\" password");
  EXPECT_EQ(o["error"].toInt(), 1244);
  EXPECT_FALSE(o.contains("hint"));
  // In JSON mode the failure is still written to stderr as well.
  EXPECT_NE(failed.err().find("refused"), std::string::npos) << "still on stderr";

  CapturedConsole done;
  done.console().set_json(true);
  done.console().set_command("boxes");
  JsonValue result = JsonValue::Object();
  result.Set("device", "127.0.0.1");
  done.console().Json(std::move(result));
  o = ReadJson(done.out(), &error).toObject();
  ASSERT_TRUE(error.empty()) << error << done.out();
  EXPECT_TRUE(o["ok"].toBool());
  EXPECT_EQ(Str(o["command"]), "boxes");
  EXPECT_EQ(Str(o["device"]), "127.0.0.1");
}

TEST(ConsoleTest, VerbosityDecidesWhatIsSaid) {
  struct Case {
    Verbosity v;
    bool note, detail;
  } cases[] = {{Verbosity::kQuiet, false, false},
               {Verbosity::kNormal, true, false},
               {Verbosity::kVerbose, true, true}};
  // Warn and Print must appear at every verbosity; only Note and Detail depend on it.
  for (const Case& k : cases) {
    CapturedConsole c;
    c.console().set_verbosity(k.v);
    c.console().Note("note");
    c.console().Detail("detail");
    c.console().Warn("warn");
    c.console().Print("result\n");
    EXPECT_EQ(c.err().find("note") != std::string::npos, k.note);
    EXPECT_EQ(c.err().find("detail") != std::string::npos, k.detail);
    EXPECT_NE(c.err().find("boxkeeper: warning: warn"), std::string::npos);
    EXPECT_EQ(c.out(), "result\n") << "the result is printed even with -q";
  }
}

TEST(ConsoleTest, PointsToTheDiagnosticLogOnlyWhenThisRunWroteThere) {
  platform::ScopedTempDir dir;
  const std::string log = dir.Sub("Log_ZELT.txt");
  // This entry exists before any console watches the file.
  std::ofstream(log) << "\n ==> zbBoxBackup Failed With ERROR - 5 : old entry\n";
  {
    CapturedConsole c;
    c.console().WatchDiagnosticLog(log);
    c.console().Fail({kExitFailed, "first", "", 0});
    // The log holds only the entry from before the watch, so it must not be named.
    EXPECT_EQ(c.err().find(log), std::string::npos) << "an old entry";
  }
  CapturedConsole c;
  c.console().WatchDiagnosticLog(log);
  c.console().set_json(true);
  // This entry is appended after the watch began. The second failure must point to the log because
  // of it, both on stderr and as the log member of the JSON document.
  std::ofstream(log, std::ios::app)
      << "\n ==> zbBoxLockUiJob Failed With ERROR - 170 : busy\n";
  c.console().Fail({kExitBusy, "second", "", 170});
  EXPECT_NE(c.err().find("The diagnostic log " + log + " has details."),
            std::string::npos)
      << c.err();
  std::string error;
  QJsonObject o = ReadJson(c.out(), &error).toObject();
  EXPECT_EQ(Str(o["log"]), log);
}

}  // namespace
}  // namespace keeper::cli
