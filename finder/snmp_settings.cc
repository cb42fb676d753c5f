/*
 * Keeps the SNMP settings. The module type picks registry, INI or printer-data storage, and
 * ContextFor composes the key and INI paths that CSNMPRegistry and the community functions then
 * use. CSNMPRegistry reads and writes the version and both ID-file paths, and names an active ID
 * file and its backup under the profile's .zelt folder; BackupStep copies between them with
 * CopyIdFile. The community name is stored apart from the settings, either in the settings key or
 * in the printer's data key.
 */
#include "finder/snmp_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "finder/product_definition.h"
#include "finder/texts.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace finder {
namespace fs = std::filesystem;

namespace {

constexpr char kIdFileFolder[] = ".zelt";
constexpr char kActiveSuffix[] = ".id";
constexpr char kBackupSuffix[] = "LastselectedIDfile.id";
constexpr size_t kCommunityBytes = 256;
constexpr size_t kPathBytes = 256;
constexpr char kPrinterDataRoot[] = "Printers";

platform::Registry& Reg() { return platform::Env::Current()->registry(); }

// Keeps only as many bytes as platform::CopyBounded reports copying into a buffer of capacity
// bytes.
std::string Cut(std::string s, size_t capacity) {
  std::string out(capacity, '\0');
  out.resize(platform::CopyBounded(out.data(), capacity, s));
  return out;
}

}  // namespace

