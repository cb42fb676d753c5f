// A service of the simulated device (web, FTP, SNMP), and the catalogue a
// device creates its services from. A program or test fills the catalogue
// with the services it links (devsim/services: StandardServices) and hands
// it to the Device; nothing registers itself behind the linker's back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

class Device;

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Binds on device.address() and starts serving; returns false with *error.
  // When Start returns true the service accepts requests.
  virtual bool Start(Device& device, std::string* error) = 0;
  virtual void Stop() = 0;    // idempotent; joins its threads
};

using ServiceFactory = std::function<std::unique_ptr<Service>()>;

// Service factories by name:
//   ServiceCatalog catalog;
//   catalog.Add("web", [] { return std::make_unique<web::WebService>(); });
class ServiceCatalog {
 public:
  // Adding a name twice replaces the earlier factory.
  void Add(std::string name, ServiceFactory factory);
  // Sorted by name.
  std::vector<std::string> Names() const;
  // A new instance, or null for an unknown name.
  std::unique_ptr<Service> Create(std::string_view name) const;

 private:
  std::map<std::string, ServiceFactory, std::less<>> factories_;
};

}  // namespace devsim
