/*
 * Sits between the list dialog and DiscoveryEngine. It turns stored search and SNMP settings into
 * a DiscoveryConfig, runs an engine on a copy of that config, and gathers the engine's rows. On OK
 * it writes the rows and the selection to the user's registry. On Cancel it puts back the
 * community name and the ID-file credentials captured by Init. Init fills the protocols that Start
 * checks. Poll moves rows from the engine into rows_ and records addresses in discovered_, which
 * Finish writes under the last-discovered key.
 */
#include "finder/discovery_session.h"

#include <algorithm>
#include <cstdio>

#include "finder/product_code.h"
#include "finder/product_definition.h"
#include "finder/texts.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace finder {
namespace {

platform::Registry& Reg() { return platform::Env::Current()->registry(); }
constexpr auto kUser = platform::RegRoot::kCurrentUser;

desktop::Message ErrorBox(desktop::UiText text) {
  return {std::move(text), desktop::UiText::Id(text::kErrorCaption),
          desktop::Icon::kError};
}

}  // namespace

// Matches the values that Ok writes: the four "Last Selected" names, or a row prefix followed only
// by digits. Example: "Address12" matches. "Address" does not, because it is no longer than the
// prefix, and "AddressX" does not either. Every other value of the key is left alone.
bool IsSelectionValue(std::string_view name) {
  for (std::string_view last : {"Last Selected IP", "Last Selected Name",
                                "Last Selected Location", "Last Selected SNMP Version"})
    if (name == last) return true;
  for (std::string_view row : {"Address", "Name", "SNMP Version", "Location", "Model"}) {
    if (name.size() <= row.size() || name.substr(0, row.size()) != row) continue;
    std::string_view number = name.substr(row.size());
    if (std::all_of(number.begin(), number.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

std::string VersionLabel(int version, const Texts& texts) {
  return version == kSnmpV3 ? texts(text::kV3Label) : std::string(kV1Label);
}

DiscoverySession::DiscoverySession(const CDiscoveryModule& module,
                                   const Texts& texts, desktop::Screen& screen)
    : module_(module), texts_(texts), screen_(screen) {}

DiscoverySession::~DiscoverySession() { Stop(); }

std::string DiscoverySession::SelectionKey() const {
  return texts_(text::kSelectionBase) + "\\BRD";
}

// The family of the first listed product picks one of three texts. An empty product list counts as
// family 0 and takes the other text.
std::string DiscoverySession::SettingsKey() const {
  const COID* first = nullptr;
  for (const COID* p : module_.products().List()) {
    first = p;
    break;
  }
  int family = first ? first->family : 0;
  uint32_t id = family == 1 ? text::kSettingsType1
           : family == 2 ? text::kSettingsType2
                         : text::kSettingsTypeOther;
  return texts_(id);
}

// An empty base gives an empty key, and Finish then writes nothing.
std::string DiscoverySession::LastDiscoveredKey() const {
  std::string base =
      TextOf(texts_, module_.generic().ResourceId(kResDiscoveryRegBase));
  return base.empty() ? std::string() : base + "\\" + kLastDiscoveredKey;
}

std::string DiscoverySession::TimeoutFile() const {
  return platform::Env::Current()->ProgramDataDir() + "/" +
         texts_(text::kTimeoutFile);
}

StoreContext DiscoverySession::StoreContextOf() const {
  StoreContext c = ContextFor(module_, texts_, kResStoreRegBase);
  c.printer = printer_;
  return c;
}

// The community and v3 credentials read here are the state that Cancel restores. The community is
// read only when the module declares one.
void DiscoverySession::Init(const Protocols& protocols) {
  config_.product_code = kProductFromDefinition;
  config_.protocols = protocols;
  ApplySearchSettings(ReadSearchSettings(SettingsKey()));
  LoadSnmpSettings();
  const StoreContext store = StoreContextOf();
  if (module_.DeclaresCommunityName()) start_community_ = ReadStoredCommunity(store);
  start_credentials_ = IdFileLibrary(IdFileLibraryName())
                           .Decrypt(CSNMPRegistry(store).active_id_file());
}

// IPX is searched only when the machine has it, the setting asks for it and the module check is
// not "NO".
void DiscoverySession::ApplySearchSettings(const SearchSettings& s) {
  search_ = s;
  const Protocols& p = config_.protocols;
  config_.ipx_search = p.ipx && s.ipx && module_.checks().Value(kCheckIpx) != "NO";
  config_.ip_search = s.tcpip;
  config_.ipv4_search = s.ipv4;
  config_.ipv6_search = s.ipv6;
  config_.use_subnet = s.use_subnet;
  config_.ipv6_from = s.ipv6_from;
  config_.ipv6_to = s.ipv6_to;
  auto from = ParseIpv4(s.ipv4_from);
  auto to = ParseIpv4(s.ipv4_to);
  // The subnet range is used when TCP/IP and subnet are both on, or when either bound fails to
  // parse. Without IPv4 on the machine, the range falls back to a default Ipv4Range. Both parsed
  // bounds are used otherwise.
  if ((s.tcpip && s.use_subnet) || !from || !to) {
    config_.ipv4_range =
        p.ipv4 ? SubnetRange(p.local_ipv4, p.mask) : Ipv4Range{};
  } else {
    config_.ipv4_range = {*from, *to};
  }
}

std::string DiscoverySession::IdFileLibraryName() const {
  return TextOf(texts_, module_.generic().ResourceId(kResIdFileLibrary));
}

// The engine is stopped before anything is restored. A stored empty community is not written back.
// When encryption fails, an error is shown and BackupStep is skipped.
void DiscoverySession::Cancel() {
  Stop();
  const StoreContext store = StoreContextOf();
  if (start_community_ && !start_community_->empty())
    WriteCommNameToRegistry(*start_community_, store);
  if (start_credentials_) {
    CSNMPRegistry settings(store);
    if (!IdFileLibrary(IdFileLibraryName())
             .Encrypt(settings.active_id_file(), *start_credentials_)) {
      screen_.Show({desktop::UiText::Of(kEncryptFailedText),
                    desktop::UiText::Of(kEncryptFailedCaption), desktop::Icon::kError});
      return;
    }
    settings.BackupStep(CSNMPRegistry::Backup::kSave);
  }
}

// The community is cleared first, so that a module declaring none queries with "" and the engine
// then uses its default.
void DiscoverySession::LoadSnmpSettings() {
  StoreContext store = StoreContextOf();
  config_.community.clear();
  if (module_.DeclaresCommunityName())
    config_.community = ReadStoredCommunity(store).value_or("");
  CSNMPRegistry settings(store);
  snmp_ = settings.Read().value_or(SnmpSettings{});
  // Any stored version other than v3 or v1/v3 runs as v1, and only modes that include v3 decrypt
  // credentials.
  config_.snmp_mode = snmp_.version == kSnmpV3 || snmp_.version == kSnmpV1V3
                          ? snmp_.version
                          : kSnmpV1;
  config_.v3.reset();
  if (config_.snmp_mode != kSnmpV1) {
    config_.v3 = IdFileLibrary(IdFileLibraryName()).Decrypt(snmp_.id_file_path);
  }
  std::string os = module_.checks().Value(kCheckOsVersion);
  // IPv6 is allowed only when the system's major version is above the check value, and atoi reads
  // a non-numeric value as 0. A missing or out-of-range time-out falls back through
  // ActualWaitSeconds.
  config_.ipv6_os_allowed = SystemMajorVersion() > std::atoi(os.c_str());
  std::optional<int> timeout;
  if (auto v = ReadIniValue(TimeoutFile(), kTimeoutSection, kTimeoutKey))
    timeout = std::atoi(v->c_str());
  config_.actual_wait_seconds = ActualWaitSeconds(timeout);
}

// A previous engine is stopped first. When there is nothing to search, rows are cleared and false
// is returned. Otherwise the SNMP settings are reread so that the run uses the current ones.
bool DiscoverySession::Start(std::function<void()> wake) {
  Stop();
  // Nothing to search: neither TCP/IP (usable and switched on) nor IPX.
  if (!(config_.protocols.tcpip && config_.ip_search) && !config_.ipx_search) {
    rows_.clear();
    return false;
  }
  LoadSnmpSettings();
  rows_.clear();
  engine_ = std::make_unique<DiscoveryEngine>(config_, module_.products());
  engine_->Start(std::move(wake));
  return true;
}

// Poll after the join collects rows accepted before the threads ended.
void DiscoverySession::Stop() {
  if (!engine_) return;
  engine_->Stop();
  Poll();
}

// Every row is listed. Only an address containing '.' or ':' is also recorded in discovered_.
void DiscoverySession::Poll() {
  if (!engine_) return;
  for (DeviceRow& r : engine_->TakeRows()) {
    if (r.address.find_first_of(".:") != std::string::npos)
      discovered_.push_back(r.address);
    rows_.push_back(std::move(r));
  }
}

void DiscoverySession::Finish() {
  Poll();
  std::string key = LastDiscoveredKey();
  if (!key.empty()) WriteLastDiscovered(key, discovered_);
}

// Returns false, keeping the dialog open, only when an old selection value cannot be deleted.
bool DiscoverySession::Ok(std::optional<size_t> selected) {
  Stop();
  const std::string key = SelectionKey();
  if (auto old = platform::RegKey::Open(Reg(), kUser, key, platform::RegKey::kReadWrite)) {
    // The previous list and choice go; the key itself stays, for it holds
    // the settings of the program and of the device library beside them
    // (the panel lock switch, logging, retries, the community name).
    for (const auto& [name, value] : old->Values()) {
      if (!IsSelectionValue(name)) continue;
      if (!old->DeleteValue(name)) {
        screen_.Show(ErrorBox(desktop::UiText::Id(text::kRegistryError)));
        return false;
      }
    }
  }
  // Rows are written numbered from 0. A key that cannot be created is reported and skips only that
  // row.
  for (size_t n = 0; n < rows_.size(); ++n) {
    auto k = platform::RegKey::Create(Reg(), kUser, key);
    if (!k) {
      screen_.Show(ErrorBox(desktop::UiText::Id(text::kRegistryError)));
      continue;
    }
    const DeviceRow& r = rows_[n];
    const std::string i = std::to_string(n);
    k->SetString("Address" + i, r.address);
    k->SetString("Name" + i, r.name);
    k->SetString("SNMP Version" + i, VersionLabel(r.version, texts_));
    k->SetString("Location" + i, r.location);
    k->SetString("Model" + i, r.model);
  }
  auto k = platform::RegKey::Create(Reg(), kUser, key);
  // The last selection is written only for a valid index.
  if (k && selected && *selected < rows_.size()) {
    const DeviceRow& r = rows_[*selected];
    k->SetString("Last Selected IP", r.address);
    k->SetString("Last Selected Name", r.name);
    k->SetString("Last Selected Location", r.location);
    k->SetString("Last Selected SNMP Version", VersionLabel(r.version, texts_));
  }
  // A failed write of the SNMP values is reported, but OK still completes.
  if (!k || !k->SetDword(kValueSnmpVersion, config_.snmp_mode) ||
      !k->SetString(kValueIdFilePath, snmp_.id_file_path) ||
      !k->SetString(kValueLastSelectedIdFile, snmp_.last_selected_path))
    screen_.Show(ErrorBox(desktop::UiText::Of(kRegistryWriteFailed)));
  WriteSearchSettings(SettingsKey(), search_);
  Finish();
  return true;
}

// Clears the key and stores each address in the first free slot from 0 to kLastDiscoveredSlots-1.
// Addresses equal ignoring case are kept once, and addresses beyond the last slot are dropped.
// Example: "a", "A", "b" store "0" as a and "1" as b.
bool WriteLastDiscovered(const std::string& key,
                         const std::vector<std::string>& addresses) {
  // Made when missing, so that the first confirmed discovery is kept too.
  auto k = platform::RegKey::Create(Reg(), kUser, key);
  if (!k) return false;
  for (const auto& [name, value] : k->Values()) k->DeleteValue(name);
  for (const std::string& address : addresses) {
    // Slots fill from 0 in order, so the first missing slot ends the scan; an address equal to a
    // filled slot ends it too.
    for (int slot = 0; slot < kLastDiscoveredSlots; ++slot) {
      std::string name = std::to_string(slot);
      auto have = k->GetString(name);
      if (have && platform::EqualsIgnoreCase(*have, address)) break;
      if (!have) {
        k->SetString(name, address);
        break;
      }
    }
  }
  return true;
}

}  // namespace finder
