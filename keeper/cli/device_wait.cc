/*
 * Runs one blocking call on a worker thread and waits for it in slices of at most 250 ms on the
 * platform clock, writing "waiting for" notes and giving up after the time-out. The result travels
 * through a Shared held by a shared_ptr in both threads, so a detached worker can still write to
 * it after Run returned. An answered call is joined; one given up is detached and the caller must
 * end the program through ExitAfterTimeout.
 */
#include "keeper/cli/device_wait.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

constexpr uint32_t kSliceMillis = 250;
constexpr uint32_t kMillisPerSecond = 1000;

// What the call's thread and the waiting thread share; it outlives either.
struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  uint32_t code = 0;
};

}  // namespace

WaitResult DeviceWait::Run(std::string_view what,
                           std::function<uint32_t()> call,
                           const std::function<void()>& tick) {
  auto shared = std::make_shared<Shared>();
  std::thread worker([shared, call = std::move(call)] {
    uint32_t code = call();
    std::lock_guard<std::mutex> g(shared->mu);
    shared->code = code;
    shared->done = true;
    shared->cv.notify_all();
  });
  // A call that answered is joined: its thread's end (the thread-local
  // state the libraries free then) must not overlap the program's. A call
  // given up is left running; the program ends without waiting for it.
  auto answered = [&](std::unique_lock<std::mutex>& held) {
    const WaitResult result{false, shared->code};
    held.unlock();
    worker.join();
    return result;
  };

  platform::Clock& clock = platform::Env::Current()->clock();
  const uint64_t start = clock.NowMillis();
  const uint64_t limit = uint64_t{timeout_seconds_} * kMillisPerSecond;
  // With -v the first note is due at 0, so it comes on the first pass; otherwise at 3 s.
  uint64_t next_notice = console_.verbosity() == Verbosity::kVerbose
                             ? 0
                             : uint64_t{kFirstNoticeSeconds} * kMillisPerSecond;
  std::unique_lock<std::mutex> lock(shared->mu);
  for (;;) {
    const uint64_t elapsed = clock.NowMillis() - start;
    if (shared->done) return answered(lock);
    // The first line with -v comes whatever the time; later ones only
    // while the wait goes on.
    if (elapsed >= next_notice && (elapsed < limit || next_notice == 0)) {
      const uint64_t seconds = elapsed / kMillisPerSecond;
      std::string line = "waiting for the device at " + address_ + " (" +
                         std::string(what) + ")";
      if (seconds > 0)
        line += ": no answer for " + std::to_string(seconds) + " s; giving up after " +
                std::to_string(timeout_seconds_) + " s";
      // The lock is dropped while writing so the worker can finish meanwhile.
      lock.unlock();
      console_.Note(line);
      lock.lock();
      // The next note lands on a whole second: a note at 3400 ms makes the next due at (3 + 10) *
      // 1000 = 13000 ms.
      next_notice = (elapsed / kMillisPerSecond + kRepeatNoticeSeconds) *
                    kMillisPerSecond;
      if (next_notice < uint64_t{kFirstNoticeSeconds} * kMillisPerSecond)
        next_notice = uint64_t{kFirstNoticeSeconds} * kMillisPerSecond;
    }
    // The detached worker still owns a copy of shared, so its late write stays valid.
    if (elapsed >= limit) {
      worker.detach();
      return {true, 0};
    }
    if (tick) {
      lock.unlock();
      tick();
      lock.lock();
    }
    // Sleeps to the nearest of 250 ms, the limit and the next note: with limit 60000 and elapsed
    // 59900 the slice is 100 ms; once no note is due it is 250.
    uint64_t slice = std::min<uint64_t>({kSliceMillis, limit - elapsed,
                                         next_notice > elapsed ? next_notice - elapsed
                                                               : kSliceMillis});
    clock.WaitFor(shared->cv, lock, static_cast<uint32_t>(slice),
                  [&] { return shared->done; });
  }
}

Failure DeviceWait::TimeoutFailure(std::string_view what) const {
  return {kExitNetwork,
          "time-out: the device at " + address_ + " did not answer within " +
              std::to_string(timeout_seconds_) + " s (" + std::string(what) + ")",
          "Check that the device is on and not stuck, and that nothing between "
          "here and there drops its answers; --timeout sets the wait.",
          0};
}

// std::_Exit runs no destructors or exit handlers, so fflush(nullptr) first pushes the report out
// of all C streams.
void ExitAfterTimeout(Console& console, const Failure& failure) {
  int code = console.Fail(failure);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace keeper::cli
