// A simulated device and the boxkeeper program for one test:
//
//   class MyTest : public keeper::cli::testing::DeviceRunTest {};
//   TEST_F(MyTest, ...) {
//     ProgramRun r = Run({"boxes", "--json"});   // --address added
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devsim/testing/device_fixture.h"
#include "devsim/web/box_cgi_state.h"
#include "devsim/web/web_service.h"
#include "keeper/cli/testing/json_reader.h"
#include "keeper/cli/testing/program_run.h"
#include "platform/testing/temp_dir.h"

namespace keeper::cli::testing {

class DeviceRunTest : public ::testing::Test {
 protected:
  explicit DeviceRunTest(devsim::Layout layout = devsim::Layout::kShared)
      : dev_(layout) {}

  void SetUp() override { ASSERT_TRUE(dev_.ok()) << dev_.error(); }

  // `command` and `args` with the device's address and web port added
  // after the command; the password from BOXKEEPER_PASSWORD unless env
  // says otherwise. The diagnostic log goes to the test's folder.
  ProgramRun Run(std::vector<std::string> args,
                 std::map<std::string, std::string> env = {},
                 const std::function<bool()>& in_child = nullptr) {
    std::vector<std::string> full = {args[0], "--address", dev_->address(),
                                     "--port",
                                     std::to_string(dev_->profile().web_port)};
    full.insert(full.end(), args.begin() + 1, args.end());
    return RunLocal(std::move(full), std::move(env), in_child);
  }

  // Without a device address (show, convert, usage errors).
  ProgramRun RunLocal(std::vector<std::string> args,
                      std::map<std::string, std::string> env = {},
                      const std::function<bool()>& in_child = nullptr) {
    env.emplace("BOXKEEPER_PASSWORD", dev_->profile().admin_password);
    env.emplace("ZELT_TEMP_DIR", temp_.path());
    env.emplace("ZELT_PROGRAMDATA_DIR", data_.path());
    env.emplace("BOXKEEPER_STATE_DIR", data_.Sub("state"));
    return RunProgram(Program(), args, env, in_child);
  }

  // BOXKEEPER_TEST_BIN runs the tests against another build of the
  // program (to see a test fail on an older one).
  static std::string Program() {
    const char* other = std::getenv("BOXKEEPER_TEST_BIN");
    return other && *other ? other : BOXKEEPER_BIN;
  }

  // Like Run, in the background.
  std::unique_ptr<BackgroundProgram> Start(std::vector<std::string> args,
                                           std::map<std::string, std::string> env = {}) {
    std::vector<std::string> full = {args[0], "--address", dev_->address(),
                                     "--port",
                                     std::to_string(dev_->profile().web_port)};
    full.insert(full.end(), args.begin() + 1, args.end());
    env.emplace("BOXKEEPER_PASSWORD", dev_->profile().admin_password);
    env.emplace("ZELT_TEMP_DIR", temp_.path());
    env.emplace("ZELT_PROGRAMDATA_DIR", data_.path());
    env.emplace("BOXKEEPER_STATE_DIR", data_.Sub("state"));
    return std::make_unique<BackgroundProgram>(Program(), full, env,
                                               temp_.Sub("run" + std::to_string(++runs_)));
  }

  // The JSON document on stdout; fails the test when there is none.
  QJsonObject JsonOf(const ProgramRun& r) {
    std::string error;
    QJsonValue v = ReadJson(r.out, &error);
    EXPECT_TRUE(error.empty()) << error << "\n" << r.out << r.err;
    return v.toObject();
  }

  devsim::web::BoxCgiState& state() { return devsim::web::BoxCgiStateOf(*dev_); }
  devsim::web::WebService& web() { return *devsim::web::WebService::Of(*dev_); }

  // The panel is free and no FTP account of a job is left on the device.
  void ExpectDeviceReleased() {
    EXPECT_FALSE(state().exclusive()) << "the panel stays locked";
    for (const auto& a : dev_->profile().ftp_accounts)
      EXPECT_EQ(a.user.rfind("zbftp", 0), std::string::npos)
          << "a job's FTP account is left: " << a.user;
  }

  devsim::ScopedDevice dev_;
  platform::ScopedTempDir dir_;   // archives
  platform::ScopedTempDir temp_;  // the program's temporary folder
  platform::ScopedTempDir data_;  // its program-data folder
  int runs_ = 0;
};

}  // namespace keeper::cli::testing
