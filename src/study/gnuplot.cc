#include "study/gnuplot.h"

#include <fcntl.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/output_file.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace windflow {

std::string run_gnuplot(const std::string& script, const std::string& svg_path) {
  const std::string install = "install gnuplot (Debian: apt-get install gnuplot-nox) for the plot";
#ifdef _WIN32
  (void)script;
  return svg_path + " not written: this build draws no plots; " + install;
#else
  std::unique_ptr<OutputFile> svg;
  try {
    svg = std::make_unique<OutputFile>(svg_path);
  } catch (const OutputError& e) {
    return svg_path + " not written: " + e.reason();
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return svg_path + " not written: " + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, svg->descriptor(), STDOUT_FILENO);
  char program[] = "gnuplot";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return spawned == ENOENT ? svg_path + " not written: gnuplot was not found; " + install
                             : svg_path + " not written: gnuplot did not start: " + std::strerror(spawned);
  }
  // gnuplot may stop reading early; its exit status tells, not a signal here.
  std::signal(SIGPIPE, SIG_IGN);
  const char* data = script.data();
  std::size_t left = script.size();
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
  if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return svg_path + " not written: gnuplot failed on the plot script";
  try {
    svg->commit();
  } catch (const OutputError& e) {
    return svg_path + " not written: " + e.reason();
  }
  return "";
#endif
}

}  // namespace windflow
