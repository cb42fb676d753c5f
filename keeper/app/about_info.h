// What the About box shows besides its texts: the program's version from
// the settings file beside the program (named by text 12005, section
// "ZELT", key "AppVersion"), and the picture file named by text 211.
#pragma once

#include <optional>
#include <string>

#include "desktop/texts.h"
#include "platform/ini_file.h"

namespace keeper {

// INI files are read as the platform reads them.
using platform::ReadIniValue;

struct AboutInfo {
  std::string version;       // empty when the settings file is missing
  std::string picture_path;  // the picture file in the program's folder
};

AboutInfo ReadAboutInfo(const desktop::Texts& texts,
                        const std::string& program_dir);

}  // namespace keeper
