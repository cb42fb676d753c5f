/*
 * Tests Device with two fake services: one records its start and counts starts and stops in shared
 * atomics, and the other always refuses to start. The cases cover the catalogue's naming and
 * factories, starting the whole catalogue or a named subset, and stopping once across repeated
 * Stop calls and the destructor. They also cover rolling back a failed start, unknown service
 * names, and FTP accounts changed while another thread reads them. Each test gets a fresh
 * temporary store folder.
 */
#include "devsim/core/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "devsim/core/loopback.h"
#include "platform/testing/temp_dir.h"

namespace devsim {
namespace {

// Shared by all instances, since the catalogue makes a new service on each Create; SetUp resets
// them for each test.
std::atomic<int> g_started{0};
std::atomic<int> g_stopped{0};

class CountingService : public Service {
 public:
  std::string_view name() const override { return "counting"; }
  bool Start(Device& device, std::string*) override {
    seen_address_ = device.address();
    running_ = true;
    ++g_started;
    return true;
  }
  // Counts only a running service, so repeated Stop calls on one instance count once.
  void Stop() override {
    if (running_) ++g_stopped;
    running_ = false;
  }
  std::string seen_address_;
  bool running_ = false;
};

class FailingService : public Service {
 public:
  std::string_view name() const override { return "failing"; }
  bool Start(Device&, std::string* error) override {
    *error = "port taken";
    return false;
  }
  void Stop() override {}
};

// The catalogue test below expects Names in sorted order, though failing is added first here.
ServiceCatalog TestServices() {
  ServiceCatalog catalog;
  catalog.Add("failing", [] { return std::make_unique<FailingService>(); });
  catalog.Add("counting", [] { return std::make_unique<CountingService>(); });
  return catalog;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_started = 0;
    g_stopped = 0;
  }
  platform::ScopedTempDir dir_;
};

TEST_F(DeviceTest, CatalogListsServicesByNameAndMakesNewInstances) {
  ServiceCatalog catalog = TestServices();
  EXPECT_EQ(catalog.Names(), (std::vector<std::string>{"counting", "failing"}));
  std::unique_ptr<Service> a = catalog.Create("counting");
  std::unique_ptr<Service> b = catalog.Create("counting");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name(), "counting");
  EXPECT_EQ(catalog.Create("nonesuch"), nullptr);
  // A second factory under the same name replaces the first.
  catalog.Add("counting", [] { return std::make_unique<FailingService>(); });
  EXPECT_EQ(catalog.Create("counting")->name(), "failing");
  EXPECT_EQ(catalog.Names().size(), 2u);
}

TEST_F(DeviceTest, StartsTheWholeCatalogWhenNoServiceIsNamed) {
  ServiceCatalog catalog;
  catalog.Add("counting", [] { return std::make_unique<CountingService>(); });
  Device device(Profile::Defaults(Layout::kClassic), dir_.Sub("store"),
                AllocateLoopbackAddress(), std::move(catalog));
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;
  EXPECT_NE(device.service("counting"), nullptr);
  EXPECT_EQ(g_started, 1);
}

TEST_F(DeviceTest, StartsNamedServicesAndStopsThemOnce) {
  std::string address = AllocateLoopbackAddress();
  {
    Device device(Profile::Defaults(Layout::kClassic), dir_.Sub("store"), address,
                  TestServices());
    device.services() = {"counting"};
    std::string error;
    ASSERT_TRUE(device.Start(&error)) << error;
    EXPECT_TRUE(device.running());
    auto* s = static_cast<CountingService*>(device.service("counting"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->seen_address_, address);
    EXPECT_EQ(device.service("failing"), nullptr);
    EXPECT_FALSE(device.Start(&error));  // already running
    // Start ran the store's Init, so its data folder now exists.
    EXPECT_TRUE(std::filesystem::is_directory(device.store().DataDir()));
    device.Stop();
    EXPECT_FALSE(device.running());
    device.Stop();
  }  // the destructor stops again: still once
  EXPECT_EQ(g_started, 1);
  EXPECT_EQ(g_stopped, 1);
}

TEST_F(DeviceTest, FailedStartStopsWhatWasStartedAndNamesTheService) {
  Device device(Profile::Defaults(Layout::kShared), dir_.Sub("store"),
                AllocateLoopbackAddress(), TestServices());
  // counting starts first, so the failure of failing must stop it, and g_stopped becomes 1.
  device.services() = {"counting", "failing"};
  std::string error;
  EXPECT_FALSE(device.Start(&error));
  EXPECT_NE(error.find("failing"), std::string::npos) << error;
  EXPECT_NE(error.find("port taken"), std::string::npos) << error;
  EXPECT_FALSE(device.running());
  EXPECT_EQ(g_started, 1);
  EXPECT_EQ(g_stopped, 1);
  // It can be started again once the cause is gone.
  device.services() = {"counting"};
  EXPECT_TRUE(device.Start(&error)) << error;
}

TEST_F(DeviceTest, FtpAccountsChangeUnderALock) {
  Device device(Profile::Defaults(Layout::kStorage), dir_.Sub("store"),
                AllocateLoopbackAddress(), TestServices());
  // The default storage-layout profile carries a boxuser account rooted at the store's FTP home.
  auto home = device.FindFtpAccount("boxuser");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->root, device.store().FtpHome());
  device.AddFtpAccount({"job1", "secret", ""});
  device.AddFtpAccount({"job1", "other", "x"});  // replaces
  EXPECT_EQ(device.FindFtpAccount("job1")->password, "other");
  // These reads race the add-and-remove loop below; accounts_mu_ keeps the account vector
  // consistent for both threads.
  std::thread reader([&] {
    for (int i = 0; i < 1000; ++i) device.FindFtpAccount("job2");
  });
  for (int i = 0; i < 1000; ++i) {
    device.AddFtpAccount({"job2", "p", ""});
    device.RemoveFtpAccount("job2");
  }
  reader.join();
  // job2 was removed in every round, so only job1 is left, and it can be removed only once.
  EXPECT_TRUE(device.RemoveFtpAccount("job1"));
  EXPECT_FALSE(device.RemoveFtpAccount("job1"));
  EXPECT_FALSE(device.FindFtpAccount("job1"));
}

TEST_F(DeviceTest, UnknownServiceIsAnError) {
  Device device(Profile::Defaults(Layout::kStorage), dir_.Sub("store"),
                AllocateLoopbackAddress(), TestServices());
  // Create returns null for this name, and Start turns that into an error that names it.
  device.services() = {"nonesuch"};
  std::string error;
  EXPECT_FALSE(device.Start(&error));
  EXPECT_NE(error.find("nonesuch"), std::string::npos);
}

}  // namespace
}  // namespace devsim
