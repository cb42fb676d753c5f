// INI files as the original platform's profile-string calls read and
// write them: "[section]" heads and "key=value" lines, names compared
// without regard to case, blanks around names and values ignored, lines
// starting with ';' or '#' left alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`; nullopt when the file, the section or
// the key is missing.
std::optional<std::string> ReadIniValue(const std::string& path,
                                        std::string_view section,
                                        std::string_view key);

// Sets `key` in `section` (appending the key, or the section with it, when
// missing), keeping every other line. The file is written under a
// temporary name and renamed; its folder is created when missing. False
// when it cannot be written.
bool WriteIniValue(const std::string& path, std::string_view section,
                   std::string_view key, std::string_view value);

}  // namespace platform
