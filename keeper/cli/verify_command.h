// boxkeeper verify: reads an archive through and through, as a restore
// would, without a device (zbBoxVerifyArchive), and names the first member
// that would make a restore fail.
#pragma once

#include <string>

#include "boxlink.h"
#include "keeper/cli/command.h"
#include "keeper/cli/console.h"
#include "keeper/cli/json.h"

namespace keeper::cli {

const Command& VerifyCommand();

// What the check found, in the words of a failure: what is wrong, where,
// and what to do; the exit code follows the kind. `own_password` tells
// whether the user gave a password (else the archive password was tried).
Failure VerifyFailure(const std::string& archive, const ZBVERIFYRESULT& result,
                      bool own_password);

// The members the JSON document of a check carries, found or not:
// archive, layout, index, boxes, documents, members; for a finding also
// finding, member, box and detail.
JsonValue VerifyJson(const std::string& archive, const ZBVERIFYRESULT& result);

}  // namespace keeper::cli
