// The connection to one device through the box service library: session,
// SNMP settings, authentication, and the JobBackend that runs the library's
// job exports inside the job frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boxlink.h"
#include "keeper/app/job_backend.h"

namespace platform {
class Library;
}

namespace keeper {

struct ConnectOptions {
  std::string address;
  uint32_t port = 8080;
  std::string password;        // the device's administrator password
  std::string community;       // SNMPv1/v2 community ("public" when empty)
  std::string v3_id_file;      // SNMPv3 ID file; wins over the community
};

struct BoxEntry {
  uint32_t number = 0;
  std::string name;           // UTF-8
  bool is_protected = false;
  ZBSYSTEMTIME last_backup{};
};

class DeviceLink {
 public:
  DeviceLink();
  ~DeviceLink();  // closes the session
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The steps of Connect, in order; failed_step() names the one that
  // failed.
  enum class Step {
    kIdFile,            // reading the SNMPv3 ID file
    kOpen,              // zbBoxOpenConnection
    kSecuritySettings,  // zbBoxGetSecuritySettings
    kAuthenticate,      // zbBoxAuthenticate with the password's mode-1 form
    kServiceStatus,     // zbBoxGetServiceStatus
    kDone,
  };

  // Opens the session; for a session that needs it, reads the security
  // settings, authenticates (with the mode-1 form of the password when the
  // cipher library loads, password_form.h) and checks the service status.
  // 0 or the code.
  uint32_t Connect(const ConnectOptions& options);
  Step failed_step() const { return step_; }
  // The session started restricted and the device asked for a password.
  bool needs_password() const;
  void Close();
  bool connected() const { return connected_; }

  uint32_t ListBoxes(std::vector<BoxEntry>* boxes);
  uint32_t EngineInfo(ZBENGINEINFO* info);
  // The device's box storage in KiB. Takes the password, so it also tells
  // whether the device accepts it.
  uint32_t DiskSpace(uint32_t* capacity_kb, uint32_t* available_kb);
  bool StorageType(uint32_t* type);

  ZBSESSION& session() { return *session_; }
  ZBSNMPSETTINGS& snmp() { return *snmp_; }
  ZBSECURITY& security() { return *security_; }
  const std::string& address() const { return address_; }
  uint32_t open_result() const { return open_result_; }
  // The password in the form the administrative calls and jobs take.
  const std::string& password() const { return password_; }

 private:
  std::unique_ptr<ZBSESSION> session_;
  std::unique_ptr<ZBSNMPSETTINGS> snmp_;
  std::unique_ptr<ZBSECURITY> security_;
  std::string address_;
  std::string password_;
  uint32_t open_result_ = 0;
  bool connected_ = false;
  Step step_ = Step::kOpen;
};

// Reads an SNMPv3 ID file with the cipher library into the settings.
// False when the library or the file cannot be used.
bool ReadIdFile(const std::string& path, ZBSNMPSETTINGS* snmp);

// The session a job runs on, and the password in the form its calls take.
struct JobSession {
  ZBSESSION* session = nullptr;
  ZBSNMPSETTINGS* snmp = nullptr;
  ZBSECURITY* security = nullptr;
  std::string password;
};

// Runs the box service library's backup and restore exports.
class BoxlinkJobBackend final : public JobBackend {
 public:
  explicit BoxlinkJobBackend(DeviceLink& link);
  explicit BoxlinkJobBackend(JobSession session);
  ~BoxlinkJobBackend() override;

  std::unique_ptr<JobEvent> OpenEvent(std::string_view name) override;
  uint32_t LockUiJob(uint32_t mode) override;
  uint32_t RetryUnlockUiJob(uint32_t mode) override;
  uint32_t CreateFtpAccount(std::string* login) override;
  uint32_t DeleteFtpAccount() override;
  uint32_t RunJob(const JobCall& call) override;
  JobProgress ReadProgress() override;
  void ClearPercent() override;

 private:
  JobSession s_;
  // One record per kind of job, as the desktop program keeps them.
  BoxJobProgress backup_progress_{};
  BoxJobProgress restore_progress_{};
  BoxJobProgress* current_ = &backup_progress_;
};

}  // namespace keeper
