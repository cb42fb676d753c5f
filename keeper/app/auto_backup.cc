/*
 * Runs the in-memory backup schedule as a state machine on the window's thread.
 * OnAutomaticBackupCommand checks the Backup page, runs the schedule dialog and starts the timer.
 * Each OnTimer tick compares the clock with the due time and calls Run, which prepares the
 * connection, backs up and reports. NextTime, ReportRunResult and the End* methods then move the
 * schedule on or end it. Flags such as automatic_, running_, retry_mode_ and refresh_pending_ are
 * shared by every handler, and SyncLogState refreshes log_state_ before each log write.
 */
#include "keeper/app/auto_backup.h"

#include <algorithm>
#include <cctype>

#include "keeper/app/error_codes.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace keeper {
namespace {

using desktop::Icon;
using desktop::UiText;

// Compares the last four characters case-insensitively, so "a.ZIP" and "a.zip" both pass; names
// shorter than four characters never do.
bool EndsWithZip(std::string_view target) {
  if (target.size() < 4) return false;
  std::string_view tail = target.substr(target.size() - 4);
  static constexpr char kZip[] = ".zip";
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kZip[i])
      return false;
  return true;
}

// Text 58 up to its last line break: the part that says the time passed.
std::string CutBeforeLastBreak(std::string_view text) {
  // With no line break the whole text is kept.
  size_t at = text.rfind('\n');
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

}  // namespace

// Only '/' separates parts, e.g. "/home/u/ x.zip" fails on the base name " x" and "/data/x" fails
// for lacking a dot.
bool IsAcceptableTargetName(std::string_view target) {
  size_t slash = target.rfind('/');
  std::string_view file =
      slash == std::string_view::npos ? target : target.substr(slash + 1);
  size_t dot = file.rfind('.');
  // A dot at index 0 would leave an empty base name, e.g. ".zip".
  if (dot == std::string_view::npos || dot == 0) return false;
  // Every part of the path: the file's base name and each folder name.
  std::string_view rest = target.substr(0, target.size() - file.size());
  std::vector<std::string_view> parts = {file.substr(0, dot)};
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    // Empty segments from leading or doubled slashes are skipped, so every collected part is
    // non-empty and front()/back() below have a character to read.
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (std::string_view part : parts) {
    if (part.front() == ' ' || part.back() == ' ') return false;
  }
  return true;
}

// Builds the notification from the same content the retry dialog shows, so both carry the same
// title and lines.
RunNotification RunNotificationFor(RetryMode mode, uint32_t error,
                                   uint32_t storage_type,
                                   const std::string& address,
                                   const desktop::Texts& texts) {
  RetryDialogContent c = RetryContent(mode, error, storage_type, address, texts);
  RunNotification n;
  n.mode = mode;
  n.summary = texts(kTextScheduleTitle) + ": " + texts(c.title);
  n.body = c.line1;
  if (!c.line2.empty()) n.body += "\n" + c.line2;
  switch (c.icon) {
    case Icon::kInformation:
      n.icon = "dialog-information";
      n.urgency = RunNotification::Urgency::kNormal;
      break;
    case Icon::kWarning:
      n.icon = "dialog-warning";
      n.urgency = RunNotification::Urgency::kNormal;
      break;
    // Any icon other than information or warning is treated as an error and sent with critical
    // urgency.
    default:
      n.icon = "dialog-error";
      n.urgency = RunNotification::Urgency::kCritical;
      break;
  }
  return n;
}

// The timer captures this, so the object must stay where it was built; copying is deleted for that
// reason. The timer does not tick until Start() is called.
AutoBackup::AutoBackup(AutoBackupParts parts)
    : parts_(std::move(parts)),
      timer_(platform::Env::Current()->clock(), kScheduleTimerPeriodMs,
             [this] { OnTimer(); }) {}

AutoBackup::~AutoBackup() = default;

