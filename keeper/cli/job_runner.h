// Runs one backup or restore through the job frame for boxkeeper: the
// ending signals wired to the frame's cancel (CancelSignals), progress on
// stderr, the job watched for a device that stops answering (job_watch.h).
#pragma once

#include <string>

#include "keeper/app/job_frame.h"
#include "keeper/cli/console.h"
#include "keeper/cli/device_target.h"
#include "keeper/cli/output.h"

namespace keeper::cli {

struct JobOutcome {
  JobResult result;
  bool timed_out = false;    // given up: no progress for the time-out
  std::string waited_for;    // what the job did last ("uploading box 3")
  JobProgress last;          // the job's last progress record
  uint64_t elapsed_ms = 0;   // on the environment's clock
};

// Runs the job; returns after the frame's clean-up. A job that ignored a
// cancel for minutes (the device is released by then) ends the process
// with the cancelled or the network exit code.
JobOutcome RunJob(Console& console, const DeviceTarget& device,
                  JobBackend& backend, ProgressPrinter* printer,
                  const JobRequest& request);

}  // namespace keeper::cli
