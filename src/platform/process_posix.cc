#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern char** environ;

namespace windflow {

ChildRun run_with_input(const std::string& program, const std::string& input, int output_fd) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {ChildOutcome::kDidNotStart, std::strerror(errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  std::vector<char> name(program.begin(), program.end());
  name.push_back('\0');
  char* argv[] = {name.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, name.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return {spawned == ENOENT ? ChildOutcome::kNotFound : ChildOutcome::kDidNotStart, std::strerror(spawned)};
  }
  // The child may stop reading early; its exit status tells, not a signal here.
  std::signal(SIGPIPE, SIG_IGN);
  const char* data = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    const ssize_t written = ::write(pipe_fds[1], data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {ChildOutcome::kFailed, ""};
  return {};
}

const char* gnuplot_not_found_message() {
  return "gnuplot was not found; install gnuplot (Debian: apt-get install gnuplot-nox) for the plot";
}

}  // namespace windflow