void AutoBackup::ShowError(uint32_t text, uint32_t caption, Icon icon) {
  parts_.window.Show({UiText::Id(text), UiText::Id(caption), icon});
}

// A second command while a schedule is set is ignored. The checks run from cheapest to the page's
// own target checks; each failure returns before anything is changed.
void AutoBackup::OnAutomaticBackupCommand() {
  if (automatic_) return;
  AutoBackupPage& page = parts_.page;
  AutoBackupWindow& window = parts_.window;

  if (IsAfterDateLimit(platform::LocalNow())) {
    ShowError(kTextDateLimit, kTextErrorCaption);
    return;
  }
  if (!page.AnyRowChecked()) {
    ShowError(kTextSelectBox, kTextScheduleTitle);
    return;
  }
  if (!IsAcceptableTargetName(page.Target())) {
    ShowError(kTextBadTargetName, kTextBackupCaption, Icon::kWarning);
    page.ClearTarget();
    return;
  }
  if (!page.CommonTargetChecks(/*automatic=*/false)) return;

  // Disabled here, so on the success path the menu item stays disabled; each early return
  // re-enables it only while a device is connected.
  window.EnableAutoBackupMenuItem(false);
  if (!EndsWithZip(page.Target()) || !parts_.connection.connected()) {
    ShowError(kTextNeedZipAndDevice, kTextScheduleTitle);
    // The command can be chosen again once the cause is mended.
    window.EnableAutoBackupMenuItem(parts_.connection.connected());
    return;
  }
  AutoBackupDialog dialog(window);
  if (!window.RunScheduleDialog(dialog)) {
    window.EnableAutoBackupMenuItem(parts_.connection.connected());
    return;
  }
  const ScheduleChoice& choice = dialog.choice();
  // The session is closed before the schedule starts so that each run opens its own.
  parts_.connection.CloseSession();
  continue_if_deleted_ = choice.continue_if_deleted;
  // A new schedule starts with no retries counted.
  retry_counter_ = 0;

  device_row_chosen_ = page.RowChecked(0);
  // Read afresh for every schedule: a value changed while the program
  // runs counts from the next schedule on.
  retry_ = ReadRetrySettings(parts_.registry, parts_.base_key);
  running_ = false;
  retry_mode_ = false;
  interval_ = choice.interval;
  page.StoreSelectedBoxes();

  SyncLogState();
  log_state_.device_name = parts_.connection.DeviceName();
  log_state_.device_address = parts_.connection.DeviceAddress();
  log_state_.interval = interval_;
  log_state_.start = LocalTimeOf(choice.start);
  log_state_.backup_type = page.BackupType();
  log_state_.continue_if_deleted = continue_if_deleted_;
  parts_.log.StartSchedule(log_state_, device_row_chosen_);

  next_run_ = choice.start;
  start_day_ = choice.start_day;
  end_reason_ = EndReason::kNone;
  deleted_ = {};
  refresh_pending_ = false;
  automatic_ = true;  // before the waiting text, which only shows then
  // In the normal case the due time shown is choice.start; the timer takes over from here.
  ShowWaiting(next_run_);
  timer_.Start();

  parts_.connection.CloseSession();
  // The schedule shows as disconnected between runs, and Run reconnects.
  parts_.connection.MarkConnected(false);
  window.SetConnectionIcon(kIconDisconnected);
  window.EnterScheduledLook();
}

