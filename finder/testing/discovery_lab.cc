/*
 * Sets up a test network of kLabDevices simulated devices that serve only SNMP, each with its own
 * temporary store folder, and keeps them running until the lab is destroyed. ProfileOf gives each
 * index its variant of the default profile.
 */
#include "finder/testing/discovery_lab.h"

#include <filesystem>

#include "devsim/services/standard_services.h"

namespace finder::testing {
namespace {

// The kV1V3 slot uses the storage layout, every other slot the shared one. All listen on any
// address and get a numbered name and location; named slots then switch off SNMPv3, v1 or both, or
// change the maker, object ID or broadcast answers.
devsim::Profile ProfileOf(int i) {
  devsim::Profile p = devsim::Profile::Defaults(
      i == kV1V3 ? devsim::Layout::kStorage : devsim::Layout::kShared);
  p.snmp_listen_any = true;
  p.network_name = "DEV" + std::to_string(i);
  p.location = "Room " + std::to_string(i);
  switch (i) {
    case kV1Only: p.snmp_v3 = false; break;
    case kOtherMaker: p.maker = "Someone Else"; break;
    case kUnmatched: p.sys_object_id = "1.3.6.1.4.1.8072.3.2.10"; break;
    case kDummyOnly:
      p.snmp_v3 = false;
      p.snmp_broadcast_answers = 1;
      break;
    case kSilent: p.snmp_v1 = p.snmp_v3 = false; break;
    default: break;
  }
  return p;
}

}  // namespace

std::unique_ptr<DiscoveryLab> DiscoveryLab::Create(std::string* why) {
  std::unique_ptr<DiscoveryLab> lab(new DiscoveryLab());
  lab->net_ = TestNetwork::Create(kLabDevices, why);
  // On any failure nullptr is returned and *why names the cause; releasing the lab stops the
  // devices already started before their folders go.
  if (!lab->net_) return nullptr;
  for (int i = 0; i < kLabDevices; ++i) {
    auto dir = std::make_unique<platform::ScopedTempDir>("lab-device");
    std::filesystem::create_directories(dir->Sub("store"));
    std::unique_ptr<devsim::Device> dev;
    std::string error;
    bool started = false;
    // Each device is built and started inside TestNetwork::RunIn for its slot, at
    // TestNetwork::DeviceIpv4(i).
    TestNetwork::RunIn(lab->net_->device(i), [&] {
      dev = std::make_unique<devsim::Device>(ProfileOf(i), dir->Sub("store"),
                                             TestNetwork::DeviceIpv4(i),
                                             devsim::StandardServices());
      dev->services() = {"snmp"};
      started = dev->Start(&error);
    });
    if (!started) {
      *why = "device " + std::to_string(i) + ": " + error;
      return nullptr;
    }
    lab->devices_.push_back(std::move(dev));
    lab->dirs_.push_back(std::move(dir));
  }
  return lab;
}

DiscoveryLab::~DiscoveryLab() {
  devices_.clear();  // services stop before their namespaces go
  dirs_.clear();
}

// Stop and Start run in the same device context that Create used; why receives Start's error.
bool DiscoveryLab::RestartDummyOnly(std::string* why) {
  bool started = false;
  TestNetwork::RunIn(net_->device(kDummyOnly), [&] {
    devices_[kDummyOnly]->Stop();
    started = devices_[kDummyOnly]->Start(why);
  });
  return started;
}

}  // namespace finder::testing
