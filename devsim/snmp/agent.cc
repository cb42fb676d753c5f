/*
 * Runs an SNMP agent over UDP that answers v1, v2c and v3 get, get-next and get-bulk requests from
 * a Mib and refuses set requests with an error. Start binds one IPv4 or IPv6 socket, or both on
 * every address inside a named network namespace, opens a wake pipe and starts a thread whose Run
 * polls them and passes each datagram through Serve to Handle. Handle dispatches by version to
 * HandleCommunity or HandleV3, and both end in Respond, which applies the FaultPlan and builds the
 * response PDU. HandleV3 checks the USM fields and answers failures through Report, while Wrap
 * builds, encrypts and signs every v3 reply. Stop sets stopping_, wakes the poll, joins the thread
 * and closes the descriptors, and the destructor calls it.
 */
#include "devsim/snmp/agent.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <net/if.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "snmpcore/ber.h"

namespace devsim::snmp {

namespace ber = snmpcore::ber;

namespace {

// usmStats counters, reported to SNMPv3 requests that cannot be served.
constexpr const char kUnsupportedSecLevels[] = "1.3.6.1.6.3.15.1.1.1.0";
constexpr const char kNotInTimeWindows[] = "1.3.6.1.6.3.15.1.1.2.0";
constexpr const char kUnknownUserNames[] = "1.3.6.1.6.3.15.1.1.3.0";
constexpr const char kUnknownEngineIds[] = "1.3.6.1.6.3.15.1.1.4.0";
constexpr const char kWrongDigests[] = "1.3.6.1.6.3.15.1.1.5.0";
constexpr const char kDecryptionErrors[] = "1.3.6.1.6.3.15.1.1.6.0";

// The one OID whose value ValueOf computes from the clock instead of taking it from the Mib.
const OidIds kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};

// Error-status codes put into responses: kNoSuchName only for version 1, kNotWritable for a set on
// v2c or v3, and kGenErr when a failing fault gives no code.
constexpr int kNoSuchName = 2;
constexpr int kGenErr = 5;
constexpr int kNotWritable = 17;
// Largest allowed distance, in seconds either way, between an authenticated request's engine time
// and EngineTime.
constexpr uint32_t kTimeWindowSeconds = 150;

// msgVersion of the message header.
constexpr int64_t kVersion1 = 0;
constexpr int64_t kVersion2c = 1;
constexpr int64_t kVersion3 = 3;
// msgSecurityModel: the user-based model.
constexpr int64_t kSecurityModelUsm = 3;
// msgFlags.
constexpr uint8_t kFlagAuth = 1;
constexpr uint8_t kFlagPriv = 2;
constexpr uint8_t kFlagReportable = 4;
// msgMaxSize of the agent's own messages: a UDP datagram.
constexpr int64_t kMaxMessageSize = 65507;

// One varbind: a SEQUENCE of the OID and a value TLV with the given tag; the exception tags such
// as kNoSuchObject go in with empty content.
std::string Binding(const OidIds& oid, uint8_t syntax, std::string_view content) {
  return ber::Tlv(ber::kSequence, ber::ObjectId(oid) + ber::Tlv(syntax, content));
}

// The request id of a plaintext scoped PDU, for reports; 0 when unknown.
int64_t RequestIdOf(uint8_t tag, std::string_view data) {
  if (tag != ber::kSequence) return 0;
  // A scoped PDU holds the context engine id, the context name and then the PDU, whose first
  // integer is the request id; anything that fails to parse yields 0.
  ber::Reader s(data);
  std::string_view engine, context, pdu;
  uint8_t pdu_tag;
  int64_t id = 0;
  if (!s.ReadOctetString(&engine) || !s.ReadOctetString(&context) ||
      !s.Next(&pdu_tag, &pdu))
    return 0;
  ber::Reader p(pdu);
  return p.ReadInteger(&id) ? id : 0;
}

}  // namespace