void AutoBackup::OnTimer() {
  // A tick that arrives while a run or a modal message is in progress, or after the schedule has
  // ended, does nothing.
  if (running_ || !automatic_) return;
  const int64_t now = LocalNowMinute();
  if (!IsValidScheduleTime(now)) {
    // The clock went past the last day the schedule can keep: no run can
    // be due any more, so the schedule ends instead of waiting forever.
    EndByLimit();
    return;
  }
  // While retrying, the retry time replaces the regular time; next_run_ is kept for after the
  // retries.
  const int64_t due = retry_mode_ ? retry_time_ : next_run_;
  ShowWaiting(due);
  // A run fires only when the minute matches exactly. A due time already past means the minute was
  // missed.
  if (now == due) {
    Run();
  } else if (now > due) {
    // A one-time schedule cannot move its start, so a missed start ends it as failed. Repeating
    // schedules and retries move on to their next time instead.
    if (interval_ == kIntervalOnce && !retry_mode_) {
      running_ = true;  // ticks during the message do nothing
      parts_.window.Show(
          {UiText::Of(CutBeforeLastBreak(parts_.texts.Text(kTextStartPassed))),
           UiText::Id(kTextErrorCaption), Icon::kError});
      running_ = false;
      automatic_ = false;
      end_reason_ = EndReason::kFailed;
      EndSchedule();
      parts_.window.SetConnectionIcon(kIconConnected);
      parts_.window.SetActionButtonText(kTextBackUp);
      interval_ = 0;
    } else {
      NextTime(retry_mode_);
    }
  }
}

// Sets the time for whichever mode the caller gives. The waiting text uses retry_mode_, so callers
// set retry_mode_ to match before calling.
void AutoBackup::NextTime(bool retry) {
  const int64_t now = LocalNowMinute();
  int64_t computed;
  if (retry) {
    // For example, a retry interval of 5 minutes gives now + 300.
    retry_time_ = now + int64_t{retry_.interval_minutes} * 60;
    computed = retry_time_;
  } else {
    next_run_ = NextRegularTime(interval_, next_run_, now, start_day_);
    computed = next_run_;
  }
  // A time beyond the calendar limit ends the schedule instead of being shown.
  if (!IsValidScheduleTime(computed)) {
    EndByLimit();
    return;
  }
  ShowWaiting(retry_mode_ ? retry_time_ : next_run_);
}

