/*
 * Writes boxkeeper's output. Results and the JSON document go to out; notes, warnings and failures
 * go to err with a "boxkeeper: " prefix. Verbosity and JSON mode decide what is written, but Fail
 * always writes to err and in JSON mode also writes the failure document.
 */
#include "keeper/cli/console.h"

#include "keeper/cli/diagnostic_log.h"

namespace keeper::cli {
namespace {

constexpr char kPrefix[] = "boxkeeper: ";

// The whole line is built first so it goes out in one fputs. A newline is added only when missing,
// and each line is flushed so stderr and stdout appear in order.
void Line(std::FILE* f, std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += text;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), f);
  std::fflush(f);
}

}  // namespace

Console::Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}
Console::~Console() = default;

void Console::WatchDiagnosticLog(const std::string& path) {
  log_ = std::make_unique<DiagnosticLogWatch>(path);
}

void Console::Print(std::string_view text) {
  // In JSON mode stdout must hold only the one document, so plain results are dropped.
  if (json_) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void Console::Note(std::string_view text) {
  if (verbosity_ == Verbosity::kQuiet) return;
  Line(err_, kPrefix, text);
}

void Console::Detail(std::string_view text) {
  if (verbosity_ != Verbosity::kVerbose) return;
  Line(err_, kPrefix, text);
}

void Console::Warn(std::string_view text) {
  Line(err_, std::string(kPrefix) + "warning: ", text);
}

void Console::Json(JsonValue result) {
  if (!json_) return;
  JsonValue doc = JsonValue::Object();
  // ok and command are set before the merge so they come first in the document.
  doc.Set("ok", true).Set("command", command_);
  doc.Merge(std::move(result));
  std::fputs(doc.Text().c_str(), out_);
  std::fflush(out_);
}

int Console::Fail(const Failure& f) {
  std::string text = f.what;
  // A zero library code is left out of the text.
  if (f.error) text += " (error " + std::to_string(f.error) + ")";
  Line(err_, kPrefix, text);
  if (!f.todo.empty()) Line(err_, "  ", f.todo);
  // The log is named only when a watch was set and it reports new entries.
  const bool logged = log_ && log_->HasNewEntries();
  if (logged) Line(err_, "  ", "The diagnostic log " + log_->path() + " has details.");
  if (json_) {
    JsonValue doc = JsonValue::Object();
    doc.Set("ok", false)
        .Set("command", command_)
        .Set("exit_code", f.exit_code)
        .Set("kind", ExitKind(f.exit_code))
        .Set("message", f.what);
    if (!f.todo.empty()) doc.Set("hint", f.todo);
    if (f.error) doc.Set("error", f.error);
    if (logged) doc.Set("log", log_->path());
    if (!f.details.is_null()) doc.Merge(f.details);
    std::fputs(doc.Text().c_str(), out_);
    std::fflush(out_);
  }
  // Returning the code lets a command write return console.Fail(...).
  return f.exit_code;
}

}  // namespace keeper::cli
