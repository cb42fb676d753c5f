// keeper's main window against simulated devices, with the real box
// service library, password prompt, cipher and digest libraries loaded by
// path, driven as a user would: the password typed into the prompt, menu
// commands, keys and dialog buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "desktop/language.h"
#include "devsim/testing/device_fixture.h"
#include "devsim/web/web_service.h"
#include "keeper/app/box_service.h"
#include "keeper/app/outside_libraries.h"
#include "keeper/ui/main_dlg.h"
#include "keeper/ui/pages.h"
#include "keeper/ui/qt_text.h"
#include "keeper/ui/responsive_box_service.h"
#include "keeper/ui/single_instance.h"
#include "keeper/ui/testing/dialog_script.h"
#include "keeper/ui/testing/test_main_window.h"
#include "keeper/ui/widgets.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace keeper {
namespace {

using testing_ui::CancelPrompt;
using testing_ui::Click;
using testing_ui::DialogScript;
using testing_ui::MakeTestMainWindow;
using testing_ui::TestMainWindow;
using testing_ui::Press;
using testing_ui::PressOk;
using testing_ui::TypePassword;

// SetUp deletes the whole vendor key, so each test begins with no stored settings at all; kBaseKey
// lies beneath it and holds the selected device, the numbered list of devices found and the retry
// values the tests read back.
constexpr char kVendorKey[] = "Software\\TALLIS";
constexpr char kBaseKey[] = "Software\\TALLIS\\Corvane TALLIS Client\\BRD";

// Keeps the simulated store small: four boxes with single folders, documents and pages of 512
// bytes. The seed is the only field the tests vary, passing 1 and 2 for the two devices of the
// switching tests.
devsim::PopulateOptions FewBoxes(uint32_t seed = 1) {
  devsim::PopulateOptions p;
  p.seed = seed;
  p.boxes = 4;
  p.folders = 1;
  p.documents = 1;
  p.pages = 1;
  p.page_bytes = 512;
  return p;
}

// The device discovery as keeper meets it: the real discovery library,
// loaded by its name and called with the product definition; its device
// list window opens. A search needs a network of devices, which this test
// has not, so the user closes the list (CloseTheList) and what was picked
// in it is written here afterwards, the hard way a confirmed choice could
// be stored: the selection key deleted and written again with the devices
// found and the one selected. Without a pick nothing is stored.
DialogScript::Action CloseTheList() {
  // DialogScript hands over the list window as a QWidget; reject() closes it as the user's Close
  // would, so the wrapped discovery call can return and only then write the pick.
  return [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
}

// Passes Load through to the real library and replaces one entry, do_network_discovery_ex, with a
// wrapper. The wrapper counts the call, records the definition path, runs the real discovery, and
// after it returns stores whatever Next queued.
class UserAtTheDiscovery final : public DiscoveryLibrary {
 public:
  UserAtTheDiscovery(DiscoveryLibrary& real, std::string base_key)
      : real_(real), base_key_(std::move(base_key)) {}

  // Queues the outcome of the next discovery run. It stays in force for later runs until replaced,
  // so each test calls Next before every trigger. A pick is an index into found; std::nullopt
  // means the list was closed without a choice, and then nothing is written.
  void Next(std::vector<std::string> found, std::optional<size_t> pick) {
    found_ = std::move(found);
    pick_ = pick;
  }
  int calls() const { return calls_; }
  const std::string& definition() const { return definition_; }

  // A failed load, or one without the discovery entry, is returned untouched, so the wrapper never
  // hides a missing entry point. The lambda keeps the real function by value but holds this, so
  // the wrapper must outlive every use of the entries it returned; the fixture keeps user_ for the
  // whole test.
  std::optional<DiscoveryEntries> Load(const std::string& name) override {
    std::optional<DiscoveryEntries> e = real_.Load(name);
    if (!e || !e->do_network_discovery_ex) return e;
    e->do_network_discovery_ex = [this, real = e->do_network_discovery_ex](
                                     const char16_t* definition) {
      ++calls_;
      // The path arrives as UTF-16 and is stored as UTF-8 so the first test can compare it with a
      // std::string built from ProgramDir.
      definition_ = platform::Utf16ToUtf8(definition);
      const int result = real(definition);
      // Store runs only after the real call has returned, that is after the list was closed, and
      // the real result is handed back unchanged.
      if (pick_) Store();
      return result;
    };
    return e;
  }

 private:
  // Deleting the whole base key first also removes values keeper wrote, such as RetryInterval and
  // RetryCount; the tests then check keeper puts them back. For found {x, y} and pick 1 the key
  // ends as Address0=x, Name0="Found x", Address1=y, Name1="Found y", Last Selected IP=y and Last
  // Selected Name="Found y".
  void Store() const {
    platform::Registry& reg = platform::Env::Current()->registry();
    const auto set = [&](const std::string& name, const std::string& value) {
      reg.SetValue(platform::RegRoot::kCurrentUser, base_key_, name,
                   platform::RegValue::String(value));
    };
    reg.DeleteKeyTree(platform::RegRoot::kCurrentUser, base_key_);
    for (size_t n = 0; n < found_.size(); ++n) {
      const std::string i = std::to_string(n);
      set("Address" + i, found_[n]);
      set("Name" + i, "Found " + found_[n]);
      set("SNMP Version" + i, "V1/V2");
      set("Location" + i, "Lab");
      set("Model" + i, "Varda");
    }
    // The pick must index found_: at() throws std::out_of_range otherwise, for example for
    // Next({}, 0).
    const std::string& chosen = found_.at(*pick_);
    set("Last Selected IP", chosen);
    set("Last Selected Name", "Found " + chosen);
    set("Last Selected Location", "Lab");
    set("Last Selected SNMP Version", "V1/V2");
  }

  // A reference to the fixture's discovery_; user_ is declared after discovery_, so it is
  // destroyed first and never holds a dangling reference.
  DiscoveryLibrary& real_;
  const std::string base_key_;
  std::vector<std::string> found_;
  std::optional<size_t> pick_;
  // Counted before the real call runs, so a run is counted even when the real discovery fails.
  int calls_ = 0;
  std::string definition_;
};

class MainDlgDeviceTest : public testing::Test {
 protected:
  // The order matters: the language is loaded before anything uses its texts, the registry is
  // wiped before any library is created, and each wrapper is created after the object it is built
  // over.
  void SetUp() override {
    std::string error;
    // A fatal assertion in SetUp makes googletest skip the test body, so no test runs without
    // texts.
    lang_ = desktop::LanguageLibrary::Load("keeperlang", "en", &error);
    ASSERT_TRUE(lang_) << error;
    // Every test starts as a first installation.
    Reg().DeleteKeyTree(platform::RegRoot::kCurrentUser, kVendorKey);
    // service_ is built from *boxlink_, and user_ from *discovery_; the members below are declared
    // in that order, so each wrapper is destroyed before what it wraps.
    boxlink_ = MakeBoxlinkService();
    service_ = std::make_unique<ResponsiveBoxService>(*boxlink_);
    prompt_ = MakeAuthDialogLibrary();
    discovery_ = MakeDiscoveryLibrary();
    user_ = std::make_unique<UserAtTheDiscovery>(*discovery_, kBaseKey);
  }

  // The registry of the current platform environment; Set and Get go through it to seed and
  // inspect the values under kBaseKey.
  static platform::Registry& Reg() {
    return platform::Env::Current()->registry();
  }
  static void Set(const std::string& name, const std::string& value) {
    Reg().SetValue(platform::RegRoot::kCurrentUser, kBaseKey, name,
                   platform::RegValue::String(value));
  }
  // Returns "(missing)" for an absent value, so a test can tell a value that was never written
  // from an empty one.
  static std::string Get(const std::string& name) {
    auto v = Reg().GetValue(platform::RegRoot::kCurrentUser, kBaseKey, name);
    return v ? v->text : "(missing)";
  }
  // The device as the discovery leaves it: selected, and entry n of the
  // list of devices found.
  static void Select(const std::string& address) {
    Set("Last Selected IP", address);
    Set("Last Selected Name", "Device " + address);
    Set("Last Selected Location", "Lab");
    Set("Last Selected SNMP Version", "V1/V2");
  }
  // Uses the same value names as Store but writes the name as "Device " rather than "Found ", so a
  // test can tell which of the two left an entry in place.
  static void List(int n, const std::string& address) {
    const std::string i = std::to_string(n);
    Set("Address" + i, address);
    Set("Name" + i, "Device " + address);
    Set("Model" + i, "Varda");
    Set("Location" + i, "Lab");
    Set("SNMP Version" + i, "V1/V2");
  }

  // The window gets user_ instead of the raw discovery, so every discovery keeper starts passes
  // through UserAtTheDiscovery and is counted; the first test checks that the definition is looked
  // up in the ProgramDir passed here.
  TestMainWindow MakeWindow() {
    return MakeTestMainWindow(
        *lang_,
        CTARNBackupRestoreDlg::Libraries{
            *service_, *prompt_, *user_,
            platform::Env::Current()->ProgramDir()});
  }

  // The names of the boxes the Backup page lists.
  static std::vector<std::string> Listed(CTARNBackupRestoreDlg& w) {
    // With no device row, or one without children, the result is empty; the text is taken from
    // column 0 of each child in tree order.
    std::vector<std::string> out;
    QTreeWidgetItem* top = w.backup_page()->box_list()->device_row();
    for (int i = 0; top && i < top->childCount(); ++i)
      out.push_back(top->child(i)->text(0).toStdString());
    return out;
  }
  // What the Backup page should list for the device's store.
  static std::vector<std::string> Expected(devsim::ScopedDevice& dev) {
    // The rows follow the order ListBoxes returns, so comparing with Listed also checks that
    // keeper keeps that order. "%03u" pads to three digits: box 42 named N gives "042 N". The
    // 8-byte buffer holds at most seven digits, and snprintf cuts off anything longer.
    std::vector<std::string> out;
    for (const devsim::BoxInfo& b : dev->store().ListBoxes()) {
      char number[8];
      std::snprintf(number, sizeof number, "%03u", b.number);
      out.push_back(std::string(number) + " " + b.name);
    }
    return out;
  }

  std::unique_ptr<desktop::LanguageLibrary> lang_;
  std::unique_ptr<BoxService> boxlink_;
  std::unique_ptr<ResponsiveBoxService> service_;
  std::unique_ptr<AuthDialogLibrary> prompt_;
  std::unique_ptr<DiscoveryLibrary> discovery_;
  std::unique_ptr<UserAtTheDiscovery> user_;
};

TEST_F(MainDlgDeviceTest, TheFirstStartFindsTheDeviceThenAsksAndLists) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  // Queues one device found, picked at index 0, so Store writes its address as Last Selected IP
  // before keeper reads the selection.
  user_->Next({dev->address()}, 0);
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CDiscoveryLocal", CloseTheList());
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  // If Open fails, the script report names the dialog that did or did not appear.
  ASSERT_TRUE(w->Open()) << script.Report();
  w->show();
  EXPECT_TRUE(script.Done()) << script.Report();
  // Exactly one discovery call: once the pick has been stored, keeper does not run the discovery
  // again.
  EXPECT_EQ(user_->calls(), 1);
  // The discovery got the product definition beside the program.
  EXPECT_EQ(user_->definition(),
            platform::Env::Current()->ProgramDir() + "/ZELT_Discovery.bin");
  EXPECT_TRUE(std::filesystem::exists(user_->definition()));
  EXPECT_EQ(w->logic().app().device.address, dev->address());
  // Store writes "Varda" only as Model0, not under the Last Selected values, so this model comes
  // from the entry of the found list that matches the picked address.
  EXPECT_EQ(w->logic().app().device.model, "Varda");
  EXPECT_TRUE(w->logic().connected());
  EXPECT_EQ(Listed(*w), Expected(dev));
  // What the discovery's rewrite of the key took away is back.
  EXPECT_EQ(Get("RetryInterval"), "5");
  EXPECT_EQ(Get("RetryCount"), "12");
}

TEST_F(MainDlgDeviceTest, AFirstStartWithoutAChoiceEndsWithoutAWindow) {
  // Nothing found and nothing picked: Store never runs, and the base key, deleted in SetUp, stays
  // absent.
  user_->Next({}, std::nullopt);
  DialogScript script;
  script.Expect("CDiscoveryLocal", CloseTheList());
  auto w = MakeWindow();
  EXPECT_FALSE(w->Open());
  EXPECT_EQ(user_->calls(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(script.Done()) << script.Report();  // nothing else appeared
  // "(missing)" shows that keeper wrote no selection of its own after the empty discovery.
  EXPECT_EQ(Get("Last Selected IP"), "(missing)");
}

TEST_F(MainDlgDeviceTest, DeviceDiscoverySwitchesAndComesBackWhenThePromptIsCancelled) {
  devsim::ScopedDevice a(devsim::Layout::kStorage, {}, FewBoxes(1));
  devsim::ScopedDevice b(devsim::Layout::kStorage, {}, FewBoxes(2));
  ASSERT_TRUE(a.ok() && b.ok());
  // A selection and a found list already in place, as an earlier discovery would leave them, so
  // the start goes straight to the prompt with no discovery window.
  Select(a->address());
  List(0, a->address());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  w->show();
  ASSERT_TRUE(script.Done()) << script.Report();
  ASSERT_EQ(Listed(*w), Expected(a));

  // Closing the discovery without a choice changes nothing.
  user_->Next({}, std::nullopt);
  script.Expect("CDiscoveryLocal", CloseTheList());
  w->action(kCmdDeviceDiscovery)->trigger();
  // One call and not two: the start used the stored selection and never called the discovery, so
  // this trigger is the first call.
  EXPECT_EQ(user_->calls(), 1);
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_TRUE(w->isVisible()) << "the window comes back after the discovery";
  EXPECT_EQ(Listed(*w), Expected(a));

  // The other device is chosen, and its prompt cancelled: the first
  // device comes back, in the window and in the settings, connected with
  // the password it had.
  user_->Next({a->address(), b->address()}, 1);
  script.Expect("CDiscoveryLocal", CloseTheList());
  script.Expect("CUserAuthenticationDlg", CancelPrompt());
  w->action(kCmdDeviceDiscovery)->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  // Store has already replaced the key with a and b and made b the selection; these values show
  // that keeper restored the earlier ones after the prompt was cancelled. Name0 still reads
  // "Device ", as List wrote it, not "Found ", as Store writes it.
  EXPECT_EQ(Get("Last Selected IP"), a->address());
  // Its entry in the list of devices found is the one it had.
  EXPECT_EQ(Get("Last Selected Name"), "Device " + a->address());
  EXPECT_EQ(Get("Name0"), "Device " + a->address());
  EXPECT_EQ(w->logic().app().device.address, a->address());
  EXPECT_TRUE(w->logic().connected());
  EXPECT_EQ(Listed(*w), Expected(a));
  EXPECT_TRUE(w->address_bar()->address().contains(
      QString::fromStdString(a->address())));

  // Chosen again and answered: the window shows the other device.
  user_->Next({a->address(), b->address()}, 1);
  script.Expect("CDiscoveryLocal", CloseTheList());
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  // This time the prompt is answered, so the selection Store wrote for b stays in place.
  w->action(kCmdDeviceDiscovery)->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_EQ(Get("Last Selected IP"), b->address());
  EXPECT_EQ(w->logic().app().device.address, b->address());
  EXPECT_EQ(Listed(*w), Expected(b));
  EXPECT_TRUE(w->isVisible());
}

TEST_F(MainDlgDeviceTest, StartAsksForThePasswordAndListsTheBoxes) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open()) << script.Report();
  w->show();
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_TRUE(w->logic().connected());
  EXPECT_EQ(Listed(*w), Expected(dev));
  // Names beyond ASCII arrive whole.
  bool wide = false;
  // toUcs4 counts code points while std::string::size counts UTF-8 bytes; a single three-byte
  // character gives 1 against 3, so the flag is set only if some listed name has a character
  // beyond ASCII.
  for (const std::string& n : Listed(*w))
    wide |= QString::fromStdString(n).toUcs4().size() <
            static_cast<qsizetype>(n.size());
  EXPECT_TRUE(wide) << "the sample boxes should have non-ASCII names";
  EXPECT_TRUE(w->connection_icon_connected());
  EXPECT_EQ(w->status_label()->text(), QText(*lang_, 34));
  EXPECT_TRUE(w->address_bar()->address().contains(
      QString::fromStdString(dev->address())));
  // SetUp deleted these values and Select does not write them, so keeper itself wrote them during
  // the start.
  EXPECT_EQ(Get("RetryInterval"), "5");
  EXPECT_EQ(Get("RetryCount"), "12");
}

TEST_F(MainDlgDeviceTest, RefreshReadsAgainWithoutAsking) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  w->show();
  // F5 is sent to the window as a key click; the test waits until the window is active, so the key
  // reaches it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  ASSERT_TRUE(script.Done()) << script.Report();

