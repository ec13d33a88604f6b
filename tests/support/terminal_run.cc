/*
 * Runs a child process on two raw pseudo-terminals and an input pipe, and gathers what it prints
 * until both terminals close or a time limit passes. A single poll loop sends the input when it is
 * due and appends whatever arrives to the result. The parent closes its copies of the child's ends
 * right after the fork, because the end of output shows only once nobody holds them open. The exit
 * status is collected last.
 */
#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace windflow::testing {
namespace {

constexpr auto kInputWait = std::chrono::seconds(10);
constexpr auto kRunLimit = std::chrono::seconds(60);

struct Pty {
  int master = -1;
  int slave = -1;
};

Pty raw_pty() {
  Pty pty;
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios mode{};
  tcgetattr(pty.slave, &mode);
  // By default a terminal turns "\n" into "\r\n" on output; raw mode switches that off.
  cfmakeraw(&mode);
  tcsetattr(pty.slave, TCSANOW, &mode);
  return pty;
}

// Reads what is there; false once the other side is gone (EIO on Linux).
bool drain(int fd, std::string& into) {
  char block[4096];
  const ssize_t got = ::read(fd, block, sizeof block);
  if (got > 0) {
    into.append(block, static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

TerminalRun run_on_terminal(const TempDir& dir, const std::vector<std::string>& argv, const std::string& locale,
                            const std::string& input, const std::string& wait_for) {
  Pty out = raw_pty();
  Pty err = raw_pty();
  int in[2];
  if (pipe(in) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out.slave, STDOUT_FILENO);
    dup2(err.slave, STDERR_FILENO);
    // A copy of in[1] left open here would keep the child from ever seeing the end of its own
    // standard input.
    for (int fd : {in[0], in[1], out.master, out.slave, err.master, err.slave}) close(fd);
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LANG", locale.c_str(), 1);
    unsetenv("LC_CTYPE");
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  close(in[0]);
  close(out.slave);
  close(err.slave);
  TerminalRun run;
  const auto start = std::chrono::steady_clock::now();
  bool input_sent = false;
  bool out_open = true;
  bool err_open = true;
  auto send_input = [&] {
    run.seen_before_input = wait_for.empty() || run.out.find(wait_for) != std::string::npos;
    // A program that ended without reading leaves a pipe without reader: the
    // write fails, which tells nothing the program's own output does not.
    void (*kept)(int) = std::signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) run.input_refused = true;
    std::signal(SIGPIPE, kept);
    close(in[1]);
    input_sent = true;
  };
  while ((out_open || err_open) && std::chrono::steady_clock::now() - start < kRunLimit) {
    if (!input_sent && (wait_for.empty() || run.out.find(wait_for) != std::string::npos ||
                        std::chrono::steady_clock::now() - start > kInputWait))
      send_input();
    // poll ignores a negative descriptor and reports no events for it, so a closed terminal drops
    // out while the array keeps its shape.
    pollfd fds[2] = {{out_open ? out.master : -1, POLLIN, 0}, {err_open ? err.master : -1, POLLIN, 0}};
    // The 100 ms limit brings the loop back to its clock checks even while the child is silent.
    if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
    if (out_open && fds[0].revents != 0) out_open = drain(out.master, run.out);
    if (err_open && fds[1].revents != 0) err_open = drain(err.master, run.err);
  }
  // The loop can end before the input was due. The pipe must still be closed, or a child reading
  // standard input would keep waitpid waiting.
  if (!input_sent) send_input();
  close(out.master);
  close(err.master);
  int raw = 0;
  waitpid(child, &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace windflow::testing
