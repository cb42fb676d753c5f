// The progress dialog around a real backup of the simulated device,
// driven as a user would: the bar moves, Cancel asks, No lets the backup go
// on from where it stopped, Yes ends it cancelled with the device released.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "desktop/language.h"
#include "devsim/testing/device_fixture.h"
#include "devsim/web/box_cgi_state.h"
#include "keeper/app/device_link.h"
#include "keeper/ui/progress_dlg.h"
#include "platform/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace keeper {
namespace {

// More folders, documents and pages than the page tests, so that with the delay the run lasts long
// enough to be stopped twice.
devsim::PopulateOptions ManyDocuments() {
  devsim::PopulateOptions p;
  p.boxes = 3;
  p.folders = 2;
  p.documents = 4;
  p.pages = 2;
  p.page_bytes = 2048;
  return p;
}

// The question opens a modal loop; a timer's handler does not run again
// until it returns, so clicks that open one are made after it.
void ClickLater(QPushButton* button) {
  // With the button as context, the call is dropped if the button is destroyed first.
  QTimer::singleShot(0, button, [button] {
    QTest::mouseClick(button, Qt::LeftButton);
  });
}

class ProgressDlgDeviceTest : public testing::Test {
 protected:
  // The device is built in the constructor, which runs before SetUp, so SetUp can assert that it
  // came up.
  ProgressDlgDeviceTest()
      : dev_(devsim::Layout::kClassic, {}, ManyDocuments()) {}

  void SetUp() override {
    ASSERT_TRUE(dev_.ok()) << dev_.error();
    std::string error;
    lang_ = desktop::LanguageLibrary::Load("keeperlang", "en", &error);
    ASSERT_TRUE(lang_) << error;
    ConnectOptions c;
    c.address = dev_->address();
    c.port = dev_->profile().web_port;
    c.password = dev_->profile().admin_password;
    // 0 means the connection succeeded.
    ASSERT_EQ(link_.Connect(c), 0u);
    // Every file the job fetches takes a moment, so that the run lasts
    // long enough to be interrupted.
    devsim::Fault slow;
    slow.kind = devsim::Fault::Kind::kDelay;
    slow.delay = std::chrono::milliseconds(15);
    dev_->faults().Arm("ftp.RETR", slow, -1);
  }

  JobRequest Backup() {
    JobRequest r;
    r.kind = JobKind::kBackup;
    // work_base is the temporary directory too, so the cancel test's final scan finds anything the
    // job left there.
    r.archive_path = (fs::path(dir_.path()) / "boxes.zip").string();
    r.boxes = {1, 2, 3};
    r.work_base = dir_.path();
    return r;
  }

  void ExpectDeviceReleased() {
    devsim::web::BoxCgiState& state = devsim::web::BoxCgiStateOf(*dev_);
    EXPECT_FALSE(state.exclusive());
    // An empty FTP user for this session means the job no longer holds the device's file login.
    EXPECT_EQ(state.ftp_user(link_.session().SessionId), "");
  }

  devsim::ScopedDevice dev_;
  platform::ScopedTempDir dir_;
  DeviceLink link_;
  std::unique_ptr<desktop::LanguageLibrary> lang_;
};

TEST_F(ProgressDlgDeviceTest, ABackupRunsToItsEnd) {
  BoxlinkJobBackend backend(link_);
  CProgressDlg dlg(*lang_, JobKind::kBackup, backend, Backup());
  int highest = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { highest = std::max(highest, dlg.bar()->value()); });
  watch.start(5);
  // The dialog ends Accepted only after the whole job has run.
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(dlg.logic().outcome(), kOutcomeDone) << dlg.logic().result().error;
  EXPECT_GT(highest, 0) << "the bar never moved";
  EXPECT_TRUE(fs::exists(Backup().archive_path));
  ExpectDeviceReleased();
}

