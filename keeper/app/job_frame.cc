#include "keeper/app/job_frame.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "keeper/app/progress_text.h"
#include "keeper/app/strings.h"
#include "keeper/app/work_area.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/event.h"

namespace fs = std::filesystem;

namespace keeper {
namespace {

// One turn of the monitor waits this long for a sign of the job.
constexpr uint32_t kTurnMillis = 5000;
// While the backup packs its archive it gives no sign for minutes: the
// monitor measures the packing this often.
constexpr uint32_t kPackingTurnMillis = 1000;
constexpr uint32_t kSliceMillis = 100;
constexpr uint32_t kRestoreCancelWaitMillis = 300000;
constexpr char kStatusEventName[] = "Status";
constexpr char kCancelEventName[] = "Cancel";

// The final packing begins at this percent.
constexpr uint32_t kFinalPackingPercent = 95;

// Silence limits of a restore, by the size of its largest box.
constexpr uint32_t kSilenceLimitSmallTurns = 60;
constexpr uint32_t kSilenceLimitMediumTurns = 180;
constexpr uint32_t kSilenceLimitLargeTurns = 300;
constexpr uint32_t kMediumBoxKb = 800000;
constexpr uint32_t kLargeBoxKb = 2500000;

platform::Clock& Clock() { return platform::Env::Current()->clock(); }

uint32_t JobMode(JobKind kind) {
  return kind == JobKind::kBackup ? ZB_UI_JOB_BACKUP : ZB_UI_JOB_RESTORE;
}

// Bytes of the regular files under `folder`; links are not followed.
uint64_t TreeBytes(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec) && !it->is_symlink(kind_ec)) {
      std::error_code size_ec;
      uint64_t size = it->file_size(size_ec);
      if (!size_ec) total += size;
    }
  }
  return total;
}

uint64_t FileBytes(const fs::path& file) {
  std::error_code ec;
  uint64_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

}  // namespace

bool IsNetworkErrorCode(uint32_t code) {
  switch (code) {
    case ZB_ERR_DEVICE_NOT_AVAILABLE:
    case ZB_ERR_HTTP_TIMEOUT:
    case ZB_ERR_HTTP_INTERNAL:
    case kErrHttpInvalidOption:
    case ZB_ERR_HTTP_CANNOT_CONNECT:
    case ZB_ERR_HTTP_CONNECTION_RESET:
      return true;
    default:
      return false;
  }
}

bool IsFinalPacking(const JobProgress& record) {
  return record.state == BOXJOB_STATE_PACKING && record.box_name.empty() &&
         record.percent >= kFinalPackingPercent;
}

uint32_t SilenceLimitTurns(uint32_t largest_size_kb) {
  if (largest_size_kb < kMediumBoxKb) return kSilenceLimitSmallTurns;
  if (largest_size_kb < kLargeBoxKb) return kSilenceLimitMediumTurns;
  return kSilenceLimitLargeTurns;
}

struct JobFrame::Worker {
  JobCall call;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> exit_code{kErrStillActive};
  // Set when the job call has returned; lets the monitor wait for the
  // worker through the clock instead of spinning.
  std::shared_ptr<platform::Event> ended = platform::Event::Create(true, false);
};

// What the monitor measured of the final packing.
struct JobFrame::Packing {
  uint64_t started_ms = 0;
  uint64_t tree_bytes = 0;
  // The shared layout's DATA folder, zipped into BOX/DATA.zip first.
  uint64_t data_bytes = 0;
  // The most shown so far: a measure never goes back.
  uint64_t packed_bytes = 0;
  bool archive_begun = false;
};

JobFrame::JobFrame(JobBackend& backend, ProgressSink* sink)
    : backend_(backend), sink_(sink) {}

JobFrame::~JobFrame() {
  Resume();
  // The cancel event is set by then; the job stops at its next check.
  if (thread_.joinable()) thread_.join();
}

void JobFrame::RequestCancel() {
  cancel_requested_.store(true);
  std::lock_guard<std::mutex> g(cancel_mu_);
  // Only while a run has its events; the monitor sets it again on every
  // look until the job has ended.
  if (cancel_) cancel_->Set();
}

bool JobFrame::cancel_requested() const {
  return cancel_requested_.load() || (source_ && source_->load());
}

