// The CGIs the simulated web server answers, in one table per web service.
// A CGI is a function; the file that holds it adds it to the table in its
// Add...Cgis function (standard_cgis.h), which StandardCgis calls:
//
//   // devsim/web/box_cgis.cc
//   namespace devsim::web {
//   namespace {
//   CgiAnswer GetBoxList(CgiContext& ctx) {
//     if (!ctx.SessionValid()) return ctx.Reply(kResultBadSession);
//     return ctx.Reply(0, "<Boxes NumOfBoxes=\"0\"></Boxes>");
//   }
//   }  // namespace
//   void AddBoxCgis(CgiTable& table) {
//     table.Add("boxnwGetBoxList", "/TarnBox/Admin/boxnwGetBoxList", GetBoxList);
//   }
//   }  // namespace devsim::web
//
// The server records the request, applies the faults armed for the CGI,
// and calls the handler with the request's parameters (query of a GET or
// body of a POST, already split and percent-decoded). See docs/devsim-web.md.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {
class Device;
}

namespace devsim::web {

class WebService;

inline constexpr int kResultOk = 0;
// Result code for a request whose SID names no open web session.
inline constexpr int kResultBadSession = 3;
// A connect answered so opens the restricted session.
inline constexpr int kResultRestricted = 4;

struct CgiAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "text/xml";
};

struct CgiContext {
  Device& device;
  WebService& web;
  std::string name;    // the CGI's name, e.g. "boxnwConnect"
  std::string method;  // "GET" or "POST"
  std::string raw;     // the query text as it arrived (GET) or the body (POST)
  std::multimap<std::string, std::string> params;  // decoded, in order

  // The first value of a parameter, or nullopt-like empty with *found false.
  std::string Param(std::string_view key, bool* found = nullptr) const;
  bool Has(std::string_view key) const;
  // SID names a web session the device opened and has not closed.
  bool SessionValid() const;
  uint32_t Sid() const;

  // A BoxNwLib reply: Header/Version from the profile, Message/Result, and
  // `message_xml` after Result inside Message.
  CgiAnswer Reply(int result, std::string_view message_xml = "") const;
};

using CgiHandler = std::function<CgiAnswer(CgiContext&)>;

struct CgiEntry {
  std::string name;  // fault point "web.<name>"
  std::string path;
  CgiHandler handler;
};

class CgiTable {
 public:
  // `name` is the CGI's name (fault point "web.<name>"). Adding a path
  // twice replaces the earlier entry.
  void Add(std::string name, std::string path, CgiHandler handler);
  // Null when no CGI serves that path.
  const CgiEntry* Find(std::string_view path) const;
  // Sorted.
  std::vector<std::string> Paths() const;

 private:
  std::map<std::string, CgiEntry, std::less<>> by_path_;
};

// Text escaped for XML element content.
std::string XmlEscape(std::string_view text);
// "a=1&b=%41" -> {a:1, b:A}; '+' stays '+'.
std::multimap<std::string, std::string> ParseParams(std::string_view text);

}  // namespace devsim::web
