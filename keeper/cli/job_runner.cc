#include "keeper/cli/job_runner.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/job_watch.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

// The frame a signal cancels. A signal handler can reach nothing else.
std::atomic<JobFrame*> g_frame{nullptr};

void OnInterrupt(int) {
  // Only an atomic store: the monitor sets the cancel event and cleans up.
  if (JobFrame* f = g_frame.load()) f->RequestCancel();
}

// Installs the handlers for the life of one job.
class CancelOnSignals {
 public:
  explicit CancelOnSignals(JobFrame* frame) {
    g_frame.store(frame);
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~CancelOnSignals() {
    g_frame.store(nullptr);
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

 private:
  struct sigaction old_int_ {}, old_term_ {};
};

}  // namespace

JobOutcome RunJob(Console& console, const DeviceTarget& device,
                  JobBackend& backend, ProgressPrinter* printer,
                  const JobRequest& request) {
  platform::Clock& clock = platform::Env::Current()->clock();
  const uint64_t start = clock.NowMillis();
  JobWatch watch(console, device.address, device.timeout_seconds, printer);
  JobFrame frame(backend, &watch);
  JobOutcome out;
  {
    CancelOnSignals signals(&frame);
    watch.Start(&frame, request);
    out.result = frame.Run(request);
    watch.Stop();
  }
  if (printer) printer->Finish();
  out.timed_out = watch.timed_out();
  out.waited_for = watch.waited_for();
  out.last = watch.last_record();
  out.elapsed_ms = clock.NowMillis() - start;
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
