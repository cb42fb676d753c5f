/*
 * Reads command-line arguments against the OptionSpec list a command declares, and provides the
 * shared number and box-list readers. ParseOptions walks the arguments once, left to right,
 * sorting each into positional arguments, a "--" terminator, long options (optionally with
 * "=value") and single-letter short options. Each option is looked up with FindLong or FindShort,
 * and its value is taken inline or from the next argument into ParsedArgs. Unknown options go
 * through UnknownOption, which asks ClosestMatch. ClosestMatch ranks candidates by EditDistance
 * and falls back to a unique prefix. ParseBoxList builds on ParseNumber, and BoxListText writes
 * such a list back as text.
 */
#include "keeper/cli/cli_args.h"

#include <algorithm>
#include <charconv>

namespace keeper::cli {
namespace {

// These limits are enforced by ParseBoxList: box numbers from 0 to 999, and at most 100 distinct
// boxes after repeats are dropped.
constexpr uint32_t kMaxBoxNumber = 999;
constexpr size_t kMaxBoxes = 100;

// Optimal string alignment distance: insertions, deletions, changes and
// swaps of neighbours each count one.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b, held in a
  // full (|a|+1) by (|b|+1) table. Row 0 and column 0 count pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1,
                                     std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + cost});
      // Swapping two neighbours costs one edit, not two. For example, "backpu" against "backup"
      // gives 1, through the "pu"/"up" step.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A linear scan in which the first spec with that name wins.
const OptionSpec* FindLong(const std::vector<OptionSpec>& options,
                           std::string_view name) {
  for (const OptionSpec& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& options, char c) {
  // A short_name of 0 means the option has no letter, so it must never match.
  for (const OptionSpec& o : options)
    if (o.short_name && o.short_name == c) return &o;
  return nullptr;
}

// All leading dashes are stripped before comparing, so "--adress" and "-adress" both compare as
// "adress". The suggestion is always written in the two-dash form.
std::string UnknownOption(std::string_view given,
                          const std::vector<OptionSpec>& options) {
  std::string error = "unknown option '" + std::string(given) + "'";
  std::string_view bare = given;
  while (!bare.empty() && bare.front() == '-') bare.remove_prefix(1);
  std::vector<std::string_view> names;
  for (const OptionSpec& o : options) names.push_back(o.name);
  std::string guess = ClosestMatch(bare, names);
  if (!guess.empty()) error += "; did you mean '--" + guess + "'?";
  return error;
}

}  // namespace

// values_ uses the transparent std::less<>, so the string_view is looked up without building a
// std::string.
std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Assignment overwrites, which is why a repeated option keeps its later value. Switches are stored
// with an empty value.
void ParsedArgs::Add(std::string_view name, std::string value) {
  values_[std::string(name)] = std::move(value);
}

std::optional<ParsedArgs> ParseOptions(const std::vector<std::string>& args,
                                       const std::vector<OptionSpec>& options,
                                       std::string* error,
                                       std::string* unknown) {
  ParsedArgs out;
  bool only_arguments = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An argument that does not start with '-', or is only one character, is positional; that
    // covers "-" alone. After "--" every argument is positional.
    if (only_arguments || a.size() < 2 || a[0] != '-') {
      out.AddPositional(a);
      continue;
    }
    if (a == "--") {
      only_arguments = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::optional<std::string> inline_value;
    // For "--name=value", shown is cut to "--name", so the value is not repeated in error
    // messages.
    std::string shown = a;  // as the user wrote it, for messages
    if (a[1] == '-') {
      std::string_view body(a);
      body.remove_prefix(2);
      // Only the first '=' splits name from value. For example, "--password-file=/x/a=b" gives the
      // name "password-file" and the value "/x/a=b". Without '=', substr(0, npos) keeps the whole
      // body as the name.
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      if (eq != std::string_view::npos) {
        inline_value = std::string(body.substr(eq + 1));
        shown = "--" + std::string(name);
      }
      spec = FindLong(options, name);
      if (!spec) {
        *error = UnknownOption(shown, options);
        if (unknown) *unknown = std::string(name);
        return std::nullopt;
      }
    } else {
      // A single dash with several letters is refused whole. *unknown is set only for unknown long
      // options, never on this path.
      if (a.size() != 2) {
        // -abc: short options are not bundled; it may be a long one with
        // a single dash.
        *error = UnknownOption(a, options);
        return std::nullopt;
      }
      spec = FindShort(options, a[1]);
      if (!spec) {
        *error = UnknownOption(a, options);
        return std::nullopt;
      }
    }
    // Messages name the long form even when the short letter was typed, so "-a" without a value
    // reports "--address needs a value (ADDR)".
    const std::string long_form = "--" + std::string(spec->name);
    if (spec->value_name.empty()) {
      if (inline_value) {
        *error = long_form + " takes no value";
        return std::nullopt;
      }
      out.Add(spec->name, "");
      continue;
    }
    if (!inline_value) {
      // The next argument is taken as the value even when it starts with '-'. ++i then skips it,
      // so "--address -f" sets address to "-f".
      if (i + 1 >= args.size()) {
        *error = long_form + " needs a value (" +
                 std::string(spec->value_name) + ")";
        return std::nullopt;
      }
      inline_value = args[++i];
    }
    out.Add(spec->name, std::move(*inline_value));
  }
  return out;
}

