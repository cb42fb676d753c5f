// Which kind of failure an error code of the client library is, as far as
// the code alone tells (exit_codes.h). Where the code is vague the
// commands find out more before they explain it (explain.h).
#pragma once

#include <cstdint>

namespace keeper::cli {

// The exit code for a library error code.
int ExitCodeForError(uint32_t code);

// True for the codes that mean the connection to the device is gone or
// never came about.
bool IsNetworkError(uint32_t code);

}  // namespace keeper::cli
