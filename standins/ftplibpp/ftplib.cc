/*
 * Implements a blocking FTP client over one control socket. Every exchange with the server goes
 * through Command, which writes one CRLF-terminated line, and then ReadReply, which feeds socket
 * bytes into a ReplyAssembler until a whole reply comes out. Failures go through Fail, which
 * records the error on the object and the thread, or through Lose, which also closes the control
 * socket and remembers why, so that ClosedError can repeat the reason. OpenData runs a transfer in
 * a fixed order: TYPE, an optional REST, PASV/EPSV or PORT/EPRT, the transfer command, then the
 * data socket and optional TLS. RawClose ends the transfer by reading its final reply, and
 * Transfer drives the whole sequence with a local file.
 */
#include "standins/ftplibpp/ftplib.h"

#include <netinet/in.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "standins/ftplibpp/ftp_errors.h"

using ftpc::FtpSocket;
using ftpc::SockAddr;

// State of one open data connection. The caller owns it from OpenData's release until RawClose
// deletes it. If failed is set, RawClose reports the transfer as failed even when the server's
// closing reply is positive.
struct ftphandle {
  FtpSocket data;
  bool upload = false;
  bool ascii = false;
  bool pending_cr = false;  // ASCII read: a CR held back at a buffer end
  bool failed = false;
};

namespace {

// Per-step buffer size for Transfer: 256 * 1024 = 262144 bytes.
constexpr size_t kChunk = 256 * 1024;

// CR LF -> LF for ASCII downloads; a CR at the end of one buffer is held
// until the next shows whether an LF follows.
size_t AsciiToLocal(char* buf, size_t n, bool* pending_cr, std::string* out) {
  // out is rebuilt on every call, so the return value counts only this buffer's converted bytes.
  out->clear();
  if (*pending_cr) {
    // A CR held from the last buffer is dropped when this buffer starts with LF, because the loop
    // copies that LF. Otherwise the CR is emitted. On the final call n is 0, so a trailing CR is
    // kept.
    if (n == 0 || buf[0] != '\n') out->push_back('\r');
    *pending_cr = false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == '\r') {
      // Example: the buffers "a\r" and "\nb" yield "a" and then "\nb", which together make "a\nb".
      if (i + 1 == n) {
        *pending_cr = true;
        break;
      }
      // Only a CR directly followed by LF is skipped; a lone CR is copied as it stands.
      if (buf[i + 1] == '\n') continue;
    }
    out->push_back(buf[i]);
  }
  return out->size();
}

}  // namespace

ftplib::ftplib(int family_flag, int ipv6)
    : family_flag_(family_flag), ipv6_(ipv6 != 0) {}

ftplib::~ftplib() = default;

// Returns 0 so that callers can write return Fail(...) as their failure result. Each failure
// overwrites last_error_, so the latest reason wins.
int ftplib::Fail(uint32_t error) {
  last_error_ = error;
  platform::SetLastError(error);
  return 0;
}

// lost_error_ is set before Fail, so every later command on the closed socket reports this same
// error through ClosedError.
int ftplib::Lose(uint32_t error) {
  control_.Close(0);
  lost_error_ = error;
  return Fail(error);
}

uint32_t ftplib::ClosedError() const {
  // A connection the server reset stays reset for every later command, so
  // that the caller learns of the loss whichever command met it first.
  return lost_error_ ? lost_error_ : ftpc::kErrIncorrectHandleState;
}

// Takes a reply the assembler already holds before reading more, so a reply that arrived in the
// same read as an earlier one is not lost. Returns 0 once the connection has been lost.
int ftplib::ReadReply() {
  char buf[4096];
  for (;;) {
    if (auto r = replies_.Next()) {
      last_code_ = r->code;
      last_response_ = std::move(r->text);
      return last_code_;
    }
    // If more than 1 MiB (1 << 20 bytes) is buffered without a complete reply, the session ends
    // rather than the buffer growing without bound.
    if (replies_.pending() > 1 << 20) {  // a "reply" that never ends
      Lose(ftpc::kErrConnectionAborted);
      return 0;
    }
    uint32_t error = 0;
    long n = control_.Read(buf, sizeof buf, timeout_ms_, &error);
    // n == 0 is an orderly close and is reported as a connection reset. A negative n carries the
    // socket's own error, such as a time-out.
    if (n <= 0) {
      // The server went away (or stopped answering): the session is over.
      Lose(n == 0 ? ftpc::kErrConnectionReset : error);
      return 0;
    }
    replies_.Feed(std::string_view(buf, n));
  }
}

