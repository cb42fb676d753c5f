/*
 * Builds the About box data: the version from an INI file named by a text, and the picture path
 * beside the program.
 */
#include "keeper/app/about_info.h"

namespace keeper {

AboutInfo ReadAboutInfo(const desktop::Texts& texts,
                        const std::string& program_dir) {
  AboutInfo info;
  info.version = ReadIniValue(program_dir + "/" + texts(12005), "ZELT",
                              "AppVersion")
                     .value_or("");
  info.picture_path = program_dir + "/" + texts(211);
  return info;
}

}  // namespace keeper
