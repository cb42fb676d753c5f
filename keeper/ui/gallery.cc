// The screenshot gallery: renders every window of the desktop side in its
// typical states and both languages into PNG files named
// <deliverable>-<window>-<state>-<language>.png.
//
//   QT_QPA_PLATFORM=offscreen zelt_gallery OUT_DIR
//
// scripts/screenshots runs it. Window frames are drawn by the desktop, not
// by Qt, so each picture gets a plain title bar of its own to show the
// window's title.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "authdlg/auth_dialog.h"
#include "finder/ui/gallery_pages.h"
#include "desktop/language.h"
#include "desktop/qt/pictures.h"
#include "desktop/qt/qt_screen.h"
#include "desktop/qt/strip_animation.h"
#include "desktop/testing/fake_screen.h"
#include "desktop/testing/map_texts.h"
#include "keeper/app/br_error.h"
#include "keeper/app/error_codes.h"
#include "keeper/app/testing/fake_box_service.h"
#include "keeper/app/testing/fake_outside_libraries.h"
#include "keeper/ui/gallery_frame.h"
#include "keeper/ui/about_box.h"
#include "keeper/ui/device_dialogs.h"
#include "keeper/ui/gallery_pages.h"
#include "keeper/ui/gallery_schedule.h"
#include "keeper/ui/gallery_schedule.h"
#include "keeper/ui/main_dlg.h"
#include "keeper/ui/pages.h"
#include "keeper/ui/br_file_dialog.h"
#include "keeper/ui/progress_dlg.h"
#include "keeper/ui/qt_text.h"
#include "keeper/ui/retry_dlg.h"
#include "keeper/ui/widgets.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/testing/fake_env.h"
#include "setup/bootstrap.h"
#include "setup/language_dialog.h"

namespace keeper {
namespace {

// Exit status for a missing output folder argument, kept apart from the 1 that main returns when a
// language fails to load or any picture could not be written.
constexpr int kExitUsage = 2;

// A backend for windows that show a run without running one.
class IdleBackend final : public JobBackend {
 public:
  // Each member returns null, zero or an empty progress and does nothing else. The progress
  // dialogs built on it get their percent, phase, names and counts set by hand in Run.
  std::unique_ptr<JobEvent> OpenEvent(std::string_view) override {
    return nullptr;
  }
  uint32_t LockUiJob(uint32_t) override { return 0; }
  uint32_t RetryUnlockUiJob(uint32_t) override { return 0; }
  uint32_t CreateFtpAccount(std::string*) override { return 0; }
  uint32_t DeleteFtpAccount() override { return 0; }
  uint32_t RunJob(const JobCall&) override { return 0; }
  JobProgress ReadProgress() override { return {}; }
  void ClearPercent() override {}
};

// Shared by every picture of every language: Shoot saves into dir_, counts each file saved and
// remembers any failure. main prints the count at the end and turns failed() into its exit status.
class Gallery {
 public:
  explicit Gallery(QString dir) : dir_(std::move(dir)) {}

  // Shows the window, lets it lay out, grabs it under a title bar.
  void Shoot(QWidget* w, const QString& name) {
    // Each call ends by hiding the window, so a window shot twice, such as the main window on its
    // two tabs, is shown again for its second picture. The steps run in a fixed order: show, size,
    // settle, grab, save, hide.
    w->show();
    // Windows the gallery sized itself keep that size; others take theirs.
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    // Let it lay out and load what it loads in the background (folders).
    gallery::Settle();
    const QPixmap out = gallery::Framed(w);
    QString path = dir_ + "/" + name + ".png";
    // A failed save is reported and flagged but does not stop the run, so the remaining windows
    // are still shot.
    if (!out.save(path)) {
      std::fprintf(stderr, "zelt_gallery: cannot write %s\n", qPrintable(path));
      failed_ = true;
    } else {
      // Only pictures actually written are counted.
      ++count_;
    }
    w->hide();
  }

  bool failed() const { return failed_; }
  int count() const { return count_; }

