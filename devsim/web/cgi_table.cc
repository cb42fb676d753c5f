/*
 * Holds the CGI table and the request helpers that handlers use. Add keys each entry by its path
 * in a sorted map, and Find and Paths read that map. ParseParams splits form text into a multimap
 * of decoded pairs, which a CgiContext carries. The context's Param, Has, Sid and SessionValid
 * read those pairs. Reply wraps a handler's message XML in the BoxNwLib envelope with the
 * profile's engine version.
 */
#include "devsim/web/cgi_table.h"

#include "devsim/core/device.h"
#include "devsim/web/web_service.h"

namespace devsim::web {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // An escape needs two hex digits after '%'. A bad or cut-off escape such as "%G1" or a final
    // "%4" is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size() &&
        (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (s[i] == '+') {
      // '+' is decoded to a space.
      out += ' ';  // form encoding, as every web server's CGI decodes it
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

void CgiTable::Add(std::string name, std::string path, CgiHandler handler) {
  // The key is copied before path is moved into the entry. An existing entry for the path is
  // replaced.
  std::string key = path;
  by_path_[std::move(key)] = {std::move(name), std::move(path), std::move(handler)};
}

const CgiEntry* CgiTable::Find(std::string_view path) const {
  // by_path_ compares with std::less<>, so a string_view is looked up without building a
  // std::string.
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : &it->second;
}

std::vector<std::string> CgiTable::Paths() const {
  std::vector<std::string> out;
  // Map order, so the paths come out sorted.
  for (const auto& [path, entry] : by_path_) out.push_back(path);
  return out;
}

// Only these four characters are replaced; any other character, the apostrophe included, is copied
// as is.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::multimap<std::string, std::string> ParseParams(std::string_view text) {
  std::multimap<std::string, std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    // Empty pairs such as the middle of "a=1&&b=2" are skipped. A pair with no '=' gets an empty
    // value, and repeated keys are all kept.
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      out.emplace(Decode(pair.substr(0, eq)),
                  eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::string CgiContext::Param(std::string_view key, bool* found) const {
  auto it = params.find(std::string(key));
  if (found) *found = it != params.end();
  // A missing key gives an empty string, the same as one sent with an empty value; pass found to
  // tell them apart.
  return it == params.end() ? "" : it->second;
}

bool CgiContext::Has(std::string_view key) const { return params.count(std::string(key)) > 0; }

uint32_t CgiContext::Sid() const {
  // A missing or non-numeric SID gives 0; strtoul's result is cut to 32 bits.
  return static_cast<uint32_t>(std::strtoul(Param("SID").c_str(), nullptr, 10));
}

// Has is checked first so that a missing SID, which Sid reads as 0, is never looked up as a
// session.
bool CgiContext::SessionValid() const { return Has("SID") && web.SessionOpen(Sid()); }

CgiAnswer CgiContext::Reply(int result, std::string_view message_xml) const {
  CgiAnswer a;
  // message_xml goes in unescaped, so handlers must escape their own values. Only the engine
  // version is escaped here.
  a.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BoxNwLib><Header><Version>" +
           XmlEscape(device.profile().engine_version) + "</Version></Header><Message><Result>" +
           std::to_string(result) + "</Result>" + std::string(message_xml) +
           "</Message></BoxNwLib>\n";
  return a;
}

}  // namespace devsim::web