std::string ClosestMatch(std::string_view word,
                         const std::vector<std::string_view>& candidates) {
  if (word.empty()) return {};
  std::string_view best;
  size_t best_distance = SIZE_MAX;
  bool tie = false;
  for (std::string_view c : candidates) {
    size_t d = EditDistance(word, c);
    // An equally near but different candidate marks a tie. A later, strictly nearer candidate
    // clears it. A duplicate of the best string is not a tie.
    if (d < best_distance) {
      best = c;
      best_distance = d;
      tie = false;
    } else if (d == best_distance && c != best) {
      tie = true;
    }
  }
  // The allowance is a third of the word's length, with a minimum of one. "bakup" (length 5)
  // allows 1, and its distance to "backup" is 1. "restroe" (length 7) allows 2, and its swap costs
  // 1.
  const size_t allowed = std::max<size_t>(1, word.size() / 3);
  if (best_distance <= allowed && !tie) return std::string(best);
  // An abbreviation of exactly one candidate.
  std::string_view only;
  for (std::string_view c : candidates) {
    if (word.size() >= 3 && c.substr(0, word.size()) == word) {
      if (!only.empty()) return {};
      only = c;
    }
  }
  return std::string(only);
}

// from_chars into uint32_t accepts no sign or leading space, and reports overflow through ec. The
// end check rejects trailing characters, as in "12a".
std::optional<uint32_t> ParseNumber(std::string_view s, uint32_t min,
                                    uint32_t max) {
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < min ||
      v > max)
    return std::nullopt;
  return v;
}

// Because the loop runs while start <= size, an empty last part is still parsed and refused. "1,"
// fails on its empty tail, and "" fails at once.
std::optional<std::vector<uint32_t>> ParseBoxList(const std::string& text) {
  std::vector<uint32_t> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part(text.data() + start,
                          (comma == std::string::npos ? text.size() : comma) -
                              start);
    // A part containing '-' is a range. "-1" and "1-" fail because one side is empty, and "5-2"
    // fails because the start exceeds the end.
    size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      auto n = ParseNumber(part, 0, kMaxBoxNumber);
      if (!n) return std::nullopt;
      out.push_back(*n);
    } else {
      auto a = ParseNumber(part.substr(0, dash), 0, kMaxBoxNumber);
      auto b = ParseNumber(part.substr(dash + 1), 0, kMaxBoxNumber);
      if (!a || !b || *a > *b) return std::nullopt;
      // Since b is at most 999, the loop cannot overflow. Ranges are expanded before the count
      // check, so "0-200" yields 201 boxes and is then refused.
      for (uint32_t i = *a; i <= *b; ++i) out.push_back(i);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Keep the order given, drop repeats: a box is backed up once.
  std::vector<uint32_t> unique;
  // A quadratic scan keeps first occurrences in their order. The limit of 100 is checked after
  // repeats are dropped.
  for (uint32_t n : out)
    if (std::find(unique.begin(), unique.end(), n) == unique.end())
      unique.push_back(n);
  if (unique.size() > kMaxBoxes) return std::nullopt;
  return unique;
}

// " and " goes before the last item and ", " between the others. An empty list gives "".
std::string BoxListText(const std::vector<uint32_t>& boxes) {
  std::string out;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (i) out += i + 1 == boxes.size() ? " and " : ", ";
    out += std::to_string(boxes[i]);
  }
  return out;
}

}  // namespace keeper::cli
