#include "keeper/cli/job_runner.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

JobResult RunJob(JobBackend& backend, ProgressPrinter* printer,
                 const JobRequest& request, int cancelled_exit,
                 int failed_exit) {
  JobFrame frame(backend, printer);
  JobResult r;
  {
    CancelOnSignals signals(&frame);
    r = frame.Run(request);
  }
  if (printer) printer->Finish();
  if (frame.worker_running()) {
    // The job ignored the cancel for minutes; the device was released.
    // Do not wait for it any longer.
    std::fflush(nullptr);
    std::_Exit(r.outcome == kOutcomeCancelled ? cancelled_exit : failed_exit);
  }
  return r;
}

}  // namespace keeper::cli
