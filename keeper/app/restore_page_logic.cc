/*
 * Drives the restore page: choosing an archive, reading its description, listing its boxes with
 * sizes and dates, and starting a restore job through the host. The page keeps the read
 * ArchiveInfo, a loaded flag and size totals. loaded_ becomes true only after a successful read
 * that JudgeArchive accepts, and any change of the archive text, a refusal or a refresh clears it.
 * Checked row indices from the view are matched to info_.boxes by position, so rows are filled in
 * the archive's box order.
 */
#include "keeper/app/restore_page_logic.h"

#include <algorithm>
#include <cstring>

#include "keeper/app/backup_target.h"
#include "keeper/app/error_codes.h"
#include "keeper/app/main_window_logic.h"
#include "keeper/app/result_text.h"
#include "keeper/app/shared_texts.h"

namespace keeper {
namespace {

constexpr uint32_t kTextReady = 34;
constexpr uint32_t kTextRestoreCaption = 47;
constexpr uint32_t kTextDateInvalid = 57;
constexpr uint32_t kTextNotAnArchive = 102;
constexpr uint32_t kTextSelected = 107;
constexpr uint32_t kTextUnsupported = 140;
constexpr uint32_t kTextRestore = 178;
constexpr uint32_t kTextTime = 184;
constexpr uint32_t kTextType = 185;
constexpr uint32_t kTextOtherSeries = 200;

}  // namespace

std::string SelectionSizeText(const desktop::Texts& texts, uint32_t total_kb) {
  std::string out(texts.Text(kTextSelected));
  // MB is used only from 2048 KB up: 1500 KB stays "1500 KB", 3000 KB gives "2 MB", and 0 KB is
  // shown as "1 KB".
  if (total_kb / 1024 > 1) return out + std::to_string(total_kb / 1024) + " MB";
  return out + std::to_string(std::max<uint32_t>(total_kb, 1)) + " KB";
}

Suitability JudgeArchive(std::string_view archive_version,
                         std::string_view device_version, bool connected) {
  // Without a device there is nothing to compare with: the archive is
  // shown, and Refresh empties the page when the device comes back.
  if (!connected) return {};
  // A mismatch keeps the archive unloaded and names the other-series text to show.
  if (!ArchiveSuitsDevice(archive_version, device_version))
    return {false, kTextOtherSeries};
  return {true, 0};
}

RestorePageLogic::RestorePageLogic(RestorePageContext context)
    : ctx_(std::move(context)) {}

bool RestorePageLogic::ActionAllowed() const {
  // All four must hold: a read archive, a connected device, at least one checked row, and an
  // archive text that ends in zip.
  return loaded_ && ctx_.host.connected() && !ctx_.view.CheckedRows().empty() &&
         EndsInZip(ctx_.view.ArchiveText());
}

void RestorePageLogic::OnSetActive() {
  ctx_.view.SetActionText(kTextRestore);
  ctx_.view.EnableAction(ActionAllowed());
}

void RestorePageLogic::OnItemChanged() {
  total_kb_ = 0;
  largest_kb_ = 0;
  std::vector<size_t> checked = ctx_.view.CheckedRows();
  for (size_t i : checked) {
    // Indices beyond the read boxes, such as rows left after info_ was reset, are skipped.
    if (i >= info_.boxes.size()) continue;
    total_kb_ += info_.boxes[i].size_kb;
    largest_kb_ = std::max(largest_kb_, info_.boxes[i].size_kb);
  }
  if (ctx_.view.RowCount() == 0 || checked.empty())
    ctx_.view.SetSizeLine("");
  else
    ctx_.view.SetSizeLine(SelectionSizeText(ctx_.texts, total_kb_));
  ctx_.view.EnableAction(ActionAllowed());
}

void RestorePageLogic::ResetLines() {
  ctx_.view.SetTypeLine(std::string(ctx_.texts.Text(kTextType)));
  ctx_.view.SetTimeLine(std::string(ctx_.texts.Text(kTextTime)) + " :");
}

// Clears the field, the rows and the read data, so restoring again needs a fresh browse or a newly
// typed path.
void RestorePageLogic::OnRefresh() {
  ctx_.view.SetArchiveText("");
  ctx_.view.ClearRows();
  ctx_.view.SetSizeLine("");
  ResetLines();
  info_ = ArchiveInfo{};
  loaded_ = false;
  ctx_.view.EnableAction(false);
}

void RestorePageLogic::Refuse(uint32_t text, bool focus) {
  ctx_.screen.Show({desktop::UiText::Id(text),
                    desktop::UiText::Id(kTextErrorCaption),
                    desktop::Icon::kError});
  // Focus is set before OnRefresh, which then also empties the archive text.
  if (focus) ctx_.view.FocusArchive();
  OnRefresh();
}

void RestorePageLogic::OnBrowse() {
  desktop::FileRequest request;
  request.save = false;
  request.folder = ctx_.documents_folder;
  request.filter = kZipFilter;
  request.default_suffix = "zip";
  std::optional<std::string> chosen = ctx_.view.PickArchive(request);
  if (!chosen) return;
  ctx_.view.SetArchiveText(*chosen);
  OnArchiveChanged();
}

void RestorePageLogic::OnArchiveChanged() {
  largest_kb_ = 0;
  // What was read belongs to the text that was there before.
  loaded_ = false;
  info_ = ArchiveInfo{};
  ctx_.view.ClearRows();
  ctx_.view.SetSizeLine("");
  ResetLines();
  ctx_.view.EnableAction(false);
  const std::string text = ctx_.view.ArchiveText();
  // An empty field, or a text that does not end in zip, leaves the page cleared without a message.
  if (text.empty()) return;
  if (uint32_t problem = RestoreTypingProblem(text)) {
    // Only kTextNotAbsolute moves focus back to the archive field.
    Refuse(problem, problem == kTextNotAbsolute);
    return;
  }
  if (!EndsInZip(text)) return;
  // The wait cursor covers the whole read, including any refusal dialog shown inside it.
  ctx_.host.SetWaitCursor(true);
  ReadArchive(text);
  ctx_.host.SetWaitCursor(false);
}

void RestorePageLogic::ReadArchive(const std::string& path) {
  if (!DateAllowsJobs(platform::LocalNow())) {
    Refuse(kTextDateInvalid);
    return;
  }
  ArchiveInfo info;
  uint32_t code = ctx_.read_archive(path, &info);
  ctx_.view.SetSizeLine("");
  if (code != 0) {
    // ZB_ERR_UNKNOWN_PRODUCT gets its own unsupported text; every other nonzero code is reported
    // as not an archive.
    Refuse(code == ZB_ERR_UNKNOWN_PRODUCT ? kTextUnsupported : kTextNotAnArchive);
    return;
  }
  info_ = std::move(info);
  ctx_.view.SetTypeLine(
      std::string(ctx_.texts.Text(kTextType)) + " " +
      std::string(ctx_.texts.Text(BackupTypeText(info_.backup_type))));
  ctx_.view.SetTimeLine(std::string(ctx_.texts.Text(kTextTime)) + " : " +
                        LastBackupText(ctx_.format, info_.date));
  std::vector<BoxListRow> rows;
  rows.reserve(info_.boxes.size());
  for (const ArchiveBox& b : info_.boxes)
    rows.push_back({b.number, b.name, BoxLabel(b.number, b.name), b.is_protected,
                    {SizeText(b.size_kb), LastBackupText(ctx_.format,
                                                         b.last_backup)}});
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path becomes the title;
  // "/home/u/a.zip" gives "a.zip". A non-empty network name takes precedence over the file name.
  const size_t slash = path.rfind('/');
  const std::string title =
      info_.network_name.empty() ? path.substr(slash + 1) : info_.network_name;
  ctx_.view.FillRows(title, rows);

  Suitability s = JudgeArchive(info_.engine_version,
                               ctx_.host.engine_version(),
                               ctx_.host.connected());
  // loaded_ is set before OnItemChanged so that its size line and ActionAllowed see the new state;
  // a JudgeArchive message then disables the action and shows the error.
  loaded_ = s.loaded;
  OnItemChanged();
  if (s.message) {
    ctx_.view.EnableAction(false);
    ctx_.screen.Show({desktop::UiText::Id(s.message),
                      desktop::UiText::Id(kTextErrorCaption),
                      desktop::Icon::kError});
  }
}

// Same walk as OnItemChanged, but it also records the box numbers handed to the job.
void RestorePageLogic::CollectSelection() {
  selected_.clear();
  total_kb_ = 0;
  largest_kb_ = 0;
  for (size_t i : ctx_.view.CheckedRows()) {
    if (i >= info_.boxes.size()) continue;
    selected_.push_back(info_.boxes[i].number);
    total_kb_ += info_.boxes[i].size_kb;
    largest_kb_ = std::max(largest_kb_, info_.boxes[i].size_kb);
  }
}

void RestorePageLogic::OnStart() {
  // The date is checked at start as well as at read time; a refusal here leaves the page loaded.
  if (!DateAllowsJobs(platform::LocalNow())) {
    ctx_.screen.Show({desktop::UiText::Id(kTextDateInvalid),
                      desktop::UiText::Id(kTextErrorCaption),
                      desktop::Icon::kError});
    return;
  }
  std::optional<uint32_t> mode = ctx_.view.AskRestoreMode();
  // Cancelling the mode question ends here, before the selection is collected.
  if (!mode) return;
  // Any answer other than kRestoreModeOverwrite becomes ZB_RESTORE_APPEND.
  restore_mode_ = *mode == kRestoreModeOverwrite ? ZB_RESTORE_OVERWRITE
                                                : ZB_RESTORE_APPEND;
  CollectSelection();
  const std::string archive = ctx_.view.ArchiveText();
  // The warning appears only when ".zip" occurs nowhere in the path and EndsInZip also rejects it.
  if (archive.find(".zip") == std::string::npos && !EndsInZip(archive)) {
    ctx_.screen.Show({desktop::UiText::Id(kTextBadTargetName),
                      desktop::UiText::Id(kTextRestoreCaption),
                      desktop::Icon::kWarning});
    return;
  }
  JobRequest request;
  request.kind = JobKind::kRestore;
  request.archive_path = archive;
  request.boxes = selected_;
  request.restore_mode = restore_mode_;
  request.restore_time = ctx_.host.RestoreTime();
  request.total_size_kb = total_kb_;
  request.largest_size_kb = largest_kb_;
  JobResult result = ctx_.host.RunJob(request);
  // The status returns to ready whatever the job result.
  ctx_.host.SetStatusText(desktop::UiText::Id(kTextReady));
  ShowResult(result);
}

void RestorePageLogic::ShowResult(const JobResult& result) {
  bool storage_unknown = false;
  ResultMessage m = RestoreResultMessage(
      result, ctx_.host.address(),
      [&](uint32_t* type) {
        storage_unknown = !ctx_.host.StorageType(type);
        return !storage_unknown;
      },
      ctx_.texts);
  if (result.outcome == kOutcomeDone) {
    ctx_.screen.Show({desktop::UiText::Of(m.text),
                      desktop::UiText::Id(kTextRestoreCaption),
                      desktop::Icon::kInformation});
    // After success the box list is read again, and the action is disabled if the host is no
    // longer connected afterwards.
    ctx_.host.ReadBoxListAgain();
    if (!ctx_.host.connected()) ctx_.view.EnableAction(false);
    return;
  }
  // A result that reports disconnection puts the host in its disconnected state and unloads the
  // page, so the action stays off until an archive is read again.
  if (m.disconnected) {
    ctx_.host.EnterDisconnected();
    loaded_ = false;
    ctx_.view.EnableAction(false);
  }
  // A device that cannot tell its storage says so without a caption.
  desktop::UiText caption = storage_unknown
                                ? desktop::UiText::Of("")
                                : desktop::UiText::Id(kTextRestoreCaption);
  ctx_.screen.Show({desktop::UiText::Of(m.text), caption, IconOf(m.severity)});
}

}  // namespace keeper
