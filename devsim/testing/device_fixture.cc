/*
 * Runs one simulated device for the length of a test. The layout and profile constructors hand
 * down to the catalog constructor, which places the store under a new temporary directory, takes a
 * loopback address, populates the store and starts the device. The first failure it meets is kept
 * in error_. The destructor and Restart both stop the device, and Restart then starts it again on
 * the same store.
 */
#include "devsim/testing/device_fixture.h"

#include <gtest/gtest.h>

#include "devsim/core/loopback.h"
#include "devsim/services/standard_services.h"

namespace devsim {

ScopedDevice::ScopedDevice(Layout layout, std::vector<std::string> services,
                           PopulateOptions populate)
    : ScopedDevice(Profile::Defaults(layout), std::move(services), populate) {}

ScopedDevice::ScopedDevice(Profile profile, std::vector<std::string> services,
                           PopulateOptions populate)
    : ScopedDevice(StandardServices(), std::move(profile), std::move(services), populate) {}

ScopedDevice::ScopedDevice(ServiceCatalog catalog, Profile profile,
                           std::vector<std::string> services, PopulateOptions populate)
    : temp_("devsim"), store_root_(std::filesystem::path(temp_.path()) / "store") {
  std::string address = AllocateLoopbackAddress();
  device_ = std::make_unique<Device>(std::move(profile), store_root_, address,
                                     std::move(catalog));
  device_->services() = std::move(services);
  // With no address the device is still constructed, but Populate and Start are skipped and ok_
  // stays false.
  if (address.empty()) {
    error_ = "no free loopback address";
  } else if (Populate(device_->store(), populate, &error_)) {
    ok_ = device_->Start(&error_);
  }
  // ADD_FAILURE does not abort the test, so callers still need ok() before using the device.
  if (!ok_) ADD_FAILURE() << "simulated device did not start: " << error_;
}

ScopedDevice::~ScopedDevice() {
  // Services go before the store they serve is removed.
  device_->Stop();
}

bool ScopedDevice::Restart() {
  device_->Stop();
  // Cleared so that error() describes only this start. The store is not populated again.
  error_.clear();
  ok_ = device_->Start(&error_);
  return ok_;
}

}  // namespace devsim
