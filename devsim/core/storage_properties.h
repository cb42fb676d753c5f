// The property sets the storage layout's device writes for its boxes,
// documents, folders and pages: every element a device has, with the
// values of a plain scan where the store keeps nothing of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "devsim/core/box_store.h"
#include "devsim/core/property_file.h"

namespace devsim {

PropertyList BoxProperties(const BoxInfo& b, uint64_t total_size);
PropertyList DocumentProperties(std::string_view name, uint32_t pages, uint64_t size,
                                uint32_t created, uint32_t updated, uint32_t accessed);
PropertyList FolderProperties(std::string_view name, uint32_t created, uint32_t updated,
                              uint64_t size, uint32_t accessed);
PropertyList PageProperties(uint64_t size);

}  // namespace devsim
