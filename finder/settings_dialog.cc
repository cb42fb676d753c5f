/*
 * Drives the SNMP settings dialog through one SettingsView: each command method changes view_,
 * then Recompute derives every enabled flag and ok_enabled and hands the whole view to the window.
 * Init must run before any command; it applies RestoreDefault, then the stored community and the
 * settings read through the CSNMPRegistry. Ok checks the community, writes the settings, and for
 * an SNMPv3 mode produces the active ID file, either by encrypting typed credentials or by copying
 * the chosen file, before writing the settings again with that path.
 */
#include "finder/settings_dialog.h"

#include <filesystem>

#include "finder/product_code.h"
#include "finder/texts.h"

namespace finder {

// Every index other than 1, including out-of-range ones, gives the MD5 code; PrivProtocolOf
// likewise sends any index outside 1 and 2 to no privacy.
int AuthProtocolOf(int index) { return index == 1 ? kAuthSha : kAuthMd5; }

int PrivProtocolOf(int index) {
  switch (index) {
    case 1: return kPrivDes;
    case 2: return kPrivAes;
    default: return kPrivNone;
  }
}

// Bytes are compared as unsigned, so every byte of a multi-byte UTF-8 character is dropped (each
// is negative as a signed char): "caf\xC3\xA9" becomes "caf".
std::string AsciiOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  return out;
}

SettingsDialogLogic::SettingsDialogLogic(int product_code, bool v3_allowed,
                                         bool declares_community,
                                         CSNMPRegistry store,
                                         IdFileLibrary id_files,
                                         const Texts& texts,
                                         SettingsWindow& window,
                                         desktop::Screen& screen)
    : product_code_(product_code), v3_allowed_(v3_allowed),
      declares_community_(declares_community), store_(std::move(store)),
      id_files_(std::move(id_files)), texts_(texts), window_(window),
      screen_(screen) {}

void SettingsDialogLogic::Error(uint32_t text_id, uint32_t caption_id) {
  screen_.Show({desktop::UiText::Id(text_id), desktop::UiText::Id(caption_id),
                desktop::Icon::kError});
}

void SettingsDialogLogic::ErrorText(const char* text, const char* caption) {
  screen_.Show({desktop::UiText::Of(text), desktop::UiText::Of(caption),
                desktop::Icon::kError});
}

// Unless both hold, the community is never read, defaulted or written by this dialog, and its edit
// stays enabled.
bool SettingsDialogLogic::CommunityApplies() const {
  return declares_community_ && product_code_ == kProductFromDefinition;
}

// RestoreDefault runs first so that any value the store lacks keeps its default; the stored
// community and settings then override it.
void SettingsDialogLogic::Init() {
  view_ = SettingsView();
  RestoreDefault();
  if (CommunityApplies())
    view_.community = ReadCommNameFromRegistry(store_.context())
                          .substr(0, kCommunityMaxChars);
  // Trace: stored version 13 with v3_allowed false gives index 0 and an emptied stored path, so
  // the ID-file radio is selected.
  if (auto s = store_.Read()) {
    view_.version_index = VersionIndexOf(s->version, v3_allowed_);
    stored_id_file_ = s->id_file_path;
    if (s->version == kSnmpV1V3 && !v3_allowed_) stored_id_file_.clear();
    view_.option = stored_id_file_.empty() ? kOptionIdFile : kOptionTyped;
    view_.id_file = s->last_selected_path;
    // Only a non-empty last-selected path counts as a chosen ID file, which is what enables OK
    // under the ID-file option.
    id_file_chosen_ = !view_.id_file.empty();
  }
  // Needed because VersionIndexOf still maps a stored 3 to the V3 radio when SNMPv3 is not
  // allowed.
  if (!v3_allowed_) view_.version_index = kVersionIndexV1;
  Recompute();
}

void SettingsDialogLogic::Recompute() {
  SettingsView& v = view_;
  v.v3_radios_enabled = v3_allowed_;
  const bool v3 =
      v.version_index == kVersionIndexV3 || v.version_index == kVersionIndexV1V3;
  v.options_enabled = v3;
  v.id_file_enabled = v3 && v.option == kOptionIdFile;
  v.credentials_enabled = v3 && v.option == kOptionTyped;
  // Choosing no privacy discards any typed privacy password, so it is never kept for a later
  // write.
  if (v.priv_index == 0) v.priv_password.clear();
  v.priv_password_enabled = v.credentials_enabled && v.priv_index != 0;
  // The community edit is disabled only in pure V3 mode, and only where the community applies.
  v.community_enabled =
      !(CommunityApplies() && v.version_index == kVersionIndexV3);
  // OK is always allowed for V1,V2; with the ID-file option only once id_file_chosen_ is set; with
  // typed credentials only when user and auth password, plus the privacy password if privacy is
  // chosen, are non-empty.
  if (!v3) {
    v.ok_enabled = true;
  } else if (v.option == kOptionIdFile) {
    v.ok_enabled = id_file_chosen_;
  } else {
    v.ok_enabled = !v.user.empty() && !v.auth_password.empty() &&
                   (v.priv_index == 0 || !v.priv_password.empty());
  }
  window_.Show(v);
}

// Rejected indexes leave the view as it was, with no redraw: index 2 with v3_allowed false is
// ignored.
void SettingsDialogLogic::SetVersionIndex(int index) {
  if (index < kVersionIndexV1 || index > kVersionIndexV1V3 ||
      (index != kVersionIndexV1 && !v3_allowed_))
    return;
  view_.version_index = index;
  Recompute();
}

