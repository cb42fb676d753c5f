/*
 * Renders a fixed series of screenshots of the backup/restore window, its progress dialogs and its
 * message boxes, and passes each widget with a generated name to the caller's shoot callback. A
 * fake environment stands in for the current one, with registry values seeded before any window
 * exists. The real window then runs against fake box, prompt, discovery and job services, so every
 * picture comes from canned data. The steps run in a fixed order: an empty window first, then a
 * second window whose pages are filled and overlaid with progress dialogs, and finally the result
 * and check messages, each shot on its own.
 */
#include "keeper/ui/gallery_pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>
#include <memory>

#include "desktop/language.h"
#include "desktop/qt/qt_screen.h"
#include "desktop/qt/strip_animation.h"
#include "desktop/testing/fake_screen.h"
#include "keeper/app/error_codes.h"
#include "keeper/app/result_text.h"
#include "keeper/app/testing/fake_box_service.h"
#include "keeper/app/testing/fake_job_backend.h"
#include "keeper/app/testing/fake_outside_libraries.h"
#include "keeper/ui/gallery_frame.h"
#include "keeper/ui/main_dlg.h"
#include "keeper/ui/pages.h"
#include "keeper/ui/progress_dlg.h"
#include "keeper/ui/qt_text.h"
#include "keeper/ui/restore_mode_dlg.h"
#include "keeper/ui/widgets.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/testing/fake_env.h"