 private:
  QString dir_;
  bool failed_ = false;
  int count_ = 0;
};


// Box names of a busy office: Japanese, Chinese, Korean, Greek and
// accented Latin, with dates of their last backups.
std::vector<BoxEntry> SampleBoxes() {
  // Year and month are fixed and seconds stay zero from the value-initialisation, so at(28, 18, 5)
  // differs from at(28, 18, 7) only in the minute. Entries written {} carry an all-zero time
  // instead.
  auto at = [](uint16_t d, uint16_t h, uint16_t m) {
    ZBSYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 4;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = m;
    return t;
  };
  // The box numbers have gaps (1, 2, 3, 5, 7, 12, 20), so the list does not show a simple run of
  // numbers.
  return {
      {1, "Scans Empfang", false, at(28, 18, 5)},
      {2, "\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x9C\xE3\x83\x83\xE3\x82\xAF"
          "\xE3\x82\xB9",  // Japanese
       true, at(28, 18, 7)},
      {3, "\xE8\xB4\xA2\xE5\x8A\xA1\xE9\x83\xA8 \xE5\x8F\x91\xE7\xA5\xA8",  // Chinese
       false, at(27, 9, 41)},
      {5, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xB0\x95\xEC\x8A\xA4",  // Korean
       true, {}},
      {7, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",  // Greek
       false, {}},
      {12, "B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA", false, at(2, 7, 30)},
      {20, "Fax 3F", false, at(2, 7, 31)},
  };
}

// Clicks OK in the device-not-found dialog once it is up, for the
// pictures of what comes after it.
void AnswerNotFoundLater() {
  // Polls every 100 ms from the event loop. It is armed before Open is called, so it can answer
  // the dialog while Open is still running.
  QTimer::singleShot(100, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "CErrorDiscovery" && w->isVisible())
        if (auto* ok = w->findChild<QPushButton*>("ok")) return ok->click();
    // Not found yet: arms a fresh timer rather than looping, so the event loop keeps running
    // between tries. It stops only after clicking the dialog's ok button.
    AnswerNotFoundLater();
  });
}

// The main window and the dialogs of device selection, on a private
// registry and a scripted device.
void RunMainWindow(Gallery& g, const desktop::LanguageLibrary& lang,
                   const QString& l) {
  // The registry values below go into this fake environment for the length of this function. Only
  // the program directory is taken from the real environment.
  platform::FakeEnv env;
  platform::ScopedEnv use(&env);
  env.SetProgramDir(platform::Env::Default()->ProgramDir());
  const std::string key = "Software\\TALLIS\\Corvane TALLIS Client\\BRD";
  auto set = [&](const std::string& name, const std::string& value) {
    env.registry().SetValue(platform::RegRoot::kCurrentUser, key, name,
                            platform::RegValue::String(value));
  };
  const std::string address = "192.0.2.15";
  set("Last Selected IP", address);
  set("Last Selected Name", "VARDA7140-3F");
  set("Last Selected Location", "3rd floor, copy room");
  set("Last Selected SNMP Version", "V1/V2");
  // Written as a numbered list of known devices: entry n becomes Address<n>, Name<n>, Model<n>,
  // Location<n> and SNMP Version<n>.
  struct Listed {
    const char* address;
    const char* name;
    const char* model;
    const char* location;
    const char* version;
  } listed[] = {
      {"192.0.2.15", "VARDA7140-3F", "Varda 7140", "3rd floor, copy room",
       "V1/V2"},
      {"192.0.2.31", "VARDA910-LAB", "Varda 910", "Lab 2", "V3"},
      {"fd77::12", "VARDA8000-HQ", "Varda 8000", "Head office, reception",
       "V1/V2"},
  };
  // The bound 3 matches the number of entries in listed.
  for (int n = 0; n < 3; ++n) {
    // For example, n = 1 writes Address1, Name1, Model1, Location1 and SNMP Version1 from the
    // second entry.
    const std::string i = std::to_string(n);
    set("Address" + i, listed[n].address);
    set("Name" + i, listed[n].name);
    set("Model" + i, listed[n].model);
    set("Location" + i, listed[n].location);
    set("SNMP Version" + i, listed[n].version);
  }
  // For example, name("main", "restore") with l = "de" gives keeper-main-restore-de.
  auto name = [&](const char* window, const char* state) {
    return QString("keeper-%1-%2-%3").arg(window, state, l);
  };

  // device is a reference into the fake service's map entry for the selected address. Changing
  // open_result before the second window is what makes that window fail to connect.
  FakeBoxService service;
  auto& device = service.devices[address];
  device.open_result = 0;
  device.boxes = SampleBoxes();
  FakePromptLibrary prompt;
  FakeDiscoveryLibrary discovery;
  desktop::FakeScreen screen(&lang);
  const std::string program = env.ProgramDir();
  {
    // One scripted answer for the password prompt of the first window's Open.
    prompt.answers.push_back({1, u"admin00"});
    // Each window lives in its own block, so it is destroyed before the next one is built.
    CTARNBackupRestoreDlg w(lang, {service, prompt, discovery, program},
                            &screen);
    // If Open fails, the pictures are skipped without counting as a failure.
    if (w.Open()) {
      // Calling resize sets Qt's WA_Resized, so Shoot keeps 680×500 instead of calling adjustSize.
      w.resize(680, 500);
      g.Shoot(&w, name("main", "connected"));
      // The same window is shot again after switching the sheet to its restore page.
      w.sheet()->setCurrentWidget(w.restore_page());
      g.Shoot(&w, name("main", "restore"));
    }
  }
  {
    // The connected window has already been destroyed at this point, so only this second window
    // sees the error code.
    device.open_result = ZB_ERR_HTTP_CANNOT_CONNECT;  // switched off
    AnswerNotFoundLater();
    CTARNBackupRestoreDlg w(lang, {service, prompt, discovery, program},
                            &screen);
    if (w.Open()) {
      w.resize(680, 500);
      g.Shoot(&w, name("main", "disconnected"));
    }
  }
  {
    // These dialogs are built directly for their own pictures, outside the main window's flow.
    CConnectionDialog connecting(lang);
    g.Shoot(&connecting, name("connecting", "default"));
    CErrorDiscovery not_found(lang, address);
    g.Shoot(&not_found, name("notfound", "default"));
    KeeperSettings settings(lang);
    SelectedDevice current{address, "VARDA7140-3F", "3rd floor, copy room",
                           "V1/V2", ""};
    // The list is built from the settings and the device above marked as the current one.
    DiscoveredDeviceList list(settings, screen, current);
    CDiscoveredDeviceDlg devices(lang, list);
    g.Shoot(&devices, name("devicelist", "default"));
  }
}

