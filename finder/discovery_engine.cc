/*
 * Runs SNMP broadcast discovery on one thread and device queries on a second, joined by address
 * lists kept per protocol and per SNMP version. The broadcast thread fills these lists pass by
 * pass. After each protocol's passes it records the final size of that protocol's actual lists and
 * marks the protocol finished. The query thread walks the actual lists while they grow, filters
 * each address by the configured range, queries it, and appends accepted rows under mu_. Both
 * threads check stop_ to end early, and the query thread sets finished_ and signals finished_cv_
 * when its walk ends.
 */
#include "finder/discovery_engine.h"

#include <algorithm>
#include <chrono>

#include "finder/device_query.h"
#include "finder/ipv6_text.h"
#include "finder/snmp_settings.h"
#include "snmpcore/snmp.h"

namespace finder {
namespace {

// The values index the first dimension of every Lists array, so they must stay 0, 1 and 2 in step
// with kProtocols.
enum Protocol { kIpx = 0, kIpv4 = 1, kIpv6 = 2 };
constexpr int kProtocols = 3;
constexpr int kVersionSlots = 2;  // v1, v3
// How long the query thread sleeps before it checks again a list that may still grow.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kMinActualWait = 3, kMaxActualWait = 30;

// Versions here come from VersionsOf, so only kSnmpV1 (slot 0) and kSnmpV3 (slot 1) reach this
// function.
int Slot(int version) { return version == kSnmpV3 ? 1 : 0; }

// kSnmpV1V3 yields v1 then v3. A mode matching none of the three yields an empty vector, so no
// pass runs and no list is walked.
std::vector<int> VersionsOf(uint32_t mode) {
  std::vector<int> v;
  if (mode == kSnmpV1 || mode == kSnmpV1V3) v.push_back(kSnmpV1);
  if (mode == kSnmpV3 || mode == kSnmpV1V3) v.push_back(kSnmpV3);
  return v;
}

}  // namespace

// Example: 10 gives 10, and 3 and 30 are kept. 2, 40 or no value give kDefaultActualWaitSeconds.
int ActualWaitSeconds(std::optional<int> v) {
  if (v && *v >= kMinActualWait && *v <= kMaxActualWait) return *v;
  return kDefaultActualWaitSeconds;
}

// The addresses of one pass, appended by the broadcast thread while the
// query thread reads them.
struct DiscoveryEngine::AddressList {
  mutable std::mutex mu;
  std::vector<snmpcore::GenAddress> items;

  // A linear scan rejects duplicates, and the call returns true only for a new address. Both
  // broadcast answers and the dummy merge go through here, so an address is listed, and queried,
  // once per list.
  bool Add(const snmpcore::GenAddress& a) {
    std::lock_guard<std::mutex> g(mu);
    for (const auto& have : items)
      if (have == a) return false;
    items.push_back(a);
    return true;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> g(mu);
    return items.size();
  }
  // Returns a copy under the lock, because a push_back on the broadcast thread may reallocate
  // items. Entries are never removed, so an index below an earlier Size() stays valid.
  snmpcore::GenAddress At(size_t i) const {
    std::lock_guard<std::mutex> g(mu);
    return items[i];
  }
  std::vector<snmpcore::GenAddress> Copy() const {
    std::lock_guard<std::mutex> g(mu);
    return items;
  }
};

// The broadcast thread writes final_count and finished, and the query thread reads them.
// final_count is the size of an actual list at the moment its protocol's passes ended.
struct DiscoveryEngine::Lists {
  AddressList actual[kProtocols][kVersionSlots];
  AddressList dummy[kProtocols][kVersionSlots];
  std::atomic<size_t> final_count[kProtocols][kVersionSlots] = {};
  std::atomic<bool> finished[kProtocols] = {};
};

DiscoveryEngine::DiscoveryEngine(DiscoveryConfig config, CProducts products)
    : config_(std::move(config)), lists_(std::make_unique<Lists>()),
      products_(std::move(products)) {}

DiscoveryEngine::~DiscoveryEngine() { Stop(); }

// wake_ is set before either thread starts, because both threads may call Wake.
void DiscoveryEngine::Start(std::function<void()> wake) {
  wake_ = std::move(wake);
  broadcaster_ = std::thread([this] { BroadcastThread(); });
  querier_ = std::thread([this] { QueryThread(); });
}

// stop_ is set first so that passes and walks return, and then both threads are joined. If
// finished_ was not set yet, it is set here and waiters are notified under mu_, so a WaitFinished
// between its check and its sleep cannot miss the signal.
void DiscoveryEngine::Stop() {
  stop_ = true;
  if (broadcaster_.joinable()) broadcaster_.join();
  if (querier_.joinable()) querier_.join();
  if (!finished_.exchange(true)) {
    std::lock_guard<std::mutex> g(mu_);
    finished_cv_.notify_all();
  }
}

bool DiscoveryEngine::WaitFinished(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return finished_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [this] { return finished_.load(); });
}

void DiscoveryEngine::Wake() {
  if (wake_) wake_();
}

std::vector<DeviceRow> DiscoveryEngine::TakeRows() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<DeviceRow> out;
  out.swap(rows_);
  return out;
}