// The Mib is taken by move, so later changes to the caller's copy never reach the agent.
Agent::Agent(Mib mib, std::string community, Usm usm, FaultPlan* faults,
             AgentOptions options)
    : mib_(std::move(mib)), community_(std::move(community)),
      usm_(std::move(usm)), faults_(faults),
      started_(std::chrono::steady_clock::now()), options_(options) {
  // Puts a placeholder under sysUpTime so Find and Next see the OID; ValueOf swaps in the live
  // value on each read.
  mib_.Set(kSysUpTime, TicksValue(0));
}

Agent::~Agent() { Stop(); }

// A fixed 5-byte prefix followed by the four IPv4 address bytes in network order; an address that
// inet_pton cannot read as IPv4 leaves the zeroed in_addr, so the id ends in four zero bytes.
std::string Agent::EngineIdFor(const std::string& address) {
  std::string id("\x80\x00\xE3\x77\x01", 5);
  in_addr a{};
  inet_pton(AF_INET, address.c_str(), &a);
  id.append(reinterpret_cast<const char*>(&a), 4);
  return id;
}

bool Agent::InPrivateNetworkNamespace() {
  // A namespace made with "ip netns add" is bound under /var/run/netns; the
  // machine's own is not (and /proc/1 may not be readable to compare).
  struct stat mine {};
  if (stat("/proc/thread-self/ns/net", &mine) != 0) return false;
  DIR* dir = opendir("/var/run/netns");
  if (!dir) return false;
  bool named = false;
  // Marks the namespace as named when any non-dot entry under /var/run/netns has this thread's
  // namespace inode and device.
  while (dirent* e = readdir(dir)) {
    struct stat st {};
    std::string path = std::string("/var/run/netns/") + e->d_name;
    if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 &&
        st.st_ino == mine.st_ino && st.st_dev == mine.st_dev)
      named = true;
  }
  closedir(dir);
  struct stat machine {};
  // A named namespace that is also PID 1's namespace is the machine's own, so the answer is false;
  // when /proc/1 cannot be read, the named result stands.
  if (named && stat("/proc/1/ns/net", &machine) == 0 &&
      machine.st_ino == mine.st_ino)
    return false;
  return named;
}

