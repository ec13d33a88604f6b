#include "study/gnuplot.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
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

namespace {

// Runs gnuplot on the script with its standard output the file `fd`.  Returns
// an empty string, or what went wrong.
std::string draw(const std::string& script, int fd) {
#ifdef _WIN32
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, L"gnuplot.exe", nullptr, MAX_PATH, found, nullptr) == 0)
    return "gnuplot was not found on the PATH; install gnuplot for Windows and put it on the PATH for the plot";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return "no pipe to gnuplot";
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = read_end;
  start.hStdOutput = out;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command = std::wstring(L"\"") + found + L"\"";
  const BOOL started = CreateProcessW(found, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &start, &process);
  CloseHandle(read_end);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  if (!started) {
    CloseHandle(write_end);
    return "gnuplot did not start";
  }
  DWORD written = 0;
  const BOOL sent = WriteFile(write_end, script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
  CloseHandle(write_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (!sent || written != script.size() || status != 0)
    return "gnuplot failed on the plot script";
  return "";
#else
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  char program[] = "gnuplot";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return spawned == ENOENT ? "gnuplot was not found; install gnuplot (Debian: apt-get install gnuplot-nox) for the plot"
                             : std::string("gnuplot did not start: ") + std::strerror(spawned);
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
    return "gnuplot failed on the plot script";
  return "";
#endif
}

}  // namespace

std::string run_gnuplot(const std::string& script, const std::string& svg_path) {
  try {
    OutputFile svg(svg_path);
    const std::string problem = draw(script, svg.descriptor());
    if (!problem.empty()) return svg_path + " not written: " + problem;
    svg.commit();
  } catch (const OutputError& e) {
    return svg_path + " not written: " + e.reason();
  }
  return "";
}

}  // namespace windflow
