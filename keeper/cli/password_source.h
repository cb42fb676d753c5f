// Where the device password comes from: an environment variable (by
// default BOXKEEPER_PASSWORD), a file only its owner may read, the output
// of a command, or a prompt on the terminal. Never the command line, where
// every user of the machine could read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keeper/cli/cli_args.h"
#include "keeper/cli/console.h"

namespace keeper::cli {

inline constexpr char kDefaultPasswordVariable[] = "BOXKEEPER_PASSWORD";

struct PasswordSource {
  // kNone: no password at all (a configuration that names no file).
  enum class Kind { kEnvironment, kFile, kCommand, kPrompt, kNone };
  Kind kind = Kind::kEnvironment;
  std::string name = kDefaultPasswordVariable;  // variable, file or command

  // "the environment variable BOXKEEPER_PASSWORD", "the file /x", ...
  std::string Describe() const;
};

// The source the options name; at most one may be given. nullopt and
// *error otherwise.
std::optional<PasswordSource> ReadPasswordSource(const ParsedArgs& args,
                                                 std::string* error);

struct Password {
  std::string text;
  bool given = false;  // false: the source had none (variable unset)
};

// Reads the password; false and *failure when the source cannot be used
// (a file others may read, a command that fails, no terminal). A prompt
// asks with `prompt`.
bool ReadPassword(const PasswordSource& source, Password* password,
                  Failure* failure,
                  std::string_view prompt = "device password: ");

}  // namespace keeper::cli