// Dummy and actual lists are summed, so an agent that answered both passes counts twice.
int DiscoveryEngine::AnswerCount() const {
  size_t n = 0;
  for (int p = 0; p < kProtocols; ++p)
    for (int v = 0; v < kVersionSlots; ++v)
      n += lists_->actual[p][v].Size() + lists_->dummy[p][v].Size();
  return static_cast<int>(n);
}

// Returns a copy under mu_, because Query sets found flags on products_ concurrently.
CProducts DiscoveryEngine::products() const {
  std::lock_guard<std::mutex> g(mu_);
  return products_;
}

// Dummy passes wait kDummyWaitSeconds, and actual passes wait the configured time. socket_startup
// and socket_cleanup bracket every pass, even one whose setup failed.
void DiscoveryEngine::Pass(int protocol, int version, bool dummy) {
  if (Stopping()) return;
  AddressList& list = dummy ? lists_->dummy[protocol][Slot(version)]
                            : lists_->actual[protocol][Slot(version)];
  const int wait = dummy ? kDummyWaitSeconds : config_.actual_wait_seconds;
  snmpcore::Snmp::socket_startup();
  int status = 0;
  std::unique_ptr<snmpcore::Snmp> snmp;
  std::unique_ptr<snmpcore::Address> to;
  if (protocol == kIpx) {
    snmpcore::IpxSockAddress ipx(config_.ipx_broadcast.c_str());
    snmp = std::make_unique<snmpcore::Snmp>(status, ipx);
    to = std::make_unique<snmpcore::IpxSockAddress>(ipx);
  } else if (protocol == kIpv4) {
    snmp = std::make_unique<snmpcore::Snmp>(status, 0, false);
    to = std::make_unique<snmpcore::UdpAddress>(config_.ipv4_broadcast.c_str());
  } else {
    snmp = std::make_unique<snmpcore::Snmp>(status, config_.ipv6_local_port, true);
    to = std::make_unique<snmpcore::UdpAddress>(config_.ipv6_broadcast.c_str());
  }
  // A pass that cannot run (no IPX transport, a refused address) finds
  // nothing; the walk goes on with the next one.
  if (status == snmpcore::SNMP_CLASS_SUCCESS && to->valid()) {
    snmpcore::SnmpCollection<snmpcore::GenAddress> found;
    const std::string community =
        config_.community.empty() ? "public" : config_.community;
    snmpcore::OctetStr octets(community.c_str());
    snmpcore::BroadcastControl control;
    // Runs during the broadcast, so the query thread can start on an address before the pass ends.
    // Wake fires only for addresses new to this list.
    control.answered = [&](const snmpcore::GenAddress& a) {
      if (list.Add(a)) Wake();
    };
    // Lets broadcast_discovery end early once Stop is called.
    control.cancelled = [this] { return Stopping(); };
    // v3 passes send no community octets.
    snmp->broadcast_discovery(
        found, wait, *to,
        version == kSnmpV3 ? snmpcore::version3 : snmpcore::version1,
        version == kSnmpV3 ? nullptr : &octets, control);
  }
  snmpcore::Snmp::socket_cleanup();
}

// Runs the IPX actual passes (IPX has no dummy pass), then IPv4 and then IPv6, with a dummy pass
// followed by an actual pass for each version. record runs even for a skipped protocol, setting
// finished with a count of 0 that equals the empty list's size, so the query thread never waits on
// it forever.
void DiscoveryEngine::BroadcastThread() {
  const std::vector<int> versions = VersionsOf(config_.snmp_mode);
  const Protocols& p = config_.protocols;
  // final_count is stored before finished, so a reader that sees finished also sees the count.
  auto record = [&](int protocol) {
    for (int v : versions)
      lists_->final_count[protocol][Slot(v)] =
          lists_->actual[protocol][Slot(v)].Size();
    lists_->finished[protocol] = true;
  };
  if (p.ipx && config_.ipx_search)
    for (int v : versions) Pass(kIpx, v, false);
  record(kIpx);
  const bool ipv4 = p.tcpip && config_.ip_search && config_.ipv4_search && p.ipv4;
  const bool ipv6 = config_.ipv6_os_allowed && p.tcpip && p.ipv6 &&
                    config_.ip_search && config_.ipv6_search;
  for (int protocol : {kIpv4, kIpv6}) {
    if (protocol == kIpv4 ? ipv4 : ipv6) {
      for (int v : versions) {
        Pass(protocol, v, true);
        Pass(protocol, v, false);
      }
    }
    record(protocol);
  }
}

// Walks the protocols in the order they are broadcast. WalkVersion blocks until its list is
// complete while later lists keep filling. When stopping, break leaves only the version loop, and
// each later protocol breaks at once on the same check.
void DiscoveryEngine::QueryThread() {
  const std::vector<int> versions = VersionsOf(config_.snmp_mode);
  for (int protocol : {kIpx, kIpv4, kIpv6})
    for (int v : versions) {
      if (Stopping()) break;
      WalkVersion(protocol, v);
    }
  {
    // Set under mu_ so that a WaitFinished waiter wakes on the predicate.
    std::lock_guard<std::mutex> g(mu_);
    finished_ = true;
    finished_cv_.notify_all();
  }
  Wake();
}

