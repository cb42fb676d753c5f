/*
 * Connects the scheduled-backup logic, AutoBackup, to the Qt main window. CMainAutoBackup hands
 * itself to AutoBackup as several of its interfaces and answers each call by reading or changing
 * widgets of CTARNBackupRestoreDlg. A single-shot QTimer drives the schedule: after every poll and
 * every user command, Rearm asks how long until the schedule is due and restarts the timer for
 * that delay, capped at max_wait_ms_, or stops it when nothing is due. Result dialogs are modeless
 * but keep the window disabled until they are closed. Alert boxes are modal, with a guarded handle
 * kept so the schedule can cancel them. Locale-aware date and time strings for schedule texts are
 * also produced here.
 */
#include "keeper/ui/main_auto_backup.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QTime>
#include <QTreeWidgetItemIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "keeper/app/backup_target.h"
#include "keeper/app/box_service.h"
#include "keeper/app/device_link.h"
#include "keeper/app/error_codes.h"
#include "keeper/ui/auto_backup_dlg.h"
#include "keeper/ui/desktop_notifier.h"
#include "keeper/ui/main_dlg.h"
#include "keeper/ui/main_page_host.h"
#include "keeper/ui/pages.h"
#include "keeper/ui/progress_dlg.h"
#include "keeper/ui/qt_text.h"
#include "keeper/ui/retry_dlg.h"
#include "platform/env.h"

namespace keeper {
namespace {

// Text id of the title given to the desktop notifier.
constexpr uint32_t kTextProgramTitle = 19;

// The result dialog as the schedule holds it. Closing it from the schedule
// (a new run, Stop) destroys it without the effects of its OK button.
class QtResultDialog final : public ResultDialog {
 public:
  explicit QtResultDialog(CRetryDlg* dialog) : dialog_(dialog) {}
  // closedByUser is disconnected first, so this close triggers neither OnResultDialogClosed nor
  // the deleteLater connected in OpenResultDialog. deleteLater then lets queued events for the
  // dialog finish. A second call does nothing because the pointer has been cleared.
  void Close() override {
    if (!dialog_) return;
    QObject::disconnect(dialog_, &CRetryDlg::closedByUser, nullptr, nullptr);
    dialog_->hide();
    dialog_->deleteLater();
    dialog_.clear();
  }

