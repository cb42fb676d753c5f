// A program started by a test, that the test can signal, stop and wait for:
//
//   keeper::cli::ChildProcess p({BOXKEEPER_BIN, "backup", ...},
//                               {"BOXKEEPER_PASSWORD=admin00"});
//   p.Signal(SIGTERM);
//   EXPECT_EQ(p.Wait(), 4);
//
// Its stdout and stderr go to files of their own (err() reads the latter),
// or with Output::kPipe to pipes that the test may close (CloseOutput), as
// when the terminal or ssh session of a program goes away. Every wait is
// bounded in real time; a program that outlives Wait's bound is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/temp_dir.h"

extern char** environ;

namespace keeper::cli {

class ChildProcess {
 public:
  enum class Output { kFiles, kPipe };

  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& extra_env,
               Output output = Output::kFiles) {
    out_path_ = dir_.Sub("stdout");
    err_path_ = dir_.Sub("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::kFiles) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
      if (::pipe(pipe_) != 0) std::abort();
      posix_spawn_file_actions_adddup2(&actions, pipe_[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, pipe_[1], STDERR_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipe_[0]);
      posix_spawn_file_actions_addclose(&actions, pipe_[1]);
    }
    // Never the test's terminal: the program must not prompt there.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // A new process group, away from the test's own terminal signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_[1] >= 0) {
      ::close(pipe_[1]);
      pipe_[1] = -1;
    }
  }

  ~ChildProcess() {
    if (pid_ > 0 && exit_code_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseOutput();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int signo) const {
    if (pid_ > 0) ::kill(pid_, signo);
  }

  // The exit code; -1 when the program was ended by a signal or did not
  // end within `limit` (it is killed then).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(180)) {
    if (exit_code_ != kRunning) return exit_code_;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 || std::chrono::steady_clock::now() >= end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exit_code_ = -1;
        return exit_code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
  }

  // What the program wrote to stderr (stdout with err() of kFiles only).
  std::string err() const { return Read(err_path_); }
  std::string out() const { return Read(out_path_); }

  // Waits until stderr holds `text`.
  bool AwaitErr(std::string_view text,
                std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Closes the reading end of the pipes (Output::kPipe): the program's
  // terminal is gone.
  void CloseOutput() {
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    pipe_[0] = -1;
  }

 private:
  static constexpr int kRunning = -2;

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform::ScopedTempDir dir_;
  std::string out_path_, err_path_;
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  int exit_code_ = kRunning;
};

}  // namespace keeper::cli
