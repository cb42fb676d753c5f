/*
 * Opens the finder's discovery and SNMP settings dialogs from a program that may have no Qt
 * application of its own. Each public entry point first makes sure a widget application exists. It
 * then loads the language library, and if that fails it shows an error box built without texts and
 * returns 0. RunDiscoveryDialog also takes a guard named by a language text, then builds the
 * discovery dialog. That dialog's QtDialogHost opens the search, manual selection and SNMP dialogs
 * above it. MakeSnmpSettingsDlg builds the settings store and dialog for both SNMP paths.
 */
#include "finder/ui/dialogs.h"

#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "desktop/language.h"
#include "desktop/qt/qt_screen.h"
#include "finder/library_state.h"
#include "finder/product_code.h"
#include "finder/product_definition.h"
#include "finder/snmp_settings.h"
#include "finder/ui/discovery_local.h"
#include "finder/ui/local_discovery_cfg_dlg.h"
#include "finder/ui/manual_selection_dlg.h"
#include "finder/ui/snmp_settings_dlg.h"
#include "platform/event.h"

namespace finder::ui {
namespace {

// The base name of the language library of the other applications.
constexpr char kDefaultLanguage[] = "finderlang";
// Where the SNMP settings dialog opens for a caller without a window.
constexpr int kSettingsDialogPosition = 150;

// Texts that hold no strings and report US English, so the error box about a missing language
// library can be built before any library is loaded.
class NoTexts final : public desktop::Texts {
 public:
  std::string_view Text(uint32_t) const override { return {}; }
  uint32_t LanguageId() const override { return desktop::kLangEnglishUS; }
};

// A program without Qt of its own gets an application object for the time
// the library is loaded.
bool EnsureApplication() {
  // An existing QApplication is reused; any other kind of application object cannot host widget
  // dialogs, so the call fails.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  if (QCoreApplication::instance()) return false;  // not a widget program
  // argc and argv are static because QApplication needs them valid for its whole life; the object
  // is created on the first call and never deleted, so later calls return through the first check.
  static int argc = 1;
  static char name[] = "finder";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app != nullptr;
}

// The message and caption are shown as fixed texts because no language library is available; the
// screen gets no parent window.
void ShowNoLanguage() {
  NoTexts none;
  desktop::QtScreen screen(none, nullptr);
  screen.Show({desktop::UiText::Of(kNoLanguageLibrary),
               desktop::UiText::Of(kEncryptFailedCaption), desktop::Icon::kError});
}

}  // namespace

// Tries lib<base>_<tag>.so in the folder of location, first for the chosen tag and then for "en".
// For example, "/opt/f/finderlang" with tag "de" tries /opt/f/libfinderlang_de.so, then
// /opt/f/libfinderlang_en.so. When the chosen tag is "en", the same file is tried twice. Returns
// null if both attempts fail.
std::unique_ptr<desktop::LanguageLibrary> LoadLanguage(const std::string& location,
                                                       std::string* error) {
  std::filesystem::path p(location);
  const std::string folder = p.parent_path().string();
  const std::string base = p.filename().string();
  const std::string chosen = desktop::ChooseLanguage();
  for (const std::string& tag : {chosen, std::string("en")}) {
    std::string path = folder + "/lib" + base + "_" + tag + ".so";
    if (auto lang = desktop::LanguageLibrary::LoadPath(path, error)) return lang;
  }
  return nullptr;
}

// A language path set in the library state wins. Otherwise kProductFromDefinition uses the
// module's own library name when it has one, and every other case uses kDefaultLanguage. Both of
// these lie in FinderFolder().
std::string LanguageLocation(const CDiscoveryModule& module, int product_code) {
  if (!State().language_path.empty()) return State().language_path;
  std::string base = product_code == kProductFromDefinition && !module.language_library().empty()
                         ? module.language_library()
                         : kDefaultLanguage;
  return FinderFolder() + "/" + base;
}

std::unique_ptr<CSNMPSettingsDlg> MakeSnmpSettingsDlg(const CDiscoveryModule& module,
                                                      const desktop::LanguageLibrary& lang,
                                                      int product_code, bool v3_allowed,
                                                      QWidget* parent,
                                                      const CallerStore& caller) {
  // For kProductFromDefinition the ID file library name comes from the module's resource table;
  // for other products it comes from a fixed language text.
  std::string library = product_code == kProductFromDefinition
                            ? TextOf(lang, module.generic().ResourceId(kResIdFileLibrary))
                            : lang(text::kIdFileLibrary);
  // The caller's printer always replaces the context's. A caller INI path replaces the context's
  // only for a store that is not a registry, and only when the path is not empty.
  StoreContext store = ContextFor(module, lang, kResDialogRegBase);
  store.printer = caller.printer;
  if (StoreKindOf(store.module_type) != StoreKind::kRegistry && !caller.ini_path.empty())
    store.ini_path = caller.ini_path;
  return std::make_unique<CSNMPSettingsDlg>(
      lang, product_code, v3_allowed, module.DeclaresCommunityName(),
      CSNMPRegistry(std::move(store)), IdFileLibrary(library), nullptr, parent);
}

// The active modal dialog, if there is one, owns new dialogs so that they stack above it;
// otherwise the window set through set_parent owns them, which may be null.
QWidget* QtDialogHost::Owner() const {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return parent_;
}

// Runs modally and returns true only when the dialog was accepted; RunManualSelection works the
// same way.
bool QtDialogHost::RunSearchSettings(SearchSettingsLogic& logic) {
  CLocalDiscoveryCfgDlg dialog(logic, lang_, Owner());
  return dialog.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunManualSelection(ManualSelectionLogic& logic) {
  CManualSelection dialog(logic, lang_, Owner());
  return dialog.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunSnmpSettings() {
  QWidget* owner = Owner();
  // Version 3 is always allowed here, and the caller store is left as the call's default.
  auto dialog = MakeSnmpSettingsDlg(module_, lang_, product_code_, true, owner);
  if (owner) {
    // Beside the window that opened it.
    dialog->adjustSize();
    dialog->move(owner->frameGeometry().topLeft() + QPoint(24, 24));
  }
  return dialog->exec() == QDialog::Accepted;
}

// Returns 1 once the discovery dialog has run, whatever its result. Returns 0 when there is no
// widget application, no language library or no guard.
int RunDiscoveryDialog(int product_code, bool v3_support, const std::string& printer) {
  if (!EnsureApplication()) return 0;
  CDiscoveryModule& module = CDiscoveryModule::Instance();
  std::string error;
  auto lang = LoadLanguage(LanguageLocation(module, product_code), &error);
  if (!lang) {
    ShowNoLanguage();
    return 0;
  }
  // One discovery at a time, across the programs of the user.
  auto guard = AcquireDiscoveryGuard((*lang)(text::kEventName));
  // The guard lives until the function returns, so it is held for the whole modal run; when it
  // cannot be taken, the call returns 0 without a message.
  if (!guard) return 0;
  desktop::QtScreen screen(*lang, nullptr, desktop::kFinderButtons);
  QtDialogHost host(module, *lang, product_code);
  ListOptions options;
  options.product_code = product_code;
  options.v3_support = v3_support;
  options.folder = FinderFolder();
  options.printer = printer;
  CDiscoveryLocal dialog(module, *lang, screen, host, std::move(options));
  // Locals are destroyed in reverse order, so the dialog goes before host and lang, which it
  // refers to.
  host.set_parent(&dialog);
  dialog.exec();
  return 1;
}

// Without a near widget the dialog opens at a fixed screen position; returns 1 only when it was
// accepted.
int RunSnmpSettingsDialog(int product_code, bool v3_allowed, QWidget* near,
                          const CallerStore& caller) {
  if (!EnsureApplication()) return 0;
  const CDiscoveryModule& module = CDiscoveryModule::Instance();
  std::string error;
  auto lang = LoadLanguage(LanguageLocation(module, product_code), &error);
  if (!lang) {
    ShowNoLanguage();
    return 0;
  }
  auto dialog = MakeSnmpSettingsDlg(module, *lang, product_code, v3_allowed, near, caller);
  dialog->adjustSize();
  if (near) {
    dialog->move(near->frameGeometry().topLeft() + QPoint(24, 24));
  } else {
    dialog->move(kSettingsDialogPosition, kSettingsDialogPosition);
  }
  return dialog->exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace finder::ui
