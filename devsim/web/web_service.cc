/*
 * Runs the simulated device's web server. Start seeds session ids from the device address, makes a
 * self-signed certificate in a temporary folder when the profile asks for TLS, binds, and runs the
 * server loop on its own thread. Stop wakes any paused handler, stops and joins that thread, and
 * removes the certificate folder. Every GET and POST goes to Handle, which records the request and
 * finds its CGI or plain page. It then takes the per-name fault from the device's FaultPlan and
 * either answers with the fault or runs the CGI handler on the parsed parameters. The records, the
 * session sets and the stopping flag share mu_, and stop_cv_ lets Pause end early once Stop
 * begins.
 */
#include "devsim/web/web_service.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <httplib.h>

#include "devsim/core/device.h"
#include "devsim/web/cgi_table.h"
#include "devsim/web/standard_cgis.h"
#include "devsim/tls/self_signed.h"

namespace devsim::web {
namespace {

// Served for both plain pages once no fault has answered instead.
constexpr char kFrontPage[] = "<html><head><title>Halvo</title></head><body></body></html>\n";

// The plain pages: name (for faults) by path.
const char* PageName(std::string_view path) {
  if (path == "/Halvo") return "Halvo";
  if (path == "/TarnBox/Tnb.html") return "Tnb.html";
  return nullptr;
}

// For a family other than IPv4 or IPv6 this returns "" and leaves *port unchanged, so callers set
// the port to 0 first.
std::string PeerText(const sockaddr_storage& a, int* port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    *port = ntohs(in6->sin6_port);
  }
  return text;
}

}  // namespace

WebService::WebService() : WebService(StandardCgis()) {}
WebService::WebService(CgiTable cgis) : cgis_(std::move(cgis)) {}
// Stopping here joins the server thread and removes the certificate folder even when the owner
// never called Stop.
WebService::~WebService() { Stop(); }

WebService* WebService::Of(Device& device) {
  // Null when the device has no service named "web" or that service is of another type.
  return dynamic_cast<WebService*>(device.service("web"));
}

bool WebService::Start(Device& device, std::string* error) {
  device_ = &device;
  const Profile& profile = device.profile();
  tls_ = profile.web_tls;
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = false;
    // Session ids differ from device to device, and are never 0 or 1.
    uint32_t seed = 0;
    // Example: address "ab" gives seed 97*31+98 = 3105, so the first id is 10,003,105. Unsigned
    // arithmetic wraps on long addresses, so the hash never overflows into undefined behaviour.
    for (char c : device.address()) seed = seed * 31 + static_cast<unsigned char>(c);
    // Ids start in 10,000,000..89,999,999, which keeps them clear of 0 and of the restricted
    // session's fixed id 1.
    next_sid_ = 10'000'000 + seed % 80'000'000;
  }
  if (tls_) {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
    // literal.
    char dir[] = "/tmp/devsim-web-XXXXXX";
    if (!mkdtemp(dir)) {
      *error = "web: cannot make a folder for the certificate";
      return false;
    }
    // The folder is remembered before the certificate is made, so Stop removes it even when a
    // later step of Start fails.
    cert_dir_ = dir;
    PemPair pem;
    std::string cert = cert_dir_ + "/cert.pem", key = cert_dir_ + "/key.pem";
    if (!MakeSelfSignedCertificate(device.address(), 365, &pem) ||
        !WritePemFiles(pem, cert, key)) {
      *error = "web: cannot make a certificate";
      return false;
    }
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // A server that cannot load its certificate or key reports itself invalid here.
  if (!server_->is_valid()) {
    *error = "web: server cannot be created";
    return false;
  }
  // One worker, when asked: a device that serves one request at a time
  // (a second client waits until the first is answered).
  auto workers = profile.extra.find("web.workers");
  if (workers != profile.extra.end()) {
    // atoi returns 0 for text that is not a number, so such a setting is ignored and the library
    // keeps its default queue.
    int n = std::atoi(workers->second.c_str());
    if (n > 0) server_->new_task_queue = [n] { return new httplib::ThreadPool(n); };
  }
  // Both are reset so that a service started again after a stop does not keep the previous run's
  // unplugged state or descriptor.
  unplugged_ = false;
  listen_fd_ = -1;
  server_->set_socket_options([this](int fd) {
    int one = 1;
    // SO_REUSEADDR lets a restarted device bind its port again while old connections are still
    // closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int none = -1;
    // Only the first socket the callback sees is kept, because the exchange succeeds only while
    // the value is still -1.
    listen_fd_.compare_exchange_strong(none, fd);
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Handle(req, res);
  };
  // Every path is routed to Handle, so unknown paths get Handle's own 404 and are still recorded.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  if (!server_->bind_to_port(device.address(), profile.web_port)) {
    *error = "web: cannot listen on " + device.address() + ":" + std::to_string(profile.web_port);
    // Dropping the server here means Stop later finds no server to stop.
    server_.reset();
    return false;
  }
  port_ = profile.web_port;
  // listen_after_bind blocks until the server is stopped, so it needs a thread of its own.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The server library ignores a stop that comes before its loop runs;
  // so the service counts as started only once the loop is running.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Start reports success even if the loop did not report running within about 5 seconds.
  return true;
}

