/*
 * Runs one job on the calling thread through a JobFrame while a JobWatch, fed by the frame's
 * progress, watches it for a silent device. The watch starts before Run and stops after it, and
 * the signal scope covers both. The watch's findings and the elapsed time are then copied into the
 * outcome.
 */
#include "keeper/cli/job_runner.h"

#include <cstdio>
#include <cstdlib>

#include "keeper/cli/cancel_signals.h"
#include "keeper/cli/exit_codes.h"
#include "keeper/cli/job_watch.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {

JobOutcome RunJob(Console& console, const DeviceTarget& device,
                  JobBackend& backend, ProgressPrinter* printer,
                  const JobRequest& request) {
  platform::Clock& clock = platform::Env::Current()->clock();
  const uint64_t start = clock.NowMillis();
  JobWatch watch(console, device.address, device.timeout_seconds, printer);
  JobFrame frame(backend, &watch);
  JobOutcome out;
  {
    CancelSignals::JobScope signals(frame);
    watch.Start(&frame, request);
    out.result = frame.Run(request);
    watch.Stop();
  }
  if (printer) printer->Finish();
  out.timed_out = watch.timed_out();
  out.waited_for = watch.waited_for();
  out.last = watch.last_record();
  out.elapsed_ms = clock.NowMillis() - start;
  // Run returned while the frame's worker still runs. All C streams are flushed first, since _Exit
  // skips that. The exit code is network on a time-out, cancelled for a cancelled result, and
  // failed otherwise.
  if (frame.worker_running()) {
    // The job ignored the cancel for minutes; the device was released.
    // Do not wait for it any longer.
    std::fflush(nullptr);
    std::_Exit(out.timed_out ? kExitNetwork
               : out.result.outcome == kOutcomeCancelled ? kExitCancelled
                                                         : kExitFailed);
  }
  return out;
}

}  // namespace keeper::cli
