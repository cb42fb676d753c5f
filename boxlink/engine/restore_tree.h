// What the files of the restore job share: the unpacked tree read as sorted
// lists of entries, failures on its files, and the device's listings of a
// box or folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boxlink.h"
#include "platform/text.h"

namespace boxlink::restore {

std::u16string ItemName(const ZBCOLLECTIONITEM& item);

inline std::string Utf8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

inline bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
inline bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The folders (or the files) directly in `folder`, by name.
std::vector<std::string> Entries(const std::string& folder, bool folders);

// A file of the unpacked tree that could not be read or changed: the job
// ends, and the log names the file so that the damaged archive is found.
[[noreturn]] void FailOnFile(std::string_view step, const std::string& path, uint32_t code);

// A device listing as an owned list; an empty answer may come without a
// block. Returns the service's code.
uint32_t DeviceItems(ZBSESSION* session, uint32_t box, const std::string& password,
                     uint32_t folder, const char* folder_id,
                     std::vector<ZBCOLLECTIONITEM>* out);

// A listing's folders and documents apart, each in listing order.
void Split(const std::vector<ZBCOLLECTIONITEM>& all, std::vector<ZBCOLLECTIONITEM>* folders,
           std::vector<ZBCOLLECTIONITEM>* docs);

void RenameOrThrow(const std::string& from, const std::string& to);

}  // namespace boxlink::restore
