/*
 * Turns the password options into one PasswordSource and reads the password from it.
 * ReadPasswordSource checks that at most one source is named and otherwise keeps the environment
 * default. ReadPassword clears the Password, then reads the variable itself or hands the source to
 * FromFile, FromCommand or FromPrompt. Each helper sets given only when it succeeds, and fills
 * Failure with kExitCredentials when the source cannot be used.
 */
#include "keeper/cli/password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace keeper::cli {
namespace {

// Longer than any password a device takes (511 bytes), so that a file of
// something else is noticed rather than cut.
constexpr size_t kMaxPasswordBytes = 4096;
// Permission bits of group and others.
constexpr mode_t kNotOwnerBits = S_IRWXG | S_IRWXO;

// The first line, without its line break (LF or CR LF).
std::string FirstLine(std::string text) {
  // Only the first LF counts, and then one CR before it, so "a\r\nb" gives "a" while a CR
  // elsewhere in the line stays.
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// Closes the descriptor when it leaves scope, on every return path of FromFile; copying is deleted
// so the descriptor is closed only once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool FromFile(const PasswordSource& s, Password* p, Failure* f) {
  f->exit_code = kExitCredentials;
  // O_CLOEXEC keeps the descriptor out of a later password command, and O_NOCTTY keeps a terminal
  // named here from becoming the controlling terminal.
  Fd fd(::open(s.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    f->what = "cannot read the password file " + s.name + ": " +
              std::strerror(errno);
    f->todo = "Name a file that exists and that you may read.";
    return false;
  }
  struct stat st {};
  // The check runs on the open descriptor, so it applies to the very file that is then read. A
  // directory opens but fails here.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    f->what = "the password file " + s.name + " is not a regular file";
    f->todo = "Name a file that holds the password on its first line.";
    return false;
  }
  // Any group or other bit refuses the file, write and execute included, so 0620 fails just as
  // 0640 does, while 0400 passes.
  if (st.st_mode & kNotOwnerBits) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o",
                  static_cast<unsigned>(st.st_mode & 0777));
    f->what = "the password file " + s.name + " may be read by others (mode " +
              mode + "); it is not used";
    f->todo = "Let only its owner read it: chmod 600 " + s.name;
    return false;
  }
  // One byte more than the limit is read, so a first line that fills the buffer counts as too
  // long. For example, 5000 bytes with no line break give 4097 bytes and are refused.
  std::string text(kMaxPasswordBytes + 1, '\0');
  size_t got = 0;
  for (;;) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->what = "cannot read the password file " + s.name + ": " +
                std::strerror(errno);
      return false;
    }
    if (n == 0 || (got += static_cast<size_t>(n)) == text.size()) break;
  }
  text.resize(got);
  p->text = FirstLine(std::move(text));
  if (p->text.size() > kMaxPasswordBytes) {
    f->what = "the first line of the password file " + s.name +
              " is too long to be a password";
    return false;
  }
  p->given = true;
  return true;
}

bool FromCommand(const PasswordSource& s, Password* p, Failure* f) {
  f->exit_code = kExitCredentials;
  // Flushes every output stream before the child starts, so what has already been written comes
  // out ahead of anything the command prints.
  std::fflush(nullptr);
  std::FILE* pipe = ::popen(s.name.c_str(), "re");
  if (!pipe) {
    f->what = "cannot run the password command '" + s.name + "': " +
              std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0 &&
         text.size() <= kMaxPasswordBytes)
    text.append(buf, n);
  int status = ::pclose(pipe);
  // A failed pclose, a command ended by a signal and a nonzero exit all fail, and the output
  // already read is dropped. The exit status is named only when the command exited normally.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    f->what = "the password command '" + s.name + "' failed" +
              (status != -1 && WIFEXITED(status)
                   ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                   : std::string());
    f->todo = "Run the command by hand to see why; boxkeeper takes the first "
              "line it prints.";
    return false;
  }
  p->text = FirstLine(std::move(text));
  p->given = true;
  return true;
}

