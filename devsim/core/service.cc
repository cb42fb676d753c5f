/*
 * Keeps service factories in a name-sorted map; Create builds a fresh instance on each call and
 * returns null for unknown names.
 */
#include "devsim/core/service.h"

namespace devsim {

void ServiceCatalog::Add(std::string name, ServiceFactory factory) {
  factories_[std::move(name)] = std::move(factory);
}

std::vector<std::string> ServiceCatalog::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, factory] : factories_) names.push_back(name);
  return names;
}

std::unique_ptr<Service> ServiceCatalog::Create(std::string_view name) const {
  auto it = factories_.find(name);
  // Every call runs the factory again, so each caller gets its own instance.
  return it == factories_.end() ? nullptr : it->second();
}

}  // namespace devsim
