/*
 * Connects to one device through the box service library and runs the library's backup and restore
 * exports as a job backend. DeviceLink owns the session, SNMP and security records. Connect resets
 * and fills them in a fixed order, recording each stage in step_. For a restricted session it
 * authenticates and then swaps the stored password for its mode-2 form. BoxlinkJobBackend receives
 * raw pointers to those records plus a copy of that password, so the DeviceLink must outlive it.
 * RunJob picks the progress record for its job kind, and ReadProgress and ClearPercent act on
 * whichever record the last RunJob chose.
 */
#include "keeper/app/device_link.h"

#include <atomic>
#include <cstring>

#include "keeper/app/password_form.h"
#include "platform/env.h"
#include "platform/library.h"
#include "platform/shared_words.h"
#include "platform/text.h"
#include "standins/cryptocore/entry_points.h"

namespace keeper {
namespace {

// zbBoxOpenConnection: the session stays open in the restricted mode and
// wants the administrator to authenticate.
constexpr uint32_t kOpenRestricted = 1;
// The device's mapped authentication methods from this value on take a
// password.
constexpr uint32_t kMethodNeedsPassword = 2;
// Connect returns this when an SNMPv3 ID file was given but ReadIdFile failed.
constexpr uint32_t kErrFileNotFound = 2;

// For example, "libcipherlib.so" becomes ProgramDir() + "/libcipherlib.so".
std::string LibraryPath(const char* file) {
  return platform::Env::Current()->ProgramDir() + "/" + file;
}

// Owns one library event handle and closes it on destruction, so the handle must not be used once
// the wrapper is gone.
class BoxlinkEvent final : public JobEvent {
 public:
  explicit BoxlinkEvent(ZBEVENT e) : event_(e) {}
  ~BoxlinkEvent() override { zbBoxCloseEvent(event_); }
  void Set() override { zbBoxSetEvent(event_); }
  void Reset() override { zbBoxResetEvent(event_); }
  bool Wait(uint32_t ms) override {
    // Only the signalled result counts; a timeout or any other wait result gives false.
    return zbBoxWaitEvent(event_, ms) == ZB_WAIT_OBJECT_0;
  }
  ZBEVENT handle() const { return event_; }