// Opens a UDP socket and binds it to one address and port. On failure the descriptor can stay open
// in *fd; Start's call to Stop closes it.
bool Agent::Listen(int family, const std::string& address, uint16_t port,
                   int* fd, std::string* error) {
  *fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_storage ss{};
  socklen_t length = 0;
  int on = 1;
  bool ok = *fd >= 0;
  // Asking for packet info lets Serve learn the destination address of each datagram and so tell
  // broadcasts apart.
  if (ok && family == AF_INET) {
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    ok = inet_pton(AF_INET, address.c_str(), &sa->sin_addr) == 1;
    length = sizeof *sa;
    setsockopt(*fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  } else if (ok) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(port);
    // A link-local address names its interface: "fe80::7%veth0".
    std::string host = address;
    size_t pct = host.find('%');
    if (pct != std::string::npos) {
      std::string scope = host.substr(pct + 1);
      host.resize(pct);
      // The scope is tried first as an interface name and then as a number, so both
      // "fe80::7%veth0" and "fe80::7%3" work.
      sa->sin6_scope_id = if_nametoindex(scope.c_str());
      if (sa->sin6_scope_id == 0)
        sa->sin6_scope_id = static_cast<uint32_t>(std::strtoul(scope.c_str(), nullptr, 10));
    }
    ok = inet_pton(AF_INET6, host.c_str(), &sa->sin6_addr) == 1;
    length = sizeof *sa;
    setsockopt(*fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    setsockopt(*fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
  }
  // An unparseable address or a bind failure both end here; errno then reflects the last failing
  // call.
  if (!ok || bind(*fd, reinterpret_cast<sockaddr*>(&ss), length) != 0) {
    *error = "snmp: cannot listen on udp " + address + ":" +
             std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Only one of fd_ and fd6_ is opened unless listen_any is set. The worker thread starts only after
// the sockets and the wake pipe all exist.
bool Agent::Start(const std::string& address, uint16_t port, std::string* error) {
  bool ok;
  if (options_.listen_any) {
    // A socket on every address answers the whole network: only where
    // the network is a test's own.
    if (!InPrivateNetworkNamespace()) {
      *error = "snmp: listening on every address needs a network namespace "
               "of its own";
      return false;
    }
    ok = Listen(AF_INET, "0.0.0.0", port, &fd_, error) &&
         Listen(AF_INET6, "::", port, &fd6_, error);
  } else if (address.find(':') != std::string::npos) {
    ok = Listen(AF_INET6, address, port, &fd6_, error);
  } else {
    ok = Listen(AF_INET, address, port, &fd_, error);
  }
  // Stop closes any socket opened before the failure; the error from Listen is kept, and only a
  // pipe failure writes a new one.
  if (!ok || pipe2(wake_, O_CLOEXEC) != 0) {
    if (ok) *error = std::string("snmp: pipe: ") + std::strerror(errno);
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Can be called more than once: the thread is joined only while joinable, and each descriptor is
// set to -1 after closing.
void Agent::Stop() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // stopping_ is set under mu_ so that a Wait in progress on another thread sees it and returns
    // at once.
    stopping_ = true;
  }
  cv_.notify_all();
  // The byte on the wake pipe makes Run's poll return, because poll waits with no timeout.
  if (wake_[1] >= 0) {
    char c = 0;
    (void)!write(wake_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&fd_, &fd6_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Returns true when the whole delay passed, false when Stop came first; Respond then sends no
// answer.
bool Agent::Wait(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_for(lock, delay, [this] { return stopping_; });
}

// Stops when the wake pipe becomes ready, on any event it reports, or when poll fails with
// anything other than EINTR.
void Agent::Run() {
  for (;;) {
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}, {fd6_, POLLIN, 0}};
    // The IPv6 slot is polled only when its socket exists; a v4 slot holding -1 is ignored by
    // poll.
    if (poll(fds, fd6_ >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) Serve(fd_);
    if (fd6_ >= 0 && (fds[2].revents & POLLIN)) Serve(fd6_);
  }
}

// Handles one datagram per call; an empty reply from Handle means the request is dropped without
// an answer.
void Agent::Serve(int fd) {
  // 65536 bytes covers the largest possible UDP payload, so a datagram is not cut short.
  std::string buffer(65536, '\0');
  sockaddr_storage from;
  char control[256];
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd, &msg, 0);
  if (n <= 0) return;
  // Whether the request was sent to everyone rather than to this device.
  bool broadcast = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      // For IPv4, a header destination that differs from the local address (ipi_spec_dst), or a
      // multicast destination, counts as broadcast; for IPv6 only a multicast destination counts.
      broadcast = info.ipi_addr.s_addr != info.ipi_spec_dst.s_addr ||
                  IN_MULTICAST(ntohl(info.ipi_addr.s_addr));
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      broadcast = IN6_IS_ADDR_MULTICAST(&info.ipi6_addr);
    }
  }
  std::string reply = Handle(std::string_view(buffer.data(), n), broadcast,
                             from.ss_family);
  // The reply goes to the sender's address on the socket that received the request.
  if (!reply.empty())
    sendto(fd, reply.data(), reply.size(), 0,
           reinterpret_cast<sockaddr*>(&from), msg.msg_namelen);
}

// Whole seconds since construction on the steady clock; together with boots_ it forms the engine
// clock that v3 messages carry and are checked against.
uint32_t Agent::EngineTime() const {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::steady_clock::now() - started_)
                                   .count());
}

// sysUpTime is counted in hundredths of a second since construction, for example 12.345 s gives
// 1234 ticks; every other OID returns its stored value.
MibValue Agent::ValueOf(const OidIds& oid, const MibValue& stored) const {
  if (oid != kSysUpTime) return stored;
  auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started_)
                   .count() / 10;
  return TicksValue(static_cast<uint32_t>(ticks));
}

// Handles a datagram as unicast IPv4, so no broadcast limit applies.
std::string Agent::Handle(std::string_view datagram) {
  return Handle(datagram, false, AF_INET);
}

