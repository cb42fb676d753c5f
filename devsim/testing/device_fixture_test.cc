/*
 * Checks ScopedDevice with a catalog holding a single echo service, and also with the standard
 * catalog. EchoService binds a fixed port on the device's own address and counts started instances
 * in live, so tests can see start, stop and restart. Ask is the client side: it sends one string
 * to the echo port and returns what comes back. The tests check where the device listens, the
 * address it gets, how the store is populated, that the store directory is removed, that two
 * devices can run at once, and which services a default device runs.
 */
#include "devsim/testing/device_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "devsim/core/service.h"

namespace devsim {
namespace {

// One port for every device; side-by-side devices avoid a clash only because each binds its own
// address.
constexpr uint16_t kEchoPort = 17007;

// Answers each connection with what it reads once, then closes it: enough
// to prove the device listens on its own address and stops listening.
class EchoService : public Service {
 public:
  // Stop returns early once fd_ is -1, so calling it here after the device's own Stop does nothing
  // more.
  ~EchoService() override { Stop(); }
  std::string_view name() const override { return "test_echo"; }
  bool Start(Device& device, std::string* error) override {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kEchoPort);
    inet_pton(AF_INET, device.address().c_str(), &sa.sin_addr);
    // Closed connections linger in TIME_WAIT; without this a restart fails.
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd_, 4) != 0) {
      *error = "cannot listen";
      return false;
    }
    // Serves one connection at a time. It reads at most 64 bytes once, echoes them, and closes;
    // the loop ends only when accept fails.
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[64];
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n > 0) (void)!::write(c, buf, static_cast<size_t>(n));
        ::close(c);
      }
    });
    ++live;
    return true;
  }
  void Stop() override {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);  // wakes the blocked accept
    // The thread is joined before the descriptor is closed, so the thread never uses a closed or
    // reused descriptor.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    fd_ = -1;
    --live;
  }
  // Number of started, not yet stopped instances, read by the tests after the scope ends.
  static inline std::atomic<int> live{0};

 private:
  int fd_ = -1;
  std::thread thread_;
};

// The factory's key matches name(), the name the tests look up with dev->service.
ServiceCatalog EchoOnly() {
  ServiceCatalog catalog;
  catalog.Add("test_echo", [] { return std::make_unique<EchoService>(); });
  return catalog;
}

// "" when nothing answers.
std::string Ask(const std::string& address, const std::string& text) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kEchoPort);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) answer.assign(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

TEST(ScopedDevice, ServesOnItsOwnAddressAndStopsOnScopeExit) {
  std::string address;
  std::filesystem::path store;
  {
    // No service list is passed, so the device runs every service of this one-entry catalog.
    ScopedDevice dev(EchoOnly(), Profile::Defaults(Layout::kStorage));
    ASSERT_TRUE(dev.ok()) << dev.error();
    address = dev->address();
    store = dev.store_root();
    EXPECT_NE(address, "127.0.0.1");
    EXPECT_EQ(Ask(address, "hello"), "hello");
    EXPECT_NE(dev->service("test_echo"), nullptr);
    // live returning to 0 after the scope, the silent Ask and the missing store directory together
    // show that the destructor stopped the service and removed the store.
    EXPECT_EQ(EchoService::live, 1);
    // Populated with the default options.
    EXPECT_EQ(dev->store().ListBoxes().size(), 3u);
    EXPECT_EQ(dev->store().layout(), Layout::kStorage);
  }
  EXPECT_EQ(EchoService::live, 0);
  EXPECT_EQ(Ask(address, "anyone?"), "");
  EXPECT_FALSE(std::filesystem::exists(store));
}

TEST(ScopedDevice, TwoDevicesUseTheSamePortSideBySide) {
  PopulateOptions empty;
  empty.boxes = 0;
  Profile p = Profile::Defaults(Layout::kShared);
  p.network_name = "SECOND";
  // Both devices name the same service and port; an empty PopulateOptions with boxes 0 leaves each
  // store without boxes.
  ScopedDevice a(EchoOnly(), Profile::Defaults(Layout::kClassic), {"test_echo"}, empty);
  ScopedDevice b(EchoOnly(), p, {"test_echo"}, empty);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->address(), b->address());
  EXPECT_EQ(Ask(a->address(), "a"), "a");
  EXPECT_EQ(Ask(b->address(), "b"), "b");
  EXPECT_EQ(b->profile().network_name, "SECOND");
  EXPECT_TRUE(a->store().ListBoxes().empty());
  // Restart binds the same address and port again right after closing; SO_REUSEADDR in Start is
  // what lets this succeed.
  ASSERT_TRUE(b.Restart()) << b.error();
  EXPECT_EQ(Ask(b->address(), "again"), "again");
}

// The default device runs what a real one runs: a service missing from
// StandardServices would be missing here.
TEST(ScopedDevice, RunsTheStandardServicesByDefault) {
  ScopedDevice dev(Layout::kShared);
  ASSERT_TRUE(dev.ok()) << dev.error();
  // Compared in this order with what the catalog's Names returns.
  const std::vector<std::string> standard = {"ftp", "snmp", "web"};
  EXPECT_EQ(dev->catalog().Names(), standard);
  for (const std::string& name : standard) {
    Service* service = dev->service(name);
    ASSERT_NE(service, nullptr) << name;
    EXPECT_EQ(service->name(), name);
  }
}

}  // namespace
}  // namespace devsim