// Returns the reply code, or 0. On a closed socket it repeats why the connection went, or
// incorrect handle state after Quit or before any Connect.
int ftplib::Command(const std::string& line) {
  if (!control_.valid()) {
    Fail(ClosedError());
    return 0;
  }
  if (line.find_first_of("\r\n") != std::string::npos) {
    // A line break would let a name smuggle a second command.
    Fail(ftpc::kErrInvalidParameter);
    return 0;
  }
  std::string wire = line + "\r\n";
  uint32_t error = 0;
  // A failed write loses the whole session, because how much of the line the server received is
  // unknown.
  if (!control_.WriteAll(wire.data(), wire.size(), timeout_ms_, &error)) {
    Lose(error);
    return 0;
  }
  return ReadReply();
}

// Compares only the first digit: with reply_class 2, any code from 200 to 299 passes. A refusal
// keeps the connection open; only failures inside Command lose it.
bool ftplib::Expect(const std::string& line, int reply_class) {
  int code = Command(line);
  if (code == 0) return false;
  if (code / 100 != reply_class) {
    Fail(ftpc::kErrServerRefused);
    return false;
  }
  return true;
}

int ftplib::Connect(const char* host, int port, uint32_t scope_id) {
  if (!host || port <= 0 || port > 65535) return Fail(ftpc::kErrInvalidParameter);
  // Resets all per-connection state. Clearing lost_error_ keeps a reset on an earlier connection
  // of this object from colouring later errors. type_ goes back to unknown because a new server
  // session starts afresh.
  control_ = FtpSocket();
  lost_error_ = 0;
  replies_ = ftpc::ReplyAssembler();
  type_ = 0;
  data_secure_ = false;
  std::string h(host);
  // A colon in the host marks a numeric IPv6 address, so IPv6 is used even by an object made with
  // ipv6 0.
  int family = (ipv6_ || h.find(':') != std::string::npos) ? AF_INET6 : AF_INET;
  SockAddr to;
  uint32_t error = 0;
  if (!ftpc::ResolveHost(h, static_cast<uint16_t>(port), family, scope_id, &to,
                         &error))
    return Fail(error);
  control_ = FtpSocket::Connect(to, timeout_ms_, &error);
  if (!control_.valid()) return Fail(error);
  int code = ReadReply();
  if (code == 0) return 0;
  // Only a 220 greeting is accepted. A 421 greeting, for example, closes the socket and reports
  // that the client cannot connect.
  if (code != 220) {
    control_.Close(0);
    return Fail(ftpc::kErrCannotConnect);
  }
  return 1;
}