std::string Agent::Handle(std::string_view datagram, bool broadcast,
                          int family) {
  ber::Reader outer(datagram);
  std::string_view message;
  if (!outer.Expect(ber::kSequence, &message)) return {};
  ber::Reader r(message);
  int64_t version;
  if (!r.ReadInteger(&version)) return {};
  std::string_view rest = message.substr(r.consumed());
  // Version 2c shares the community path with version 1; Respond later tells the two apart by the
  // version number.
  const bool v1 = version == kVersion1 || version == kVersion2c;
  // A version not enabled in the options, or any version other than 0, 1 or 3, is dropped without
  // a reply.
  if ((v1 && !options_.v1) || (version == kVersion3 && !options_.v3) ||
      (!v1 && version != kVersion3))
    return {};
  // A negative broadcast_answers means no limit. Otherwise broadcasts are counted separately for
  // each family (IPv4 or IPv6) and for community or v3, and requests past the limit go unanswered.
  if (broadcast && options_.broadcast_answers >= 0) {
    std::lock_guard<std::mutex> g(count_mu_);
    int& answered = broadcast_answered_[family == AF_INET6 ? 1 : 0][v1 ? 0 : 1];
    if (answered >= options_.broadcast_answers) return {};
    ++answered;
  }
  return v1 ? HandleCommunity(version, rest) : HandleV3(datagram, rest);
}

std::string Agent::HandleCommunity(int64_t version, std::string_view rest) {
  ber::Reader r(rest);
  std::string_view community, pdu;
  uint8_t tag;
  // A wrong community gets no answer, as with any agent.
  if (!r.ReadOctetString(&community) || community != community_ ||
      !r.Next(&tag, &pdu))
    return {};
  std::string response;
  if (!Respond(tag, pdu, version, &response)) return {};
  // The reply repeats the request's version and community around the response PDU.
  return ber::Tlv(ber::kSequence, ber::Integer(version) +
                                      ber::OctetString(community) + response);
}