void AutoBackup::Run() {
  AutoBackupPage& page = parts_.page;
  AutoBackupConnection& connection = parts_.connection;
  AutoBackupWindow& window = parts_.window;
  // Set first so that ticks arriving during the modal steps below do nothing.
  running_ = true;
  // Any result dialog left from the previous run is closed before this run starts.
  CloseResultDialog();

  page.StoreSelectedBoxes();
  // Only a regular run logs a start and is counted; retries of it are not.
  if (retry_counter_ == 0) {
    SyncLogState();
    parts_.log.WriteRunStart(log_state_);  // counts the run
  }
  const uint32_t prepared_as =
      fnPrepareAutoBackup(device_row_chosen_, continue_if_deleted_, page,
                          connection, window, parts_.texts, &deleted_);
  window.EnterScheduledLook();
  bool prepared = false;
  // Only a ready preparation with a live connection can back up. In every other case prepared
  // stays false and the run is reported as failed.
  if (prepared_as == kPrepareReady) {
    if (connection.connected()) {
      window.SetConnectionIcon(kIconConnected);
      prepared = page.CommonTargetChecks(/*automatic=*/true);
    }
  } else if (prepared_as == kPrepareStop) {
    automatic_ = false;
    SyncLogState();
    parts_.log.WriteStopForDeletedBoxes(log_state_);
    CloseAlertBox();
    ShowResultDialog(RetryMode::kStoppedForDeletedBoxes, 0, /*notify=*/true);
  }
  // Covers the stop for deleted boxes and any earlier step that cleared automatic_. The schedule
  // ends without a result being reported.
  if (!automatic_) {
    end_reason_ = EndReason::kNone;
    EndSchedule();
    window.SetConnectionIcon(kIconConnected);
    window.SetActionButtonText(kTextBackUp);
    running_ = false;
    return;
  }

  SyncLogState();
  // The archive number is the count of successful runs plus one, e.g. after 3 successes the next
  // archive is numbered 4.
  const std::string archive =
      NumberedArchivePath(log_state_.target, log_state_.success_number + 1);
  const platform::SystemTime run_start = platform::LocalNow();

  JobResult result;  // failed, until a backup says otherwise
  if (prepared) {
    CloseAlertBox();
    JobRequest request;
    request.kind = JobKind::kBackup;
    request.archive_path = archive;
    request.boxes = page.Selection();
    request.backup_type = page.BackupType();
    result = parts_.runner.RunBackup(request);
  }
  // When no backup ran, the connection supplies the error. An open that stopped at authentication
  // reports the service status, any other open reports its own result.
  const uint32_t error =
      prepared ? result.error
               : (connection.open_result() == kOpenedForAuthentication
                      ? connection.service_status()
                      : connection.open_result());

  SyncLogState();
  if (result.outcome == kOutcomeDone || result.outcome == kOutcomeCancelled) {
    // On the last allowed run the report is logged and shown before EndSchedule, so the outcome is
    // logged last.
    if (IsLastRunBeforeLimit(interval_, LocalTimeOf(next_run_))) {
      ShowError(kTextDateLimit, kTextErrorCaption);
      parts_.log.WriteRunReport(log_state_, deleted_.boxes, run_start);
      ReportRunResult(result.outcome, error);
      retry_counter_ = 0;
      if (automatic_) {
        end_reason_ = EndReason::kRanOut;
        automatic_ = false;
        EndSchedule();
      }
    } else {
      retry_mode_ = false;
      NextTime(false);
      parts_.log.WriteRunReport(log_state_, deleted_.boxes, run_start);
      ReportRunResult(result.outcome, error);
      retry_counter_ = 0;
    }
    // A cancelled backup ends the whole schedule as stopped by the user.
    if (result.outcome == kOutcomeCancelled && automatic_) {
      end_reason_ = EndReason::kCancelled;
      automatic_ = false;
      EndSchedule();
    }
  } else {
    // ReportRunResult sees retry_counter_ before it is raised. With a count of 3, failures at
    // counters 0, 1 and 2 are reported as will-retry and schedule a retry. The failure at counter
    // 3 is the last retry and ends the schedule there. With a count of 0 the first failure ends
    // it.
    ReportRunResult(kOutcomeFailed, error);
    if (automatic_) {  // retries exhausted end the schedule in the report
      if (retry_counter_ <= retry_.count && IsRetryableError(error)) {
        if (++retry_counter_ > retry_.count) {
          retry_counter_ = 0;
          retry_mode_ = false;
        } else {
          retry_mode_ = true;
          NextTime(true);
        }
      } else {
        // The next run is a regular one again: it counts and is logged.
        retry_mode_ = false;
        retry_counter_ = 0;
        NextTime(false);
      }
    }
  }

  // A one-time schedule ends after its run unless a retry is still pending. The end reason follows
  // the backup's outcome.
  if (interval_ == kIntervalOnce && !retry_mode_ && automatic_) {
    automatic_ = false;
    end_reason_ = result.outcome == kOutcomeFailed ? EndReason::kFailed
                  : result.outcome == kOutcomeDone ? EndReason::kRanOut
                                                   : EndReason::kCancelled;
    EndSchedule();
    window.SetConnectionIcon(kIconConnected);
    window.SetActionButtonText(kTextBackUp);
    interval_ = 0;
  } else {
    // After a network error the session stays open for the next attempt.
    if (!result.network_error) connection.CloseSession();
    window.SetConnectionIcon(kIconDisconnected);
  }
  running_ = false;
}