void SettingsDialogLogic::SetOption(int option) {
  if (option != kOptionIdFile && option != kOptionTyped) return;
  view_.option = option;
  Recompute();
}

void SettingsDialogLogic::EditUser(const std::string& text) {
  view_.user = AsciiOnly(text);
  Recompute();
}

void SettingsDialogLogic::EditAuthPassword(const std::string& text) {
  view_.auth_password = AsciiOnly(text);
  Recompute();
}

void SettingsDialogLogic::EditPrivPassword(const std::string& text) {
  view_.priv_password = AsciiOnly(text);
  Recompute();
}

void SettingsDialogLogic::EditCommunity(const std::string& text) {
  // Filtering comes before the cut, so 40 typed ASCII characters keep the first 31.
  view_.community = AsciiOnly(text).substr(0, kCommunityMaxChars);
  Recompute();
}

void SettingsDialogLogic::SetAuthIndex(int index) {
  if (index < 0 || index > 1) return;
  view_.auth_index = index;
  Recompute();
}

void SettingsDialogLogic::SetPrivIndex(int index) {
  if (index < 0 || index > 2) return;
  view_.priv_index = index;
  Recompute();
}

// The file dialog opens at the folder and name of the last chosen file. A picked file stays in the
// edit even when it cannot be decrypted, but then it does not count as chosen, so OK stays
// disabled under the ID-file option.
void SettingsDialogLogic::Browse() {
  desktop::FileRequest request;
  request.title = desktop::UiText::Id(text::kSnmpSettingsCaption);
  request.folder = std::filesystem::path(view_.id_file).parent_path().string();
  request.file_name = std::filesystem::path(view_.id_file).filename().string();
  request.filter = texts_(kIdFileFilterText);
  request.default_suffix = kIdFileExtension;
  auto path = screen_.PickFile(request);
  if (!path) return;
  view_.id_file = *path;
  if (!id_files_.Decrypt(*path)) {
    id_file_chosen_ = false;
    Recompute();
    Error(text::kIdFileUnreadable, text::kErrorCaption);
    return;
  }
  id_file_chosen_ = true;
  Recompute();
  // With both versions the community name must be there too.
  if (view_.version_index == kVersionIndexV1V3 && view_.community.empty()) {
    // Set after Recompute, which would otherwise have enabled OK again.
    view_.ok_enabled = false;
    window_.Show(view_);
  }
}

// stored_id_file_ is left as read, so a following Ok still writes the previous active path first.
void SettingsDialogLogic::RestoreDefault() {
  view_.version_index = kVersionIndexV1;
  view_.option = kOptionIdFile;
  view_.auth_index = 0;
  view_.priv_index = 0;
  view_.user.clear();
  view_.auth_password.clear();
  view_.priv_password.clear();
  view_.id_file.clear();
  id_file_chosen_ = false;
  if (CommunityApplies()) view_.community = kDefaultCommunity;
  Recompute();
}

// Only modes that use the community check its leading space. For V1,V2 the settings write and the
// community write are all; for V3 modes the first write still carries stored_id_file_, and only
// once the new active file exists are the settings written again with its path.
bool SettingsDialogLogic::Ok() {
  if (view_.version_index != kVersionIndexV3 && !view_.community.empty() &&
      view_.community.front() == ' ') {
    Error(text::kCommunitySpace, text::kCommunitySpaceCaption);
    window_.FocusCommunity();
    return false;
  }
  SnmpSettings s;
  s.version = StoredVersionOf(view_.version_index);
  s.id_file_path = stored_id_file_;
  s.last_selected_path = view_.id_file;
  if (!store_.Write(s)) {
    Error(text::kRegistryError, text::kErrorCaption);
    return false;
  }
  if (CommunityApplies() && view_.version_index != kVersionIndexV3 &&
      !WriteCommNameToRegistry(view_.community, store_.context())) {
    Error(text::kRegistryError, text::kErrorCaption);
    return false;
  }
  if (view_.version_index == kVersionIndexV1) return true;

  // The folder is created before encrypting or copying; if that fails, the encrypt or copy fails
  // and its error is shown.
  const std::string& active = store_.active_id_file();
  std::error_code ec;
  std::filesystem::create_directories(
      std::filesystem::path(active).parent_path(), ec);
  if (view_.option == kOptionTyped) {
    V3Credentials c;
    c.context = kIdFileContext;
    c.user = view_.user;
    c.auth_password = view_.auth_password;
    c.priv_password = view_.priv_index == 0 ? "" : view_.priv_password;
    c.auth_protocol = AuthProtocolOf(view_.auth_index);
    c.priv_protocol = PrivProtocolOf(view_.priv_index);
    if (!id_files_.Encrypt(active, c)) {
      ErrorText(kEncryptFailedText, kEncryptFailedCaption);
      return false;
    }
  } else {
    // The chosen file becomes the active one. A copy that fails must not
    // leave the settings pointing at an old or missing file.
    if (!CopyIdFile(view_.id_file, active)) {
      ErrorText(kEncryptFailedText, kEncryptFailedCaption);
      return false;
    }
  }
  s.id_file_path = active;
  stored_id_file_ = active;
  if (!store_.Write(s)) {
    Error(text::kRegistryError, text::kErrorCaption);
    return false;
  }
  // The backup result is not checked, so OK succeeds even if the backup copy fails.
  store_.BackupStep(CSNMPRegistry::Backup::kSaveOnce);
  return true;
}

}  // namespace finder