namespace keeper {
namespace {

using gallery::Over;
using gallery::Settle;

// Only month, day, hour and minute vary; the year is fixed and every other field stays zero from
// the value-initialisation of t.
ZBSYSTEMTIME At(uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  ZBSYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  return t;
}

// Canned box list for the fake device. The box numbers have gaps (1, 2, 3, 5, 12, 20), and two
// entries keep an empty, value-initialised time.
std::vector<BoxEntry> Boxes() {
  return {
      {1, "Scans Empfang", false, At(4, 28, 18, 5)},
      {2, "\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x9C\xE3\x83\x83\xE3\x82\xAF"
          "\xE3\x82\xB9",
       true, At(4, 28, 18, 7)},
      {3, "\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8 \xE5\x8F\x91\xE7\xA5\xA8",
       false, At(4, 27, 9, 41)},
      {5, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xB0\x95\xEC\x8A\xA4",
       true, {}},
      {12, "B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA", false, At(4, 2, 7, 30)},
      {20, "Fax 3F", false, {}},
  };
}

// The archive that the stubbed reader on the Restore page reports. Its four boxes reuse numbers
// and names from Boxes(), and box 20 has every counter at zero.
ArchiveInfo SampleArchive() {
  ArchiveInfo a;
  a.backup_type = 0;
  a.date = At(5, 4, 10, 15);
  a.engine_version = "Varda 910 Series V1.0";
  a.network_name = "VARDA910-3F";
  a.boxes = {{1, "Scans Empfang", false, 3, 41, 1500, At(4, 28, 18, 5)},
             {2, "\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x9C\xE3\x83\x83\xE3\x82"
                 "\xAF\xE3\x82\xB9",
              true, 1, 12, 2048, At(4, 28, 18, 7)},
             {12, "B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA", false, 5, 260,
              734003, At(4, 2, 7, 30)},
             {20, "Fax 3F", false, 0, 0, 0, {}}};
  return a;
}

// An OK-only box gets OK as its default answer, and any other button set gets No, so yes/no
// questions are pictured with No as the default. The box has no parent, so the unique_ptr destroys
// it after the shot.
void ShootMessage(const ShootFn& shoot, const desktop::Texts& t,
                  const desktop::Message& m, desktop::Buttons buttons,
                  const QString& name) {
  std::unique_ptr<QMessageBox> box(desktop::MakeMessageBox(
      t, m, buttons,
      buttons == desktop::Buttons::kOk ? desktop::Answer::kOk
                                       : desktop::Answer::kNo,
      nullptr));
  shoot(box.get(), name);
}

}  // namespace

void ShootPages(const ShootFn& shoot, const desktop::LanguageLibrary& lang,
                const QString& l) {
  platform::FakeEnv env;
  // The fake environment stays current until this function returns, so both windows read the
  // registry values written below. The program directory is copied from the default environment so
  // paths under it resolve as usual.
  platform::ScopedEnv use(&env);
  env.SetProgramDir(platform::Env::Default()->ProgramDir());
  // The four values below are written under this key before either window is built, so they are
  // already present when a window opens.
  const std::string key = "Software\\TALLIS\\Corvane TALLIS Client\\BRD";
  auto set = [&](const std::string& name, const std::string& value) {
    env.registry().SetValue(platform::RegRoot::kCurrentUser, key, name,
                            platform::RegValue::String(value));
  };
  const std::string address = "192.0.2.15";
  set("Last Selected IP", address);
  set("Last Selected Name", "VARDA910-3F");
  set("Last Selected Location", "3rd floor, copy room");
  set("Last Selected SNMP Version", "V1/V2");
  // Builds shot names as keeper-<window>-<state>-<l>; for example, name("backuppage", "empty")
  // with l = "de" gives "keeper-backuppage-empty-de".
  auto name = [&](const char* window, const char* state) {
    return QString("keeper-%1-%2-%3").arg(window, state, l);
  };
  // The language library is used through its Texts base by the message builders and by
  // ShootMessage.
  const desktop::Texts& t = lang;

  FakeBoxService service;
  // The fake service keys devices by address. Opening this device returns 0, and it starts with no
  // boxes so the first window is empty.
  auto& device = service.devices[address];
  device.open_result = 0;
  device.boxes = {};
  FakePromptLibrary prompt;
  FakeDiscoveryLibrary discovery;
  desktop::FakeScreen screen(&lang);
  const std::string program = env.ProgramDir();
  const std::string documents = "/home/ann/Documents";

  // Both pages empty: a device without boxes, no archive chosen.
  {
    // One prompt answer is pushed before each window is built. If Open fails, the two empty shots
    // are skipped.
    prompt.answers.push_back({1, u"admin00"});
    CTARNBackupRestoreDlg w(lang, {service, prompt, discovery, program},
                            &screen);
    if (w.Open()) {
      w.resize(680, 500);
      shoot(&w, name("backuppage", "empty"));
      // The same window is switched to its Restore page for the second empty shot.
      w.sheet()->setCurrentWidget(w.restore_page());
      shoot(&w, name("restorepage", "empty"));
    }
  }

  // The second window sees the full box list. It stays alive until the function ends because every
  // later step acts on it or is drawn over it.
  device.boxes = Boxes();
  prompt.answers.push_back({1, u"admin00"});
  CTARNBackupRestoreDlg w(lang, {service, prompt, discovery, program},
                          &screen);
  // Without an opened window nothing further is shot.
  if (!w.Open()) return;
  w.resize(680, 500);

  // The Backup page filled: a target, one box left out, incremental.
  CBackupPage* backup = w.backup_page();
  backup->SetTargetText(documents + "/20260504_101500.zip");
  // Unchecking child(3) under the device row, the fourth box row, leaves the list with a partial
  // selection.
  backup->box_list()->device_row()->child(3)->setCheckState(0, Qt::Unchecked);
  backup->incremental_button()->setChecked(true);
  shoot(&w, name("backuppage", "filled"));

  // A backup at 40 %.
  FakeJobBackend idle;
  {
    JobRequest request;
    request.kind = JobKind::kBackup;
    CProgressDlg dlg(lang, JobKind::kBackup, idle, request, &screen, &w);
    // With auto-start off, the dialog shows only the percent, phase, names and counts set by hand
    // below.
    dlg.SetAutoStart(false);
    w.show();
    dlg.show();
    dlg.SetPercent(40);
    dlg.SetPhase(desktop::UiText::Id(92));
    dlg.SetNames("Scans Empfang", "Rechnungen 2026", "Scan_000417.pdf");
    dlg.SetCounts(std::string(t.Text(113)) + " 38 / 95");
    dlg.animation()->ShowFrame(5);
    w.SetStatusText(desktop::UiText::Id(94));
    // Settle lets pending events and paints finish. Over then combines the window and the dialog
    // into one picture, and both are hidden so the next step starts from a hidden window.
    Settle();
    auto picture = Over(&w, &dlg);
    dlg.hide();
    w.hide();
    shoot(picture.get(), name("backuppage", "running40"));
    // The status text is reset to another text id before the Restore page is filled.
    w.SetStatusText(desktop::UiText::Id(34));
  }

  // The Restore page filled with an archive's boxes.
  w.sheet()->setCurrentWidget(w.restore_page());
  CRestorePg* restore = w.restore_page();
  // The stub ignores the path and always fills in SampleArchive() with return code 0, so the box
  // list is filled without reading any file.
  restore->logic()->SetArchiveReader(
      [](const std::string&, ArchiveInfo* info) {
        *info = SampleArchive();
        return 0u;
      });
  restore->SetArchiveText(documents + "/20260504_101500.zip");
  // The reload is called explicitly after the archive text is set, which fills the Restore list
  // from the stub.
  restore->logic()->OnArchiveChanged();
  // As on the Backup page, the fourth box row is unchecked to show a partial selection.
  restore->box_list()->device_row()->child(3)->setCheckState(0, Qt::Unchecked);
  shoot(&w, name("restorepage", "filled"));

  {
    // The restore mode dialog is shot untouched, in its default state.
    CRestoreModeSettings mode(lang);
    shoot(&mode, name("restoremode", "default"));
  }

  // A restore at 40 %.
  {
    JobRequest request;
    request.kind = JobKind::kRestore;
    CProgressDlg dlg(lang, JobKind::kRestore, idle, request, &screen, &w);
    dlg.SetAutoStart(false);
    w.show();
    dlg.show();
    dlg.SetPercent(40);
    dlg.SetPhase(desktop::UiText::Id(93));
    dlg.SetNames("B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA", "Vertr\xC3\xA4ge",
                 "Scan_000122.pdf");
    dlg.SetCounts(std::string(t.Text(113)) + " 104 / 260");
    dlg.animation()->ShowFrame(2);
    w.SetStatusText(desktop::UiText::Id(94));
    Settle();
    auto picture = Over(&w, &dlg);
    dlg.hide();
    w.hide();
    shoot(picture.get(), name("restorepage", "running40"));
  }

  // Every result message of the two runs.
  struct Result {
    bool backup;
    uint32_t outcome, error, state;
    uint32_t storage;
    const char* state_name;
  } results[] = {
      {true, kOutcomeDone, 0, 0, 0, "backupdone"},
      {true, kOutcomeFailed, ZB_ERR_HTTP_CANNOT_CONNECT, 0, 0, "backupnetwork"},
      {true, kOutcomeFailed, ZB_ERR_ACCESS_DENIED, 0, 0, "backupfailed"},
      {true, kOutcomeCancelled, 0, 0, 0, "backupcancelled"},
      {false, kOutcomeDone, 0, 0, 0, "restoredone"},
      {false, kOutcomeFailed, ZB_ERR_HANDLE_DISK_FULL, BOXJOB_STATE_UPLOADING,
       ZB_STORAGE_SSD, "restoredevicefull"},
      {false, kOutcomeFailed, ZB_ERR_BOX_LIMITS,
       BOXJOB_STATE_TOO_MANY_DOCUMENTS, 0, "restoredocumentlimit"},
      {false, kOutcomeFailed, ZB_ERR_BOX_LIMITS, BOXJOB_STATE_TOO_MANY_FOLDERS,
       0, "restorefolderlimit"},
      {false, kOutcomeFailed, ZB_ERR_PRIVILEGE_NOT_HELD, 0, 0, "restoresecure"},
      {false, kOutcomeFailed, ZB_ERR_CONNECTION_RESET, 0, 0, "restoresilent"},
      {false, kOutcomeCancelled, 0, 0, 0, "restorecancelled"},
  };
  // Each row becomes a JobResult, and the real Backup/RestoreResultMessage builders choose the
  // text and severity. Only the TOO_MANY_DOCUMENTS row carries a folder name; every other row has
  // an empty one.
  for (const Result& r : results) {
    JobResult jr;
    jr.outcome = r.outcome;
    jr.error = r.error;
    jr.last_state = r.state;
    jr.box_name = "B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA";
    jr.folder_name =
        r.state == BOXJOB_STATE_TOO_MANY_DOCUMENTS ? "Vertr\xC3\xA4ge" : "";
    ResultMessage m =
        r.backup ? BackupResultMessage(jr, address, t)
                 : RestoreResultMessage(
                       jr, address,
                       [&](uint32_t* type) {
                         *type = r.storage;
                         return true;
                       },
                       t);
    // The caption id depends only on the run kind, and the icon follows the severity the builder
    // returned.
    ShootMessage(shoot, t,
                 {desktop::UiText::Of(m.text),
                  desktop::UiText::Id(r.backup ? 43 : 47), IconOf(m.severity)},
                 desktop::Buttons::kOk, name("runresult", r.state_name));
  }

  // The messages of the pages' checks.
  struct Check {
    // Text and caption are raw language ids. The icon and buttons are given directly rather than
    // derived from a severity.
    uint32_t text, caption;
    desktop::Icon icon;
    desktop::Buttons buttons;
    const char* state;
  } checks[] = {
      {179, 88, desktop::Icon::kError, desktop::Buttons::kOk, "networkpath"},
      {180, 88, desktop::Icon::kError, desktop::Buttons::kOk, "notabsolute"},
      {181, 88, desktop::Icon::kError, desktop::Buttons::kOk, "badpath"},
      {64, 43, desktop::Icon::kWarning, desktop::Buttons::kOk, "badname"},
      {61, 88, desktop::Icon::kError, desktop::Buttons::kOk, "nobox"},
      {74, 88, desktop::Icon::kQuestion, desktop::Buttons::kYesNo, "replace"},
      {13015, 88, desktop::Icon::kQuestion, desktop::Buttons::kYesNo,
       "createfolder"},
      {65, 43, desktop::Icon::kWarning, desktop::Buttons::kOk, "readonly"},
      {102, 88, desktop::Icon::kError, desktop::Buttons::kOk, "notarchive"},
      {140, 88, desktop::Icon::kError, desktop::Buttons::kOk, "unsupported"},
      {200, 88, desktop::Icon::kError, desktop::Buttons::kOk, "otherseries"},
  };
  // Yes/no checks get No as their default answer through ShootMessage, and OK-only checks get OK.
  for (const Check& c : checks)
    ShootMessage(shoot, t,
                 {desktop::UiText::Id(c.text), desktop::UiText::Id(c.caption),
                  c.icon},
                 c.buttons, name("check", c.state));
}

}  // namespace keeper