int ftplib::NegotiateEncryption() {
  // The TLS context is created once per object, then reused by later connections and by every data
  // connection.
  if (!tls_) {
    tls_.reset(SSL_CTX_new(TLS_client_method()));
    if (!tls_) return Fail(ftpc::kErrSecureChannel);
    // Devices carry self-made certificates that no authority signed; the
    // system has always accepted them, as its web client does.
    SSL_CTX_set_verify(tls_.get(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(tls_.get(), SSL_SESS_CACHE_CLIENT);
    // Data connections resume the control connection's session. TLS 1.3
    // tickets are single-use on many servers, so the second transfer of a
    // session would be refused; TLS 1.2 session ids serve any number.
    SSL_CTX_set_max_proto_version(tls_.get(), TLS1_2_VERSION);
  }
  // The order is fixed: AUTH TLS is sent in clear, then the control socket is handshaked, then
  // PBSZ 0 is sent over TLS.
  if (!Expect("AUTH TLS", 2)) return 0;
  uint32_t error = 0;
  // After a failed handshake the control stream is unusable, so the socket is closed.
  if (!control_.StartTls(tls_.get(), nullptr, timeout_ms_, &error)) {
    control_.Close(0);
    return Fail(error);
  }
  if (!Expect("PBSZ 0", 2)) return 0;
  return 1;
}

int ftplib::Login(const char* user, const char* pass) {
  if (!user || !pass) return Fail(ftpc::kErrInvalidParameter);
  int code = Command(std::string("USER ") + user);
  if (code == 0) return 0;
  // A 230 means the user was admitted without a password. Both 331 and 332 are answered with PASS.
  if (code == 230) return 1;
  if (code != 331 && code != 332) return Fail(ftpc::kErrIncorrectUser);
  code = Command(std::string("PASS ") + pass);
  if (code == 0) return 0;
  if (code / 100 != 2) return Fail(ftpc::kErrIncorrectPassword);
  return 1;
}

// Only valid once the control connection is secure. data_secure_ changes only after the server
// accepts PROT, so a refused PROT keeps the earlier setting.
int ftplib::SetDataEncryption(dataencryption enc) {
  if (!Secure()) return Fail(ftpc::kErrIncorrectHandleState);
  if (!Expect(enc == secure ? "PROT P" : "PROT C", 2)) return 0;
  data_secure_ = enc == secure;
  return 1;
}

// Takes effect at the next OpenData.
void ftplib::SetConnmode(connmode mode) { mode_ = mode; }

// Each of these four methods sends one verb with the path and succeeds only on a 2xx reply.
int ftplib::Chdir(const char* path) {
  return path && Expect(std::string("CWD ") + path, 2) ? 1 : 0;
}
int ftplib::Mkdir(const char* path) {
  return path && Expect(std::string("MKD ") + path, 2) ? 1 : 0;
}
int ftplib::Rmdir(const char* path) {
  return path && Expect(std::string("RMD ") + path, 2) ? 1 : 0;
}
int ftplib::Delete(const char* path) {
  return path && Expect(std::string("DELE ") + path, 2) ? 1 : 0;
}
// RNFR must be answered with 3xx, the intermediate class, before RNTO is sent. A refused RNFR
// stops there.
int ftplib::Rename(const char* src, const char* dst) {
  if (!src || !dst) return Fail(ftpc::kErrInvalidParameter);
  if (!Expect(std::string("RNFR ") + src, 3)) return 0;
  return Expect(std::string("RNTO ") + dst, 2) ? 1 : 0;
}

int ftplib::Raw(const char* command) {
  if (!command) return Fail(ftpc::kErrInvalidParameter);
  int code = Command(command);
  if (code == 0) return 0;
  if (code / 100 != 2 && code / 100 != 3) return Fail(ftpc::kErrServerRefused);
  return 1;
}

// The control socket is closed whatever the reply. Later commands then fail with incorrect handle
// state.
int ftplib::Quit() {
  if (!control_.valid()) return Fail(ClosedError());
  int code = Command("QUIT");
  control_.Close(timeout_ms_);
  // A code of 0 means Command already recorded the reason. Any other non-2xx code, such as 500,
  // counts as a refusal.
  if (code / 100 != 2) return code == 0 ? 0 : Fail(ftpc::kErrServerRefused);
  return 1;
}

// type_ caches the server's TYPE, so consecutive transfers in the same mode send TYPE only once.
// The cache is updated only after the server accepts.
bool ftplib::SetType(transfermode mode) {
  char want = mode == ascii ? 'A' : 'I';
  if (type_ == want) return true;
  if (!Expect(std::string("TYPE ") + want, 2)) return false;
  type_ = want;
  return true;
}

ftphandle* ftplib::OpenData(const std::string& command, bool upload,
                            transfermode mode, int64_t offset) {
  if (!control_.valid()) {
    Fail(ClosedError());
    return nullptr;
  }
  if (!SetType(mode)) return nullptr;
  // The server must answer REST with 3xx (350) before the transfer command is sent. An offset of 0
  // sends no REST.
  if (offset > 0 && !Expect("REST " + std::to_string(offset), 3))
    return nullptr;

  SockAddr control_local, control_peer;
  if (!control_.LocalAddress(&control_local) ||
      !control_.PeerAddress(&control_peer)) {
    Fail(ftpc::kErrConnectionAborted);
    return nullptr;
  }
  // The control peer's family decides between EPSV/EPRT for IPv6 and PASV/PORT for IPv4.
  const bool v6 = control_peer.family() == AF_INET6;
  uint32_t error = 0;
  // Held in a unique_ptr so that every early return frees it.
  auto h = std::make_unique<ftphandle>();
  h->upload = upload;
  h->ascii = mode == ascii;
  FtpSocket listener;
  if (mode_ == pasv) {
    uint16_t data_port = 0;
    if (v6) {
      if (!Expect("EPSV", 2) ||
          !ftpc::ParseEpsvReply(last_response_, &data_port)) {
        Fail(ftpc::kErrServerRefused);
        return nullptr;
      }
    } else {
      std::string announced;
      if (!Expect("PASV", 2) ||
          !ftpc::ParsePasvReply(last_response_, &announced, &data_port)) {
        Fail(ftpc::kErrServerRefused);
        return nullptr;
      }
    }
    // The data connection goes to the server we already talk to, whatever
    // address the reply names: a reply must not send us elsewhere.
    SockAddr to = control_peer;
    // Only the port is taken from the reply. For example, a PASV reply that names another host and
    // port 5000 still connects to the control peer on port 5000.
    to.set_port(data_port);
    h->data = FtpSocket::Connect(to, timeout_ms_, &error);
    if (!h->data.valid()) {
      Fail(error);
      return nullptr;
    }
  } else {
    // Listens on the control connection's local address with port 0, so the system picks a free
    // port. LocalAddress then reads that port back for PORT or EPRT.
    SockAddr local = control_local;
    local.set_port(0);
    listener = FtpSocket::Listen(local, &error);
    SockAddr bound;
    if (!listener.valid() || !listener.LocalAddress(&bound)) {
      Fail(error ? error : ftpc::kErrCannotConnect);
      return nullptr;
    }
    bool ok = v6 ? Expect("EPRT " + ftpc::EprtArgument(bound), 2)
                 : Expect("PORT " + ftpc::PortArgument(bound), 2);
    if (!ok) return nullptr;
  }

  // The transfer command must be answered with 1xx (such as 150) before data flows. A reply like
  // 550 fails with no data connection made.
  int code = Command(command);
  if (code == 0) return nullptr;
  if (code / 100 != 1) {
    Fail(ftpc::kErrServerRefused);
    return nullptr;
  }
  if (mode_ != pasv) {
    // The control peer's address is handed to Accept. The active-mode test expects a connection
    // from any other address to be passed over.
    h->data = listener.Accept(timeout_ms_, &error, &control_peer);
    if (!h->data.valid()) {
      Fail(error);
      ReadReply();  // the server gives up on the connection too (425)
      return nullptr;
    }
  }
  // TLS on the data connection resumes the control connection's session. On failure, the server's
  // reply for the abandoned transfer is read so it is not taken for the next command's reply.
  if (data_secure_ &&
      !h->data.StartTls(tls_.get(), SSL_get_session(control_.ssl()),
                        timeout_ms_, &error)) {
    Fail(error);
    h->data.Close(0);
    ReadReply();
    return nullptr;
  }
  // Ownership passes to the caller, who must give the handle back to RawClose.
  return h.release();
}

ftphandle* ftplib::RawOpenCommand(const char* command, bool upload,
                                  transfermode mode, int64_t offset) {
  if (!command) {
    Fail(ftpc::kErrInvalidParameter);
    return nullptr;
  }
  return OpenData(command, upload, mode, offset);
}

ftphandle* ftplib::RawOpen(const char* path, accesstype type,
                           transfermode mode) {
  // A null or empty path sends the bare verb. Listings always go in ASCII, and filereadappend
  // sends RETR without REST.
  if (!path) path = "";
  std::string arg = *path ? std::string(" ") + path : std::string();
  switch (type) {
    case dir:
      return OpenData("NLST" + arg, false, ascii, 0);
    case dirverbose:
      return OpenData("LIST" + arg, false, ascii, 0);
    case fileread:
    case filereadappend:
      return OpenData("RETR" + arg, false, mode, 0);
    case filewriteappend:
      return OpenData("APPE" + arg, true, mode, 0);
    case filewrite:
    // Any other accesstype value is treated as a write.
    default:
      return OpenData("STOR" + arg, true, mode, 0);
  }
}

int ftplib::RawRead(void* buf, int max, ftphandle* h) {
  if (!h || !buf || max <= 0 || h->upload) {
    Fail(ftpc::kErrInvalidParameter);
    return -1;
  }
  uint32_t error = 0;
  long n = h->data.Read(buf, static_cast<size_t>(max), timeout_ms_, &error);
  // Only a negative result is a failure. A return of 0 means the server closed the data
  // connection, which is the end of the data.
  if (n < 0) {
    // failed makes RawClose report this error even if the server then sends 226.
    h->failed = true;
    Fail(error);
    return -1;
  }
  return static_cast<int>(n);
}

int ftplib::RawWrite(const void* buf, int len, ftphandle* h) {
  // A len of 0 writes nothing and returns 0.
  if (!h || !buf || len < 0 || !h->upload) {
    Fail(ftpc::kErrInvalidParameter);
    return -1;
  }
  uint32_t error = 0;
  if (!h->data.WriteAll(buf, static_cast<size_t>(len), timeout_ms_, &error)) {
    h->failed = true;
    Fail(error);
    return -1;
  }
  return len;
}

int ftplib::RawClose(ftphandle* h) {
  if (!h) return Fail(ftpc::kErrInvalidParameter);
  // The handle is deleted on every path out of this method.
  std::unique_ptr<ftphandle> owned(h);
  const bool failed = h->failed;
  // Captured before ReadReply so that the data error stays the reported reason.
  const uint32_t first_error = last_error_;
  if (failed && first_error == ftpc::kErrTimeout) {
    // The server stopped sending; it will not answer in time either, and a
    // late answer would be taken for the reply to the next command.
    h->data.Abort();
    return Lose(ftpc::kErrTimeout);
  }
  // Waits at most 2000 ms for the data socket to close, or less if the time-out is shorter.
  h->data.Close(std::min<uint32_t>(timeout_ms_, 2000));
  if (!control_.valid()) return Fail(ftpc::kErrConnectionReset);
  int code = ReadReply();
  if (code == 0) return 0;
  // A failed transfer stays failed even after a positive closing reply, and is reported with the
  // error its read or write met.
  if (failed) return Fail(first_error ? first_error : ftpc::kErrConnectionReset);
  if (code / 100 != 2) return Fail(ftpc::kErrServerRefused);
  return 1;
}

int ftplib::Transfer(const char* file, const std::string& command, bool upload,
                     transfermode mode, int64_t offset) {
  if (!file) return Fail(ftpc::kErrInvalidParameter);
  FILE* local = nullptr;
  if (upload) {
    local = std::fopen(file, "rb");
    if (!local) return Fail(ftpc::kErrLocalFile);
    // For an upload, the offset skips that many bytes of the local file, to match the REST sent to
    // the server.
    if (offset > 0 && fseeko(local, offset, SEEK_SET) != 0) {
      std::fclose(local);
      return Fail(ftpc::kErrLocalFile);
    }
  } else {
    // A resumed download opens the existing file for update and continues at the offset. Otherwise
    // the file is created or truncated.
    local = std::fopen(file, offset > 0 ? "r+b" : "wb");
    if (!local) return Fail(ftpc::kErrLocalWrite);
    if (offset > 0 && fseeko(local, offset, SEEK_SET) != 0) {
      std::fclose(local);
      return Fail(ftpc::kErrLocalWrite);
    }
  }
  // Closes the file on every return unless discard_partial has already closed it.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(local, std::fclose);
  // Uploads and resumed downloads leave the local file in place.
  auto discard_partial = [&] {
    // A download that did not complete must not look like a good file.
    if (!upload && offset == 0) {
      closer.reset();
      std::remove(file);
    }
  };

  ftphandle* h = OpenData(command, upload, mode, offset);
  if (!h) {
    discard_partial();
    return 0;
  }
  std::vector<char> buf(kChunk);
  std::string converted;
  bool ok = true;
  uint32_t local_error = 0;
  if (upload) {
    for (;;) {
      // A return of 0 ends the upload: normally at end of file, or with a local file error when
      // ferror is set.
      size_t n = std::fread(buf.data(), 1, buf.size(), local);
      if (n == 0) {
        if (std::ferror(local)) {
          ok = false;
          local_error = ftpc::kErrLocalFile;
        }
        break;
      }
      const char* p = buf.data();
      size_t len = n;
      if (h->ascii) {
        converted.clear();
        // Example: "a\nb\r\n" becomes "a\r\nb\r\n". An LF already preceded by CR in the buffer
        // gains no second CR.
        for (size_t i = 0; i < n; ++i) {
          if (buf[i] == '\n' && (i == 0 || buf[i - 1] != '\r'))
            converted.push_back('\r');
          converted.push_back(buf[i]);
        }
        p = converted.data();
        len = converted.size();
      }
      if (RawWrite(p, static_cast<int>(len), h) < 0) {
        ok = false;
        break;
      }
    }
  } else {
    for (;;) {
      // The loop runs once more after the data ends. RawRead returns 0, and AsciiToLocal with n of
      // 0 still emits a held CR before the break.
      int n = RawRead(buf.data(), static_cast<int>(buf.size()), h);
      if (n < 0) {
        ok = false;
        break;
      }
      const char* p = buf.data();
      size_t len = static_cast<size_t>(n);
      if (h->ascii) {
        len = AsciiToLocal(buf.data(), len, &h->pending_cr, &converted);
        p = converted.data();
      }
      if (len > 0 && std::fwrite(p, 1, len, local) != len) {
        ok = false;
        local_error = ftpc::kErrLocalWrite;
        break;
      }
      if (n == 0) break;
    }
    // The stdio buffer must be flushed without error before the download counts as good.
    if (ok && std::fflush(local) != 0) {
      ok = false;
      local_error = ftpc::kErrLocalWrite;
    }
  }
  if (!ok) h->failed = true;
  // RawClose runs even after a local failure, so the server's final reply is consumed and the
  // session stays usable.
  int closed = RawClose(h);
  // A local file error overrides whatever RawClose recorded, because it is the cause.
  if (local_error) Fail(local_error);
  if (!ok || !closed) {
    discard_partial();
    return 0;
  }
  return 1;
}

int ftplib::Get(const char* outputfile, const char* path, transfermode mode,
                int64_t offset) {
  if (!path) return Fail(ftpc::kErrInvalidParameter);
  return Transfer(outputfile, std::string("RETR ") + path, false, mode, offset);
}

int ftplib::Put(const char* inputfile, const char* path, transfermode mode,
                int64_t offset) {
  if (!path) return Fail(ftpc::kErrInvalidParameter);
  return Transfer(inputfile,
                  std::string("STOR ") + path, true,
                  mode, offset);
}

// Listings are always saved in ASCII, so CR LF line ends arrive as LF.
int ftplib::ListTo(const char* outputfile, const char* verb, const char* path) {
  std::string cmd = verb;
  if (path && *path) cmd += std::string(" ") + path;
  return Transfer(outputfile, cmd, false, ascii, 0);
}

int ftplib::Nlst(const char* outputfile, const char* path) {
  return ListTo(outputfile, "NLST", path);
}

int ftplib::Dir(const char* outputfile, const char* path) {
  return ListTo(outputfile, "LIST", path);
}