 private:
  ZBEVENT event_;
};

}  // namespace

// Loads the cipher library on every call and takes four strings and two protocol numbers from its
// DecryptIDFile export.
bool ReadIdFile(const std::string& path, ZBSNMPSETTINGS* snmp) {
  std::string error;
  auto lib = platform::Env::Current()->LoadLibrary(LibraryPath("libcipherlib.so"),
                                                   &error);
  if (!lib) return false;
  auto fn = lib->Function<DecryptIDFileFn>("DecryptIDFile");
  if (!fn) return false;
  // One byte over the maximum and zero-filled, so a string of ZELT_IDFILE_TEXT_MAX characters
  // still ends in a terminator.
  char context[ZELT_IDFILE_TEXT_MAX + 1] = {};
  char user[ZELT_IDFILE_TEXT_MAX + 1] = {};
  char auth[ZELT_IDFILE_TEXT_MAX + 1] = {};
  char priv[ZELT_IDFILE_TEXT_MAX + 1] = {};
  int auth_protocol = 0, priv_protocol = 0;
  // Once the export is found, both protocols are zeroed first, so a failed decryption leaves them
  // at zero.
  snmp->AuthProtocol = 0;
  snmp->PrivProtocol = 0;
  if (!fn(path.c_str(), context, user, auth, priv, &auth_protocol,
          &priv_protocol))
    return false;
  platform::CopyBounded(snmp->Context, sizeof snmp->Context, context);
  platform::CopyBounded(snmp->UserName, sizeof snmp->UserName, user);
  platform::CopyBounded(snmp->AuthPassword, sizeof snmp->AuthPassword, auth);
  platform::CopyBounded(snmp->PrivPassword, sizeof snmp->PrivPassword, priv);
  snmp->AuthProtocol = static_cast<uint32_t>(auth_protocol);
  snmp->PrivProtocol = static_cast<uint32_t>(priv_protocol);
  return true;
}

DeviceLink::DeviceLink()
    : session_(std::make_unique<ZBSESSION>()),
      snmp_(std::make_unique<ZBSNMPSETTINGS>()),
      security_(std::make_unique<ZBSECURITY>()) {}

DeviceLink::~DeviceLink() { Close(); }

void DeviceLink::Close() {
  // Only a session holding a connect handle is closed; connected_ is cleared either way.
  if (session_->ConnectHandle) zbBoxCloseConnection(session_.get());
  connected_ = false;
}

uint32_t DeviceLink::Connect(const ConnectOptions& options) {
  // Closing and value-initialising all three records means a reconnect starts from empty state.
  // step_ moves ahead before each stage, so after an early return failed_step() names that stage.
  Close();
  *session_ = ZBSESSION{};
  *snmp_ = ZBSNMPSETTINGS{};
  *security_ = ZBSECURITY{};
  address_ = options.address;
  password_ = options.password;
  platform::CopyBounded(session_->Host, sizeof session_->Host, options.address);
  session_->Port = options.port;
  step_ = Step::kIdFile;
  // A non-empty ID file takes precedence; otherwise an empty community becomes "public".
  if (!options.v3_id_file.empty()) {
    if (!ReadIdFile(options.v3_id_file, snmp_.get())) return kErrFileNotFound;
  } else {
    platform::CopyBounded(snmp_->Community, sizeof snmp_->Community,
                          options.community.empty() ? "public"
                                                    : options.community);
  }
  step_ = Step::kOpen;
  open_result_ = zbBoxOpenConnection(session_.get(), snmp_.get());
  // Any result other than 0 or kOpenRestricted is returned as-is with step_ at kOpen. A result of
  // 0 skips authentication and keeps the plain password.
  if (open_result_ != 0 && open_result_ != kOpenRestricted) return open_result_;
  if (open_result_ == kOpenRestricted) {
    // The session starts restricted; authenticating gives the full one.
    step_ = Step::kSecuritySettings;
    if (uint32_t code = zbBoxGetSecuritySettings(session_.get(),
                                                 security_.get()))
      return code;
    // The password travels in its mode-1 form whenever the cipher library
    // loads, as keeper's own authentication sends it.
    const CryptoLibraries libraries = CryptoLibraries::BesideProgram();
    Mode1Form form = EncodeMode1(options.password, libraries);
    platform::CopyBounded(security_->Password, sizeof security_->Password,
                          form.value);
    // Mirrors form.encoded, so the device knows which form Password carries.
    security_->PasswordEncoded = form.encoded ? 1 : 0;
    step_ = Step::kAuthenticate;
    if (uint32_t code = zbBoxAuthenticate(session_.get(), security_.get()))
      return code;
    step_ = Step::kServiceStatus;
    if (uint32_t code = zbBoxGetServiceStatus(session_.get())) return code;
    // The administrative calls and the jobs of such a session take the
    // digest form.
    password_ = EncodeMode2(options.password, libraries.digest);
  }
  step_ = Step::kDone;
  connected_ = true;
  return 0;
}

bool DeviceLink::needs_password() const {
  // For example, open result 1 with method 2 gives true, while open result 0 gives false whatever
  // the method.
  return open_result_ == kOpenRestricted &&
         security_->AuthenticationMethod >= kMethodNeedsPassword;
}

uint32_t DeviceLink::ListBoxes(std::vector<BoxEntry>* boxes) {
  boxes->clear();
  uint32_t count = 0;
  ZBBOX* list = nullptr;
  // The returned block backs the list, so every entry is copied out before zbBoxFreeBlock. A null
  // block reports the last error, or 1359 when that is 0, so a failure never returns 0.
  ZBBLOCK block = zbBoxGetBoxList(session_.get(), &count, &list);
  if (!block) {
    uint32_t code = zbBoxGetLastError();
    return code ? code : 1359;
  }
  for (uint32_t i = 0; i < count; ++i) {
    BoxEntry e;
    e.number = list[i].BoxNo;
    // Bounded by the field size, so a name that fills the array without a terminator is still read
    // within bounds.
    e.name.assign(list[i].BoxName,
                  strnlen(list[i].BoxName, sizeof list[i].BoxName));
    e.is_protected = list[i].Protected != 0;
    e.last_backup = list[i].LastBackupDate;
    boxes->push_back(std::move(e));
  }
  zbBoxFreeBlock(block);
  return 0;
}

uint32_t DeviceLink::EngineInfo(ZBENGINEINFO* info) {
  *info = ZBENGINEINFO{};
  // The output is cleared first, so a failed call leaves no stale values. password_ is the mode-2
  // form after a restricted Connect.
  return zbBoxGetEngineInfo(session_.get(), password_.c_str(), info);
}

uint32_t DeviceLink::DiskSpace(uint32_t* capacity_kb, uint32_t* available_kb) {
  *capacity_kb = *available_kb = 0;
  return zbBoxGetBoxDiskSpace(session_.get(), password_.c_str(), capacity_kb,
                              available_kb);
}

bool DeviceLink::StorageType(uint32_t* type) {
  // Uses the host and SNMP settings rather than the session handle; true only on result 0.
  return zbBoxGetStorageType(session_->Host, snmp_.get(), type) == 0;
}

// The password is copied at construction, but session, snmp and security point into the link,
// which must stay alive while this backend runs.
BoxlinkJobBackend::BoxlinkJobBackend(DeviceLink& link)
    : BoxlinkJobBackend(JobSession{&link.session(), &link.snmp(),
                                   &link.security(), link.password()}) {}

BoxlinkJobBackend::BoxlinkJobBackend(JobSession session)
    : s_(std::move(session)) {}
BoxlinkJobBackend::~BoxlinkJobBackend() = default;

std::unique_ptr<JobEvent> BoxlinkJobBackend::OpenEvent(std::string_view name) {
  // Converted to std::string to obtain a terminated C string; a null handle yields nullptr.
  ZBEVENT e = zbBoxCreateEvent(0, 0, std::string(name).c_str());
  if (!e) return nullptr;
  return std::make_unique<BoxlinkEvent>(e);
}

uint32_t BoxlinkJobBackend::LockUiJob(uint32_t mode) {
  // The device time the lock reports is discarded.
  uint32_t device_time = 0;
  return zbBoxLockUiJob(s_.session, s_.password.c_str(), mode,
                        &device_time);
}

uint32_t BoxlinkJobBackend::RetryUnlockUiJob(uint32_t mode) {
  return zbBoxRetryUnlockUiJob(s_.session, s_.password.c_str(),
                               mode);
}

uint32_t BoxlinkJobBackend::CreateFtpAccount(std::string* login) {
  char name[512] = {};
  uint32_t code = zbBoxCreateFTPAccount(s_.session,
                                        s_.password.c_str(), name);
  // login is written only on success, read up to the first terminator within the 512 bytes.
  if (code == 0) login->assign(name, strnlen(name, sizeof name));
  return code;
}

uint32_t BoxlinkJobBackend::DeleteFtpAccount() {
  return zbBoxDeleteFTPAccount(s_.session, s_.password.c_str());
}

uint32_t BoxlinkJobBackend::RunJob(const JobCall& call) {
  const std::string program = platform::Env::Current()->ProgramDir();
  const std::string cipher = LibraryPath("libcipherlib.so");
  const std::string hash = LibraryPath("libdigestlib.so");
  // These casts require both events to have come from this backend's OpenEvent.
  auto* cancel = static_cast<BoxlinkEvent*>(call.cancel);
  auto* status = static_cast<BoxlinkEvent*>(call.status);
  const std::string& pwd = s_.password;
  if (call.kind == JobKind::kBackup) {
    // Set before the blocking call, so ReadProgress on another thread reads the record this job
    // fills.
    current_ = &backup_progress_;
    return zbBoxBackup(s_.session, pwd.c_str(), call.ftp_user.c_str(),
              call.work_folder.c_str(), call.archive_path.c_str(),
              call.backup_type, static_cast<uint32_t>(call.boxes.size()),
              call.boxes.data(), cancel->handle(), status->handle(),
              &backup_progress_, s_.snmp, &s_.security->SecurityMode,
              program.c_str(), cipher.c_str(), hash.c_str());
  }
  // Unlike a backup, a restore passes no SNMP settings but does pass the restore mode, time and
  // total size.
  current_ = &restore_progress_;
  return zbBoxRestore(s_.session, pwd.c_str(), call.ftp_user.c_str(),
            call.work_folder.c_str(), call.archive_path.c_str(),
            static_cast<uint32_t>(call.boxes.size()), call.boxes.data(),
            call.restore_mode, call.restore_time, cancel->handle(),
            status->handle(), &restore_progress_, call.total_size_kb,
            &s_.security->SecurityMode, program.c_str(), cipher.c_str(),
            hash.c_str());
}

JobProgress BoxlinkJobBackend::ReadProgress() {
  // The job hands the record over word by word while it runs; read the
  // same way. A copy may mix two updates, which only shows for one turn.
  BoxJobProgress p;
  platform::LoadWords(&p, current_, sizeof p);
  JobProgress out;
  out.percent = p.Percent;
  out.done_docs = p.DoneDocs;
  out.total_docs = p.TotalDocs;
  out.state = p.State;
  // Each name is read up to its terminator or the end of its array.
  out.box_name.assign(p.BoxName, strnlen(p.BoxName, sizeof p.BoxName));
  out.folder_name.assign(p.FolderName,
                         strnlen(p.FolderName, sizeof p.FolderName));
  out.doc_name.assign(p.DocName, strnlen(p.DocName, sizeof p.DocName));
  return out;
}

// Only the Percent word of the current record is reset; the other fields keep their last values.
void BoxlinkJobBackend::ClearPercent() {
  // A restore whose cancel outlasted its wait may still be writing.
  std::atomic_ref<uint32_t>(current_->Percent).store(0, std::memory_order_relaxed);
}

}  // namespace keeper
