/*
 * Drives the backup page. It fills the box list from the host's connection and keeps the action
 * button's enabled state in step with the checked boxes, the target path and the connection. It
 * checks an archive path whenever it is typed or picked in the save dialog, and it starts the
 * backup job. overwrite_confirmed_ and name_from_dialog_ carry what the typing checks learned over
 * to OnStart, so a replace question that was already answered is not asked twice. OnStart runs its
 * checks in a fixed order and stops at the first one that fails. After the job it shows the result
 * and asks the host to refresh.
 */
#include "keeper/app/backup_page_logic.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "keeper/app/backup_target.h"
#include "keeper/app/error_codes.h"
#include "keeper/app/main_window_logic.h"
#include "keeper/app/result_text.h"
#include "keeper/app/shared_texts.h"

namespace keeper {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTextReady = 34;
constexpr uint32_t kTextDateInvalid = 57;
constexpr uint32_t kTextNoBoxChosen = 61;
constexpr uint32_t kTextBackUp = 177;
// Shown in place of a date or a time that cannot be formatted; two of them joined by two blanks
// mark a box with no backup date.
constexpr char kNoValue[] = "-- -- --";

}  // namespace

std::string BoxLabel(uint32_t number, const std::string& name) {
  char digits[16];
  // "%.3u" pads the number with zeros to at least three digits, so box 7 named "Scans" gives "007
  // Scans". Larger numbers keep all their digits, and 16 bytes hold any 32-bit value.
  std::snprintf(digits, sizeof digits, "%.3u", number);
  return std::string(digits) + " " + name;
}

std::string LastBackupText(const DateTimeFormat& format,
                           const ZBSYSTEMTIME& t) {
  // A record whose bytes all match a value-initialised one counts as having no backup date.
  static const ZBSYSTEMTIME kNone{};
  if (std::memcmp(&t, &kNone, sizeof t) == 0)
    return std::string(kNoValue) + "  " + kNoValue;
  platform::SystemTime s{};
  // Only the sizes are checked. The bytewise copy hands the device's record to the formatter as it
  // is, so both types must also share their field order.
  static_assert(sizeof s == sizeof t, "the same broken-down time");
  std::memcpy(&s, &t, sizeof s);
  std::optional<std::string> date = format.LongDate(s);
  std::optional<std::string> time = format.Time(s);
  // Each half falls back on its own: a good date with a time that cannot be formatted gives the
  // date, two blanks and "-- -- --".
  return (date ? *date : std::string(kNoValue)) + "  " +
         (time ? *time : std::string(kNoValue));
}

BackupPageLogic::BackupPageLogic(BackupPageContext context)
    : ctx_(std::move(context)) {}