// Shoots every keeper window for one language. Any language other than German is named "en" in the
// file names.
void Run(Gallery& g, const desktop::LanguageLibrary& lang,
         const std::string& samples) {
  const QString l = lang.LanguageId() == desktop::kLangGerman ? "de" : "en";
  const desktop::Texts& t = lang;
  const std::string address = "192.0.2.15";
  auto name = [&](const char* deliverable, const char* window,
                  const char* state) {
    return QString("%1-%2-%3-%4").arg(deliverable, window, state, l);
  };

  // The password prompt.
  for (const char* state : {"empty", "filled"}) {
    // A fresh dialog for each state; only "filled" gets text typed into the password field.
    authdlg::CUserAuthenticationDlg dlg(t, 11000, 1, u"", nullptr);
    if (std::string(state) == "filled")
      dlg.findChild<QLineEdit*>("password")->setText("Secret#2024");
    g.Shoot(&dlg, name("authdlg", "password", state));
  }
  {
    // Uses an empty text map and literal strings because the picture shows the message given when
    // no language library is available.
    desktop::MapTexts none({});
    std::unique_ptr<QMessageBox> box(desktop::MakeMessageBox(
        none,
        {desktop::UiText::Of("Unable to load Language dll"),
         desktop::UiText::Of("Error"), desktop::Icon::kError},
        desktop::Buttons::kOk, desktop::Answer::kOk, nullptr));
    g.Shoot(box.get(), name("authdlg", "message", "nolanguage"));
  }

  // setup's language dialog with its shipped strings, as on a system of
  // this language.
  {
    // Only ReadFile does real work, reading the whole file as bytes and returning nullopt when it
    // cannot be opened. The other members return fixed answers, and Log drops its text.
    class StringsHost final : public setup::SetupHost {
     public:
      setup::InstallState QueryState() override {
        return setup::InstallState::kUnknown;
      }
      bool IsRoot() override { return true; }
      std::optional<std::string> ReadFile(const std::string& path) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
      setup::RunResult Run(const std::vector<std::string>&) override {
        return {};
      }
      void Log(std::string_view) override {}
    } host;
    // The system language code is chosen from l alone.
    uint16_t system = l == "de" ? 0x0407 : 0x0409;
    setup::SetupFacts facts{"/usr", system,
                            platform::Env::Current()->ProgramDir() + "/", ""};
    setup::DialogStrings strings = setup::LoadDialogStrings(facts, host);
    setup::CLanguageDialog dlg(setup::BuildDialogModel(system, strings));
    g.Shoot(&dlg, name("setup", "language", "first"));
  }

  // The progress dialog at 40 % and its cancel question.
  IdleBackend idle;
  // Each kind gives two pictures: the dialog at 40 %, then its cancel question with No as the
  // default answer.
  for (JobKind kind : {JobKind::kBackup, JobKind::kRestore}) {
    JobRequest request;
    request.kind = kind;
    CProgressDlg dlg(lang, kind, idle, request);
    dlg.SetAutoStart(false);
    dlg.show();
    dlg.SetPercent(40);
    dlg.SetPhase(desktop::UiText::Id(kind == JobKind::kBackup ? 92 : 93));
    dlg.SetNames("\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x9C\xE3\x83\x83\xE3\x82\xAF"
                 "\xE3\x82\xB9",
                 "Rechnungen 2024", "Scan_000417.pdf");
    dlg.SetCounts(std::string(t.Text(113)) + " 38 / 95");
    // Shows one fixed frame of the animation, so the picture does not depend on the moment of the
    // grab.
    dlg.animation()->ShowFrame(5);
    const char* which = kind == JobKind::kBackup ? "backup" : "restore";
    // For example, the backup kind in English gives keeper-progress-backup40-en.
    g.Shoot(&dlg, name("keeper", "progress", (std::string(which) + "40").c_str()));
    std::unique_ptr<QMessageBox> question(desktop::MakeMessageBox(
        t,
        {desktop::UiText::Id(kind == JobKind::kBackup ? 49 : 50),
         desktop::UiText::Id(108), desktop::Icon::kQuestion},
        desktop::Buttons::kYesNo, desktop::Answer::kNo, nullptr));
    g.Shoot(question.get(),
            name("keeper", "progress", (std::string(which) + "cancel").c_str()));
  }

  // The result dialog in its six modes.
  struct Mode {
    // Only the three connection-failure modes carry an error code; done, cancelled and deleted
    // pass 0.
    RetryMode mode;
    uint32_t error;
    const char* state;
  } modes[] = {{RetryMode::kDone, 0, "done"},
               {RetryMode::kCancelled, 0, "cancelled"},
               {RetryMode::kFailed, ZB_ERR_HTTP_CANNOT_CONNECT, "failed"},
               {RetryMode::kRetriesExhausted, ZB_ERR_HTTP_CANNOT_CONNECT,
                "exhausted"},
               {RetryMode::kRetryPending, ZB_ERR_HTTP_CANNOT_CONNECT,
                "pending"},
               {RetryMode::kStoppedForDeletedBoxes, 0, "deleted"}};
  for (const Mode& m : modes) {
    CRetryDlg dlg(t, m.mode, m.error, 0, address, "/tmp/ZELT_Log.txt");
    g.Shoot(&dlg, name("keeper", "result", m.state));
  }

  // The alert box in both modes.
  {
    CTNAlertBox ask(t, std::string(t.Text(98)), std::string(t.Text(39)),
                    kAlertQuestion);
    g.Shoot(&ask, name("keeper", "alert", "question"));
    CTNAlertBox warn(t, std::string(t.Text(121)), std::string(t.Text(141)),
                     kAlertWarning);
    g.Shoot(&warn, name("keeper", "alert", "warning"));
  }

  // Error messages built by the error-text builder.
  for (auto [code, state] :
       {std::pair<uint32_t, const char*>{ZB_ERR_HTTP_CANNOT_CONNECT, "network"},
        {ZB_ERR_HANDLE_DISK_FULL, "devicefull"},
        {ZB_ERR_RETRIES_EXHAUSTED, "locked"}}) {
    std::unique_ptr<QMessageBox> box(desktop::MakeMessageBox(
        t,
        {desktop::UiText::Of(cZBBoxBRError(code).Text(address, t)),
         desktop::UiText::Id(88), desktop::Icon::kError},
        desktop::Buttons::kOk, desktop::Answer::kOk, nullptr));
    g.Shoot(box.get(), name("keeper", "error", state));
  }

  // The archive file dialog in a folder with archives.
  {
    // The second argument selects save (true) or open (false), as the file names show. Both open
    // the sample folder that main fills.
    CBRFileDialog save(t, true, QString::fromStdString(samples));
    save.resize(720, 460);
    g.Shoot(&save, name("keeper", "filedialog", "save"));
    CBRFileDialog open(t, false, QString::fromStdString(samples));
    open.resize(720, 460);
    g.Shoot(&open, name("keeper", "filedialog", "open"));
  }

  // The About box.
  {
    CAboutBox about(lang, platform::Env::Current()->ProgramDir());
    g.Shoot(&about, name("keeper", "about", "default"));
  }

  // The box list in the property sheet with both status bars.
  for (const char* state : {"empty", "filled", "greyed"}) {
    // The window is on the stack, while the parts made with new are owned through the sheet, the
    // layout and setCentralWidget, so they are deleted with the window at the end of each
    // iteration.
    QMainWindow window;
    window.setWindowTitle(QText(t, 19));
    auto* sheet = new CTNPropertySheet;
    auto* tree = new CBoxTreeList(lang, {28, 186});
    sheet->addTab(tree, QText(t, 17));
    sheet->addTab(new QWidget, QText(t, 20));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(sheet);
    auto* second = new ZBStatusBar;
    second->SetAddress(QString::fromStdString(address));
    layout->addWidget(second);
    layout->setContentsMargins(6, 6, 6, 0);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QText(t, 34));
    window.statusBar()->addPermanentWidget(
        [&] {
          auto* icon = new QLabel;
          icon->setPixmap(desktop::PictureOf(lang, 157));
          return icon;
        }());
    // "filled" and "greyed" get the same rows and differ only in SetGreyed below.
    if (std::string(state) != "empty") {
      // Placeholder date shown for the boxes without a backup.
      const std::string never = "-- -- --  -- -- --";
      tree->Fill("Tarn Office 3F",
                 {{1, "Scans", false, {"2024-05-06  22:31:04"}},
                  {2, "\xE5\x8F\x97\xE4\xBF\xA1\xE3\x83\x9C\xE3\x83\x83\xE3"
                      "\x82\xAF\xE3\x82\xB9",
                   true, {"2024-05-06  22:31:09"}},
                  {5, "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE"
                      "\xBA\xCE\xAC",
                   false, {never}},
                  {7, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xB0\x95\xEC"
                      "\x8A\xA4",
                   true, {never}},
                  {12, "B\xC3\xBCro \xC5\x81\xC3\xB3\x64\xC5\xBA", false,
                   {never}}});
    } else {
      tree->Fill("Tarn Office 3F", {});
    }
    tree->SetGreyed(std::string(state) == "greyed");
    window.resize(620, 360);
    g.Shoot(&window, name("keeper", "boxlist", state));
  }

  // After the standalone windows come the main window and the page and schedule sets, which all
  // reach Shoot through these lambdas.
  RunMainWindow(g, lang, l);
  ShootPages([&](QWidget* w, const QString& n) { g.Shoot(w, n); }, lang, l);
  ShootSchedule([&](QWidget* w, const QString& n) { g.Shoot(w, n); }, lang, l);
}

}  // namespace
}  // namespace keeper

