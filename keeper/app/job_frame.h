// The frame around one backup or restore run: prepares the device and this
// machine, runs the one job call on a worker thread, follows its progress,
// handles cancel, and always cleans up in the same order.
//
// A display drives it from the thread that plays the monitor:
//
//   keeper::JobFrame frame(backend, &display);
//   keeper::JobResult r = frame.Run(request);   // returns after clean-up
//
// and may call RequestCancel() from any other thread. A signal handler
// cannot: it raises a flag that the frame watches (SetCancelSource).
//
// A run goes through its phases in order: Prepare (events, work folder,
// the device's panel lock, the FTP account), StartWorker, Monitor (follow
// the job, count a silent restore's turns), and on a cancel
// AwaitCancelledJob; CleanUp ends every run that got past the device's
// lock. The result tells what the job did: a cancel that reached the job
// ends the run cancelled, while a job that had done all its work before
// the cancel could stop it ends done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keeper/app/error_codes.h"
#include "keeper/app/job_backend.h"

namespace platform {
class Event;
}

namespace keeper {

inline constexpr uint32_t kOutcomeDone = 303;
inline constexpr uint32_t kOutcomeFailed = 304;
inline constexpr uint32_t kOutcomeCancelled = 305;

struct JobRequest {
  JobKind kind = JobKind::kBackup;
  std::string archive_path;        // backup: target; restore: the archive
  std::vector<uint32_t> boxes;
  uint32_t backup_type = 0;        // 0 full, 1 incremental
  uint32_t restore_mode = 1;       // 1 overwrite, 2 append
  int32_t restore_time = 0;        // last-access time given to documents
  uint32_t total_size_kb = 0;      // restore: sum of the chosen boxes
  uint32_t largest_size_kb = 0;    // restore: decides the silence limit
  // Where the work folder goes; empty: WorkFolderBase() of the archive.
  std::filesystem::path work_base;
};

struct JobResult {
  uint32_t outcome = kOutcomeFailed;
  uint32_t error = 0;
  bool network_error = false;
  // What the record last said, for the result message of a restore.
  uint32_t last_state = 0;
  std::string box_name;
  std::string folder_name;
};

// What a display shows after every turn of the monitor.
struct ProgressView {
  uint32_t percent = 0;
  uint32_t phase_string = 0;  // string number of the phase text
  std::string phase;
  std::string counts;         // "Documents: d / t"
  JobProgress record;

  // The final packing of a backup (the whole work tree into the archive)
  // can take minutes without a change of percent or record. While it runs
  // the frame turns at least once a second and measures it on disk:
  // pack_total_bytes is what there is to write (the work tree, and for the
  // shared layout its DATA folder once more, which is zipped first),
  // packed_bytes what has been written so far, pack_elapsed_ms the time
  // since the packing began (the environment's clock). A display can show
  // bytes, the rate and the time left from them. All three are 0 outside
  // the final packing; packed_bytes can end a little off the total, as
  // members are compressed.
  bool final_packing = false;
  uint64_t packed_bytes = 0;
  uint64_t pack_total_bytes = 0;
  uint64_t pack_elapsed_ms = 0;
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void OnProgress(const ProgressView& view) = 0;
};

// Exit codes after which the device connection is taken as lost.
bool IsNetworkErrorCode(uint32_t code);

// Whether the record shows the backup's final packing: the packing state
// with no box named (a box's own packing names its box) at 95 % or more.
bool IsFinalPacking(const JobProgress& record);

// Turns of up to 5 s without a sign of life before a restore is given up.
uint32_t SilenceLimitTurns(uint32_t largest_size_kb);

class JobFrame {
 public:
  explicit JobFrame(JobBackend& backend, ProgressSink* sink = nullptr);
  // Waits for a worker that outlived its run (after a cancel time-out).
  ~JobFrame();
  JobFrame(const JobFrame&) = delete;
  JobFrame& operator=(const JobFrame&) = delete;

  JobResult Run(const JobRequest& request);

  // The user asked to stop. The job is told at once (its cancel event is
  // set), so that it stops at its next check point, and the monitor ends
  // the run at its next look. A request made before Run is forgotten by
  // it: a new run starts fresh.
  void RequestCancel();
  // A flag outside the frame, raised by a signal handler, that counts as a
  // cancel request whenever it is up: also before Run (which then touches
  // neither the device nor the disk) and across runs. The monitor looks at
  // it every 100 ms. Null for none; the flag must outlive the runs.
  void SetCancelSource(const std::atomic<bool>* source) { source_ = source; }
  // A cancel question was answered No: the restore monitor from now on
  // counts turns without progress against the silence limit.
  void RequestResume() { resume_requested_.store(true); }

  // While a cancel question is open: the job stops at its next check point
  // (the cancel event is held) and the monitor at its next turn, so that
  // neither can change the result. Threads cannot be suspended from
  // outside here; this gate stands in for it. Resume() lets both go on
  // from where they stopped.
  void Pause();
  void Resume();
  bool paused() const;

  // True while a worker thread of the last run has not ended.
  bool worker_running() const;
  // The work folder of the current or last run.
  const std::filesystem::path& work_folder() const { return work_folder_; }

 private:
  struct Worker;
  struct Packing;
  enum class Turn { kStatus, kWorkerEnded, kTimeout, kCancel };
  // How the monitor's loop ended.
  enum class Ending { kJobEnded, kCancelRequested, kSilent };

  bool cancel_requested() const;
  // Opens the events, makes the work folder, locks the device's panel and
  // creates the FTP account. False when the run ends here; everything it
  // made is undone then and *result says why.
  bool Prepare(const JobRequest& request, uint32_t tick, JobResult* result);
  // Starts the job on the worker thread; false when no thread can be had.
  bool StartWorker(const JobRequest& request);
  // Follows the job until it ends, a cancel is asked for or a silent
  // restore is given up; fills in what the record said.
  Ending Monitor(const JobRequest& request, JobResult* result);
  // After a cancel request: tells the job and waits for it (a restore at
  // most kRestoreCancelWaitMillis), then sets the outcome from what the
  // job did.
  void AwaitCancelledJob(const JobRequest& request, JobResult* result);
  void CloseEvents();

  Turn WaitTurn(JobEvent& status, uint32_t timeout_ms);
  // Returns at once unless paused; then when resumed.
  void PassGate();
  void Show(const JobRequest& request, const JobProgress& record,
            uint32_t* phase_string);
  void MeasurePacking(const JobRequest& request, const JobProgress& record,
                      ProgressView* view);
  void CleanUp(const JobRequest& request, uint32_t exit_code,
               JobResult* result);

  JobBackend& backend_;
  ProgressSink* sink_;
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> resume_requested_{false};
  const std::atomic<bool>* source_ = nullptr;
  std::shared_ptr<Worker> worker_;
  std::thread thread_;
  std::unique_ptr<JobEvent> status_;
  // Guards cancel_ against RequestCancel from other threads.
  mutable std::mutex cancel_mu_;
  std::unique_ptr<JobEvent> cancel_;
  std::unique_ptr<Packing> packing_;
  std::filesystem::path work_folder_;
  std::string ftp_user_;
  mutable std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  bool paused_ = false;
  std::shared_ptr<platform::Event> held_;
};

}  // namespace keeper