void JobFrame::Pause() {
  std::lock_guard<std::mutex> g(gate_mu_);
  if (paused_) return;
  paused_ = true;
  // The job tests the cancel event at its check points; holding it stops
  // the job there. It is shared with the job by name.
  held_ = platform::Event::OpenNamed(kCancelEventName);
  if (held_) held_->Hold();
}

void JobFrame::Resume() {
  std::lock_guard<std::mutex> g(gate_mu_);
  if (!paused_) return;
  paused_ = false;
  if (held_) held_->Release();
  held_.reset();
  gate_cv_.notify_all();
}

bool JobFrame::paused() const {
  std::lock_guard<std::mutex> g(gate_mu_);
  return paused_;
}

void JobFrame::PassGate() {
  std::unique_lock<std::mutex> lock(gate_mu_);
  // A person is deciding: real time, not the clock.
  gate_cv_.wait(lock, [this] { return !paused_; });
}

bool JobFrame::worker_running() const {
  return worker_ && !worker_->done.load();
}

JobFrame::Turn JobFrame::WaitTurn(JobEvent& status, uint32_t timeout_ms) {
  platform::Clock& clock = Clock();
  const uint64_t start = clock.NowMillis();
  for (;;) {
    PassGate();
    uint64_t elapsed = clock.NowMillis() - start;
    if (elapsed >= timeout_ms) return Turn::kTimeout;
    uint32_t slice = static_cast<uint32_t>(
        std::min<uint64_t>(kSliceMillis, timeout_ms - elapsed));
    if (status.Wait(slice)) return Turn::kStatus;
    if (worker_->done.load()) return Turn::kWorkerEnded;
    if (cancel_requested()) return Turn::kCancel;
  }
}

void JobFrame::MeasurePacking(const JobRequest& request,
                              const JobProgress& record, ProgressView* view) {
  if (request.kind != JobKind::kBackup || !IsFinalPacking(record)) return;
  const fs::path box = work_folder_ / "BOX";
  const fs::path data = box / "DATA";
  if (!packing_) {
    // The tree is complete when the packing begins; it is measured once.
    packing_ = std::make_unique<Packing>();
    packing_->started_ms = Clock().NowMillis();
    packing_->tree_bytes = TreeBytes(work_folder_);
    packing_->data_bytes = TreeBytes(data);
  }
  // A first look that came after the job had packed and removed its tree
  // has nothing to tell.
  if (packing_->tree_bytes == 0) return;
  // What has been written: the shared layout's DATA.zip while DATA is
  // still there, then the archive, which the job builds under the
  // archive's name plus ".zip" before it takes the name; once it has, all
  // is packed.
  const uint64_t total = packing_->tree_bytes + packing_->data_bytes;
  const std::string temp_archive = request.archive_path + ".zip";
  std::error_code ec;
  uint64_t packed = 0;
  if (packing_->data_bytes && fs::exists(data, ec)) {
    packed = FileBytes(box / "DATA.zip");
  } else if (fs::exists(temp_archive, ec)) {
    packing_->archive_begun = true;
    packed = packing_->data_bytes + FileBytes(temp_archive);
  } else if (packing_->archive_begun) {
    packed = total;
  } else {
    packed = packing_->data_bytes;
  }
  packing_->packed_bytes = std::max(packing_->packed_bytes, std::min(packed, total));
  view->final_packing = true;
  view->pack_total_bytes = total;
  view->packed_bytes = packing_->packed_bytes;
  view->pack_elapsed_ms = Clock().NowMillis() - packing_->started_ms;
}

void JobFrame::Show(const JobRequest& request, const JobProgress& record,
                    uint32_t* phase_string) {
  if (uint32_t id = PhaseStringForState(record.state)) *phase_string = id;
  if (!sink_) return;
  ProgressView view;
  view.percent = std::min<uint32_t>(record.percent, 100);
  view.phase_string = *phase_string;
  view.phase = std::string(KeeperString(*phase_string));
  view.counts = CountLine(record.done_docs, record.total_docs);
  view.record = record;
  MeasurePacking(request, record, &view);
  sink_->OnProgress(view);
}

void JobFrame::CloseEvents() {
  status_.reset();
  std::lock_guard<std::mutex> g(cancel_mu_);
  cancel_.reset();
}

