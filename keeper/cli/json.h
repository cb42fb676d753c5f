// JSON values and their text, for the --json output of boxkeeper.
//
// A value is built in memory and written once, so that a command's output
// is one well-formed document whatever happened on the way:
//
//   JsonValue v = JsonValue::Object();
//   v.Set("archive", path).Set("boxes", 3);
//   std::fputs(v.Text().c_str(), stdout);
//
// Texts are UTF-8. Control characters are escaped; bytes that are not
// valid UTF-8 (box names of a device in another code page) become U+FFFD,
// so that a reader never sees an invalid document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace keeper::cli {

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  // Members keep the order in which they were set.
  using Members = std::vector<std::pair<std::string, JsonValue>>;

  JsonValue() = default;  // null
  JsonValue(bool b) : v_(b) {}
  JsonValue(int v) : v_(static_cast<int64_t>(v)) {}
  JsonValue(int64_t v) : v_(v) {}
  JsonValue(uint32_t v) : v_(static_cast<int64_t>(v)) {}
  JsonValue(uint64_t v) : v_(v) {}
  JsonValue(double v) : v_(v) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(std::string_view s) : v_(std::string(s)) {}

  static JsonValue Object() { return JsonValue(Members{}); }
  static JsonValue List() { return JsonValue(Array{}); }

  // On an object: sets a member (replacing one of the same key).
  JsonValue& Set(std::string_view key, JsonValue value);
  // On an object: sets every member of the object `other`, in its order.
  JsonValue& Merge(JsonValue other);
  // On an array: appends.
  JsonValue& Append(JsonValue value);

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }

  // The document, indented by two spaces per level, ending in a line feed.
  std::string Text() const;

 private:
  explicit JsonValue(Members m) : v_(std::move(m)) {}
  explicit JsonValue(Array a) : v_(std::move(a)) {}
  void Write(std::string* out, int depth) const;

  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string,
               Array, Members>
      v_;
};

// `text` as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

}  // namespace keeper::cli
