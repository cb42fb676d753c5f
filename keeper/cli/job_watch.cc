/*
 * Watches a job from a thread of its own. The frame's progress reports arrive through OnProgress,
 * which updates the display and stamps the time of each changed record, while Watch wakes every
 * quarter second to measure how long a device-waiting state has gone unchanged. Past the first
 * notice time it writes waiting lines, past the time-out it cancels the frame once, and a second
 * time-out later it removes the work folder and lock files and ends the program. mu_ guards the
 * shared state and display_mu_ the display; mu_ is never held while a line is written or the frame
 * is cancelled.
 */
#include "keeper/cli/job_watch.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "keeper/cli/device_wait.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper::cli {
namespace {

constexpr uint32_t kSliceMillis = 250;
constexpr uint64_t kMillisPerSecond = 1000;

// Job states (the progress record's State) that wait for the device.
constexpr uint32_t kStateTransfer = 3;
constexpr uint32_t kStateUpload = 4;
constexpr uint32_t kStatePreparing = 5;
constexpr uint32_t kStateFolderDone = 7;
constexpr uint32_t kStatePacking = 1;
constexpr uint32_t kStateUnpacking = 2;

platform::Clock& Clock() { return platform::Env::Current()->clock(); }

// A change in any of these fields, even only the document name at the same percent, counts as
// progress and restarts the quiet time.
bool SameProgress(const JobProgress& a, const JobProgress& b) {
  return a.percent == b.percent && a.done_docs == b.done_docs &&
         a.total_docs == b.total_docs && a.state == b.state &&
         a.box_name == b.box_name && a.folder_name == b.folder_name &&
         a.doc_name == b.doc_name;
}

}  // namespace

bool JobWatch::WaitsForDevice(uint32_t state) {
  return state == kStateTransfer || state == kStateUpload ||
         state == kStatePreparing || state == kStateFolderDone;
}

JobWatch::JobWatch(Console& console, std::string address,
                   uint32_t timeout_seconds, ProgressPrinter* display)
    : console_(console),
      address_(std::move(address)),
      timeout_seconds_(timeout_seconds),
      display_(display) {}

JobWatch::~JobWatch() { Stop(); }

void JobWatch::Start(JobFrame* frame, const JobRequest& request) {
  std::lock_guard<std::mutex> g(mu_);
  frame_ = frame;
  archive_ = request.archive_path;
  stop_ = false;
  thread_ = std::thread([this] { Watch(); });
}

void JobWatch::Stop() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

bool JobWatch::timed_out() const {
  std::lock_guard<std::mutex> g(mu_);
  return timed_out_;
}

JobProgress JobWatch::last_record() const {
  std::lock_guard<std::mutex> g(mu_);
  return last_;
}

std::string JobWatch::waited_for() const {
  std::lock_guard<std::mutex> g(mu_);
  // After a give-up the text frozen at that moment is returned, so reports arriving later do not
  // change what the failure names.
  return timed_out_ ? doing_ : Doing();
}

// Builds the phrase from the last record: state 3 with box "Sales" and no document gives
// "downloading box Sales", and a document "x" appends ", document x". State 1 without a box gives
// "packing the boxes", and before any report it is "starting the job".
std::string JobWatch::Doing() const {
  std::string what;
  switch (last_.state) {
    case kStateTransfer: what = "downloading"; break;
    case kStateUpload: what = "uploading"; break;
    case kStatePreparing: what = "preparing"; break;
    case kStateFolderDone: what = "finishing"; break;
    case kStatePacking: what = "packing"; break;
    case kStateUnpacking: what = "unpacking"; break;
    default: what = seen_ ? "working on" : "starting the job"; break;
  }
  if (!last_.box_name.empty()) {
    what += " box " + last_.box_name;
    if (!last_.doc_name.empty()) what += ", document " + last_.doc_name;
  } else if (seen_ && last_.state != kStatePreparing) {
    what += " the boxes";
  }
  return what;
}