// Returns false, so no reply is sent, for a PDU type it does not serve, for a malformed PDU, or
// when a fault drops or delays it past a Stop. Otherwise the result is a Response PDU.
bool Agent::Respond(uint8_t tag, std::string_view pdu, int64_t version,
                    std::string* response) {
  if (tag != ber::kGetRequest && tag != ber::kGetNextRequest &&
      tag != ber::kGetBulkRequest && tag != ber::kSetRequest)
    return false;
  // GetBulk exists only from v2c on, so a version 1 GetBulk is dropped.
  if (tag == ber::kGetBulkRequest && version == kVersion1) return false;
  ber::Reader p(pdu);
  // In a GetBulk these two integers are non-repeaters and max-repetitions; in other PDUs they are
  // ignored.
  int64_t request_id, field2, field3;
  std::string_view list;
  if (!p.ReadInteger(&request_id) || !p.ReadInteger(&field2) ||
      !p.ReadInteger(&field3) || !p.Expect(ber::kSequence, &list))
    return false;
  std::vector<OidIds> oids;
  ber::Reader l(list);
  while (!l.empty()) {
    std::string_view binding, name;
    if (!l.Expect(ber::kSequence, &binding)) return false;
    ber::Reader b(binding);
    OidIds ids;
    if (!b.Expect(ber::kObjectId, &name) || !ber::DecodeObjectId(name, &ids))
      return false;
    oids.push_back(std::move(ids));
  }

  bool v1 = version == kVersion1;
  int error = 0, index = 0;
  // Only the first error is kept, and its index counts from 1: a failure on the third OID (i = 2)
  // gives error-index 3.
  auto fail = [&](int code, size_t i) {
    if (!error) {
      error = code;
      index = static_cast<int>(i) + 1;
    }
  };
  // Faults first: one point per OID asked for.
  for (size_t i = 0; i < oids.size(); ++i) {
    if (!faults_) break;
    // Every requested OID consumes its own fault point "snmp.<dotted oid>", even after an earlier
    // OID has already failed.
    Fault f = faults_->Take("snmp." + DottedOid(oids[i]));
    switch (f.kind) {
      case Fault::Kind::kNone:
      case Fault::Kind::kHold:  // FaultPlan::Take waits out a hold itself
        break;
      case Fault::Kind::kFailWith:
        fail(f.code ? f.code : kGenErr, i);
        break;
      case Fault::Kind::kDelay:
        if (!Wait(f.delay)) return false;
        break;
      case Fault::Kind::kDropConnection:
      case Fault::Kind::kHang:
        // A dropped connection or a hang both result in no reply to this datagram.
        return false;
    }
  }

  std::string bindings;
  // Appends the binding for the successor of oid and returns that successor, so GetBulk can walk
  // on from it. At the end of the MIB it appends endOfMibView and returns oid unchanged, so later
  // repetitions repeat the same end marker.
  auto next_of = [&](const OidIds& oid, size_t i) {
    if (const auto* next = mib_.Next(oid)) {
      MibValue v = ValueOf(next->first, next->second);
      bindings += Binding(next->first, v.syntax, v.content);
      return next->first;
    }
    if (v1) fail(kNoSuchName, i);
    bindings += Binding(oid, ber::kEndOfMibView, "");
    return oid;
  };
  if (tag == ber::kGetRequest) {
    for (size_t i = 0; i < oids.size(); ++i) {
      if (const MibValue* stored = mib_.Find(oids[i])) {
        MibValue v = ValueOf(oids[i], *stored);
        bindings += Binding(oids[i], v.syntax, v.content);
      } else {
        if (v1) fail(kNoSuchName, i);
        bindings += Binding(oids[i], ber::kNoSuchObject, "");
      }
    }
  } else if (tag == ber::kGetNextRequest) {
    for (size_t i = 0; i < oids.size(); ++i) next_of(oids[i], i);
  } else if (tag == ber::kGetBulkRequest) {
    // Worked example: with non-repeaters 1, max-repetitions 3 and OIDs a, b, c, a gets one
    // successor, then b and c are each walked three steps, giving bindings a1, b1, c1, b2, c2, b3,
    // c3. Negative values count as 0, and repetitions are capped at 64.
    size_t non_repeaters = static_cast<size_t>(std::max<int64_t>(field2, 0));
    int64_t repetitions = std::min<int64_t>(std::max<int64_t>(field3, 0), 64);
    non_repeaters = std::min(non_repeaters, oids.size());
    for (size_t i = 0; i < non_repeaters; ++i) next_of(oids[i], i);
    std::vector<OidIds> cursor(oids.begin() + non_repeaters, oids.end());
    for (int64_t r = 0; r < repetitions && !cursor.empty(); ++r)
      for (size_t j = 0; j < cursor.size(); ++j)
        cursor[j] = next_of(cursor[j], non_repeaters + j);
  } else {
    // Set requests are never carried out: they get noSuchName under version 1 and notWritable
    // otherwise, with error-index 1.
    fail(v1 ? kNoSuchName : kNotWritable, 0);
  }
  // Any error, including one from a fault, replaces all computed values with NULL bindings of the
  // OIDs that were asked for.
  if (error) {
    // An error answer carries the bindings as they were asked for.
    bindings.clear();
    for (const OidIds& oid : oids) bindings += Binding(oid, ber::kNull, "");
  }
  *response = ber::Tlv(ber::kResponse,
                       ber::Integer(request_id) + ber::Integer(error) +
                           ber::Integer(index) +
                           ber::Tlv(ber::kSequence, bindings));
  return true;
}

