// boxkeeper-backup-generator: the systemd generator of the scheduled
// backups (see unit_dropins.h). systemd runs it with three folders, normal,
// early and late; the units go into the normal one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keeper/cli/job_config.h"
#include "keeper/cli/unit_dropins.h"

int main(int argc, char** argv) {
  using namespace keeper::cli;
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr,
                 "usage: boxkeeper-backup-generator NORMAL [EARLY LATE]\n");
    return 2;
  }
  // The configurations' folder can be moved for a test of the generator.
  const char* dir = std::getenv("BOXKEEPER_CONFIG_DIR");
  int refused = RunGenerator(dir && *dir ? dir : kJobConfigDir, argv[1],
                             BOXKEEPER_TIMER_TEMPLATE, stderr);
  // A configuration refused is said in the journal but must not fail the
  // others or the boot: only a folder that cannot be written is an error.
  return refused < 0 ? 1 : 0;
}