bool CopyIdFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  std::string temp = to + ".tmp";
  // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link; mode 0600 applies
  // when the file is created.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  0600);
  if (fd < 0) return false;
  // The single write must take every byte; a short write, a failed fsync or a failed close all
  // count as failure.
  bool ok = ::write(fd, bytes.data(), bytes.size()) ==
                static_cast<ssize_t>(bytes.size()) &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // rename replaces the target in one step, so the target keeps its old content unless the whole
  // copy succeeded; on failure the temporary file is removed.
  if (!ok || std::rename(temp.c_str(), to.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// Trace: 3 gives 1 whatever v3_allowed; 13 gives 2, or 0 with v3_allowed false; 0 or 2 give 0.
int VersionIndexOf(uint32_t stored, bool v3_allowed) {
  if (stored == kSnmpV3) return kVersionIndexV3;
  if (stored == kSnmpV1V3) return v3_allowed ? kVersionIndexV1V3 : kVersionIndexV1;
  return kVersionIndexV1;
}

uint32_t StoredVersionOf(int index) {
  switch (index) {
    case kVersionIndexV3: return kSnmpV3;
    case kVersionIndexV1V3: return kSnmpV1V3;
    default: return kSnmpV1;
  }
}

StoreKind StoreKindOf(std::string_view module_type) {
  if (module_type == "PD" || module_type == "FAX") return StoreKind::kPrinterData;
  if (module_type == "WIA") return StoreKind::kIni;
  return StoreKind::kRegistry;
}

std::string SubKeyOf(std::string_view module_type) {
  if (module_type == "ZELT") return "BRD";
  return std::string(module_type);
}

StoreContext ContextFor(const CDiscoveryModule& module, const Texts& texts,
                        const char* base_resource) {
  StoreContext c;
  c.module_type = module.module_type();
  // The printer-data kind gets no settings key. "WIA" gets both a key ending in \WIA (when the
  // base text is non-empty) and <profile>/.zelt/WIA_snmp.ini; "PD" gets only the INI path.
  if (StoreKindOf(c.module_type) != StoreKind::kPrinterData) {
    std::string base = TextOf(texts, module.generic().ResourceId(base_resource));
    if (!base.empty()) c.settings_key = base + "\\" + SubKeyOf(c.module_type);
  }
  if (StoreKindOf(c.module_type) != StoreKind::kRegistry)
    c.ini_path = platform::Env::Current()->UserProfileDir() + "/" +
                 kIdFileFolder + "/" + c.module_type + "_snmp.ini";
  // A non-empty check value replaces the default value name "SNMP Community".
  std::string value = module.checks().Value(kCheckCommunityName);
  if (!value.empty()) c.community_value = value;
  return c;
}

// An empty module type uses "SNMP". "PD" gives <profile>/.zelt/PD.id and
// <profile>/.zelt/PDLastselectedIDfile.id, since the backup suffix carries no dot of its own.
CSNMPRegistry::CSNMPRegistry(StoreContext context) : context_(std::move(context)) {
  std::string stem = platform::Env::Current()->UserProfileDir() + "/" +
                     kIdFileFolder + "/" +
                     (context_.module_type.empty() ? "SNMP" : context_.module_type);
  active_ = stem + kActiveSuffix;
  backup_ = stem + kBackupSuffix;
}

std::optional<SnmpSettings> CSNMPRegistry::Read() const {
  SnmpSettings s;
  if (StoreKindOf(context_.module_type) != StoreKind::kRegistry) {
    auto version = ReadIniValue(context_.ini_path, kIniSection, kValueSnmpVersion);
    if (!version) return std::nullopt;
    // Text that does not parse gives 0, which VersionIndexOf maps to the V1,V2 radio; the
    // last-selected path is not cut, unlike IDFilePath.
    s.version = static_cast<uint32_t>(std::strtoul(version->c_str(), nullptr, 10));
    s.id_file_path = Cut(
        ReadIniValue(context_.ini_path, kIniSection, kValueIdFilePath).value_or(""),
        kPathBytes);
    s.last_selected_path = ReadLastSelected();
    return s;
  }
  if (context_.settings_key.empty()) return std::nullopt;
  auto key = platform::RegKey::Open(Reg(), platform::RegRoot::kCurrentUser,
                                    context_.settings_key);
  if (!key) return std::nullopt;
  auto version = key->GetDword(kValueSnmpVersion);
  if (!version) return std::nullopt;
  s.version = *version;
  s.id_file_path = Cut(key->GetString(kValueIdFilePath).value_or(""), kPathBytes);
  s.last_selected_path = key->GetString(kValueLastSelectedIdFile).value_or("");
  return s;
}

std::string CSNMPRegistry::ReadLastSelected() const {
  if (StoreKindOf(context_.module_type) != StoreKind::kRegistry)
    return ReadIniValue(context_.ini_path, kIniSection, kValueLastSelectedIdFile)
        .value_or("");
  if (context_.settings_key.empty()) return {};
  auto key = platform::RegKey::Open(Reg(), platform::RegRoot::kCurrentUser,
                                    context_.settings_key);
  return key ? key->GetString(kValueLastSelectedIdFile).value_or("") : "";
}

bool CSNMPRegistry::Write(const SnmpSettings& s) const {
  // The version is always written; the paths only for 3 and 13, so switching to V1,V2 leaves
  // earlier paths in the store.
  const bool paths = s.version == kSnmpV3 || s.version == kSnmpV1V3;
  if (StoreKindOf(context_.module_type) != StoreKind::kRegistry) {
    const std::string& ini = context_.ini_path;
    bool ok = WriteIniValue(ini, kIniSection, kValueSnmpVersion,
                            std::to_string(s.version));
    // A failed INI write skips every later value.
    if (ok && paths)
      ok = WriteIniValue(ini, kIniSection, kValueIdFilePath, s.id_file_path) &&
           WriteIniValue(ini, kIniSection, kValueLastSelectedIdFile,
                         s.last_selected_path);
    return ok;
  }
  if (context_.settings_key.empty()) return false;
  // Create rather than Open, so a missing key is made on the first save.
  auto key = platform::RegKey::Create(Reg(), platform::RegRoot::kCurrentUser,
                                      context_.settings_key);
  if (!key || !key->SetDword(kValueSnmpVersion, s.version)) return false;
  if (!paths) return true;
  return key->SetString(kValueIdFilePath, s.id_file_path) &&
         key->SetString(kValueLastSelectedIdFile, s.last_selected_path);
}

bool CSNMPRegistry::BackupStep(Backup mode) const {
  switch (mode) {
    case Backup::kRestore:
      return !Exists(backup_) || CopyIdFile(backup_, active_);
    case Backup::kSave:
      return !Exists(active_) || CopyIdFile(active_, backup_);
    case Backup::kSaveOnce:
      // Trace: a backup present gives true with no copy; no backup and no active file gives true;
      // otherwise the active file is copied over the backup and that copy's result is returned.
      return Exists(backup_) || !Exists(active_) || CopyIdFile(active_, backup_);
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

std::string PrinterDataKey(std::string_view printer) {
  return std::string(kPrinterDataRoot) + "\\" + std::string(printer);
}

bool PrinterExists(std::string_view printer) {
  return !printer.empty() &&
         Reg().KeyExists(platform::RegRoot::kCurrentUser, PrinterDataKey(printer));
}

std::optional<std::string> ReadStoredCommunity(const StoreContext& c) {
  if (StoreKindOf(c.module_type) == StoreKind::kPrinterData) {
    if (c.printer.empty()) return std::nullopt;
    auto v = Reg().GetValue(platform::RegRoot::kCurrentUser,
                            PrinterDataKey(c.printer), c.community_value);
    // A value of any type other than string reads as not stored.
    if (!v || v->type != platform::RegType::kString) return std::nullopt;
    return Cut(v->text, kCommunityBytes);
  }
  if (c.settings_key.empty()) return std::nullopt;
  auto key = platform::RegKey::Open(Reg(), platform::RegRoot::kCurrentUser,
                                    c.settings_key);
  if (!key) return std::nullopt;
  auto name = key->GetString(kValueCommunityName);
  if (!name) return std::nullopt;
  return Cut(*name, kCommunityBytes);
}

std::string ReadCommNameFromRegistry(const StoreContext& c) {
  auto name = ReadStoredCommunity(c);
  // Any failure or absence yields "public"; the dialog then cuts it to 31 characters.
  return name ? *name : kDefaultCommunity;
}

bool WriteCommNameToRegistry(std::string_view name, const StoreContext& c) {
  if (StoreKindOf(c.module_type) == StoreKind::kPrinterData) {
    // With no printer name nothing is written and the call fails.
    if (c.printer.empty()) return false;
    return Reg().SetValue(platform::RegRoot::kCurrentUser,
                          PrinterDataKey(c.printer), c.community_value,
                          platform::RegValue::String(name));
  }
  if (c.settings_key.empty()) return false;
  auto key = platform::RegKey::Create(Reg(), platform::RegRoot::kCurrentUser,
                                      c.settings_key);
  return key && key->SetString(kValueCommunityName, name);
}

}  // namespace finder
