// Runs the boxkeeper program for a test: arguments without a shell, an
// environment of the test's choosing, stdout and stderr apart.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace keeper::cli::testing {

// The program's argument and environment vectors, made before fork. The
// test process has threads (the simulated device runs inside it), and one
// of them may hold the allocator's lock when another forks: the child then
// must not allocate, or it may wait for that lock for ever. Between fork
// and exec it only calls what is safe there.
class ExecImage {
 public:
  // `env` is added to (or, with an empty value, removed from) the test's
  // own environment.
  ExecImage(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env)
      : program_(program) {
    args_.push_back(program);
    args_.insert(args_.end(), args.begin(), args.end());
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      std::string_view name = entry.substr(0, entry.find('='));
      if (!env.contains(std::string(name))) env_.emplace_back(entry);
    }
    for (const auto& [k, v] : env)
      if (!v.empty()) env_.push_back(k + "=" + v);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }

  // In the child: never returns.
  [[noreturn]] void Exec() const {
    ::execve(program_.c_str(), argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::string program_;
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

struct ProgramRun {
  int exit_code = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
  std::string all() const { return out + err; }
};

// Runs `program` with `args`; `env` is added to (or, with an empty value,
// removed from) the test's own environment. `in_child`, when given, runs in
// the child before the program starts, and must not allocate (ExecImage);
// when it returns false the child ends with exit code kChildSetupFailed.
inline constexpr int kChildSetupFailed = 125;
inline ProgramRun RunProgram(const std::string& program,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {},
                             const std::function<bool()>& in_child = nullptr) {
  ProgramRun r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  const ExecImage image(program, args, env);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // No terminal: the program must never wait for one.
    ::setsid();
    if (in_child && !in_child()) ::_exit(kChildSetupFailed);
    image.Exec();
  }
  ::close(out[1]);
  ::close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  return r;
}

// The program running in the background, its output going to files, for
// tests that act while it runs (signals, a second run beside it).
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::string& output_prefix)
      : out_path_(output_prefix + ".out"), err_path_(output_prefix + ".err") {
    const ExecImage image(program, args, env);
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::setsid();
      image.Exec();
    }
  }
  ~BackgroundProgram() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int sig) { ::kill(pid_, sig); }

  // Waits for the end; exit_code -1 when a signal ended it.
  ProgramRun Wait() {
    ProgramRun r;
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
      r.exit_code = WEXITSTATUS(status);
    waited_ = true;
    r.out = Read(out_path_);
    r.err = Read(err_path_);
    return r;
  }

 private:
  static std::string Read(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
  }

  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

}  // namespace keeper::cli::testing