  // Box 42 is created in the device's store after keeper has listed it, so only a fresh read from
  // the device can show it.
  devsim::BoxInfo box;
  box.number = 42;
  box.name = "Neu \xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84";
  std::string error;
  ASSERT_TRUE(dev->store().CreateBox(box, &error)) << error;
  // F5 while the window is in front; no prompt may appear.
  QTest::keyClick(w.get(), Qt::Key_F5);
  // No new expectation was added, so Done still being true means no prompt appeared for the
  // refresh.
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_EQ(Listed(*w), Expected(dev));
  // 42 is formatted as "042", followed by the name exactly as it was created, bytes beyond ASCII
  // included.
  EXPECT_EQ(Listed(*w).back(), "042 " + box.name);
  EXPECT_TRUE(w->logic().connected());
}

TEST_F(MainDlgDeviceTest, AWrongPasswordSaysSo) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  QString message;
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("guess123"));
  // The message box text is captured so that its two parts can be checked below.
  script.Expect("QMessageBox", PressOk(&message));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  EXPECT_TRUE(script.Done()) << script.Report();
  // The message is the device address, a newline, then language text 68.
  EXPECT_EQ(message, QString::fromStdString(dev->address()) + "\n" +
                         QText(*lang_, 68));
  EXPECT_FALSE(w->logic().connected());
  EXPECT_FALSE(w->connection_icon_connected());
  // A failed login leaves the Backup page with no rows at all.
  EXPECT_TRUE(Listed(*w).empty());
}

