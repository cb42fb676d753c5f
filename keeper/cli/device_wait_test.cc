#include "keeper/cli/device_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <vector>

#include "keeper/cli/testing/captured_console.h"
#include "platform/env.h"
#include "platform/testing/fake_env.h"

namespace keeper::cli {
namespace {

class DeviceWaitTest : public ::testing::Test {
 protected:
  DeviceWaitTest() : use_env_(&env_) {}
  platform::FakeEnv env_;
  platform::ScopedEnv use_env_;
  testing::CapturedConsole console_;
};

// The seconds of each "no answer for N s" line, in order.
std::vector<int> NoticeSeconds(const std::string& err) {
  std::vector<int> out;
  std::regex notice(R"(no answer for (\d+) s)");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), notice);
       it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

TEST(DeviceWaitRealTimeTest, AnAnswerInTimeIsPassedOn) {
  // Virtual time as fast as real time: a quick answer is quick.
  platform::FakeEnv env(1);
  platform::ScopedEnv use_env(&env);
  testing::CapturedConsole console_;
  DeviceWait wait(console_.console(), "10.0.0.5", 60);
  WaitResult r = wait.Run("listing the boxes", [] { return 170u; });
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.code, 170u);
  EXPECT_EQ(console_.err(), "") << "nothing to say about a quick answer";
}

// A call that never returns: the wait says what it waits for, then gives
// up after the time-out (on the test clock).
TEST_F(DeviceWaitTest, ASilentDeviceIsGivenUpAndTheWaitIsSaid) {
  auto never = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = never->get_future().share();
  DeviceWait wait(console_.console(), "10.0.0.5", 30);
  int ticks = 0;
  WaitResult r = wait.Run(
      "opening the session",
      [released] {
        released.wait();
        return 0u;
      },
      [&] { ++ticks; });
  EXPECT_TRUE(r.timed_out);
  EXPECT_GT(ticks, 0);
  const std::string err = console_.err();
  EXPECT_NE(err.find("boxkeeper: waiting for the device at 10.0.0.5 (opening the "
                     "session): no answer for "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" s; giving up after 30 s\n"), std::string::npos) << err;
  // The first line after 3 s, the next ones at least 10 s apart, none
  // after the time-out (the test clock may run ahead under load).
  std::vector<int> seconds = NoticeSeconds(err);
  ASSERT_FALSE(seconds.empty()) << err;
  EXPECT_GE(seconds.front(), 3);
  for (size_t i = 1; i < seconds.size(); ++i)
    EXPECT_GE(seconds[i] - seconds[i - 1], 10) << err;
  EXPECT_LT(seconds.back(), 30) << err;
  Failure f = wait.TimeoutFailure("opening the session");
  EXPECT_EQ(f.exit_code, kExitNetwork);
  EXPECT_EQ(f.what,
            "time-out: the device at 10.0.0.5 did not answer within 30 s (opening the "
            "session)");
  never->set_value();  // lets the left thread end
}

TEST_F(DeviceWaitTest, VerboseSaysAtOnceQuietNever) {
  for (Verbosity v : {Verbosity::kVerbose, Verbosity::kQuiet}) {
    testing::CapturedConsole c;
    c.console().set_verbosity(v);
    DeviceWait wait(c.console(), "10.0.0.5", 60);
    wait.Run("reading the engine version", [] { return 0u; });
    // A quick call may end before the first look; a slow one never does.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    DeviceWait slow(c.console(), "10.0.0.5", 1);
    slow.Run("listing the boxes", [open] {
      open.wait();
      return 0u;
    });
    gate->set_value();
    if (v == Verbosity::kVerbose)
      EXPECT_NE(c.err().find("waiting for the device at 10.0.0.5 (listing the boxes)\n"),
                std::string::npos)
          << c.err();
    else
      EXPECT_EQ(c.err(), "");
  }
}

}  // namespace
}  // namespace keeper::cli