bool FromPrompt(Password* p, Failure* f, std::string_view prompt) {
  // The prompt goes to the terminal itself, so it still works when stdin and stdout are
  // redirected.
  std::FILE* tty = std::fopen("/dev/tty", "r+e");
  if (!tty) {
    f->exit_code = kExitCredentials;
    f->what = "cannot prompt for the password: no terminal";
    f->todo = "Give the password with --password-file, --password-command "
              "or the environment variable " +
              std::string(kDefaultPasswordVariable) + ".";
    return false;
  }
  std::fputs(std::string(prompt).c_str(), tty);
  std::fflush(tty);
  termios old{};
  // When the terminal settings cannot be read, the password is read with echo still on.
  bool restore = tcgetattr(fileno(tty), &old) == 0;
  if (restore) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
  }
  char buf[kMaxPasswordBytes] = {};
  bool got = std::fgets(buf, sizeof buf, tty) != nullptr;
  if (restore) tcsetattr(fileno(tty), TCSAFLUSH, &old);
  // The typed Enter was not echoed, so this newline moves the terminal to a fresh line.
  std::fputc('\n', tty);
  std::fclose(tty);
  // End of input gives an empty password that still counts as given, and the buffer is zeroed
  // afterwards.
  p->text = FirstLine(got ? buf : "");
  std::memset(buf, 0, sizeof buf);
  p->given = true;
  return true;
}

}  // namespace

std::string PasswordSource::Describe() const {
  switch (kind) {
    case Kind::kEnvironment: return "the environment variable " + name;
    case Kind::kFile: return "the password file " + name;
    case Kind::kCommand: return "the output of '" + name + "'";
    case Kind::kPrompt: return "the password typed at the prompt";
    case Kind::kNone: return "no password source";
  }
  return {};
}

std::optional<PasswordSource> ReadPasswordSource(const ParsedArgs& args,
                                                 std::string* error) {
  PasswordSource s;
  int given = 0;
  if (auto v = args.Value("password-env")) {
    ++given;
    s = {PasswordSource::Kind::kEnvironment, *v};
  }
  if (auto v = args.Value("password-file")) {
    ++given;
    s = {PasswordSource::Kind::kFile, *v};
  }
  if (auto v = args.Value("password-command")) {
    ++given;
    s = {PasswordSource::Kind::kCommand, *v};
  }
  if (args.Has("ask-password")) {
    ++given;
    s = {PasswordSource::Kind::kPrompt, ""};
  }
  // Every named option counts, so any two of them fail here even though the later assignment would
  // win.
  if (given > 1) {
    *error = "give one password source: --password-env, --password-file, "
             "--password-command or --ask-password";
    return std::nullopt;
  }
  // Naming no option keeps the BOXKEEPER_PASSWORD default. An empty value such as --password-file=
  // is refused, but the prompt needs no name.
  if (s.kind != PasswordSource::Kind::kPrompt && s.name.empty()) {
    *error = "the password source needs a name";
    return std::nullopt;
  }
  return s;
}

// *p is cleared first, so a Password reused after an earlier read keeps nothing from it.
bool ReadPassword(const PasswordSource& s, Password* p, Failure* f,
                  std::string_view prompt) {
  *p = Password{};
  switch (s.kind) {
    case PasswordSource::Kind::kEnvironment:
      // An unset variable is not an error and gives true with given false; a variable that is set
      // but empty is given as an empty password.
      if (const char* v = std::getenv(s.name.c_str())) {
        p->text = v;
        p->given = true;
      }
      return true;
    case PasswordSource::Kind::kFile: return FromFile(s, p, f);
    case PasswordSource::Kind::kCommand: return FromCommand(s, p, f);
    case PasswordSource::Kind::kPrompt: return FromPrompt(p, f, prompt);
    case PasswordSource::Kind::kNone: return true;
  }
  return false;
}

}  // namespace keeper::cli