void JobFrame::CleanUp(const JobRequest& request, uint32_t exit_code,
                       JobResult* result) {
  // A worker that is still running (cancel or silence time-out) keeps its
  // events until the destructor has joined it.
  if (!worker_running()) CloseEvents();
  RemoveWorkFolder(work_folder_);
  ClearProgramDataFiles();
  const uint32_t mode = JobMode(request.kind);
  uint32_t unlock = backend_.RetryUnlockUiJob(mode);
  // After ZB_ERR_RETRIES_EXHAUSTED the device is busy releasing itself and
  // keeps the account for later. After a lost FTP connection its web service
  // usually still answers: the account, which carries the administrator's
  // password, is deleted all the same, and a failure to do so does not
  // replace the job's own error.
  if (unlock != ZB_ERR_RETRIES_EXHAUSTED) {
    uint32_t del = backend_.DeleteFtpAccount();
    if (del && !IsNetworkErrorCode(exit_code)) result->error = del;
  }
  if (unlock) result->error = unlock;
  backend_.ClearPercent();
}

bool JobFrame::Prepare(const JobRequest& request, uint32_t tick,
                       JobResult* result) {
  status_ = backend_.OpenEvent(kStatusEventName);
  {
    std::lock_guard<std::mutex> g(cancel_mu_);
    cancel_ = backend_.OpenEvent(kCancelEventName);
  }
  if (!status_ || !cancel_) {
    CloseEvents();
    result->error = ZB_ERR_INTERNAL_ERROR;
    return false;
  }

  uint32_t err = 0;
  fs::path base = request.work_base;
  if (base.empty()) base = WorkFolderBase(request.archive_path, &err);
  if (!err) err = CreateWorkFolder(base, tick, &work_folder_);
  if (err) {
    CloseEvents();
    result->error = err;
    return false;
  }

  const uint32_t mode = JobMode(request.kind);
  if (uint32_t lock = backend_.LockUiJob(mode)) {
    result->error = lock;
    // A request whose answer was lost may have locked the panel all the
    // same, and its repetition then finds the panel busy: release it. The
    // device releases only the lock of the session that asks, so another
    // job's lock stays.
    if (uint32_t unlock = backend_.RetryUnlockUiJob(mode)) result->error = unlock;
    CloseEvents();
    RemoveWorkFolder(work_folder_);
    return false;
  }
  if (uint32_t ftp = backend_.CreateFtpAccount(&ftp_user_)) {
    result->error = ftp;
    if (uint32_t unlock = backend_.RetryUnlockUiJob(mode))
      result->error = unlock;
    CloseEvents();
    RemoveWorkFolder(work_folder_);
    return false;
  }
  return true;
}

bool JobFrame::StartWorker(const JobRequest& request) {
  worker_ = std::make_shared<Worker>();
  JobCall& call = worker_->call;
  call.kind = request.kind;
  call.ftp_user = ftp_user_;
  call.work_folder = work_folder_.string();
  call.archive_path = request.archive_path;
  call.boxes = request.boxes;
  call.backup_type = request.backup_type;
  call.restore_mode = request.restore_mode;
  call.restore_time = request.restore_time;
  call.total_size_kb = request.total_size_kb;
  call.cancel = cancel_.get();
  call.status = status_.get();
  {
    // The job starts with its cancel event clear, unless a cancel was
    // asked for already: a request is never undone by the start.
    std::lock_guard<std::mutex> g(cancel_mu_);
    cancel_->Reset();
    if (cancel_requested()) cancel_->Set();
  }
  try {
    thread_ = std::thread([worker = worker_, &backend = backend_] {
      JobCall& c = worker->call;
      if (c.kind == JobKind::kRestore) {
        // The job reads a copy, so that the archive can stay on a medium
        // that goes away or is slow; without a copy it reads in place.
        fs::path copy;
        if (MakeLocalCopy(c.archive_path, &copy) == 0)
          c.archive_path = copy.string();
      }
      uint32_t code = backend.RunJob(c);
      c.status->Reset();
      c.cancel->Reset();
      worker->exit_code.store(code);
      worker->done.store(true);
      worker->ended->Set();
    });
  } catch (const std::system_error&) {
    worker_->done.store(true);
    return false;
  }
  return true;
}