int main(int argc, char** argv) {
  // Keeps any platform already given in the environment and falls back to offscreen. This has to
  // happen before QApplication is built, because the platform is chosen at that point.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                 ? QByteArray("offscreen")
                                 : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: zelt_gallery OUT_DIR\n");
    return keeper::kExitUsage;
  }
  // Creates the output folder if it is missing, then turns it into an absolute path for the
  // picture names and the final message.
  QDir().mkpath(QString::fromLocal8Bit(argv[1]));
  QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  // A folder of sample archives for the file dialog.
  std::string samples = dir.toStdString() + "/.samples";
  QDir().mkpath(QString::fromStdString(samples));
  // The files only hold the word "sample"; they are there for the file dialogs to list.
  for (const char* f : {"office_001.zip", "office_002.zip", "boxes-2024-05.zip"})
    std::ofstream(samples + "/" + f) << "sample";
  keeper::Gallery gallery(dir);
  // For each language, the keeper windows come first and then the discovery library's windows. The
  // first language library that fails to load ends the program with 1.
  for (std::string_view tag : desktop::LanguageTags()) {
    std::string error;
    auto lang = desktop::LanguageLibrary::Load("keeperlang", tag, &error);
    if (!lang) {
      std::fprintf(stderr, "zelt_gallery: %s\n", error.c_str());
      return 1;
    }
    keeper::Run(gallery, *lang, samples);
    // The discovery library's windows, in the same language.
    auto finder_lang = desktop::LanguageLibrary::Load("finderlang", tag, &error);
    if (!finder_lang) {
      std::fprintf(stderr, "zelt_gallery: %s\n", error.c_str());
      return 1;
    }
    finder::ui::ShootFinderWindows(
        *finder_lang, [&](QWidget* w, const QString& name) { gallery.Shoot(w, name); });
  }
  // The sample folder is removed so that only pictures remain in the output folder.
  QDir(QString::fromStdString(samples)).removeRecursively();
  std::printf("zelt_gallery: %d pictures in %s\n", gallery.count(),
              qPrintable(dir));
  // Returns 1 if any picture failed to save, even when the others were written.
  return gallery.failed() ? 1 : 0;
}
