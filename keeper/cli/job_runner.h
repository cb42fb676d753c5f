// Runs one backup or restore through the job frame for boxkeeper: Ctrl-C
// and SIGTERM wired to the frame's cancel, progress on stderr.
#pragma once

#include "keeper/app/job_frame.h"
#include "keeper/cli/output.h"

namespace keeper::cli {

// Runs the job; returns after the frame's clean-up. A job that ignored a
// cancel for minutes (the device is released by then) ends the process
// with `cancelled_exit` or `failed_exit`.
JobResult RunJob(JobBackend& backend, ProgressPrinter* printer,
                 const JobRequest& request, int cancelled_exit,
                 int failed_exit);

}  // namespace keeper::cli