void WebService::Stop() {
  {
    std::lock_guard<std::mutex> g(mu_);
    // The flag is set under mu_ before notifying, so a Pause that checks its predicate cannot miss
    // the wake-up.
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (server_ && unplugged_) {
    // The server library closed its socket when accepting failed; its
    // loop ends once the requests in progress have ended, and a stop
    // meanwhile would close that socket's number a second time.
    for (int i = 0; i < 5000 && server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The server is stopped only while its loop still runs.
  if (server_ && server_->is_running()) server_->stop();
  if (thread_.joinable()) thread_.join();
  // The server is released only after the join, because the listening thread uses it until the
  // very end.
  server_.reset();
  if (!cert_dir_.empty()) {
    std::error_code ec;
    // A removal error goes into ec and is ignored, so Stop never throws here.
    std::filesystem::remove_all(cert_dir_, ec);
    cert_dir_.clear();
  }
}

std::vector<RecordedRequest> WebService::Requests() const {
  std::lock_guard<std::mutex> g(mu_);
  // Callers get a copy made under the lock, so handlers may keep appending while the copy is read.
  return requests_;
}

// Example: "testEcho" matches "/TarnBox/Admin/testEcho" and the bare path "testEcho", but not
// "/x/mytestEcho". The path holds no query, so query text never affects the match.
std::vector<RecordedRequest> WebService::RequestsTo(std::string_view cgi_name) const {
  std::vector<RecordedRequest> out;
  std::string suffix = "/" + std::string(cgi_name);
  // The loop runs over a fresh copy, so moving its elements out is harmless.
  for (RecordedRequest& r : Requests())
    if (r.path == cgi_name ||
        (r.path.size() >= suffix.size() &&
         r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0))
      out.push_back(std::move(r));
  return out;
}

void WebService::ClearRequests() {
  std::lock_guard<std::mutex> g(mu_);
  requests_.clear();
}

uint32_t WebService::OpenSession() {
  std::lock_guard<std::mutex> g(mu_);
  // Each call hands out the next id in turn; the set keeps one entry per id.
  uint32_t sid = next_sid_++;
  sessions_.insert(sid);
  return sid;
}

void WebService::OpenRestrictedSession() {
  std::lock_guard<std::mutex> g(mu_);
  // Opening the restricted session again leaves it as one entry under id 1.
  sessions_.insert(1);
}

uint32_t WebService::OpenSignedInSession() {
  // OpenSession takes mu_ itself and releases it, and the mutex is not recursive, so the second
  // lock must come only after that call returns.
  uint32_t sid = OpenSession();
  std::lock_guard<std::mutex> g(mu_);
  signed_in_.insert(sid);
  return sid;
}

bool WebService::IsRestrictedSession(uint32_t sid) const {
  std::lock_guard<std::mutex> g(mu_);
  // A signed-in session follows the same rules as the restricted session 1.
  return sid == 1 || signed_in_.count(sid) > 0;
}

bool WebService::SessionOpen(uint32_t sid) const {
  std::lock_guard<std::mutex> g(mu_);
  return sessions_.count(sid) > 0;
}

bool WebService::CloseSession(uint32_t sid) {
  std::lock_guard<std::mutex> g(mu_);
  // Both sets drop the id, but the result says only whether the id was an open session. A second
  // disconnect of the same id therefore gets false.
  signed_in_.erase(sid);
  return sessions_.erase(sid) > 0;
}

size_t WebService::OpenSessionCount() const {
  std::lock_guard<std::mutex> g(mu_);
  return sessions_.size();
}

bool WebService::Pause(std::chrono::milliseconds ms) {
  std::unique_lock<std::mutex> lock(mu_);
  // wait_for with a predicate returns the predicate, so this is true when the full time passed and
  // false as soon as stopping_ is set, at once if it was already set.
  return !stop_cv_.wait_for(lock, ms, [this] { return stopping_; });
}

void WebService::DropConnection(const httplib::Request& req) {
  // The server library does not hand out its sockets; find the one of this
  // request among the process's descriptors by its two ends.
  DIR* fds = opendir("/proc/self/fd");
  // Without /proc the request is left untouched and goes on as usual.
  if (!fds) return;
  while (dirent* e = readdir(fds)) {
    int fd = atoi(e->d_name);
    // Descriptors 0 to 2 and the directory's own descriptor are never sockets of a request.
    if (fd <= 2 || fd == dirfd(fds)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    // Descriptors that are not connected sockets fail one of these calls and are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
      continue;
    int local_port = 0, peer_port = 0;
    PeerText(local, &local_port);
    std::string peer_ip = PeerText(peer, &peer_port);
    // The match uses the server's port together with the client's address and port, so only the
    // request's own connection qualifies. The loop does not stop at the first match.
    if (local_port != port_ || peer_port != req.remote_port || peer_ip != req.remote_addr)
      continue;
    // A linger of zero seconds makes the eventual close reset the connection rather than finish it
    // gracefully.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    // Shutting down both directions ends the exchange at once, so the client sees the connection
    // end with no answer.
    shutdown(fd, SHUT_RDWR);
  }
  closedir(fds);
}

void WebService::StopListening() {
  int fd = listen_fd_.load();
  // The exchange makes only the first call act; later calls, or a call before any listening socket
  // is known, do nothing.
  if (fd < 0 || unplugged_.exchange(true)) return;
  // Ends the listening state: waiting connects are reset, new ones
  // refused, and the server's accept loop ends on its own.
  ::shutdown(fd, SHUT_RDWR);
}

// Records the request and looks up its target. It applies the fault armed under "web.<name>", then
// serves the page or runs the CGI. A second fault under "web.<name>.result" can replace or lose
// the CGI's answer.
void WebService::Handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.method = req.method;
  record.target = req.target;
  size_t q = req.target.find('?');
  record.path = req.path;
  // The query is cut from the raw target, so percent escapes stay as sent; a bare trailing "?"
  // gives "".
  record.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  record.body = req.body;
  {
    std::lock_guard<std::mutex> g(mu_);
    // The record is kept before any lookup or fault, so 404s, faulted and hung requests are all
    // recorded.
    requests_.push_back(record);
  }
  // CGI paths are matched exactly, case included.
  const CgiEntry* entry = cgis_.Find(req.path);
  const char* page = PageName(req.path);
  if (!entry && !page) {
    res.status = 404;
    res.set_content("<html><body>Not Found</body></html>\n", "text/html");
    return;
  }
  std::string name = entry ? entry->name : page;
  // Example: "/TarnBox/boxnwConnect" takes the fault "web.boxnwConnect" and "/TarnBox/Tnb.html"
  // takes "web.Tnb.html".
  Fault fault = device_->faults().Take("web." + name);
  switch (fault.kind) {
    case Fault::Kind::kFailWith:
      // A code of 0 means 500; the fault's body is sent as XML even for a plain page.
      res.status = fault.code ? fault.code : 500;
      res.set_content(fault.body, "text/xml");
      return;
    case Fault::Kind::kDelay:
      // Pause returns false only when the service is stopping; the handler then returns with
      // nothing set.
      if (!Pause(fault.delay)) return;
      break;
    case Fault::Kind::kDropConnection:
      DropConnection(req);
      return;
    case Fault::Kind::kHang:
      // The hang lasts until Stop wakes the Pause, and then the connection is cut without an
      // answer.
      Pause(std::chrono::hours(24));
      DropConnection(req);
      return;
    case Fault::Kind::kNone:
    case Fault::Kind::kHold:  // FaultPlan::Take waits out a hold itself
      break;
  }
  // Plain pages are answered only after the fault checks, so faults can still change what they
  // return.
  if (page) {
    res.set_content(kFrontPage, "text/html");
    return;
  }
  CgiContext ctx{*device_, *this, name, req.method,
                 req.method == "POST" ? req.body : record.query, {}};
  ctx.params = ParseParams(ctx.raw);
  Fault result = device_->faults().Take("web." + name + ".result");
  // A kFailWith result fault skips the handler: the CGI answers in its usual form with the fault's
  // code as its result, under the HTTP status that Reply sets.
  CgiAnswer answer = result.kind == Fault::Kind::kFailWith ? ctx.Reply(result.code)
                                                           : entry->handler(ctx);
  if (result.kind == Fault::Kind::kDropConnection) {
    // The device did what was asked; only the answer is lost on the way.
    DropConnection(req);
    return;
  }
  res.status = answer.status;
  // The status and content type are taken as the handler chose them.
  res.set_content(answer.body, answer.content_type.c_str());
}

}  // namespace devsim::web