void JobWatch::OnProgress(const ProgressView& view) {
  if (display_) {
    std::lock_guard<std::mutex> d(display_mu_);
    display_->OnProgress(view);
  }
  std::lock_guard<std::mutex> g(mu_);
  const uint64_t now = Clock().NowMillis();
  // A new or changed record restarts the quiet time and puts the first notice
  // kJobFirstNoticeSeconds later. An identical repeat leaves both alone, so a job reporting the
  // same record keeps counting toward the time-out.
  if (!seen_ || !SameProgress(view.record, last_)) {
    last_ = view.record;
    last_change_ms_ = now;
    next_notice_ms_ = now + kJobFirstNoticeSeconds * kMillisPerSecond;
  }
  seen_ = true;
  // The work folder is taken at the first report after the frame has one, so the exit path can
  // remove it without calling the frame.
  if (frame_ && work_folder_.empty()) work_folder_ = frame_->work_folder();
}

void JobWatch::Say(const std::string& line) {
  std::lock_guard<std::mutex> d(display_mu_);
  // A bar being redrawn ends its line first.
  if (display_) display_->Finish();
  console_.Note(line);
}

void JobWatch::Watch() {
  platform::Clock& clock = Clock();
  // Widened before multiplying so that a large timeout_seconds_ cannot overflow 32 bits; 600 s
  // gives 600000 ms.
  const uint64_t limit = uint64_t{timeout_seconds_} * kMillisPerSecond;
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    clock.WaitFor(cv_, lock, kSliceMillis, [this] { return stop_; });
    if (stop_) break;
    const uint64_t now = clock.NowMillis();
    if (timed_out_) {
      // The frame got the same time again to end the job and release the
      // device; a job stuck in a call to a silent device does not end.
      if (now - gave_up_ms_ < limit) continue;
      const std::filesystem::path folder = work_folder_;
      // A backup's lock file beside the archive carries the work folder's
      // name (and ".lock" where the work folder sits beside it too).
      std::vector<std::filesystem::path> lock_files;
      // With work folder /w/job1 and archive /out/a.zip the candidates are /out/job1 and
      // /out/job1.lock. Each is removed only if it is a regular file, and errors are ignored
      // through ec.
      if (!folder.empty())
        for (const std::string& suffix : {std::string(), std::string(".lock")})
          lock_files.push_back(archive_.parent_path() /
                               (folder.filename().string() + suffix));
      Failure f{kExitNetwork,
                "time-out: the device at " + address_ + " did not answer for " +
                    std::to_string(timeout_seconds_) + " s (" + doing_ +
                    "), and the job did not end when cancelled",
                "Its panel may still be locked: when the device answers again, "
                "run boxkeeper unlock --address " + address_ + ".",
                0};
      // mu_ is released before display_mu_ is taken, so this path never holds both locks.
      lock.unlock();
      std::lock_guard<std::mutex> d(display_mu_);
      if (display_) display_->Finish();
      std::error_code ec;
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
      for (const std::filesystem::path& lock_file : lock_files)
        if (std::filesystem::is_regular_file(lock_file, ec))
          std::filesystem::remove(lock_file, ec);
      ExitAfterTimeout(console_, f);
    }
    // Local states such as packing are never timed, however long they last.
    if (!seen_ || !WaitsForDevice(last_.state)) continue;
    const uint64_t quiet = now - last_change_ms_;
    // Giving up happens once; timed_out_ sends every later turn to the branch above.
    if (quiet >= limit) {
      timed_out_ = true;
      gave_up_ms_ = now;
      doing_ = Doing();
      JobFrame* frame = frame_;
      const std::string line = "no progress from the device at " + address_ +
                               " for " + std::to_string(quiet / kMillisPerSecond) +
                               " s (" + doing_ + "); giving up and releasing it";
      lock.unlock();
      Say(line);
      // Both the line and the cancel run without mu_, so reports arriving meanwhile are not
      // blocked in OnProgress.
      if (frame) frame->RequestCancel();
      lock.lock();
    } else if (now >= next_notice_ms_) {
      const std::string line = "waiting for the device at " + address_ + " (" +
                               Doing() + "): no progress for " +
                               std::to_string(quiet / kMillisPerSecond) +
                               " s; giving up after " +
                               std::to_string(timeout_seconds_) + " s";
      // Notices repeat while the record stays the same: with no change since t, lines come at t+10
      // s, t+40 s, t+70 s and so on until the give-up.
      next_notice_ms_ = now + kJobRepeatNoticeSeconds * kMillisPerSecond;
      lock.unlock();
      Say(line);
      lock.lock();
    }
  }
}

}  // namespace keeper::cli
