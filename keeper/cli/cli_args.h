// The command line of boxkeeper: options of the forms --name=value,
// --name value, -x value and switches, checked against the options a
// command declares, and the value readers the commands share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keeper::cli {

struct OptionSpec {
  std::string_view name;        // "address" for --address
  char short_name = 0;          // 'a' for -a; 0 for none
  std::string_view value_name;  // "ADDR"; empty for a switch
  std::string_view help;        // one line or more for --help
};

class ParsedArgs {
 public:
  bool Has(std::string_view name) const { return values_.count(std::string(name)) > 0; }
  // The value given; an option given twice keeps the later value.
  std::optional<std::string> Value(std::string_view name) const;
  const std::vector<std::string>& positional() const { return positional_; }

  void Add(std::string_view name, std::string value);
  void AddPositional(std::string value) { positional_.push_back(std::move(value)); }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> positional_;
};

// Parses args against `options`. "--" ends the options; "-" alone is an
// argument. nullopt and *error on bad input; the error names the option
// and, for a misspelt one, the option it probably meant. An option that is
// not among `options` is also left in *unknown (without dashes) when
// `unknown` is given.
std::optional<ParsedArgs> ParseOptions(const std::vector<std::string>& args,
                                       const std::vector<OptionSpec>& options,
                                       std::string* error,
                                       std::string* unknown = nullptr);

// The candidate that `word` most likely is a misspelling of, or "" when
// none is close: at most one edit for short words, a third of the length
// for longer ones (an edit: a letter inserted, dropped, changed, or two
// neighbours swapped), or a prefix of exactly one candidate.
std::string ClosestMatch(std::string_view word,
                         const std::vector<std::string_view>& candidates);

// A decimal number from min to max; nullopt otherwise.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t min,
                                    uint32_t max);

// "1,2,5" or "1-3,7"; numbers 0..999, at most 100 boxes, in the order given
// without repeats. nullopt on bad input.
std::optional<std::vector<uint32_t>> ParseBoxList(const std::string& text);

// "1, 2 and 5".
std::string BoxListText(const std::vector<uint32_t>& boxes);

}  // namespace keeper::cli