 private:
  // QPointer becomes null by itself once the dialog is destroyed, for example after the user
  // closes it and its deleteLater runs.
  QPointer<CRetryDlg> dialog_;
};

// The loader reopens the same language file from a copied path, so it does not depend on lang
// staying alive. The load error text is discarded.
CABLogger::TextsLoader SameLanguage(const desktop::LanguageLibrary& lang) {
  std::string path = lang.path();
  return [path]() -> std::unique_ptr<desktop::Texts> {
    std::string error;
    return desktop::LanguageLibrary::LoadPath(path, &error);
  };
}

}  // namespace

std::optional<std::string> QtShortDateFormat::ShortDate(
    const platform::SystemTime& t) const {
  // Returns nullopt for a date QDate rejects, such as month 13 or 31 April; otherwise returns the
  // system locale's short date.
  QDate d(t.year, t.month, t.day);
  if (!d.isValid()) return std::nullopt;
  return QLocale::system().toString(d, QLocale::ShortFormat).toStdString();
}

std::optional<std::string> QtShortDateFormat::DayName(
    const platform::SystemTime& t) const {
  QDate d(t.year, t.month, t.day);
  if (!d.isValid()) return std::nullopt;
  // QDate::dayOfWeek gives 1 for Monday through 7 for Sunday, the numbering QLocale::dayName
  // takes.
  return QLocale::system()
      .dayName(d.dayOfWeek(), QLocale::ShortFormat)
      .toStdString();
}

std::optional<std::string> QtShortDateFormat::TimeNoSeconds(
    const platform::SystemTime& t) const {
  // QTime is built without seconds, so they are always 0. An hour of 24 or a minute of 60 gives
  // nullopt.
  QTime time(t.hour, t.minute);
  if (!time.isValid()) return std::nullopt;
  return QLocale::system().toString(time, QLocale::ShortFormat).toStdString();
}

bool QtShortDateFormat::DateFirst() const {
  const QLocale l = QLocale::system();
  // True for Japanese and Korean, and for Chinese only in traditional script; simplified Chinese
  // and every other language give false.
  switch (l.language()) {
    case QLocale::Japanese:
    case QLocale::Korean:
      return true;
    case QLocale::Chinese:
      return l.script() == QLocale::TraditionalChineseScript;
    default:
      return false;
  }
}

// connection_ reads the storage type through the page host each time it asks, not once at
// construction; its lambda returns nullopt when the host has none. notifier_ points into desktop_,
// which owns the notifier. The schedule is created in the body, after every member it takes a
// reference to exists.
CMainAutoBackup::CMainAutoBackup(const desktop::LanguageLibrary& lang,
                                 desktop::Screen& screen,
                                 CTARNBackupRestoreDlg& window)
    : lang_(lang),
      screen_(screen),
      window_(window),
      connection_(window.logic(),
                  [&window]() -> std::optional<uint32_t> {
                    uint32_t type = 0;
                    if (!window.page_host()->StorageType(&type))
                      return std::nullopt;
                    return type;
                  }),
      log_(CABLogger::DefaultPath(), SameLanguage(lang), screen, long_format_),
      desktop_(std::make_unique<CDesktopNotifier>(
          QText(lang, kTextProgramTitle))),
      notifier_(desktop_.get()) {
  // Single-shot, so each expiry is followed by an explicit Rearm with a freshly computed delay.
  driver_.setSingleShot(true);
  connect(&driver_, &QTimer::timeout, this, &CMainAutoBackup::OnTimer);
  schedule_ = std::make_unique<AutoBackup>(AutoBackupParts{
      *this, connection_, *this, *this, this, lang_, short_format_, log_,
      platform::Env::Current()->registry(),
      window.logic().settings().base_key()});
}

CMainAutoBackup::~CMainAutoBackup() {
  // The timer is stopped first so OnTimer cannot run during destruction. A result dialog that is
  // still open is deleted directly.
  driver_.stop();
  if (result_dialog_) delete result_dialog_.data();
}

void CMainAutoBackup::set_max_wait_ms(int ms) {
  // Clamped to at least 1 ms, so 0 or -5 both become 1. The new cap takes effect at once through
  // Rearm.
  max_wait_ms_ = std::max(1, ms);
  Rearm();
}

// Example: with 90000 ms until due and a 60000 ms cap, the timer starts for 60000 ms; OnTimer then
// polls and rearms for the remaining time. Because the cap is an int of at least 1, the cast to
// int cannot overflow.
void CMainAutoBackup::Rearm() {
  std::optional<uint64_t> due = schedule_->timer().MillisUntilDue();
  if (!due) {
    driver_.stop();
    return;
  }
  driver_.start(static_cast<int>(
      std::min<uint64_t>(*due, static_cast<uint64_t>(max_wait_ms_))));
}

void CMainAutoBackup::OnTimer() {
  // The schedule acts in Poll if it is due, and the Rearm that follows picks up any due time it
  // set or cleared.
  schedule_->Poll();
  Rearm();
}

void CMainAutoBackup::OnCommand() {
  // Like OnStop and OnExit, this rearms after the schedule acts, because a command can start, move
  // or drop the due time.
  schedule_->OnAutomaticBackupCommand();
  Rearm();
}

void CMainAutoBackup::OnStop() {
  schedule_->OnStop();
  Rearm();
}

bool CMainAutoBackup::OnExit() {
  // The schedule decides whether the window may close. The timer is rearmed either way before that
  // answer is returned.
  const bool may_close = schedule_->OnExit();
  Rearm();
  return may_close;
}

// --- The Backup page.

bool CMainAutoBackup::AnyRowChecked() {
  // Uses the box list of whichever page is current, walks every item including the device row, and
  // returns at the first checked one. const_cast is needed only because the iterator takes a
  // non-const tree.
  const CBoxTreeList* list = window_.CurrentPage() == Page::kBackup
                                 ? window_.backup_page()->box_list()
                                 : window_.restore_page()->box_list();
  for (QTreeWidgetItemIterator it(const_cast<CBoxTreeList*>(list)); *it; ++it)
    if ((*it)->checkState(0) == Qt::Checked) return true;
  return false;
}

bool CMainAutoBackup::RowChecked(size_t row) {
  // Row 0 is the device row itself, and row n ≥ 1 is its child n-1, so row 3 reads child(2). A
  // missing device row or a row past the child count reads as unchecked.
  QTreeWidgetItem* top = window_.backup_page()->box_list()->device_row();
  if (!top) return false;
  if (row == 0) return top->checkState(0) == Qt::Checked;
  if (row > static_cast<size_t>(top->childCount())) return false;
  return top->child(static_cast<int>(row) - 1)->checkState(0) == Qt::Checked;
}

void CMainAutoBackup::SetRowChecked(size_t row, bool checked) {
  QTreeWidgetItem* top = window_.backup_page()->box_list()->device_row();
  if (!top) return;
  // Same row numbering as RowChecked. A row past the child count, or a missing device row, is
  // ignored.
  QTreeWidgetItem* item =
      row == 0 ? top
      : row <= static_cast<size_t>(top->childCount())
          ? top->child(static_cast<int>(row) - 1)
          : nullptr;
  if (item) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::string CMainAutoBackup::Target() {
  return window_.backup_page()->TargetText();
}

void CMainAutoBackup::ClearTarget() {
  window_.backup_page()->SetTargetText("");
  window_.backup_page()->FocusTarget();
}

bool CMainAutoBackup::CommonTargetChecks(bool automatic) {
  // Automatic checks get no screen, so they show nothing and only the verdict counts. Manual
  // checks may show messages and, on failure, focus and/or empty the target field as the check
  // result asks.
  if (automatic)
    return CheckBackupTarget(Target(), TargetCheckMode::kAutomatic, nullptr)
        .ok;
  TargetCheck check =
      CheckBackupTarget(Target(), TargetCheckMode::kManual, &screen_);
  if (!check.ok) {
    if (check.focus) window_.backup_page()->FocusTarget();
    if (check.clear_field) window_.backup_page()->SetTargetText("");
  }
  return check.ok;
}

uint32_t CMainAutoBackup::BackupType() {
  // Full when the page's Full option is checked; otherwise the backup is incremental.
  return window_.backup_page()->FullChecked() ? ZB_BACKUP_FULL
                                             : ZB_BACKUP_INCREMENTAL;
}

void CMainAutoBackup::StoreSelectedBoxes() {
  selection_ = window_.backup_page()->CheckedBoxes();
}

void CMainAutoBackup::SetSelection(std::vector<uint32_t> boxes) {
  selection_ = std::move(boxes);
}

std::vector<LoggedBox> CMainAutoBackup::PageBoxList() {
  std::vector<LoggedBox> out;
  // Empty when the Backup page has no logic; otherwise holds the number and name of each box the
  // page lists.
  if (BackupPageLogic* logic = window_.backup_page()->logic())
    for (const BoxEntry& b : logic->page_boxes())
      out.push_back({b.number, b.name});
  return out;
}

void CMainAutoBackup::AddBoxes() { window_.backup_page()->AddBoxes(); }

// --- The window.

void CMainAutoBackup::Show(const desktop::Message& message) {
  screen_.Show(message);
}

bool CMainAutoBackup::RunScheduleDialog(AutoBackupDialog& dialog) {
  // Modal and parented to the window. The signal gives observers the dialog before exec blocks,
  // and only Accepted counts as true.
  CAutoBackup box(lang_, dialog, &window_);
  emit scheduleDialogOpened(&box);
  return box.exec() == QDialog::Accepted;
}

desktop::Answer CMainAutoBackup::RunAlertBox(uint32_t text, uint32_t caption,
                                             uint32_t mode) {
  // alert_ is set only while exec runs, so CloseAlertBox can reject the box from elsewhere. The
  // box is deleted right after exec, and every result except Accepted, including that reject, maps
  // to Cancel.
  auto* box = new CTNAlertBox(lang_, std::string(lang_.Text(text)),
                              std::string(lang_.Text(caption)), mode, &window_);
  alert_ = box;
  const int answer = box->exec();
  alert_.clear();
  delete box;
  return answer == QDialog::Accepted ? desktop::Answer::kOk
                                     : desktop::Answer::kCancel;
}

void CMainAutoBackup::CloseAlertBox() {
  // As if Cancel was pressed: the one who opened it carries on.
  if (alert_) alert_->reject();
}

std::unique_ptr<ResultDialog> CMainAutoBackup::OpenResultDialog(
    RetryMode mode, uint32_t error, uint32_t storage_type) {
  // result_dialog_ tracks the dialog for the destructor. The two closedByUser connections run in
  // the order they were made, so OnResultDialogClosed runs before deleteLater is queued. The
  // returned QtResultDialog lets the schedule close the dialog without going through that path.
  auto* dialog = new CRetryDlg(lang_, mode, error, storage_type,
                               window_.logic().app().device.address,
                               log_.path(), &screen_, &window_);
  result_dialog_ = dialog;
  connect(dialog, &CRetryDlg::closedByUser, this,
          &CMainAutoBackup::OnResultDialogClosed);
  connect(dialog, &CRetryDlg::closedByUser, dialog, &QObject::deleteLater);
  // Modeless, yet the window waits for it to be read.
  SetWindowEnabled(false);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  emit resultDialogOpened(dialog);
  return std::make_unique<QtResultDialog>(dialog);
}

void CMainAutoBackup::OnResultDialogClosed() {
  // The tracked pointer is cleared before the schedule is told, so code run from the schedule does
  // not see the closing dialog as still open.
  result_dialog_.clear();
  schedule_->OnResultDialogClosed();
  // Pending or ended, the window is usable again once no result dialog
  // is open.
  EnableMainWindow();
  if (!pending()) {
    window_.raise();
    window_.activateWindow();
  }
}

void CMainAutoBackup::SetWindowEnabled(bool enabled) {
  // Only the central widget and the menu bar are disabled, so the window itself can still be moved
  // and closed.
  window_.centralWidget()->setEnabled(enabled);
  window_.menuBar()->setEnabled(enabled);
}

void CMainAutoBackup::SetMessageText(const std::string& text) {
  window_.SetStatusText(desktop::UiText::Of(text));
}

void CMainAutoBackup::SetConnectionIcon(uint32_t icon) {
  // Any icon value other than kIconConnected shows as disconnected.
  window_.SetConnectionIcon(icon == kIconConnected);
}

void CMainAutoBackup::SetActionButtonText(uint32_t text) {
  window_.action_button()->setText(QText(lang_, text));
}

void CMainAutoBackup::EnableActionButton(bool enabled) {
  window_.action_button()->setEnabled(enabled);
}

void CMainAutoBackup::EnableAutoBackupMenuItem(bool enabled) {
  window_.action(kCmdAutomaticBackup)->setEnabled(enabled);
}

// Greys the box list and disables the sheet, settings, target and browse button. It then turns the
// action button into an enabled, focused default Stop button.
void CMainAutoBackup::EnterScheduledLook() {
  window_.logic().SetAutomaticMode(true);  // menus 1 to 3 and the items
  CBackupPage* page = window_.backup_page();
  page->box_list()->SetGreyed(true);
  window_.sheet()->setEnabled(false);
  page->setting_group()->setEnabled(false);
  page->target()->setEnabled(false);
  page->browse_button()->setEnabled(false);
  QPushButton* button = window_.action_button();
  button->setText(QText(lang_, kTextStop));
  button->setEnabled(true);
  button->setDefault(true);
  button->setFocus();
}

// Turns the action button back into the Back Up button and re-enables the sheet, target, browse
// button and box list before calling OnSetActive.
void CMainAutoBackup::LeaveScheduledLook() {
  window_.logic().SetAutomaticMode(false);
  CBackupPage* page = window_.backup_page();
  window_.action_button()->setText(QText(lang_, kTextBackUp));
  window_.sheet()->setEnabled(true);
  page->target()->setEnabled(true);
  page->browse_button()->setEnabled(true);
  page->box_list()->SetGreyed(false);
  page->OnSetActive();  // the backup type follows the connection again
}

void CMainAutoBackup::EnableMainWindow() {
  // The window stays disabled while any retry dialog is open, counted across all instances. After
  // enabling, a pending schedule gets its scheduled look applied again.
  if (RetryDialogLogic::OpenCount() > 0) return;
  SetWindowEnabled(true);
  if (pending()) EnterScheduledLook();
}

void CMainAutoBackup::Refresh() { window_.logic().OnRefresh(); }

void CMainAutoBackup::SetSkipDialogSchedule(bool skip) {
  window_.logic().SetSkipSchedule(skip);
}

// --- The run.

JobResult CMainAutoBackup::RunBackup(const JobRequest& request) {
  // Runs the job modally with a backend built on the window's session. After exec returns, Wait
  // blocks until the job logic has finished, so result() is final.
  BoxlinkJobBackend backend(window_.logic().SessionForJob());
  CProgressDlg dialog(lang_, request.kind, backend, request, &screen_,
                      &window_);
  emit runStarted(&dialog);
  dialog.exec();
  dialog.logic().Wait();
  return dialog.logic().result();
}

void CMainAutoBackup::Notify(const RunNotification& notification) {
  // When notifier_ is null, the notification is dropped.
  if (notifier_) notifier_->Notify(notification);
}

}  // namespace keeper
