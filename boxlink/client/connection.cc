/*
 * Opens and closes device sessions over HTTP. zbBoxOpenConnection resolves a link-local scope, has
 * _zbOpenSession create the internet session and HTTP connection, fetches the connect CGI and
 * hands the reply to ReadConnectReply, which fills the engine cache, SessionId and AccessMode. The
 * record holds both handles as untyped pointers that only CloseSessionHandles frees, connection
 * first. Logging starts at each open and stops on each failed open and on every close.
 */
#include "boxlink/client/connection.h"

#include <cstring>
#include <memory>

#include "boxlink/client/cgi.h"
#include "boxlink/client/engine_cache.h"
#include "boxlink/base/engine_versions.h"
#include "boxlink/client/http_transport.h"
#include "boxlink/base/logger.h"
#include "boxlink/base/marker_file.h"
#include "boxlink/client/session_hooks.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "standins/inet/http.h"
#include "standins/inet/net_state.h"

namespace boxlink {
namespace {

constexpr char kUserAgent[] = "zbBoxFTPAcs";
// Applied to all three session timeouts, unless the kMarkerNewTimeout marker file exists.
constexpr uint32_t kSessionTimeoutMs = 75'000;

// The open's own steps after the connect reply arrived; failures raise.
void ReadConnectReply(ZBSESSION* session, platform::UniqueBlock block) {
  if (!HasMarkerFile(kMarkerNewTimeout)) {
    auto* internet = static_cast<inet::Session*>(session->InternetHandle);
    internet->SetTimeouts({kSessionTimeoutMs, kSessionTimeoutMs, kSessionTimeoutMs});
  }
  // The cache is cleared before parsing, so a failed open leaves no version from an earlier device
  // in it.
  ClearEngineInfoCache();
  CgiReply reply = LoadCgiReply(std::move(block), /*check_result=*/false);
  ReplyDocument& doc = reply.doc();
  std::optional<std::string> version = doc.Text("BoxNwLib/Header/Version");
  std::optional<std::string> result = doc.Text("BoxNwLib/Message/Result");
  if (!version || !result) Raise(ZB_ERR_BAD_FORMAT);
  // The version goes into the cache before the result is checked, so it is already there when
  // CheckCgiResult raises.
  platform::CopyBounded(EngineInfoCache().EngineVersion, sizeof EngineInfoCache().EngineVersion,
                        *version);
  CheckCgiResult(*result);

  std::optional<std::string> sid = doc.Text("BoxNwLib/Message/SessionInfo/WebSessionID");
  if (!sid) Raise(ZB_ERR_BAD_FORMAT);
  // The parsed decimal is narrowed to 32 bits.
  session->SessionId = static_cast<uint32_t>(ParseDecimal(*sid));

  // Devices known only through the model file open the restricted session
  // (connect result 4), which never gets here; a full session is for the
  // engines of the built-in list.
  if (!IsSupportedEngine(*version)) {
    // A retired engine raises without closing; any other unknown engine is disconnected first.
    if (IsRetiredEngine(*version)) Raise(ZB_ERR_NOT_SUPPORTED);
    zbBoxCloseConnection(session);
    Raise(ZB_ERR_UNKNOWN_PRODUCT);
  }
  // Normal access is the default when the reply has no AccessMode.
  session->AccessMode = ZB_ACCESS_NORMAL;
  if (std::optional<std::string> mode = doc.Text("BoxNwLib/Message/AccessMode")) {
    session->AccessMode = static_cast<uint32_t>(ParseDecimal(*mode));
    if (session->AccessMode == ZB_ACCESS_REFUSED) {
      zbBoxCloseConnection(session);
      Raise(ZB_ERR_ACCOUNT_RESTRICTION);
    }
  }
}

}  // namespace

// Both fields are nulled before the objects go; the internet session is deleted when `internet`
// leaves scope, after the connection.
void CloseSessionHandles(ZBSESSION* session) {
  // The connection refers to the internet session: close it first.
  std::unique_ptr<inet::HttpConnection> connection(
      static_cast<inet::HttpConnection*>(session->ConnectHandle));
  session->ConnectHandle = nullptr;
  connection.reset();
  std::unique_ptr<inet::Session> internet(static_cast<inet::Session*>(session->InternetHandle));
  session->InternetHandle = nullptr;
}

uint32_t _zbOpenSession(ZBSESSION* session, const void* snmp_settings) {
  // A failed connected-state query is logged and treated as online; only a successful query
  // reporting offline returns ZB_ERR_NO_NETWORK.
  bool online = true;
  if (!inet::NetworkState::Current().ConnectedState(&online)) {
    CLogger::LogError("_zbOpenSession - InternetGetConnectedState", platform::GetLastError());
    online = true;
  }
  if (!online) return ZB_ERR_NO_NETWORK;

  // A record opened before and never closed (error 1 and 50 leave it
  // open) would otherwise lose its handles here.
  if (session->ConnectHandle || session->InternetHandle) CloseSessionHandles(session);
  auto internet = std::make_unique<inet::Session>(kUserAgent);
  session->InternetHandle = internet.release();

  // This URL uses the port from before the probes; after them Port is replaced by WebPort, which
  // the connection below uses.
  std::string url = Format("http://%s:%04u/Halvo", UrlHost(*session).c_str(),
                           static_cast<unsigned>(session->Port));
  SetProxySettings(session, url);

  // A probe hook that is set replaces the default; the web probe runs before the FTP probe.
  PortProbes probes = GetPortProbes();
  (probes.web ? probes.web : &DefaultWebPortProbe)(session, snmp_settings);
  (probes.ftp ? probes.ftp : &DefaultFtpPortProbe)(session, snmp_settings);
  session->Port = session->WebPort;

  std::string host(session->Host, strnlen(session->Host, sizeof session->Host));
  session->ConnectHandle = new inet::HttpConnection(
      *static_cast<inet::Session*>(session->InternetHandle), host,
      static_cast<uint16_t>(session->Port & 0xFFFF), session->ScopeId);
  return 0;
}

void MarkSessionLostOn(ZBSESSION* session, uint32_t code) {
  // Only these two codes mark the session lost; a null session is ignored.
  if (session && (code == ZB_ERR_INVALID_HANDLE || code == ZB_ERR_HTTP_TIMEOUT))
    session->Alive = 0;
}

}  // namespace boxlink