void AutoBackup::ReportRunResult(uint32_t outcome, uint32_t error) {
  RunResult r;
  RetryMode mode;
  r.error = error;
  r.storage_type = parts_.connection.StorageType();
  // Cancel and done are checked first. Failure is then sorted by the counter before Run raises it,
  // so a counter equal to the count is reported as the last retry even for a non-retryable error.
  if (outcome == kOutcomeDone) {
    r.kind = RunResult::kDone;
    mode = RetryMode::kDone;
  } else if (outcome == kOutcomeCancelled) {
    r.kind = RunResult::kCancelled;
    mode = RetryMode::kCancelled;
  } else if (retry_counter_ < retry_.count && IsRetryableError(error)) {
    r.kind = RunResult::kFailedWillRetry;
    mode = RetryMode::kRetryPending;
  } else if (retry_counter_ == retry_.count) {
    r.kind = RunResult::kFailedLastRetry;
    mode = RetryMode::kRetriesExhausted;
  } else {
    r.kind = RunResult::kFailed;
    mode = RetryMode::kFailed;
  }
  parts_.log.WriteRunResult(log_state_, r);
  CloseAlertBox();
  ShowResultDialog(mode, error, /*notify=*/true);
  // Ending here clears automatic_, so the retry branch in Run is skipped afterwards.
  if (mode == RetryMode::kRetriesExhausted && automatic_) {
    // The whole schedule stops, not only this occurrence.
    automatic_ = false;
    end_reason_ = EndReason::kFailed;
    EndSchedule();
  }
}

ScheduleOutcome AutoBackup::OutcomeOfEnd() const {
  switch (end_reason_) {
    case EndReason::kFailed: return ScheduleOutcome::kFailed;
    case EndReason::kCancelled: return ScheduleOutcome::kStoppedByUser;
    case EndReason::kRanOut:
      // A completed schedule is told apart when boxes were found deleted during it.
      return deleted_.any ? ScheduleOutcome::kRanOutAfterDeletedBoxes
                          : ScheduleOutcome::kRanOut;
    // kNone, as left by a stop for deleted boxes, is logged as having run out.
    default: return ScheduleOutcome::kRanOut;
  }
}

void AutoBackup::EndSchedule() {
  SyncLogState();
  parts_.log.WriteOutcome(log_state_, OutcomeOfEnd());
  StopScheduleState();
}

// The user is told and the reason is set only while a schedule is still active. The outcome is
// logged and the state cleared in either case.
void AutoBackup::EndByLimit() {
  if (automatic_) {
    ShowError(kTextDateLimit, kTextErrorCaption);
    // The main window refuses to enable itself while a result dialog is open, so it is asked only
    // when none is.
    if (!result_dialog_) parts_.window.EnableMainWindow();
    // The schedule ran out: the calendar allows no further run.
    end_reason_ = EndReason::kRanOut;
    automatic_ = false;
  }
  SyncLogState();
  parts_.log.WriteOutcome(log_state_, OutcomeOfEnd());
  StopScheduleState();
}

// This is the final step every way of ending a schedule goes through, except exit.
void AutoBackup::StopScheduleState() {
  timer_.Stop();
  interval_ = 0;
  parts_.window.SetMessageText("");
  automatic_ = false;
  LeaveScheduledLook();
}

void AutoBackup::LeaveScheduledLook() {
  parts_.window.LeaveScheduledLook();
  deleted_.boxes.clear();
  // The run and success counters restart for the next schedule, which also restarts archive
  // numbering.
  log_state_.run_number = 0;
  log_state_.success_number = 0;
  refresh_pending_ = true;
  // With a result dialog open, the refresh waits for OnResultDialogClosed, which checks
  // refresh_pending_.
  if (!result_dialog_) {
    // The stored credential is reused by the Refresh.
    parts_.connection.MarkConnected(true);
    parts_.window.Refresh();
    refresh_pending_ = false;
  }
  parts_.window.SetSkipDialogSchedule(false);
}