JobFrame::Ending JobFrame::Monitor(const JobRequest& request,
                                   JobResult* result) {
  platform::Clock& clock = Clock();
  const uint32_t limit = SilenceLimitTurns(request.largest_size_kb);
  bool counting = false;
  uint32_t silent = 0;
  uint32_t phase_string = InitialPhaseString(request.kind);
  JobProgress record;

  for (;;) {
    clock.SleepMillis(kSliceMillis);
    const uint32_t turn_ms = request.kind == JobKind::kBackup &&
                                     IsFinalPacking(record)
                                 ? kPackingTurnMillis
                                 : kTurnMillis;
    Turn turn = WaitTurn(*status_, turn_ms);
    PassGate();
    const bool ended = worker_->done.load();
    const uint32_t code = ended ? worker_->exit_code.load() : kErrStillActive;
    if (ended && IsNetworkErrorCode(code)) result->network_error = true;
    record = backend_.ReadProgress();
    result->last_state = record.state;
    result->box_name = record.box_name;
    result->folder_name = record.folder_name;

    if (cancel_requested()) return Ending::kCancelRequested;

    if (ended) {
      Show(request, record, &phase_string);
      if (code == 0) result->outcome = kOutcomeDone;
      result->error = code;
      return Ending::kJobEnded;
    }

    if (request.kind == JobKind::kRestore) {
      if (resume_requested_.exchange(false)) {
        counting = true;
        silent = 0;
      }
      if (counting && turn == Turn::kStatus) counting = false;
      if (counting && turn == Turn::kTimeout && ++silent >= limit)
        return Ending::kSilent;
    }
    Show(request, record, &phase_string);
  }
}

void JobFrame::AwaitCancelledJob(const JobRequest& request,
                                 JobResult* result) {
  platform::Clock& clock = Clock();
  const uint64_t start = clock.NowMillis();
  // Set again on every look: the event is the job's to consume.
  while (!worker_->done.load()) {
    {
      std::lock_guard<std::mutex> g(cancel_mu_);
      cancel_->Set();
    }
    if (request.kind == JobKind::kRestore &&
        clock.NowMillis() - start >= kRestoreCancelWaitMillis)
      break;
    worker_->ended->Wait(kSliceMillis);
  }
  const bool ended = worker_->done.load();
  const uint32_t code = ended ? worker_->exit_code.load() : kErrStillActive;
  if (ended && IsNetworkErrorCode(code)) result->network_error = true;
  if (ended && code == 0) {
    // The job had done all its work before the cancel could stop it: the
    // archive is complete, or the device has every box back. That is what
    // the run did, and what it reports.
    JobProgress record = backend_.ReadProgress();
    result->last_state = record.state;
    uint32_t phase_string = InitialPhaseString(request.kind);
    Show(request, record, &phase_string);
    result->outcome = kOutcomeDone;
    result->error = 0;
    return;
  }
  result->outcome = kOutcomeCancelled;
  result->error = code == ZB_ERR_CANCELLED ? 0 : code;
}

JobResult JobFrame::Run(const JobRequest& request) {
  JobResult result;
  if (thread_.joinable()) thread_.join();  // a worker of an earlier run
  worker_.reset();
  packing_.reset();
  cancel_requested_.store(false);
  resume_requested_.store(false);
  work_folder_.clear();
  ftp_user_.clear();

  if (source_ && source_->load()) {
    // Stopped before anything was made or locked.
    result.outcome = kOutcomeCancelled;
    return result;
  }

  const uint32_t tick = Clock().TickCount();
  if (!Prepare(request, tick, &result)) return result;

  // Made before the worker starts, so that it is there for the whole job.
  std::optional<LockFile> lock_file;
  if (request.kind == JobKind::kBackup)
    lock_file.emplace(request.archive_path, tick);

  uint32_t exit_code = 0;
  if (!StartWorker(request)) {
    // Without a worker the device must still be released.
    exit_code = ZB_ERR_INTERNAL_ERROR;
    result.error = ZB_ERR_INTERNAL_ERROR;
  } else {
    switch (Monitor(request, &result)) {
      case Ending::kJobEnded:
        exit_code = result.error;
        break;
      case Ending::kCancelRequested:
        AwaitCancelledJob(request, &result);
        exit_code = worker_->done.load() ? worker_->exit_code.load()
                                         : kErrStillActive;
        break;
      case Ending::kSilent:
        // The job gave no sign of life: give up, and tell it to stop.
        {
          std::lock_guard<std::mutex> g(cancel_mu_);
          cancel_->Set();
        }
        exit_code = ZB_ERR_CONNECTION_RESET;
        result.error = ZB_ERR_CONNECTION_RESET;
        result.outcome = kOutcomeFailed;
        break;
    }
  }
  lock_file.reset();
  CleanUp(request, exit_code, &result);
  return result;
}

}  // namespace keeper
