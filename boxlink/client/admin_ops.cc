// The administrative operations: the panel's exclusive box job mode, the
// transfer's FTP account, deleting documents and boxes, renumbering after a
// restore, and the boxes' last backup dates.
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "boxlink.h"
#include "boxlink/base/settings_key.h"
#include "boxlink/client/cgi.h"
#include "boxlink/client/connection.h"
#include "boxlink/client/http_transport.h"
#include "boxlink/base/logger.h"
#include "boxlink/client/query_texts.h"
#include "standins/inet/net_state.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace boxlink {
namespace {

// The retry makes at most 11 unlock calls: the first, then one after each of up to 10 pauses of 60
// s; when the 11th still fails the loop raises ZB_ERR_RETRIES_EXHAUSTED.
constexpr int kUnlockAttempts = 11;
constexpr uint32_t kUnlockPauseMs = 60'000;
// The most UTF-16 units Wide keeps.
constexpr size_t kWideIdChars = 259;

// "Lock" set to non-zero leaves the panel alone (sites whose panel must stay
// usable during a backup).
bool LockSwitchSet() {
  // A missing key or a missing "Lock" value counts as unset; only a present non-zero DWORD counts
  // as set.
  auto key = platform::RegKey::Open(platform::Env::Current()->registry(),
                                    platform::RegRoot::kCurrentUser,
                                    kBoxLinkKey);
  if (!key) return false;
  std::optional<uint32_t> v = key->GetDword("Lock");
  return v && *v != 0;
}

// A null pointer becomes an empty string. Example: a 260-unit conversion whose 259th unit is a
// high surrogate is cut to 258 units, so the pair is dropped whole.
std::u16string Wide(const char* utf8) {
  std::u16string w = platform::Utf8ToUtf16(utf8 ? utf8 : "");
  if (w.size() > kWideIdChars) {
    // Never cut a surrogate pair in two.
    size_t n = kWideIdChars;
    if (n > 0 && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) --n;
    w.resize(n);
  }
  return w;
}

// The web server the session uses, in its own protocol: a plain request
// to a TLS port gets no answer, and the retry would end after one refusal.
std::string FrontEndUrl(const ZBSESSION& s) {
  return Format("%s://%s:%04u/Halvo", s.WebSecure == 1 ? "https" : "http",
                UrlHost(s).c_str(), s.WebPort);
}

}  // namespace
}  // namespace boxlink

using namespace boxlink;

ZB_API uint32_t zbBoxLockUiJob(ZBSESSION* session, const char* password,
                               uint32_t mode, uint32_t* deviceTime) {
  if (!SessionIsOpen(session)) return ZB_ERR_INVALID_PARAMETER;
  // Alive is set to 1 before the lock switch is read, so even a skipped lock leaves the session
  // marked alive.
  session->Alive = 1;
  if (LockSwitchSet()) {
    platform::SetLastError(0);
    return 0;
  }
  return RunCgiExport("zbBoxLockUiJob", session, [&](CgiCall& cgi) {
    if (!deviceTime) Raise(ZB_ERR_INVALID_PARAMETER);
    // Restricted sessions send an empty password; cgi.Password is asked only in full sessions. The
    // same choice recurs in the exports below.
    std::string pwd = cgi.restricted() ? std::string() : cgi.Password(password);
    *deviceTime = 0;
    CgiReply reply = cgi.Send(
        kCgiExModeIn, UiJobQuery(cgi.sid(), pwd, mode, cgi.restricted()));
    *deviceTime = static_cast<uint32_t>(
        GetChildNumber(reply.doc(), "BoxNwLib/Message", "CurrentTime"));
  });
}

// The same query as the lock, sent with kCgiExModeOut instead of kCgiExModeIn.
ZB_API uint32_t zbBoxUnlockUiJob(ZBSESSION* session, const char* password,
                                 uint32_t mode) {
  return RunCgiExport("zbBoxUnlockUiJob", session, [&](CgiCall& cgi) {
    std::string pwd = cgi.restricted() ? std::string() : cgi.Password(password);
    cgi.Send(kCgiExModeOut, UiJobQuery(cgi.sid(), pwd, mode, cgi.restricted()));
  });
}

ZB_API uint32_t zbBoxRetryUnlockUiJob(ZBSESSION* session,
                                      const char* password, uint32_t mode) {
  uint32_t code = RunGuarded("zbBoxRetryUnlockUiJob", [&] {
    uint32_t r = zbBoxUnlockUiJob(session, password, mode);
    for (int attempt = 1; r != 0; ++attempt) {
      if (attempt == kUnlockAttempts) Raise(ZB_ERR_RETRIES_EXHAUSTED);
      // A session that was never open cannot become reachable by waiting.
      if (!session) Raise(r);
      platform::SetLastError(0);
      // A failed reachability check ends the retry with the system error, or
      // ZB_ERR_HTTP_CANNOT_CONNECT when none was set, instead of the last unlock result.
      if (!inet::NetworkState::Current().CheckConnection(FrontEndUrl(*session),
                                                         true)) {
        uint32_t err = platform::GetLastError();
        if (err == 0) err = ZB_ERR_HTTP_CANNOT_CONNECT;
        CLogger::LogError("zbBoxRetryUnlockUiJob - InternetCheckConnection ",
                          err);
        Raise(err);
      }
      // A session marked lost stops the retries with the last unlock result.
      if (session->Alive == 0) Raise(r);
      platform::Env::Current()->clock().SleepMillis(kUnlockPauseMs);
      r = zbBoxUnlockUiJob(session, password, mode);
    }
  });
  // Unlike the other exports here, the retry also stores its result as the last error, 0 on
  // success.
  platform::SetLastError(code);
  return code;
}