// Checks run in a fixed order: engine id, user, security level, digest length, digest, then time
// window. Each failure produces a Report, or an empty result when the request is not marked
// reportable.
std::string Agent::HandleV3(std::string_view whole, std::string_view rest) {
  ber::Reader r(rest);
  std::string_view header, security;
  if (!r.Expect(ber::kSequence, &header) || !r.ReadOctetString(&security))
    return {};
  ber::Reader h(header);
  int64_t msg_id, max_size, model;
  std::string_view flag_bytes;
  if (!h.ReadInteger(&msg_id) || !h.ReadInteger(&max_size) ||
      !h.ReadOctetString(&flag_bytes) || flag_bytes.size() != 1 ||
      !h.ReadInteger(&model) || model != kSecurityModelUsm)
    return {};
  const auto flags = static_cast<uint8_t>(flag_bytes[0]);
  const bool auth = flags & kFlagAuth, priv = flags & kFlagPriv,
             reportable = flags & kFlagReportable;
  // Privacy without authentication is not a valid level, so the message is dropped.
  if (priv && !auth) return {};

  ber::Reader s(security);
  std::string_view params;
  if (!s.Expect(ber::kSequence, &params)) return {};
  ber::Reader u(params);
  std::string_view engine, user_name, auth_params, priv_params;
  int64_t boots, time;
  if (!u.ReadOctetString(&engine) || !u.ReadInteger(&boots) ||
      !u.ReadInteger(&time) || !u.ReadOctetString(&user_name) ||
      !u.ReadOctetString(&auth_params) || !u.ReadOctetString(&priv_params))
    return {};
  uint8_t data_tag;
  std::string_view data;
  if (!r.Next(&data_tag, &data)) return {};
  // An encrypted PDU cannot be read before it is decrypted, so reports for encrypted requests
  // carry request id 0.
  const int64_t request_id = priv ? 0 : RequestIdOf(data_tag, data);
  auto report = [&](const char* counter, const UsmUser* signer) {
    return reportable ? Report(msg_id, user_name, counter, signer, request_id)
                      : std::string();
  };

  // Engine-id discovery works through this: a request with an empty or foreign engine id gets a
  // report carrying the agent's engine id.
  if (engine != usm_.engine_id()) return report(kUnknownEngineIds, nullptr);
  const UsmUser* user = usm_.Find(user_name);
  if (!user) return report(kUnknownUserNames, nullptr);
  int level = auth ? (priv ? kLevelAuthPriv : kLevelAuthNoPriv) : kLevelNoAuthNoPriv;
  if (level != user->level()) return report(kUnsupportedSecLevels, nullptr);
  if (auth) {
    if (auth_params.size() != kDigestBytes) return report(kWrongDigests, nullptr);
    // auth_params points into the received datagram, so its offset locates the digest field within
    // a copy. The digest is checked over that copy with the field zeroed, matching how the sender
    // computed it.
    std::string zeroed(whole);
    size_t at = static_cast<size_t>(auth_params.data() - whole.data());
    std::memset(zeroed.data() + at, 0, kDigestBytes);
    std::string mac;
    if (!Usm::Digest(*user, zeroed, &mac) || mac != auth_params)
      return report(kWrongDigests, nullptr);
    // The time check runs only after the digest matches. Example: with EngineTime 1000, a request
    // time of 1200 is 200 seconds away, more than 150, so it is reported; a boots value that
    // differs from boots_ is also out of window.
    uint32_t now = EngineTime();
    uint64_t t = static_cast<uint64_t>(time);
    // Only this report is signed with the user's key, so the client can trust the engine time it
    // receives and resynchronise.
    if (boots != boots_ || time < 0 ||
        (t > now ? t - now : now - t) > kTimeWindowSeconds)
      return report(kNotInTimeWindows, user);
  }

  std::string plain;
  std::string_view scoped;
  if (priv) {
    if (data_tag != ber::kOctetString ||
        !Usm::Decrypt(*user, static_cast<uint32_t>(boots),
                      static_cast<uint32_t>(time), priv_params, data, &plain))
      return report(kDecryptionErrors, nullptr);
    ber::Reader p(plain);
    if (!p.Expect(ber::kSequence, &scoped)) return report(kDecryptionErrors, nullptr);
  } else {
    // An unencrypted request must carry its scoped PDU as a plain SEQUENCE; anything else is
    // dropped without a report.
    if (data_tag != ber::kSequence) return {};
    scoped = data;
  }
  ber::Reader sc(scoped);
  std::string_view context_engine, context_name, pdu;
  uint8_t pdu_tag;
  if (!sc.ReadOctetString(&context_engine) || !sc.ReadOctetString(&context_name) ||
      !sc.Next(&pdu_tag, &pdu))
    return {};
  std::string response;
  // The v3 path always passes version 3 to Respond, so v1-only behaviour such as noSuchName never
  // applies here.
  if (!Respond(pdu_tag, pdu, 3, &response)) return {};
  std::string scoped_out =
      ber::Tlv(ber::kSequence, ber::OctetString(usm_.engine_id()) +
                                   ber::OctetString(context_name) + response);
  // The reply uses the same auth and privacy flags as the request, and its scoped PDU carries the
  // agent's engine id and the request's context name.
  return Wrap(msg_id, flags & (kFlagAuth | kFlagPriv), user, user_name, scoped_out);
}

