// Watches a running backup or restore for boxkeeper. The frame's monitor
// shows every turn (at least every few seconds while the job runs); when
// the job has made no progress for a while in a phase that waits for the
// device, a line on stderr says so, and after the device's time-out the
// job is cancelled and the run reported as a time-out. A job that does not
// end after that (stuck in a call to a device that stopped answering) is
// left: the work folder is removed, the failure reported, and the program
// ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "keeper/app/job_frame.h"
#include "keeper/cli/console.h"
#include "keeper/cli/output.h"

namespace keeper::cli {

// No progress for this long gives the first "waiting" line, then one each
// kJobRepeatNoticeSeconds.
inline constexpr uint32_t kJobFirstNoticeSeconds = 10;
inline constexpr uint32_t kJobRepeatNoticeSeconds = 30;

class JobWatch final : public ProgressSink {
 public:
  // `display` may be null.
  JobWatch(Console& console, std::string address, uint32_t timeout_seconds,
           ProgressPrinter* display);
  ~JobWatch() override;
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  // Starts watching the run of `frame` for `request`; Stop() when its
  // Run() returned.
  void Start(JobFrame* frame, const JobRequest& request);
  void Stop();

  void OnProgress(const ProgressView& view) override;

  // The last progress record the job showed.
  JobProgress last_record() const;
  // The job was given up for lack of progress.
  bool timed_out() const;
  // "downloading box 3 (Sales)": what the job waited for when it was given
  // up, or what it did last.
  std::string waited_for() const;

  // True for the job states in which the job waits for the device; the
  // others (packing, unpacking) only use this machine.
  static bool WaitsForDevice(uint32_t state);

 private:
  void Watch();
  void Say(const std::string& line);
  // Under mu_.
  std::string Doing() const;

  Console& console_;
  const std::string address_;
  const uint32_t timeout_seconds_;
  ProgressPrinter* display_;

  // Serialises the display and the notes written between its lines.
  std::mutex display_mu_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  JobFrame* frame_ = nullptr;
  bool stop_ = false;
  bool seen_ = false;           // the job has shown a turn
  JobProgress last_;
  uint64_t last_change_ms_ = 0;
  uint64_t next_notice_ms_ = 0;
  bool timed_out_ = false;
  uint64_t gave_up_ms_ = 0;
  std::string doing_;           // frozen when the job was given up
  std::filesystem::path work_folder_;
  std::filesystem::path archive_;
  std::thread thread_;
};

}  // namespace keeper::cli