std::string BackupPageLogic::ProposedName(const platform::SystemTime& t) {
  char name[32];
  // The year is padded to at least four digits and the other fields to two each, which gives 15
  // characters and fits in 32 bytes.
  std::snprintf(name, sizeof name, "%4u%02u%02u_%02u%02u%02u", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return name;
}

void BackupPageLogic::AddBoxes() {
  // The rows and the cached list are emptied first, so a host that is not connected leaves an
  // empty page rather than stale boxes.
  ctx_.view.ClearRows();
  page_boxes_.clear();
  if (!ctx_.host.connected()) {
    // Even without a connection the button is re-evaluated; ActionAllowed needs a connection, so
    // this disables it.
    OnItemchangedBoxList();
    return;
  }
  page_boxes_ = ctx_.host.boxes();
  std::vector<BoxListRow> rows;
  rows.reserve(page_boxes_.size());
  for (const BoxEntry& b : page_boxes_)
    rows.push_back({b.number, b.name, BoxLabel(b.number, b.name), b.is_protected,
                    {LastBackupText(ctx_.format, b.last_backup)}});
  // FillRows puts the device's row above the box rows and checks every row, so the button rule is
  // applied again just after.
  ctx_.view.FillRows(ctx_.host.device_row_text(), rows);
  OnItemchangedBoxList();
}

void BackupPageLogic::OnRefresh() {
  ctx_.view.ClearRows();
  // While an automatic backup waits, the target and both flags are kept, so the scheduled archive
  // survives the refresh.
  if (!ctx_.host.automatic_pending()) {
    ctx_.view.SetTargetText("");
    overwrite_confirmed_ = false;
    name_from_dialog_ = false;
  }
  AddBoxes();
  if (ctx_.view.PageShown()) ctx_.view.FocusTarget();
}

bool BackupPageLogic::ActionAllowed() const {
  // All three conditions must hold; the target's ending is judged by EndsInZip.
  return ctx_.host.connected() && !ctx_.view.CheckedBoxes().empty() &&
         EndsInZip(ctx_.view.TargetText());
}

void BackupPageLogic::OnItemchangedBoxList() {
  ctx_.view.EnableAction(ActionAllowed());
}

void BackupPageLogic::OnSetActive() {
  ctx_.view.SetActionText(kTextBackUp);
  ctx_.view.EnableAction(ActionAllowed());
  // A disconnected host or an old-generation device gets no choice of backup type: Full is checked
  // and the settings are disabled.
  const bool choice = ctx_.host.connected() && !ctx_.host.old_generation();
  if (!choice) ctx_.view.CheckFull();
  ctx_.view.EnableSettings(choice);
  // Reads the radio buttons back, so backup_type_ matches what was just forced.
  OnChangeBackupSetting();
}

void BackupPageLogic::OnChangeBackupSetting() {
  // OnStart calls this again just before building the request, so the type sent matches the
  // controls at that moment.
  backup_type_ =
      ctx_.view.FullChecked() ? ZB_BACKUP_FULL : ZB_BACKUP_INCREMENTAL;
}

void BackupPageLogic::StoreSelectedBoxes() {
  selected_ = ctx_.view.CheckedBoxes();
}

// Besides showing the text, this disables the action and empties the target, so a refused path
// cannot then be started.
void BackupPageLogic::Refuse(uint32_t text, desktop::Icon icon) {
  ctx_.screen.Show({desktop::UiText::Id(text),
                    desktop::UiText::Id(kTextErrorCaption), icon});
  ctx_.view.EnableAction(false);
  ctx_.view.SetTargetText("");
}

void BackupPageLogic::OnBtnBrowseFolder() {
  // Browse does nothing while a scheduled backup is pending.
  if (ctx_.host.automatic_pending()) return;
  const platform::SystemTime now = platform::LocalNow();
  // When the clock's date does not allow jobs, only an error is shown and the dialog never opens.
  if (!DateAllowsJobs(now)) {
    ctx_.screen.Show({desktop::UiText::Id(kTextDateInvalid),
                      desktop::UiText::Id(kTextErrorCaption),
                      desktop::Icon::kError});
    return;
  }
  desktop::FileRequest request;
  request.save = true;
  request.folder = ctx_.documents_folder;
  // The proposed file name comes from the current local time, placed in the documents folder.
  request.file_name = ProposedName(now) + ".zip";
  request.filter = kZipFilter;
  request.default_suffix = "zip";
  std::optional<std::string> chosen = ctx_.view.PickTarget(request);
  if (!chosen) return;
  std::string path = *chosen;
  // A picked path that EndsInZip rejects gets ".zip" appended before it goes into the field.
  if (!EndsInZip(path)) path += ".zip";
  ctx_.view.SetTargetText(path);
  name_from_dialog_ = true;
  // The name is checked as if it had been typed; the dialog has asked
  // about replacing an existing file already.
  OnChangeEditZipfldr();
}

void BackupPageLogic::OnChangeEditZipfldr() {
  // The flag is read and cleared at once, so a later typed change is never taken as coming from
  // the dialog. It is restored only at the end, once every check has passed.
  const bool from_dialog = name_from_dialog_;
  name_from_dialog_ = false;
  // Any change drops an earlier replace confirmation, because it applied to a path that may no
  // longer be in the field.
  overwrite_confirmed_ = false;
  const std::string text = ctx_.view.TargetText();
  // The button is updated before the checks, so it reflects the new text even when a check returns
  // early.
  OnItemchangedBoxList();
  if (text.empty()) return;
  // A non-zero result from BackupTypingProblem is the id of the text to show.
  if (uint32_t problem = BackupTypingProblem(text)) {
    Refuse(problem);
    return;
  }
  // A path that does not end in the zip suffix yet is left alone while the user is still typing.
  if (!EndsInZip(text)) return;
  std::error_code ec;
  // The error_code overloads do not throw; on an error they report false, so the path is treated
  // as a new file.
  if (fs::is_regular_file(text, ec)) {
    if (from_dialog) {
      overwrite_confirmed_ = true;
    } else {
      // A typed name of an existing file is asked about, with No as the default. Any answer but
      // Yes empties the field and disables the action.
      desktop::Answer a = ctx_.screen.Ask(
          {desktop::UiText::Id(kTextReplaceQuestion),
           desktop::UiText::Id(kTextErrorCaption), desktop::Icon::kQuestion},
          desktop::Buttons::kYesNo, desktop::Answer::kNo);
      if (a != desktop::Answer::kYes) {
        ctx_.view.SetTargetText("");
        ctx_.view.EnableAction(false);
        return;
      }
      overwrite_confirmed_ = true;
    }
  } else if (fs::exists(text, ec)) {
    // A folder or a device file of that name cannot become the archive.
    Refuse(kTextBadPath);
    return;
  }
  const std::string folder = FolderOf(text);
  // A missing folder is created level by level; a non-zero result from CreateFolderLevels refuses
  // the path with a warning.
  if (!fs::exists(folder, ec) && CreateFolderLevels(folder) != 0) {
    Refuse(kTextFolderNotCreated, desktop::Icon::kWarning);
    return;
  }
  name_from_dialog_ = from_dialog;
}

void BackupPageLogic::OnStart() {
  const std::string target = ctx_.view.TargetText();
  // Shows the bad-name warning, then focuses and empties the field and disables the action.
  auto refuse_name = [&] {
    ctx_.screen.Show({desktop::UiText::Id(kTextBadTargetName),
                      desktop::UiText::Id(kTextBackupCaption),
                      desktop::Icon::kWarning});
    ctx_.view.FocusTarget();
    ctx_.view.SetTargetText("");
    ctx_.view.EnableAction(false);
  };
  if (!HasNameBeforeDot(target) || !PathPartsValid(target)) {
    refuse_name();
    return;
  }
  if (!DateAllowsJobs(platform::LocalNow())) {
    ctx_.screen.Show({desktop::UiText::Id(kTextDateInvalid),
                      desktop::UiText::Id(kTextErrorCaption),
                      desktop::Icon::kError});
    return;
  }
  // The host's skip-backup flag is set here, ahead of the box check, so it is set even when the
  // start stops for lack of boxes.
  if (ctx_.host.open_result() == kOpenedForAuthentication)
    ctx_.host.SetSkipBackup();
  if (ctx_.view.CheckedBoxes().empty()) {
    ctx_.screen.Show({desktop::UiText::Id(kTextNoBoxChosen),
                      desktop::UiText::Id(kTextErrorCaption),
                      desktop::Icon::kError});
    return;
  }
  if (ctx_.host.automatic_pending()) {
    // The button shows Stop: the pending schedule is ended instead.
    ctx_.host.StopAutomaticBackup();
    return;
  }
  // The checked boxes are stored before the target check, so selected_ reflects this attempt even
  // when the check then stops it.
  StoreSelectedBoxes();
  // CheckBackupTarget may show its own messages; its focus and clear_field results say which field
  // actions follow a failure.
  TargetCheck check =
      CheckBackupTarget(target, TargetCheckMode::kManual, &ctx_.screen);
  if (!check.ok) {
    if (check.focus) ctx_.view.FocusTarget();
    if (check.clear_field) {
      ctx_.view.SetTargetText("");
      ctx_.view.EnableAction(false);
    }
    return;
  }
  std::error_code ec;
  // The replace question is asked here only when the typing checks have not confirmed it already.
  // An error from exists counts as no file.
  if (!overwrite_confirmed_ && !ctx_.host.automatic_pending() &&
      fs::exists(target, ec)) {
    desktop::Answer a = ctx_.screen.Ask(
        {desktop::UiText::Id(kTextReplaceQuestion),
         desktop::UiText::Id(kTextErrorCaption), desktop::Icon::kQuestion},
        desktop::Buttons::kYesNo, desktop::Answer::kNo);
    if (a != desktop::Answer::kYes) return;
  }
  OnChangeBackupSetting();
  JobRequest request;
  request.kind = JobKind::kBackup;
  request.archive_path = target;
  request.boxes = selected_;
  request.backup_type = backup_type_;
  JobResult result = ctx_.host.RunJob(request);
  ctx_.host.SetStatusText(desktop::UiText::Id(kTextReady));
  // The status line is reset to ready before the result message, and the host refresh comes last.
  ShowResult(result);
  ctx_.host.Refresh();
}

// When the message reports a lost connection, the host enters its disconnected state and the page
// forces Full with the settings disabled. This matches OnSetActive's state without a connection,
// and it happens before the message is shown.
void BackupPageLogic::ShowResult(const JobResult& result) {
  ResultMessage m =
      BackupResultMessage(result, ctx_.host.address(), ctx_.texts);
  if (m.disconnected) {
    ctx_.host.EnterDisconnected();
    ctx_.view.CheckFull();
    ctx_.view.EnableSettings(false);
  }
  ctx_.screen.Show({desktop::UiText::Of(m.text),
                    desktop::UiText::Id(kTextBackupCaption),
                    IconOf(m.severity)});
}

}  // namespace keeper