using boxlink::CLogger;

ZB_API uint32_t zbBoxOpenConnection(ZBSESSION* session, void* snmpSettings) {
  if (!session) return ZB_ERR_INVALID_PARAMETER;
  try {
    CLogger::StartLog();
    session->SessionId = 1;
    session->Alive = 1;
    session->ScopeId = 0;
  } catch (...) {
    return ZB_ERR_INTERNAL_ERROR;
  }
  // Connect steps whose failures are logged under the export's name.
  auto guarded = [&](const std::function<void()>& body) {
    uint32_t code = boxlink::RunGuarded("zbBoxOpenConnection", body);
    // Any guarded step raising ZB_ERR_INVALID_FUNCTION leaves AccessMode restricted and still
    // returns that code.
    if (code == ZB_ERR_INVALID_FUNCTION) session->AccessMode = ZB_ACCESS_RESTRICTED;
    if (code != 0) CLogger::StopLog();
    return code;
  };

  uint32_t code = guarded([&] {
    // Hosts that are not link-local keep ScopeId 0.
    if (!boxlink::IsLinkLocalHost(session->Host)) return;
    int64_t scope = boxlink::LinkLocalScopeId();
    if (scope < 0) {
      CLogger::LogText("Scope ID information for the client machine is not available");
      boxlink::Raise(ZB_ERR_INVALID_PARAMETER);
    }
    session->ScopeId = static_cast<uint32_t>(scope);
  });
  if (code != 0) return code;

  try {
    code = boxlink::_zbOpenSession(session, snmpSettings);
  } catch (...) {
    code = ZB_ERR_INTERNAL_ERROR;
  }
  if (code != 0) {
    CLogger::LogError("zbBoxOpenConnection - _zbOpenSession", code);
    CLogger::StopLog();
    return code;
  }

  platform::BlockHandle block = nullptr;
  try {
    block = boxlink::_zbBoxProcGet(session, "/TarnBox/boxnwConnect", false);
  } catch (...) {
    platform::SetLastError(ZB_ERR_INTERNAL_ERROR);
  }
  // Without a reply the handles are freed and SessionId is zeroed; an HTTP timeout is reported as
  // ZB_ERR_DEVICE_NOT_AVAILABLE, any other error as read from the last error.
  if (!block) {
    uint32_t error = platform::GetLastError();
    CLogger::LogError("zbBoxOpenConnection - _zbBoxProcGet", error);
    boxlink::CloseSessionHandles(session);
    session->SessionId = 0;
    CLogger::StopLog();
    return error == ZB_ERR_HTTP_TIMEOUT ? static_cast<uint32_t>(ZB_ERR_DEVICE_NOT_AVAILABLE) : error;
  }
  // Ownership passes from `owned` into ReadConnectReply, so the block is freed on every path.
  platform::UniqueBlock owned(block);
  code = guarded([&] { boxlink::ReadConnectReply(session, std::move(owned)); });
  // After a failed reply read the handles stay, unless ReadConnectReply closed the connection
  // itself, until this record is closed or opened again.
  if (code != 0) return code;
  platform::SetLastError(0);
  return 0;
}

ZB_API uint32_t zbBoxCloseConnection(ZBSESSION* session) {
  if (!boxlink::SessionIsOpen(session)) {
    // A closed record may still hold handles: a refused authentication
    // zeroes SessionId and keeps them, an open that failed after the
    // internet session was made keeps that one. Only another open of the
    // same record would free them, so closing it frees them here.
    if (session) {
      try {
        boxlink::CloseSessionHandles(session);
      } catch (...) {
      }
    }
    CLogger::StopLog();
    return ZB_ERR_INVALID_PARAMETER;
  }
  uint32_t code = boxlink::RunGuarded("zbBoxCloseConnection", [&] {
    boxlink::EnsureEngineInfo(session);
    boxlink::CgiCall call(session);
    // The session id is zero-padded to eight digits: 42 gives "SID=00000042".
    call.Send("/TarnBox/boxnwDisconnect", boxlink::Format("SID=%08lu", call.sid()));
  });
  try {
    // Handles are freed and SessionId zeroed even when the disconnect failed; the last error is
    // cleared only on success.
    boxlink::CloseSessionHandles(session);
  } catch (...) {
  }
  session->SessionId = 0;
  CLogger::StopLog();
  if (code == 0) platform::SetLastError(0);
  return code;
}
