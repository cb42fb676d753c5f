#include "keeper/cli/cancel_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "keeper/cli/exit_codes.h"

namespace keeper::cli {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr char kStopWatcher = 0;

// What the handler touches. A handler has no object to reach; these live
// from the installation to the removal of the one CancelSignals object.
std::atomic<bool> g_raised{false};
std::atomic<bool> g_acknowledged{false};
std::atomic<int> g_wake_fd{-1};
// On a terminal a progress bar may stand unfinished on the last line.
std::atomic<bool> g_new_line_first{false};
std::atomic<CancelSignals*> g_installed{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free flags");

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal may be gone; nothing to be done
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void OnSignal(int signo) {
  const int saved_errno = errno;
  g_raised.store(true);
  if (!g_acknowledged.exchange(true)) {
    if (g_new_line_first.load()) WriteAll(STDERR_FILENO, "\n", 1);
    WriteAll(STDERR_FILENO, kCancelAcknowledgement,
             sizeof kCancelAcknowledgement - 1);
  }
  const char wake = static_cast<char>(signo);
  // The pipe does not block: when it is full the watcher is awake already.
  if (int fd = g_wake_fd.load(); fd >= 0) (void)::write(fd, &wake, 1);
  errno = saved_errno;
}

}  // namespace

CancelSignals::CancelSignals() {
  CancelSignals* none = nullptr;
  if (!g_installed.compare_exchange_strong(none, this)) std::abort();
  g_raised.store(false);
  g_acknowledged.store(false);
  g_new_line_first.store(::isatty(STDERR_FILENO) == 1);

  tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  have_tty_ = tty_ >= 0 && ::tcgetattr(tty_, &tty_settings_) == 0;

  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  // The watcher blocks on its end; only the handler's end must not.
  ::fcntl(pipe_[0], F_SETFL, 0);
  g_wake_fd.store(pipe_[1]);
  watcher_ = std::thread([this] { Watch(); });

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe_);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  // Interrupted calls go on; the watcher acts on the signal.
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &sa, &old_[i]);
}

CancelSignals::~CancelSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &old_[i], nullptr);
  sigaction(SIGPIPE, &old_pipe_, nullptr);
  g_wake_fd.store(-1);
  const char stop = kStopWatcher;
  WriteAll(pipe_[1], &stop, 1);
  if (watcher_.joinable()) watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
  if (tty_ >= 0) ::close(tty_);
  g_installed.store(nullptr);
}

bool CancelSignals::raised() { return g_raised.load(); }

void CancelSignals::Watch() {
  for (;;) {
    char got = kStopWatcher;
    ssize_t n = ::read(pipe_[0], &got, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || got == kStopWatcher) return;
    std::lock_guard<std::mutex> g(mu_);
    switch (stage_) {
      case Stage::kBeforeJob:
        // Nothing of the device is held yet (the job scope is entered
        // before the frame locks anything), and the lock keeps the scope
        // from being entered now.
        if (have_tty_) ::tcsetattr(tty_, TCSANOW, &tty_settings_);
        std::_Exit(kExitCancelled);
      case Stage::kInJob:
        // The frame watches the raised flag as well; this tells the job at
        // once instead of at the monitor's next look.
        frame_->RequestCancel();
        break;
      case Stage::kAfterJob:
        break;
    }
  }
}

void CancelSignals::Enter(JobFrame& frame) {
  std::lock_guard<std::mutex> g(mu_);
  stage_ = Stage::kInJob;
  frame_ = &frame;
  frame.SetCancelSource(&g_raised);
}

void CancelSignals::Leave() {
  std::lock_guard<std::mutex> g(mu_);
  stage_ = Stage::kAfterJob;
  if (frame_) frame_->SetCancelSource(nullptr);
  frame_ = nullptr;
}

CancelSignals::JobScope::JobScope(JobFrame& frame) {
  if (CancelSignals* s = g_installed.load()) s->Enter(frame);
}

CancelSignals::JobScope::~JobScope() {
  if (CancelSignals* s = g_installed.load()) s->Leave();
}

}  // namespace keeper::cli
