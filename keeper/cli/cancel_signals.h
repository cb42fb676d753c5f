// The signals that end a terminal program — SIGHUP (the terminal closed, an
// ssh session dropped), SIGINT (Ctrl-C), SIGQUIT and SIGTERM (shutdown,
// systemd, kill) — taken onto the job frame's cancel path, so that the
// device's panel is unlocked, the job's FTP account deleted, the work tree
// removed and no partial archive left, whatever ended the program.
//
//   int main() {
//     keeper::cli::CancelSignals signals;          // for the whole command
//     ...
//     keeper::JobFrame frame(backend, printer);
//     keeper::cli::CancelSignals::JobScope job(frame);
//     frame.Run(request);
//   }
//
// The first signal is acknowledged on stderr at once. Before a job has
// begun nothing of the device is held: the program ends there and then
// with kExitCancelled. While a job scope is open, a signal cancels that
// job: the frame tells the job at once, waits for it and cleans up, and
// the program reports what the job did. After the job the program only
// finishes its report.
//
// The handler does only what is safe in a signal handler: it raises a
// lock-free flag, writes the acknowledgement and wakes a watcher thread
// through a pipe; the watcher does the rest. SIGPIPE is ignored meanwhile,
// so that writing to a terminal or pipe that went away with the session
// fails instead of ending the program before its clean-up.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "keeper/app/job_frame.h"

namespace keeper::cli {

inline constexpr char kCancelAcknowledgement[] =
    "boxkeeper: cancelling, releasing the device\u2026\n";

class CancelSignals {
 public:
  // Installs the handlers; one object at a time.
  CancelSignals();
  // Puts the earlier handlers back.
  ~CancelSignals();
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

  // Whether one of the signals came.
  static bool raised();

  // Routes the signals to one job's frame for as long as it exists. Does
  // nothing without a CancelSignals object.
  class JobScope {
   public:
    explicit JobScope(JobFrame& frame);
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
  };

 private:
  enum class Stage { kBeforeJob, kInJob, kAfterJob };

  void Watch();
  void Enter(JobFrame& frame);
  void Leave();

  std::mutex mu_;
  Stage stage_ = Stage::kBeforeJob;  // guarded by mu_
  JobFrame* frame_ = nullptr;        // guarded by mu_
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
  struct sigaction old_[4] {};
  struct sigaction old_pipe_ {};
  // The terminal's settings when the program started: a signal during the
  // password prompt must not leave the terminal without echo.
  bool have_tty_ = false;
  int tty_ = -1;
  termios tty_settings_ {};
};

}  // namespace keeper::cli