// One report counter is shared by all usmStats OIDs and is incremented on each report, so the
// value sent counts reports of every kind.
std::string Agent::Report(int64_t msg_id, std::string_view user_name,
                          const char* counter_oid, const UsmUser* auth_user,
                          int64_t request_id) {
  std::string binding = ber::Tlv(
      ber::kSequence, ber::ObjectId(*ParseOid(counter_oid)) +
                          ber::Unsigned(++report_counter_, ber::kCounter32));
  std::string pdu = ber::Tlv(ber::kReport, ber::Integer(request_id) +
                                               ber::Integer(0) + ber::Integer(0) +
                                               ber::Tlv(ber::kSequence, binding));
  std::string scoped = ber::Tlv(
      ber::kSequence, ber::OctetString(usm_.engine_id()) + ber::OctetString("") + pdu);
  // A report is signed only when a user is given and is never encrypted.
  return Wrap(msg_id, auth_user ? kFlagAuth : 0, auth_user, user_name, scoped);
}

// Builds the message from the inside out, adding each enclosing header in turn, and tracks where
// the zeroed digest field lands. It returns empty when encryption or the digest fails.
std::string Agent::Wrap(int64_t msg_id, uint8_t flags, const UsmUser* user,
                        std::string_view user_name, const std::string& scoped) {
  const bool auth = (flags & kFlagAuth) && user;
  const bool priv = auth && (flags & kFlagPriv);
  const uint32_t boots = boots_, time = EngineTime();
  std::string data = scoped, salt;
  if (priv) {
    std::string cipher;
    if (!usm_.Encrypt(*user, boots, time, scoped, &salt, &cipher)) return {};
    data = ber::OctetString(cipher);
  }
  // The digest is computed over the whole message with its own field
  // zeroed, so the field's place in the message is tracked while building.
  std::string usm = ber::OctetString(usm_.engine_id()) + ber::Integer(boots) +
                    ber::Integer(time) + ber::OctetString(user_name);
  // Example: if usm is 40 bytes at this point, the digest's content starts at offset 42, after its
  // tag and a one-byte length.
  size_t at = usm.size() + 2;  // after the digest field's tag and length
  usm += ber::OctetString(auth ? std::string(kDigestBytes, '\0') : "") +
         ber::OctetString(salt);
  std::string usm_seq = ber::Tlv(ber::kSequence, usm);
  // Each enclosing TLV adds its own tag and length bytes in front; with 60 bytes of content, a
  // short-form BER header adds 2 bytes, so the offset moves by 2.
  at += usm_seq.size() - usm.size();
  std::string usm_octets = ber::OctetString(usm_seq);
  at += usm_octets.size() - usm_seq.size();
  std::string header = ber::Tlv(
      ber::kSequence,
      ber::Integer(msg_id) + ber::Integer(kMaxMessageSize) +
          ber::OctetString(std::string(
              1, static_cast<char>(auth ? (priv ? kFlagAuth | kFlagPriv : kFlagAuth) : 0))) +
          ber::Integer(kSecurityModelUsm));
  std::string body = ber::Integer(kVersion3) + header;
  // The version and header come before the security parameters in the message, so their whole size
  // is added to the offset.
  at += body.size();
  body += usm_octets + data;
  std::string whole = ber::Tlv(ber::kSequence, body);
  at += whole.size() - body.size();
  if (auth) {
    std::string mac;
    if (!Usm::Digest(*user, whole, &mac)) return {};
    // The digest is computed while the field still holds zeros, then written into that same spot.
    whole.replace(at, kDigestBytes, mac);
  }
  return whole;
}

}  // namespace devsim::snmp
