// Where boxkeeper's words go: results on stdout, what is going on and what
// went wrong on stderr, and with --json one JSON document on stdout. Every
// failure is reported through Fail(), the one place that words errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "keeper/cli/exit_codes.h"
#include "keeper/cli/json.h"

namespace keeper::cli {

class DiagnosticLogWatch;

enum class Verbosity { kQuiet, kNormal, kVerbose };

// What went wrong, in the words an administrator acts on.
struct Failure {
  int exit_code = kExitFailed;
  std::string what;    // what happened, naming the device, archive or box
  std::string todo;    // what to do about it; empty when nothing helps
  uint32_t error = 0;  // the client library's code, 0 when none
  // Members of the command's own that the JSON failure document carries
  // after the common ones (an object, or null for none).
  JsonValue details = JsonValue();
};

class Console {
 public:
  Console(std::FILE* out, std::FILE* err);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_verbosity(Verbosity v) { verbosity_ = v; }
  Verbosity verbosity() const { return verbosity_; }
  void set_json(bool on) { json_ = on; }
  bool json() const { return json_; }
  // Named in the JSON output.
  void set_command(std::string_view name) { command_ = name; }
  // From now on an error points to the diagnostic log when this run wrote
  // entries there.
  void WatchDiagnosticLog(const std::string& path);

  // The command's result text on stdout; nothing in JSON mode.
  void Print(std::string_view text);
  // What is going on, on stderr; not with -q.
  void Note(std::string_view text);
  // More detail, on stderr with -v only.
  void Detail(std::string_view text);
  // Something changed or left out that the user must know; always shown.
  void Warn(std::string_view text);
  // The result document on stdout, in JSON mode only. A success object
  // gets "ok": true and the command's name first.
  void Json(JsonValue result);
  // Reports the failure (and in JSON mode writes the failure document);
  // returns its exit code.
  int Fail(const Failure& failure);

  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }

 private:
  std::FILE* out_;
  std::FILE* err_;
  Verbosity verbosity_ = Verbosity::kNormal;
  bool json_ = false;
  std::string command_;
  std::unique_ptr<DiagnosticLogWatch> log_;
};

}  // namespace keeper::cli
