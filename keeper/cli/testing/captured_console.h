// A Console whose stdout and stderr are files a test reads back.
#pragma once

#include <cstdio>
#include <string>

#include "keeper/cli/console.h"

namespace keeper::cli::testing {

class CapturedConsole {
 public:
  // The temporary files are removed when closed; out_ and err_ are declared before console_, so
  // both are open when console_ receives them.
  CapturedConsole()
      : out_(std::tmpfile()), err_(std::tmpfile()), console_(out_, err_) {}
  ~CapturedConsole() {
    std::fclose(out_);
    std::fclose(err_);
  }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  Console& console() { return console_; }
  std::string out() const { return Read(out_); }
  std::string err() const { return Read(err_); }

 private:
  // Flushes so buffered writes count and takes the current position as the length. It rewinds to
  // read, then seeks back to the end so later console writes append after the text instead of
  // overwriting it.
  static std::string Read(std::FILE* f) {
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string text(static_cast<size_t>(end), '\0');
    size_t got = std::fread(text.data(), 1, text.size(), f);
    text.resize(got);
    std::fseek(f, 0, SEEK_END);
    return text;
  }

  std::FILE* out_;
  std::FILE* err_;
  Console console_;
};

}  // namespace keeper::cli::testing
