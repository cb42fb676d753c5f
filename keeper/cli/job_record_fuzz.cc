// libFuzzer target for the job records that boxkeeper unlock reads from
// the program-data folder, where anyone who may write there can put any
// text: whatever a file holds, a record is accepted only whole, and what
// is accepted writes back to a text that reads as the same record.
#include <cstdint>
#include <string_view>

#include "keeper/cli/job_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = keeper::cli::ParseJobRecord(text);
  if (!r) return 0;
  if (r->address.empty() || r->session == 0 || r->port == 0) __builtin_trap();
  auto again = keeper::cli::ParseJobRecord(keeper::cli::JobRecordText(*r));
  if (!again || again->address != r->address || again->session != r->session ||
      again->port != r->port || again->mode != r->mode || again->pid != r->pid ||
      again->started != r->started || again->ftp_user != r->ftp_user)
    __builtin_trap();
  return 0;
}