TEST_F(MainDlgDeviceTest, ASwitchedOffDeviceGivesTheNotFoundDialog) {
  std::string address;
  {
    devsim::ScopedDevice dev(devsim::Layout::kShared, {}, FewBoxes());
    ASSERT_TRUE(dev.ok()) << dev.error();
    address = dev->address();
  }  // switched off
  Select(address);
  DialogScript script;
  script.Ignore("CConnectionDialog");
  QString heading;
  // Label and button are found by their object names, "heading" and "ok", and the heading is read
  // before the click closes the dialog.
  script.Expect("CErrorDiscovery", [&](QWidget* d) {
    heading = d->findChild<QLabel*>("heading")->text();
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  EXPECT_TRUE(script.Done()) << script.Report();
  // contains rather than equality: the heading may hold more than text 67.
  EXPECT_TRUE(heading.contains(QText(*lang_, 67)));
  EXPECT_FALSE(w->logic().connected());
  EXPECT_FALSE(w->connection_icon_connected());
}

TEST_F(MainDlgDeviceTest, InitializeStorageAsksThenEmptiesTheDevice) {
  devsim::ScopedDevice dev(devsim::Layout::kShared, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  w->show();
  ASSERT_TRUE(script.Done()) << script.Report();
  const size_t boxes = dev->store().ListBoxes().size();
  ASSERT_GT(boxes, 0u);
  // The same action is disabled while the Backup page is current and enabled once the sheet shows
  // the restore page.
  QAction* initialize = w->action(kCmdInitializeStorage);
  EXPECT_FALSE(initialize->isEnabled()) << "not on the Backup page";
  w->sheet()->setCurrentWidget(w->restore_page());
  ASSERT_TRUE(initialize->isEnabled());

  QString question;
  // No first: the question is captured and the store must keep every box it had.
  script.Expect("QMessageBox", Press(desktop::Answer::kNo, &question));
  initialize->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_EQ(question, QText(*lang_, 63));
  EXPECT_EQ(dev->store().ListBoxes().size(), boxes);

  // Yes then empties the store, clears the listed rows and keeps the connection.
  script.Expect("QMessageBox", Press(desktop::Answer::kYes));
  initialize->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_TRUE(dev->store().ListBoxes().empty());
  EXPECT_TRUE(Listed(*w).empty());
  EXPECT_TRUE(w->logic().connected());
  EXPECT_EQ(w->status_label()->text(), QText(*lang_, 34));
}

TEST_F(MainDlgDeviceTest, AnotherDeviceAndBackWhenItsPromptIsCancelled) {
  devsim::ScopedDevice a(devsim::Layout::kStorage, {}, FewBoxes(1));
  devsim::ScopedDevice b(devsim::Layout::kStorage, {}, FewBoxes(2));
  ASSERT_TRUE(a.ok() && b.ok());
  Select(a->address());
  List(0, a->address());
  List(1, b->address());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  ASSERT_TRUE(w->Open());
  w->show();
  ASSERT_TRUE(script.Done()) << script.Report();
  ASSERT_EQ(Listed(*w), Expected(a));

  // Tools > Settings: the other device, whose prompt is cancelled.
  script.Expect("CDiscoveredDeviceDlg", [](QWidget* d) {
    auto* list = d->findChild<QTreeWidget*>("devices");
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  script.Expect("CUserAuthenticationDlg", CancelPrompt());
  w->action(kCmdSettings)->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  // The first device is back, connected with the password it had.
  EXPECT_EQ(Get("Last Selected IP"), a->address());
  EXPECT_EQ(w->logic().app().device.address, a->address());
  EXPECT_TRUE(w->logic().connected());
  EXPECT_EQ(Listed(*w), Expected(a));

  // And switching for real.
  script.Expect("CDiscoveredDeviceDlg", [](QWidget* d) {
    auto* list = d->findChild<QTreeWidget*>("devices");
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  w->action(kCmdSettings)->trigger();
  EXPECT_TRUE(script.Done()) << script.Report();
  EXPECT_EQ(Get("Last Selected IP"), b->address());
  EXPECT_EQ(Listed(*w), Expected(b));
  EXPECT_TRUE(w->address_bar()->address().contains(
      QString::fromStdString(b->address())));
}

TEST_F(MainDlgDeviceTest, ASecondStartBringsTheFirstWindowForward) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  // An owner-only runtime directory under the test root, set in this process's environment before
  // the second keeper starts, so that keeper inherits the same directory.
  const std::string runtime =
      std::string(std::getenv("ZELT_TEST_ROOT")) + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));

  // This process is the first keeper.
  SingleInstance first(QText(*lang_, 10011));
  // This process must hold the instance and listen before the second start, or the second keeper
  // would find no one to ask.
  ASSERT_EQ(first.Acquire(), SingleInstance::Start::kFirst);
  ASSERT_TRUE(first.Listen());
  DialogScript script;
  script.Ignore("CConnectionDialog");
  script.Expect("CUserAuthenticationDlg", TypePassword("admin00"));
  auto w = MakeWindow();
  // Connected before Open, so a raise request is handled by this window whenever it arrives.
  QObject::connect(&first, &SingleInstance::raiseRequested, w.get(),
                   &CTARNBackupRestoreDlg::RaiseFromOutside);
  ASSERT_TRUE(w->Open());
  // Maximized, then minimized: afterwards the test can tell a return to the last show state from a
  // plain restore.
  w->showMaximized();
  // Lets the maximize take effect before the minimize is applied.
  QApplication::processEvents();
  w->setWindowState(w->windowState() | Qt::WindowMinimized);
  ASSERT_TRUE(w->isMinimized());

  // The program started again: it asks this one to come forward and ends
  // without a window of its own.
  QProcess second;
  second.setProgram(QString::fromStdString(
      platform::Env::Current()->ProgramDir() + "/keeper"));
  const auto started = std::chrono::steady_clock::now();
  second.start();
  ASSERT_TRUE(second.waitForStarted(5000));
  // Polls in 20 ms steps for at most 20 seconds; qWait keeps this process's event loop running, so
  // the first instance can answer the second one's request while the test waits. A blocking wait
  // here would keep the second keeper from ever getting an answer.
  while (second.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
    QTest::qWait(20);
  ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second start stayed";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  // Gives the raise a moment to be handled after the second process has ended.
  QTest::qWait(50);
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isMaximized()) << "back to its last show state";
  EXPECT_TRUE(script.Done()) << script.Report();
  // The second start never reached the device: its one session is ours.
  EXPECT_TRUE(w->logic().connected());
}

TEST_F(MainDlgDeviceTest, SigtermWhileThePromptIsUpClosesTheSession) {
  devsim::ScopedDevice dev(devsim::Layout::kStorage, {}, FewBoxes());
  ASSERT_TRUE(dev.ok()) << dev.error();
  Select(dev->address());
  const std::string runtime =
      std::string(std::getenv("ZELT_TEST_ROOT")) + "/runtime-sigterm";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
  // The device's web service counts open sessions; it is used to see that the session opened
  // during the prompt is closed again.
  devsim::web::WebService* web = devsim::web::WebService::Of(*dev);
  ASSERT_NE(web, nullptr);

  QProcess keeper;
  keeper.setProgram(QString::fromStdString(
      platform::Env::Current()->ProgramDir() + "/keeper"));
  keeper.start();
  ASSERT_TRUE(keeper.waitForStarted(5000));
  // The prompt names itself in the running-instance key while it is up.
  const std::string running = "Software\\TALLIS\\Corvane TALLIS Client\\Running";
  // Returns an empty string while the key or value is absent, so the loop below keeps waiting.
  auto title = [&] {
    auto v = Reg().GetValue(platform::RegRoot::kCurrentUser, running,
                            "WndTitle");
    return v ? v->text : std::string();
  };
  const auto started = std::chrono::steady_clock::now();
  // Waits up to 20 seconds for the running-instance title to become text 33.
  while (title() != lang_->Text(33) &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
    QTest::qWait(20);
  ASSERT_EQ(title(), lang_->Text(33)) << "the prompt never came";
  // While the prompt is up, the device already has one session open, and SIGTERM must close it.
  ASSERT_EQ(web->OpenSessionCount(), 1u);

  // terminate() sends SIGTERM; the exit status and code show that keeper handled it and ended
  // normally rather than being killed.
  keeper.terminate();  // SIGTERM
  ASSERT_TRUE(keeper.waitForFinished(20000));
  EXPECT_EQ(keeper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(keeper.exitCode(), 0) << keeper.readAllStandardError().toStdString();
  EXPECT_EQ(web->OpenSessionCount(), 0u) << "the session was left open";
  // After a normal exit the running-instance key is gone as well.
  EXPECT_FALSE(Reg().KeyExists(platform::RegRoot::kCurrentUser, running));
}

}  // namespace
}  // namespace keeper