void AutoBackup::OnStop() {
  // A stop is refused while a run is in progress; the button only acts between runs.
  if (!automatic_ || running_) return;
  alert_open_ = true;
  desktop::Answer answer = parts_.window.RunAlertBox(
      kTextStopQuestion, kTextScheduleTitle, kAlertQuestion);
  alert_open_ = false;
  // A run that started meanwhile closed the box (Cancel) or ended the
  // schedule itself.
  if (answer != desktop::Answer::kOk || !automatic_) return;
  SyncLogState();
  // The outcome is logged directly instead of through EndSchedule, since end_reason_ is set only
  // after this.
  parts_.log.WriteOutcome(log_state_, ScheduleOutcome::kStoppedByUser);
  if (!result_dialog_) parts_.window.EnableMainWindow();
  CloseResultDialog();
  CloseAlertBox();
  // The user asked for the stop, so no desktop notification is sent.
  ShowResultDialog(RetryMode::kCancelled, 0, /*notify=*/false);
  end_reason_ = EndReason::kCancelled;
  automatic_ = false;
  StopScheduleState();
}

bool AutoBackup::OnExit() {
  if (!automatic_) return true;
  alert_open_ = true;
  desktop::Answer answer = parts_.window.RunAlertBox(
      kTextExitQuestion, kTextExitCaption, kAlertWarning);
  alert_open_ = false;
  // Declining, or a schedule that ended while the box was open, keeps the program running.
  if (answer != desktop::Answer::kOk || !automatic_) {
    parts_.window.EnableMainWindow();
    return false;
  }
  // The look is not restored and no refresh is sent here: a true result lets the program end.
  deleted_ = {};
  timer_.Stop();
  interval_ = 0;
  SyncLogState();
  parts_.log.WriteOutcome(log_state_, ScheduleOutcome::kStoppedByUser);
  end_reason_ = EndReason::kCancelled;
  automatic_ = false;
  CloseResultDialog();
  return true;
}

void AutoBackup::OnResultDialogClosed() {
  // The window has already closed the dialog, so only the pointer is dropped.
  result_dialog_.reset();
  parts_.window.EnableActionButton(true);
  // A refresh deferred by LeaveScheduledLook runs now. Otherwise a still-active schedule gets its
  // main window back.
  if (refresh_pending_) {
    refresh_pending_ = false;
    parts_.connection.MarkConnected(true);
    parts_.window.Refresh();
  } else if (automatic_) {
    parts_.window.EnableMainWindow();
  }
}

void AutoBackup::ShowWaiting(int64_t due) {
  // Nothing is shown once the schedule has ended, so a late call cannot overwrite the cleared
  // message text.
  if (!automatic_) return;
  parts_.window.SetMessageText(
      WaitingText(parts_.texts, parts_.date_format, LocalTimeOf(due)));
}

void AutoBackup::ShowResultDialog(RetryMode mode, uint32_t error,
                                  bool notify) {
  // At most one result dialog is open at a time; a newer one replaces the older.
  CloseResultDialog();
  const uint32_t storage = parts_.connection.StorageType();
  result_dialog_ = parts_.window.OpenResultDialog(mode, error, storage);
  // The notifier is optional, so notifications are skipped when none was given.
  if (notify && parts_.notifier)
    parts_.notifier->Notify(RunNotificationFor(
        mode, error, storage, parts_.connection.DeviceAddress(),
        parts_.texts));
}

void AutoBackup::CloseResultDialog() {
  if (!result_dialog_) return;
  // The pointer is moved out first, so result_dialog_ already reads empty while Close runs. The
  // dialog is destroyed when this returns.
  std::unique_ptr<ResultDialog> dialog = std::move(result_dialog_);
  dialog->Close();
}

void AutoBackup::CloseAlertBox() {
  // Closing a box that is not open is skipped. The flag is cleared before the window closes it, so
  // the box's caller sees Cancel.
  if (!alert_open_) return;
  alert_open_ = false;
  parts_.window.CloseAlertBox();
}

// Called before every log write, so each entry reflects the page's current target, box list and
// selection.
void AutoBackup::SyncLogState() {
  log_state_.target = parts_.page.Target();
  log_state_.device_boxes = parts_.page.PageBoxList();
  log_state_.selection = parts_.page.Selection();
}

}  // namespace keeper