TEST_F(ProgressDlgDeviceTest, CancelAsksNoGoesOnYesEndsCancelled) {
  BoxlinkJobBackend backend(link_);
  CProgressDlg dlg(*lang_, JobKind::kBackup, backend, Backup());

  // A state machine stepped by a 5 ms timer; each step waits for its condition, then acts once and
  // moves on.
  enum Step { kWaitForProgress, kAskedFirst, kWaitForMore, kAskedSecond, kDone };
  Step step = kWaitForProgress;
  int questions = 0;
  QString question, caption;
  int bar_at_question = -1, bar_after_wait = -1;
  uint32_t job_at_question = 0, job_after_wait = 0;
  bool no_was_default = false;
  QElapsedTimer open_for;
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    switch (step) {
      case kWaitForProgress:
        if (dlg.bar()->value() >= 3) {
          step = kAskedFirst;
          // The click is made later because Cancel opens a modal question, and this handler would
          // not run again until that question closes.
          ClickLater(dlg.cancel_button());
        }
        break;
      case kAskedFirst:
        if (!box) break;
        // On the first tick with the question open, its text, caption and default button are
        // recorded and the clock starts.
        if (!open_for.isValid()) {
          ++questions;
          question = box->text();
          caption = box->windowTitle();
          no_was_default = box->defaultButton() &&
                           box->defaultButton()->text().contains("No");
          open_for.start();
          break;
        }
        // Give the job time to reach its check point, then watch it.
        if (bar_at_question < 0 && open_for.elapsed() >= 50) {
          // Sampled at 50 ms and again at 450 ms; equal bar and job percentages show the job
          // paused while the question was open.
          bar_at_question = dlg.bar()->value();
          job_at_question = backend.ReadProgress().percent;
        }
        if (bar_at_question < 0 || open_for.elapsed() < 450) break;
        bar_after_wait = dlg.bar()->value();
        job_after_wait = backend.ReadProgress().percent;
        // Cancel stays disabled while its question is up.
        EXPECT_FALSE(dlg.cancel_button()->isEnabled());
        step = kWaitForMore;
        for (QAbstractButton* b : box->buttons())
          if (b->text().contains("No")) b->click();
        break;
      case kWaitForMore:
        // More than one point past the paused value, with Cancel enabled again, shows that the run
        // went on after No.
        if (dlg.bar()->value() > bar_after_wait + 1 &&
            dlg.cancel_button()->isEnabled()) {
          step = kAskedSecond;
          ClickLater(dlg.cancel_button());
        }
        break;
      case kAskedSecond:
        if (!box) break;
        ++questions;
        step = kDone;
        for (QAbstractButton* b : box->buttons())
          if (b->text().contains("Yes")) b->click();
        break;
      case kDone:
        break;
    }
  });
  driver.start();
  // exec returns once the job has ended, here cancelled.
  dlg.exec();
  driver.stop();

  EXPECT_EQ(questions, 2);
  EXPECT_EQ(question, "Do you want to cancel the backup?");
  EXPECT_EQ(caption, "Cancel");
  EXPECT_TRUE(no_was_default);
  EXPECT_EQ(bar_at_question, bar_after_wait)
      << "the bar moved while the question was open";
  EXPECT_EQ(job_at_question, job_after_wait)
      << "the job moved while the question was open";
  EXPECT_EQ(step, kDone) << "the backup did not go on after No";
  EXPECT_EQ(dlg.logic().outcome(), kOutcomeCancelled);
  EXPECT_EQ(dlg.logic().result().error, 0u);
  ExpectDeviceReleased();
  // Nothing of the run is left in the work area.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    ADD_FAILURE() << "left behind: " << e.path();
}

// Escape must neither close the dialog nor ask anything; Close must ask, and Yes ends the run
// cancelled.
TEST_F(ProgressDlgDeviceTest, EscapeDoesNothingAndCloseAsks) {
  BoxlinkJobBackend backend(link_);
  CProgressDlg dlg(*lang_, JobKind::kBackup, backend, Backup());
  bool escaped_ok = false;
  int questions = 0;
  int phase = 0;
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (phase == 0 && dlg.isVisible() && dlg.bar()->value() >= 1) {
      QTest::keyClick(&dlg, Qt::Key_Escape);
      // Read right after the key: the dialog is still shown and no question was open on this tick.
      escaped_ok = dlg.isVisible() && !box;
      phase = 1;
      // The window's Close command, once this timer's turn has ended.
      QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
    } else if (phase == 1 && box) {
      ++questions;
      phase = 2;
      for (QAbstractButton* b : box->buttons())
        if (b->text().contains("Yes")) b->click();
    }
  });
  driver.start();
  dlg.exec();
  EXPECT_TRUE(escaped_ok);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(dlg.logic().outcome(), kOutcomeCancelled);
  ExpectDeviceReleased();
}

}  // namespace
}  // namespace keeper
