/*
 * Finds a program in the PATH and runs it with its three standard streams redirected: input from a
 * pipe, output to the caller's descriptor, errors into a second pipe. One poll loop serves both
 * pipes until each is closed, and only then is the child waited for. The outcome joins two facts:
 * whether the child took all the input and how it exited.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace windflow {
namespace {

constexpr std::size_t kKeptErrorBytes = 1024;
const char* const kPathWithoutPATH = "/bin:/usr/bin";
const char* const kUtf8Locale = "C.UTF-8";

// Our environment, with LC_ALL naming the UTF-8 locale where the system has
// it (the entries point into `environ` and `kept`).
std::vector<char*> child_environment(std::string& kept) {
  std::vector<char*> entries;
  // Opened only to learn whether the system has the locale; this process keeps its own.
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, kUtf8Locale, locale_t{});
  if (utf8 != locale_t{}) {
    ::freelocale(utf8);
    kept = std::string("LC_ALL=") + kUtf8Locale;
  }
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (kept.empty() || std::strncmp(*entry, "LC_ALL=", 7) != 0) entries.push_back(*entry);
  if (!kept.empty()) entries.push_back(kept.data());
  entries.push_back(nullptr);
  return entries;
}

}  // namespace

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : kPathWithoutPATH;
  // With "/usr/bin::bin:/opt/x" the folders tried are /usr/bin and /opt/x; the empty entry and
  // "bin" are passed over. An empty PATH is one empty entry, so nothing is found.
  for (std::size_t from = 0; from <= folders.size();) {
    std::size_t colon = folders.find(':', from);
    if (colon == std::string::npos) colon = folders.size();
    const std::string folder = folders.substr(from, colon - from);
    from = colon + 1;
    // An empty entry or a relative one would be the current folder or below it.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + "/" + name;
    struct stat st {};
    // A folder can pass the X_OK test too, hence the check for a regular file.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

ChildRun run_with_input(const std::string& path, const std::string& input, int output_fd) {
  int in[2];
  int err[2];
  // Close-on-exec keeps the child from inheriting our end of its input pipe, which would hide the
  // end of input from it. The copies made by dup2 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0) return {ChildOutcome::kDidNotStart, std::strerror(errno), ""};
  if (::pipe2(err, O_CLOEXEC) != 0) {
    // Saved because the closes below may change errno.
    const int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    return {ChildOutcome::kDidNotStart, std::strerror(error), ""};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  char* argv[] = {name.data(), nullptr};
  pid_t pid = 0;
  std::string locale;
  std::vector<char*> environment = child_environment(locale);
  // posix_spawn returns its error number, so the result is tested and not errno. The child gets
  // its own path as argv[0] and no other argument.
  const int spawned = posix_spawn(&pid, name.data(), &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(err[0]);
    return {spawned == ENOENT ? ChildOutcome::kNotFound : ChildOutcome::kDidNotStart, std::strerror(spawned), ""};
  }
  // The child may stop reading early; its exit status tells, not a signal here.
  std::signal(SIGPIPE, SIG_IGN);
  ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  // The script in and the errors out at once: a child that writes much to
  // its standard error before reading all its input is never left waiting.
  ChildRun run;
  const char* data = input.data();
  std::size_t left = input.size();
  int to_child = in[1];
  int from_child = err[0];
  // With nothing to send, closing at once gives the child its end of input.
  if (left == 0) {
    ::close(to_child);
    to_child = -1;
  }
  while (to_child >= 0 || from_child >= 0) {
    pollfd watched[2];
    int count = 0;
    if (to_child >= 0) watched[count++] = {to_child, POLLOUT, 0};
    if (from_child >= 0) watched[count++] = {from_child, POLLIN, 0};
    if (::poll(watched, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < count; ++k) {
      // A hang-up or an error also sets revents; the write or read below then fails or returns 0,
      // and that end is closed.
      if (watched[k].revents == 0) continue;
      if (watched[k].fd == to_child) {
        const ssize_t written = ::write(to_child, data, left);
        // A full pipe is no failure: the next poll waits for room.
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written > 0) {
          data += written;
          left -= static_cast<std::size_t>(written);
        }
        // Closing after the last byte tells the child its input is complete. After a failed write
        // `left` stays above 0, which makes the run kFailed even if the child exits with 0.
        if (written <= 0 || left == 0) {
          ::close(to_child);
          to_child = -1;
        }
      } else {
        char block[4096];
        const ssize_t got = ::read(from_child, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          ::close(from_child);
          from_child = -1;
        } else if (run.errors.size() < kKeptErrorBytes) {
          run.errors.append(block, std::min(static_cast<std::size_t>(got), kKeptErrorBytes - run.errors.size()));
        }
      }
    }
  }
  if (to_child >= 0) ::close(to_child);
  if (from_child >= 0) ::close(from_child);
  int status = 0;
  // Both pipes are closed by now, so the child cannot be stuck on them while we wait; waiting also
  // keeps it from staying behind as a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as failed.
  if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) run.outcome = ChildOutcome::kFailed;
  return run;
}

const char* gnuplot_not_found_message() {
  return "gnuplot was not found; install gnuplot (Debian: apt-get install gnuplot-nox) for the plot";
}

}  // namespace windflow