// next counts the entries of actual already handled. New entries are queried until the list is
// complete, and then the dummy list is merged in.
void DiscoveryEngine::WalkVersion(int protocol, int version) {
  AddressList& actual = lists_->actual[protocol][Slot(version)];
  AddressList& dummy = lists_->dummy[protocol][Slot(version)];
  std::atomic<size_t>& final_count = lists_->final_count[protocol][Slot(version)];
  // An IPv6 range filters only when both bounds are addresses.
  std::optional<std::string> v6_from, v6_to;
  // Filtering applies only when use_subnet is off. A bound already kIpv6TextMax long is taken as
  // is, and otherwise it is expanded. If either bound fails to expand, v6_from is reset and no
  // IPv6 filter applies.
  if (protocol == kIpv6 && !config_.use_subnet) {
    auto full = [](const std::string& bound) -> std::optional<std::string> {
      if (bound.size() == kIpv6TextMax) return bound;
      return ExpandIpv6(bound);
    };
    v6_from = full(config_.ipv6_from);
    v6_to = full(config_.ipv6_to);
    if (!v6_from || !v6_to) v6_from.reset();
  }
  size_t next = 0;
  for (;;) {
    while (next < actual.Size()) {
      if (Stopping()) return;
      snmpcore::GenAddress entry = actual.At(next++);
      std::string host = entry.host_text();
      if (protocol == kIpv4) {
        auto a = ParseIpv4(host);
        // The range is inclusive, and a host that does not parse as IPv4 is skipped.
        if (!a || *a < config_.ipv4_range.from || *a > config_.ipv4_range.to)
          continue;
      } else if (protocol == kIpv6 && v6_from) {
        auto full = ExpandIpv6(host);
        // Hosts are compared with the bounds as expanded strings, and a host that cannot be
        // expanded is skipped.
        if (!full || *full < *v6_from || *full > *v6_to) continue;
      }
      // Agents answer from kSnmpPort; one that answered from another port
      // (a simulated device beside others on one machine) is asked there.
      std::string target = host;
      if (entry.port() != 0 && entry.port() != kSnmpPort)
        target = protocol == kIpv6 ? "[" + host + "]:" + std::to_string(entry.port())
                                   : host + ":" + std::to_string(entry.port());
      Query(target, host, version);
    }
    // The list is complete when its protocol is finished and the list's size has reached the
    // recorded final count.
    if (lists_->finished[protocol] && final_count == actual.Size()) {
      if (protocol == kIpx) return;
      // Devices that answered only the short pass are queried too.
      bool grew = false;
      // A copy of the dummy list is iterated so that its lock is not held while actual locks. Add
      // skips addresses already present, and grew becomes true if any address was new.
      for (const auto& a : dummy.Copy()) grew = actual.Add(a) || grew;
      if (!grew) return;
      // final_count is raised to the merged size so that the completion check holds on the next
      // round. continue goes back to query the merged entries, and the following merge finds
      // nothing new and returns.
      final_count = actual.Size();
      continue;
    }
    if (Stopping()) return;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void DiscoveryEngine::Query(const std::string& address, const std::string& host,
                            int version) {
  // Without v3 credentials, v3 addresses are never queried.
  if (version == kSnmpV3 && !config_.v3) return;  // no readable ID file
  const DeviceCredentials credentials{config_.community, config_.v3};
  auto get = [&](const std::string& oid) -> std::optional<std::string> {
    // Once stopping, every get yields nothing, and the check before the row is built drops the
    // device.
    if (Stopping()) return std::nullopt;
    return DeviceGet(address, oid, version, credentials, kQueryTimeout);
  };

  auto sys_object_id = get(kOidSysObjectId);
  // A device must answer sysObjectID and match a product, and its found flag is set under mu_
  // because products() reads concurrently.
  if (!sys_object_id) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    COID* product = products_.ForSysObjectId(*sys_object_id);
    if (!product) return;
    product->found = true;
  }
  DeviceRow row;
  // The name is instance .1 under kOidDeviceNameBase, and the model is sysName. Fields that do not
  // answer become "".
  row.name = get(std::string(kOidDeviceNameBase) + ".1").value_or("");
  row.model = get(kOidSysName).value_or("");
  auto maker = get(kOidMaker);
  row.location = get(kOidSysLocation).value_or("");
  if (Stopping()) return;
  // A missing maker is accepted; only a differing maker rejects the device.
  if (maker && *maker != kOurMaker) return;
  row.version = version;
  // The address is kept to at most 200 characters. A host with two or more colons counts as IPv6
  // and is replaced by its expanded form when expansion succeeds.
  row.address = host.substr(0, 200);
  if (std::count(host.begin(), host.end(), ':') >= 2)
    row.address = ExpandIpv6(host).value_or(row.address);
  {
    // Appended under mu_, which TakeRows also takes.
    std::lock_guard<std::mutex> g(mu_);
    rows_.push_back(std::move(row));
  }
  Wake();
}

}  // namespace finder