// The login name reaches the caller only after every read of the reply succeeded; restricted
// sessions also take the FTP password from the reply into session->FtpPassword.
ZB_API uint32_t zbBoxCreateFTPAccount(ZBSESSION* session,
                                      const char* password, char* loginName) {
  return RunCgiExport("zbBoxCreateFTPAccount", session, [&](CgiCall& cgi) {
    if (!loginName) Raise(ZB_ERR_INVALID_PARAMETER);
    std::string pwd = cgi.restricted() ? std::string() : cgi.Password(password);
    CgiReply reply = cgi.Send(kCgiCreateFtpAccount,
                              SessionQuery(cgi.sid(), pwd, cgi.restricted()));
    char login[256];
    if (uint32_t r = GetNodeText(reply.doc(), "BoxNwLib/Message/LoginName",
                                 login, sizeof login))
      Raise(r);
    if (cgi.restricted()) {
      char ftp_password[sizeof session->FtpPassword];
      if (uint32_t r = GetNodeText(reply.doc(),
                                   "BoxNwLib/Message/LoginPassword",
                                   ftp_password, sizeof ftp_password))
        Raise(r);
      platform::CopyBounded(session->FtpPassword, sizeof session->FtpPassword,
                            ftp_password);
    }
    // The caller's loginName must hold 256 bytes; since this copy is the last step, any raise
    // before it leaves the buffer untouched.
    platform::CopyBounded(loginName, 256, login);
  });
}

ZB_API uint32_t zbBoxDeleteFTPAccount(ZBSESSION* session,
                                      const char* password) {
  return RunCgiExport("zbBoxDeleteFTPAccount", session, [&](CgiCall& cgi) {
    std::string pwd = cgi.restricted() ? std::string() : cgi.Password(password);
    cgi.Send(kCgiDeleteFtpAccount,
             SessionQuery(cgi.sid(), pwd, cgi.restricted()));
  });
}

// Restricted sessions name the document by its id texts, converted to UTF-16 and sent with
// no_encoding; full sessions name it by numbers, where docNo must be non-zero and folderNo may be
// 0.
ZB_API uint32_t zbBoxDeleteDocument(ZBSESSION* session, uint32_t boxNo,
                                    const char* password, uint32_t folderNo,
                                    uint32_t docNo, const char* folderIdText,
                                    const char* docIdText) {
  return RunCgiExport("zbBoxDeleteDocument", session, [&](CgiCall& cgi) {
    if (cgi.restricted()) {
      // Only the document id is required; a null folder id becomes an empty string through Wide.
      if (!docIdText || !*docIdText) Raise(ZB_ERR_INVALID_PARAMETER);
      CgiOptions options;
      options.no_encoding = true;
      cgi.Send(kCgiDeleteDoc,
               std::u16string_view(DeleteDocQueryWide(
                   cgi.sid(), boxNo, Wide(password), Wide(folderIdText),
                   Wide(docIdText))),
               options);
      return;
    }
    if (docNo == 0) Raise(ZB_ERR_INVALID_PARAMETER);
    cgi.Send(kCgiDeleteDoc, DeleteDocQuery(cgi.sid(), boxNo,
                                           cgi.Password(password), folderNo,
                                           docNo));
  });
}

ZB_API uint32_t zbBoxDeleteAllBox(ZBSESSION* session, const char* password) {
  uint32_t code =
      RunCgiExport("zbBoxDeleteAllBox", session, [&](CgiCall& cgi) {
        std::string pwd =
            cgi.restricted() ? std::string() : cgi.Password(password);
        cgi.Send(kCgiDeleteAllBox,
                 SessionQuery(cgi.sid(), pwd, cgi.restricted()));
      });
  // An invalid-handle or HTTP-timeout result marks the session as no longer alive.
  MarkSessionLostOn(session, code);
  return code;
}

ZB_API uint32_t zbBoxDirSerialClusterChange(ZBSESSION* session,
                                            uint32_t boxNo,
                                            const char* password,
                                            uint32_t folderNo, uint32_t docNo,
                                            uint32_t noc, uint32_t mod) {
  return RunCgiExport(
      "zbBoxDirSerialClusterChange", session, [&](CgiCall& cgi) {
        // This request always carries cgi.Password(password), restricted session or not, unlike
        // the other exports.
        cgi.Send(kCgiClusterChange,
                 ClusterChangeQuery(cgi.sid(), boxNo, cgi.Password(password),
                                    folderNo, docNo, noc, mod));
      });
}

ZB_API uint32_t zbBoxUpdateLastBackupDates(ZBSESSION* session,
                                           const char* password,
                                           uint32_t lastBackupDate,
                                           uint32_t count,
                                           const uint32_t* boxNumbers) {
  // The open check runs outside RunGuarded, so a closed session returns ZB_ERR_INVALID_PARAMETER
  // directly.
  if (!SessionIsOpen(session)) return ZB_ERR_INVALID_PARAMETER;
  // Always a POST, and no version gate: the engines that keep these dates
  // all take bodies.
  return RunGuarded("zbBoxUpdateLastBackupDates", [&] {
    // The span passed below covers exactly `count` entries of boxNumbers; zero entries or a null
    // array is refused before anything is sent.
    if (count == 0 || !boxNumbers) Raise(ZB_ERR_INVALID_PARAMETER);
    CgiCall cgi(session);
    std::string pwd = cgi.restricted() ? std::string() : cgi.Password(password);
    CgiOptions options;
    options.method = CgiMethod::kPost;
    cgi.Send(kCgiLastBackupDate,
             LastBackupDatesBody(cgi.sid(), pwd, cgi.restricted(),
                                 lastBackupDate,
                                 std::span<const uint32_t>(boxNumbers, count)),
             options);
  });
}
