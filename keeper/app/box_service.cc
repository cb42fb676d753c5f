/*
 * Adapts the box service library's C exports to the BoxService interface. Each method passes its
 * arguments to the matching zbBox call and returns its code unchanged, with 0 meaning success.
 * GetBoxList also copies the library's block of box records into BoxEntry values and frees the
 * block. MakeBoxlinkService hands out this adapter as a BoxService.
 */
#include "keeper/app/box_service.h"

#include <cstring>

namespace keeper {
namespace {

class BoxlinkService final : public BoxService {
 public:
  uint32_t OpenConnection(ZBSESSION* session, ZBSNMPSETTINGS* snmp) override {
    return zbBoxOpenConnection(session, snmp);
  }
  uint32_t CloseConnection(ZBSESSION* session) override {
    return zbBoxCloseConnection(session);
  }
  uint32_t GetSecuritySettings(ZBSESSION* session,
                               ZBSECURITY* security) override {
    return zbBoxGetSecuritySettings(session, security);
  }
  uint32_t Authenticate(ZBSESSION* session, ZBSECURITY* security) override {
    return zbBoxAuthenticate(session, security);
  }
  uint32_t GetServiceStatus(ZBSESSION* session) override {
    return zbBoxGetServiceStatus(session);
  }
  uint32_t GetEngineInfo(ZBSESSION* session, const char* password,
                         ZBENGINEINFO* info) override {
    return zbBoxGetEngineInfo(session, password, info);
  }
  uint32_t GetBoxList(ZBSESSION* session,
                      std::vector<BoxEntry>* boxes) override {
    // The output is emptied first, so on any failure the caller holds an empty list.
    boxes->clear();
    uint32_t count = 0;
    ZBBOX* list = nullptr;
    ZBBLOCK block = zbBoxGetBoxList(session, &count, &list);
    // A null block is a failure. The library's last error is returned, and ZB_ERR_INTERNAL_ERROR
    // is used when that error is 0.
    if (!block) {
      // A failure must never read as success.
      uint32_t code = zbBoxGetLastError();
      return code ? code : uint32_t{ZB_ERR_INTERNAL_ERROR};
    }
    boxes->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      BoxEntry e;
      e.number = list[i].BoxNo;
      // strnlen stops at the field's size, so a name that fills BoxName without a terminator is
      // read without running past it.
      e.name.assign(list[i].BoxName,
                    strnlen(list[i].BoxName, sizeof list[i].BoxName));
      e.is_protected = list[i].Protected != 0;
      e.last_backup = list[i].LastBackupDate;
      boxes->push_back(std::move(e));
    }
    // The block is freed only after every record has been copied; the entries own their strings
    // and do not point into it.
    zbBoxFreeBlock(block);
    return 0;
  }
  uint32_t LockUiJob(ZBSESSION* session, const char* password,
                     uint32_t mode) override {
    // The device time that the lock call reports is dropped; the caller gets only the code.
    uint32_t device_time = 0;
    return zbBoxLockUiJob(session, password, mode, &device_time);
  }
  uint32_t RetryUnlockUiJob(ZBSESSION* session, const char* password,
                            uint32_t mode) override {
    return zbBoxRetryUnlockUiJob(session, password, mode);
  }
  uint32_t DeleteAllBox(ZBSESSION* session, const char* password) override {
    return zbBoxDeleteAllBox(session, password);
  }
};

}  // namespace

std::unique_ptr<BoxService> MakeBoxlinkService() {
  return std::make_unique<BoxlinkService>();
}

}  // namespace keeper
